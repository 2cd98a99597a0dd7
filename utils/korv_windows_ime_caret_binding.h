#pragma once
// The caret correction for input methods that report a one-character
// composition with the caret left at its start: the caret is moved to the
// composition's end. It is a pure rewrite of an editing state (positions in
// UTF-16 code units, -1 for none); where an input method shows the fault,
// the text field's input path passes each reported state through it.
#include <optional>

#include "common/korv_json.h"

namespace korv {

class KorvWindowsImeCaret {
public:
    // The corrected copy of an editing state ("text", "selectionBase",
    // "selectionExtent", "composingBase", "composingExtent"), or none when
    // nothing is to correct: exactly one composed code unit, a collapsed
    // caret at its start, and (when "text" is a text) a text that reaches the
    // composition's end. Other members keep their values and order.
    static std::optional<Json> correctEditingState(const Json& state);

    // A member as an integer: absent or not a number gives -1; a number its
    // integer part.
    static long long intOf(const Json& state, const char* key);
};

}  // namespace korv
