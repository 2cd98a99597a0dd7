#include "library_widgets/bubbles/bubble_factory.h"

#include <array>

#include "lib_data/localization/korv_localization.h"
#include "library_widgets/bubbles/bubble_frame.h"
#include "library_widgets/bubbles/bubble_kinds.h"
#include "library_widgets/bubbles/bubble_parts.h"

#include "library_widgets/bubbles/box/box_bubble.h"
#include "library_widgets/bubbles/media/attachment_bubble.h"
#include "library_widgets/bubbles/media/call_bubble.h"
#include "library_widgets/bubbles/media/image_bubble.h"
#include "library_widgets/bubbles/media/video_bubble.h"
#include "services/chat_bubble/chat_url_attachment_projection.h"

namespace bubbles {

namespace factory_detail {

constexpr size_t kKindCount = size_t(BubbleKindId::nativeAttachmentBody) + 1;

std::array<std::shared_ptr<const BubbleKind>, kKindCount>& table() {
    static std::array<std::shared_ptr<const BubbleKind>, kKindCount> kinds = [] {
        std::array<std::shared_ptr<const BubbleKind>, kKindCount> k{};
        k[size_t(BubbleKindId::text)] = std::make_shared<TextBubbleKind>();
        k[size_t(BubbleKindId::unsupported)] = std::make_shared<UnsupportedContentKind>();
        k[size_t(BubbleKindId::urlAttachment)] = std::make_shared<UrlAttachmentKind>();
        k[size_t(BubbleKindId::nativeAttachmentBody)] = std::make_shared<NativeAttachmentBodyKind>();
        k[size_t(BubbleKindId::image)] = std::make_shared<media::ImageBubbleKind>();
        k[size_t(BubbleKindId::video)] = std::make_shared<media::VideoBubbleKind>();
        k[size_t(BubbleKindId::attachment)] = std::make_shared<media::AttachmentBubbleKind>();
        k[size_t(BubbleKindId::call)] = std::make_shared<media::CallBubbleKind>();
        return k;
    }();
    return kinds;
}

BubbleRowWrapper& swipeWrapper() {
    static BubbleRowWrapper wrapper;
    return wrapper;
}

}  // namespace factory_detail

void registerBubbleKind(BubbleKindId id, std::shared_ptr<const BubbleKind> kind) {
    factory_detail::table()[size_t(id)] = std::move(kind);
}

const BubbleKind& bubbleKind(BubbleKindId id) {
    const auto& kind = factory_detail::table()[size_t(id)];
    return kind ? *kind : *factory_detail::table()[size_t(BubbleKindId::text)];
}

bool isBubbleKindRegistered(BubbleKindId id) { return bool(factory_detail::table()[size_t(id)]); }

bool bubbleIsRenderable(const ChatBubbleData& data) {
    return bubbleSupport(data) == BubbleSupport::supported || data.legacyPreview || data.isDeleted ||
           data.isProtected || data.isMyReport;
}

bool nativeBodyShouldCompose(const ChatBubbleData& data) { return NativeAttachmentBody::shouldCompose(data); }

BubbleKindId chooseBubbleKind(const ChatBubbleData& data) {
    if (!bubbleIsRenderable(data)) return BubbleKindId::unsupported;
    if (nativeBodyShouldCompose(data)) return BubbleKindId::nativeAttachmentBody;
    const auto fromUrl = [](const auto& items) {
        return std::any_of(items.begin(), items.end(), [](const auto& item) { return item.fromUrl; });
    };
    if ((data.images && fromUrl(data.images->images)) || (data.files && fromUrl(data.files->files)))
        return BubbleKindId::urlAttachment;
    switch (data.type) {
    case MessageType::image:
        return BubbleKindId::image;
    case MessageType::video:
        return BubbleKindId::video;
    case MessageType::document:
    case MessageType::audio:
        return BubbleKindId::attachment;
    case MessageType::boxMessage:
        return BubbleKindId::boxMessage;
    case MessageType::system:
        return BubbleKindId::system;
    case MessageType::deleted:
        return BubbleKindId::deleted;
    case MessageType::call:
        return BubbleKindId::call;
    default:  // text and mixed (link, schedule and ai never reach here)
        return BubbleKindId::text;
    }
}

bool bubbleGetsSwipeWrapper(const ChatBubbleData& data) {
    return bubbleSupport(data) == BubbleSupport::supported && data.type != MessageType::system &&
           data.type != MessageType::deleted && data.type != MessageType::call &&
           data.bundlePos == BubbleBundlePos::none;
}

bool bubbleShowsDateDivider(const ChatBubbleData& data) {
    if (!data.previousTime) return true;
    return bubbleLocalTime(data.time).date() != bubbleLocalTime(*data.previousTime).date();
}

void setBubbleSwipeWrapper(BubbleRowWrapper wrapper) { factory_detail::swipeWrapper() = std::move(wrapper); }

BubbleBlock buildBubbleRow(const ChatBubbleData& data, const BubbleContext& ctx) {
    const BubbleKindId id = chooseBubbleKind(data);
    BubbleBlock view;
    if (id == BubbleKindId::system && !isBubbleKindRegistered(id)) {
        view = systemBubbleBlock(data, ctx.availableWidth);
    } else if (id == BubbleKindId::deleted && !isBubbleKindRegistered(id)) {
        view = deletedBubbleBlock(ctx.availableWidth);
    } else if (id == BubbleKindId::boxMessage && !isBubbleKindRegistered(id)) {
        view = box::boxMessageRow(data, ctx);
    } else if (id == BubbleKindId::unsupported) {
        BubbleContext inert = ctx;  // the unsupported bubble is made without a handler
        inert.handler = nullptr;
        view = buildFramedRow(bubbleKind(id), data, inert);
    } else {
        view = buildFramedRow(bubbleKind(id), data, ctx);
    }
    if (bubbleGetsSwipeWrapper(data) && factory_detail::swipeWrapper())
        view = factory_detail::swipeWrapper()(std::move(view), data, ctx);
    if (!bubbleShowsDateDivider(data)) return view;

    const QDateTime day = bubbleLocalTime(data.time);
    std::function<void()> onTap;
    if (auto* dates = dynamic_cast<DateDividerActionHandler*>(ctx.handler)) {
        const korv::TimePoint time = data.time;
        onTap = [dates, time] { dates->onDateDividerTap(time); };
    }
    BubbleBlock column;
    const BubbleBlock divider = dateDividerBlock(day, *ctx.theme, onTap, ctx.availableWidth);
    column.place(divider, {});
    column.place(view, QPointF(0, divider.size.height()));
    column.size = QSizeF(ctx.availableWidth, divider.size.height() + view.size.height());
    return column;
}

}  // namespace bubbles
