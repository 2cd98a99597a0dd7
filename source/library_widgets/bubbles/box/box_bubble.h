#pragma once
// The row of a chat message that carries a box. Unlike the other kinds it is
// not drawn in the bubble frame: it lays out the sender, the content (the
// sent or received box card, a loading indicator, or a placeholder) and the
// time with the status gauge itself. Its state lives per message code in a
// store the row builder owns; the row is laid out again when that changes.
#include <memory>

#include "library_widgets/bubbles/bubble_block.h"

namespace bubbles::box {

class BoxBubbleState;

inline constexpr double kIndicatorHeight = 100;
inline constexpr double kGaugeAreaHeight = 55;
inline constexpr double kContentIndent = 36;

// The state of a message's box bubble (made and loaded on first use).
BoxBubbleState& boxBubbleStateFor(const ChatBubbleData& data);
// Forgets every state (tests; the program ends: the hidden cards are widgets).
void clearBoxBubbleStates();

// The whole row of a box message at the context's width.
BubbleBlock boxMessageRow(const ChatBubbleData& data, const BubbleContext& ctx);

}  // namespace bubbles::box
