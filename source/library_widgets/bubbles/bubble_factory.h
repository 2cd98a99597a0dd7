#pragma once
// Which bubble kind draws a record, and the whole chat row of a record:
// the date divider above a day's first message, the kind's framed bubble,
// and the swipe-to-reply wrapper. Kinds register into one table, so kinds
// built elsewhere (image, file, video, call, box) plug in without changes
// here; a kind not registered yet is drawn by the text kind.
#include <functional>
#include <memory>

#include "library_widgets/bubbles/bubble_block.h"

namespace bubbles {

enum class BubbleKindId {
    text,
    image,
    video,
    attachment,  // documents and sound files
    boxMessage,
    system,
    deleted,
    call,
    unsupported,
    urlAttachment,
    nativeAttachmentBody,
};

void registerBubbleKind(BubbleKindId id, std::shared_ptr<const BubbleKind> kind);
// The registered kind, or the text kind for one not registered.
const BubbleKind& bubbleKind(BubbleKindId id);
bool isBubbleKindRegistered(BubbleKindId id);

// A supported payload, or one still drawn: legacy preview, deleted,
// protected or reported.
bool bubbleIsRenderable(const ChatBubbleData& data);
BubbleKindId chooseBubbleKind(const ChatBubbleData& data);
// Supported payload, not a system, deleted or call message, outside a run.
bool bubbleGetsSwipeWrapper(const ChatBubbleData& data);
// No previous message, or the previous one on another local day.
bool bubbleShowsDateDivider(const ChatBubbleData& data);

// Wraps a row for swipe to reply (installed by the swipe's owner; none: no wrapper).
using BubbleRowWrapper = std::function<BubbleBlock(BubbleBlock row, const ChatBubbleData&, const BubbleContext&)>;
void setBubbleSwipeWrapper(BubbleRowWrapper wrapper);

// Whether a text is real content beside its uploaded attachments.
bool nativeBodyShouldCompose(const ChatBubbleData& data);

// The whole row of one record at the context's width.
BubbleBlock buildBubbleRow(const ChatBubbleData& data, const BubbleContext& ctx);

}  // namespace bubbles
