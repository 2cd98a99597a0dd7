#include "library_widgets/bubbles/media/video_bubble.h"

#include <QPainter>

#include "library_widgets/bubbles/media/attachment_bubble.h"
#include "library_widgets/bubbles/media/media_common.h"
#include "library_widgets/bubbles/media/media_picture_store.h"
#include "library_widgets/bubbles/media/media_watch.h"
#include "library_widgets/foundation/korv_icons.h"
#include "library_widgets/foundation/korv_theme.h"
#include "library_widgets/kit_pictures/korv_cached_picture.h"
#include "services/multi_window/attachment_expiry_service.h"

namespace bubbles::media {

namespace video_bubble_detail {
constexpr QRgb kVideoCardColor = 0xFFFCFCFE;
}

QString videoTypeLabel(const QString& displayName) {
    if (!displayName.contains(QLatin1Char('.'))) return QStringLiteral("MP4");
    return attachmentExtension(displayName);
}

BubbleBlock VideoBubbleKind::content(const ChatBubbleData& data, const BubbleContext& ctx, double maxWidth) const {
    double W = effectiveBubbleMaxWidth(ctx);
    if (maxWidth > 0) W = std::min(W, maxWidth);
    const bool hasReply = data.reply.has_value();
    const bool hasVideo = data.video.has_value();
    const QString file = hasVideo ? data.video->file : QString();
    const QString thumb = hasVideo ? data.video->thumbW256.value_or(QString()) : QString();
    const QString displayName = hasVideo ? data.video->displayName : QString();
    const bool expired = !file.isEmpty() && AttachmentExpiryService::isExpired(file);
    // An unconfirmed message offers no open or save action yet.
    const bool confirmed = !data.msgcode.contains(QLatin1String("temporary_code"));
    MediaRowWatch::watch(ctx, data.msgcode);
    if (!file.isEmpty()) AttachmentProbe::probe(file);

    BubbleBlock card;
    BubbleHit tap;
    BubbleActionHandler* handler = confirmed ? ctx.handler : nullptr;
    if (handler && hasVideo)
        tap.onTap = [handler, data, file, displayName](const BubblePointer&) {
            handler->onFileTap(data, file, displayName);
        };

    const QRectF area(0, 0, W, W * 9 / 16);
    std::optional<MediaPictureStore::Picture> picture;
    if (!thumb.isEmpty())
        picture = MediaPictureStore::instance().picture(thumb, mediaDecodeWidth(W, mediaPixelRatio(ctx)),
                                                        isLocalOriginMessage(data), ctx);
    const Corners corners = hasReply ? Corners{} : Corners{kMediaRadius, kMediaRadius, 0, 0};
    card.pieces.push_back({area, [picture, corners, expired](QPainter& p, const QRectF& r) {
                               p.setRenderHint(QPainter::Antialiasing);
                               p.setClipPath(roundedPath(r, corners), Qt::IntersectClip);
                               p.fillRect(r, QColor(kMediaDarkGrey));
                               if (picture && picture->state == MediaPictureStore::State::ready)
                                   paintCoverImage(p, r, picture->image);
                               else if (picture && picture->state == MediaPictureStore::State::failed)
                                   paintArchivedIndicator(p, r);
                               lib_korv_ui::paintMaterialIcon(p, QRectF(r.right() - 5 - 32, r.bottom() - 5 - 32, 32, 32),
                                                              u"videocam", QColor(0xFC, 0xFC, 0xFE, 128), 32);
                               if (expired) paintExpiredLayer(p, r);
                           }});
    double y = area.bottom();
    card.pieces.push_back({QRectF(0, y, W, 0.5), [](QPainter& p, const QRectF& r) {
                               p.fillRect(r, QColor(0x9E, 0x9E, 0x9E, 64));
                           }});
    y += 0.5;

    CardInfoStyle style;
    style.icon = QStringLiteral("videocam");
    style.iconColor = 0xFFFFAAAA;
    style.circleColor = 0xFFF6F6F6;
    style.extensionColor = 0x80000000;
    style.nameColor = 0xFF000000;
    style.subtleColor = 0x80000000;
    style.hashColor = lib_korv_ui::KorvTheme::current().onSurfaceAt(0.6).rgba();
    style.extension = videoTypeLabel(displayName);
    style.name = displayName.isEmpty() ? mediaLabel("bubble_video_name") : displayName;
    if (hasVideo) style.serverName = data.video->serverName;
    style.expired = expired;
    const BubbleBlock info = cardInfoRow(style, W);
    card.place(info, QPointF(0, y));
    y += info.size.height();

    // Save links need the video; the saved-copy links only the handler.
    const BubbleBlock links =
        cardLinkRow(data, ctx, file, displayName, data.msgcode, expired, confirmed && hasVideo, confirmed, W);
    finishFileCard(card, std::move(tap), links, y, W, mediaCorners(hasReply), video_bubble_detail::kVideoCardColor);
    return card;
}

}  // namespace bubbles::media
