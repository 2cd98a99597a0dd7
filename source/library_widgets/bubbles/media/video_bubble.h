#pragma once
// The content of a bubble whose message carries a video: a 16:9 thumbnail
// with a camera mark, the video's name and type, and the file card's links.
// The card keeps its near-white look in every palette.
#include "library_widgets/bubbles/bubble_block.h"

namespace bubbles::media {

// The text after the last "." of the display name, upper-cased (empty when
// the name ends with "."); "MP4" for a name without a dot.
QString videoTypeLabel(const QString& displayName);

class VideoBubbleKind : public BubbleKind {
public:
    BubbleBlock content(const ChatBubbleData& data, const BubbleContext& ctx, double maxWidth) const override;
};

}  // namespace bubbles::media
