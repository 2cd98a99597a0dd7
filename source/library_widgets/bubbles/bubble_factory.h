#pragma once
// The whole chat row of a record (the bubble kinds fill it in).
#include "library_widgets/bubbles/bubble_block.h"

namespace bubbles {

// The whole row of one record at the context's width.
BubbleBlock buildBubbleRow(const ChatBubbleData& data, const BubbleContext& ctx);

}  // namespace bubbles
