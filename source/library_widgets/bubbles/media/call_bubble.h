#pragma once
// The content of a message that records a call of the room: an icon for the
// kind and outcome, a title and, for a completed call, its duration. Only a
// text that names a call counts: a bare time such as "12:30" is an ordinary
// text and is drawn as one.
#include <optional>

#include <QString>

#include "library_widgets/bubbles/bubble_block.h"

namespace bubbles::media {

struct CallRecord {
    bool video = false;
    bool rejected = false;
    bool cancelled = false;
    std::optional<QString> duration;  // "mm:ss" of a completed call
    bool operator==(const CallRecord&) const = default;
};

// The call a message text records (leading and trailing blanks ignored):
// a kind word and "통화" with an optional duration, or a kind word or "통화"
// followed by "거절" or "취소". None for anything else, a bare time included.
std::optional<CallRecord> parseCallText(const QString& text);

class CallBubbleKind : public BubbleKind {
public:
    BubbleBlock content(const ChatBubbleData& data, const BubbleContext& ctx, double maxWidth) const override;
};

}  // namespace bubbles::media
