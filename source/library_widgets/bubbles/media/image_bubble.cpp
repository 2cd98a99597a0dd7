#include "library_widgets/bubbles/media/image_bubble.h"

#include <algorithm>
#include <cmath>

#include <QFontMetricsF>
#include <QPainter>
#include <QTextOption>

#include "library_widgets/bubbles/bubble_parts.h"
#include "library_widgets/bubbles/media/gif_play_control.h"
#include "library_widgets/bubbles/media/media_picture_store.h"
#include "library_widgets/bubbles/media/media_watch.h"
#include "library_widgets/kit_pictures/korv_cached_picture.h"
#include "services/multi_window/attachment_expiry_service.h"

namespace bubbles::media {

namespace image_bubble_detail {

constexpr double kGap = 2;
constexpr QRgb kCellBackground = 0xFF121212;

// What one picture slot shows after the source rules.
struct Shown {
    enum class Kind { nothing, image, broken, emptyBox } kind = Kind::nothing;
    QImage image;
};

Shown fromPicture(const MediaPictureStore::Picture& picture) {
    switch (picture.state) {
    case MediaPictureStore::State::ready: return {Shown::Kind::image, picture.image};
    case MediaPictureStore::State::loading: return {};
    case MediaPictureStore::State::failed: return {Shown::Kind::broken, {}};
    }
    return {};
}

MediaPictureStore::Picture pictureOf(const QString& source, int decodeWidth, const ChatBubbleData& data,
                                     const BubbleContext& ctx) {
    return MediaPictureStore::instance().picture(source, decodeWidth, isLocalOriginMessage(data), ctx);
}

// The picture from a local file, from the cache, or an empty box.
Shown buildImage(const ImageItem& item, int decodeWidth, bool preferThumb, const ChatBubbleData& data,
                 const BubbleContext& ctx) {
    const QString thumb = item.thumbW256.value_or(QString());
    const QString source = preferThumb && !thumb.isEmpty() ? thumb : item.url;
    if (source.isEmpty()) return {Shown::Kind::emptyBox, {}};
    return fromPicture(pictureOf(source, decodeWidth, data, ctx));
}

// The full picture, the thumbnail standing in while it loads and when it fails.
Shown buildImageWithFallback(const ImageItem& item, int decodeWidth, const ChatBubbleData& data,
                             const BubbleContext& ctx) {
    if (isLocalSource(item.url)) return buildImage(item, decodeWidth, false, data, ctx);
    if (item.url.isEmpty()) return buildImage(item, decodeWidth, true, data, ctx);
    const auto full = pictureOf(item.url, decodeWidth, data, ctx);
    if (full.state == MediaPictureStore::State::ready) return {Shown::Kind::image, full.image};
    const QString thumb = item.thumbW256.value_or(QString());
    if (thumb.isEmpty())
        return full.state == MediaPictureStore::State::failed ? Shown{Shown::Kind::broken, {}} : Shown{};
    const auto stand = pictureOf(thumb, decodeWidth, data, ctx);
    if (stand.state == MediaPictureStore::State::ready) return {Shown::Kind::image, stand.image};
    if (full.state == MediaPictureStore::State::failed && stand.state == MediaPictureStore::State::failed)
        return {Shown::Kind::broken, {}};
    return {};
}

void paintShown(QPainter& p, const QRectF& r, const Shown& shown) {
    switch (shown.kind) {
    case Shown::Kind::image: paintCoverImage(p, r, shown.image); break;
    case Shown::Kind::broken: paintBrokenImageBox(p, r, 40); break;
    case Shown::Kind::emptyBox: p.fillRect(r, QColor(kMediaDarkGrey)); break;
    case Shown::Kind::nothing: break;
    }
}

// A strong blur: the picture shrunk to a few pixels and drawn back smoothed.
QImage blurredCopy(const QImage& image) {
    if (image.isNull()) return {};
    const int w = std::max(1, image.width() / 24), h = std::max(1, image.height() / 24);
    return image.scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

QString moderationLabel(const ChatBubbleData& data) {
    return mediaLabel(data.isMine ? "moderation.badge.sender" : "moderation.badge.receiver");
}

// Wraps a picture's area: a tap opens it, a long press or secondary release
// offers the per-image menu when the handler has one.
void addImageGesture(BubbleBlock& block, const QRectF& rect, int index, const ChatBubbleData& data,
                     const BubbleContext& ctx) {
    block.hits.push_back(imageContextHit(data, index, rect, ctx));
}

// One picture slot: background, picture, expiry layer, cover and badge, clipped.
void placePicture(BubbleBlock& block, const QRectF& rect, const Corners& corners, QRgb background, Shown shown,
                  const QString& expiryUrl, bool covered, bool badgeUnderPii, const ChatBubbleData& data,
                  const BubbleContext& ctx, std::shared_ptr<GifPlayControl> gif = nullptr) {
    const bool expired = !expiryUrl.isEmpty() && AttachmentExpiryService::isExpired(expiryUrl);
    const QImage blurred = covered ? blurredCopy(shown.image) : QImage();
    block.pieces.push_back({rect, [corners, background, shown, expired, covered, blurred, gif](QPainter& p,
                                                                                              const QRectF& r) {
                                p.setRenderHint(QPainter::Antialiasing);
                                p.setClipPath(roundedPath(r, corners), Qt::IntersectClip);
                                p.fillRect(r, QColor(background));
                                if (gif) gif->paint(p, r, shown.image, shown.kind == Shown::Kind::broken);
                                else paintShown(p, r, shown);
                                if (expired) paintExpiredLayer(p, r);
                                if (covered) {
                                    if (!blurred.isNull()) {
                                        p.setRenderHint(QPainter::SmoothPixmapTransform);
                                        paintCoverImage(p, r, blurred);
                                    }
                                    p.fillRect(r, QColor(0, 0, 0, 77));
                                }
                            }});
    // The privacy badge lies exactly over this corner and takes its taps.
    if (!covered || badgeUnderPii) return;
    BubbleActionHandler* handler = ctx.handler;
    std::function<void()> tap;
    if (handler) tap = [handler, data] { handler->onProtectedTap(data); };
    const QColor shieldColor = data.isMyReport ? QColor(ctx.theme->alertColor) : QColor(Qt::white);
    placeCornerBadge(block, rect, data.isMyReport ? QStringLiteral("shield") : QStringLiteral("shield_outline"),
                     shieldColor, moderationLabel(data), std::move(tap));
}

}  // namespace image_bubble_detail

QList<int> imageGridRowPlan(int n) {
    using namespace image_bubble_detail;
    if (n <= 1) return {n};
    if (n == 2) return {2};
    if (n == 3) return {1, 2};
    if (n == 4) return {2, 2};
    const int rows = n <= 9 ? (n + 2) / 3 : (n + 3) / 4;
    QList<int> plan;
    for (int r = 0; r < rows; ++r) plan.append(n / rows + (r < n % rows ? 1 : 0));
    return plan;
}

QList<ImageGridCell> imageGridCells(int n, double width, bool hasReply) {
    using namespace image_bubble_detail;
    const QList<int> plan = imageGridRowPlan(n);
    const int widest = *std::max_element(plan.begin(), plan.end());
    const double h = (width - kGap * (widest - 1)) / widest;
    QList<ImageGridCell> cells;
    int index = 0;
    for (int row = 0; row < plan.size(); ++row) {
        const int k = plan[row];
        const double w = (width - kGap * (k - 1)) / k;
        const double y = row * (h + kGap);
        for (int col = 0; col < k; ++col, ++index) {
            Corners c;
            const bool first = col == 0, last = col == k - 1;
            if (row == 0 && !hasReply) {
                if (first) c.topLeft = kMediaRadius;
                if (last) c.topRight = kMediaRadius;
            }
            if (row == plan.size() - 1) {
                if (first) c.bottomLeft = kMediaRadius;
                if (last) c.bottomRight = kMediaRadius;
            }
            cells.append({index, QRectF(col * (w + kGap), y, w, h), c});
        }
    }
    return cells;
}

double imageGridHeight(int n, double width) {
    using namespace image_bubble_detail;
    const QList<int> plan = imageGridRowPlan(n);
    const int widest = *std::max_element(plan.begin(), plan.end());
    const double h = (width - kGap * (widest - 1)) / widest;
    return plan.size() * h + (plan.size() - 1) * kGap;
}

bool isGifImage(const ImageItem& item) {
    using namespace image_bubble_detail;
    if (item.filename.value_or(QString()).toUpper().endsWith(QLatin1String(".GIF"))) return true;
    return item.url.toUpper().endsWith(QLatin1String(".GIF"));
}

bool isImageCovered(const ChatBubbleData& data, const ImageItem& item) {
    using namespace image_bubble_detail;
    auto blocked = [](const ImageItem& i) { return i.nsfwStatus.value_or(QString()) == QLatin1String("blocked"); };
    if (blocked(item)) return true;
    if (!data.isProtected) return false;
    const auto& items = data.images ? data.images->images : QList<ImageItem>();
    return std::none_of(items.begin(), items.end(), blocked);
}

double singleImageHeight(const ImageItem& item, double width, std::optional<QSize> loaded) {
    using namespace image_bubble_detail;
    const double maxH = (isGifImage(item) ? 5.0 : 2.35) * width;
    const bool usable = item.width && item.height && *item.width >= 1 && *item.height >= 1;
    if (usable) return std::clamp(width * *item.height / *item.width, 0.3 * width, maxH);
    if (loaded && loaded->width() > 0) return std::clamp(width * loaded->height() / loaded->width(), width, maxH);
    return width;
}

BubbleBlock ImageBubbleKind::content(const ChatBubbleData& data, const BubbleContext& ctx, double maxWidth) const {
    using namespace image_bubble_detail;
    double W = effectiveBubbleMaxWidth(ctx);
    if (maxWidth > 0) W = std::min(W, maxWidth);
    if (data.isDeleted || !data.images || data.images->images.isEmpty()) return plainTextBlock(data.text, Qt::white, W);

    const double ratio = mediaPixelRatio(ctx);
    const auto& items = data.images->images;
    const bool hasReply = data.reply.has_value();
    MediaRowWatch::watch(ctx, data.msgcode);
    BubbleBlock block;

    if (items.size() == 1) {
        const ImageItem& item = items.front();
        const bool gif = isGifImage(item);
        const int decodeWidth = mediaDecodeWidth(W, ratio);
        Shown shown;
        std::shared_ptr<GifPlayControl> control;
        if (gif) {
            GifPlayControl::Params params;
            params.gifUrl = item.url;
            params.stillUrl = item.thumbW256.value_or(QString()).isEmpty() ? item.url : *item.thumbW256;
            params.sentAt = data.time;
            params.allowLocal = isLocalOriginMessage(data);
            params.decodeWidth = decodeWidth;
            control = GifPlayControl::forMessage(data.msgcode, params);
            control->attach(ctx);
            if (!control->isPlaying()) shown = fromPicture(pictureOf(params.stillUrl, decodeWidth, data, ctx));
        } else {
            shown = buildImageWithFallback(item, decodeWidth, data, ctx);
        }
        std::optional<QSize> loaded;
        if (shown.kind == Shown::Kind::image) loaded = shown.image.size();
        if (control && control->isPlaying() && !control->currentFrame().isNull()) loaded = control->currentFrame().size();
        const double height = singleImageHeight(item, W, loaded);
        const QRectF rect(0, 0, W, height);
        const QString expiryUrl = !item.fromUrl && !isLocalSource(item.url) ? item.url : QString();
        if (!expiryUrl.isEmpty()) AttachmentProbe::probe(expiryUrl);
        // The gesture lies under the badges placed with the picture.
        addImageGesture(block, rect, 0, data, ctx);
        placePicture(block, rect, mediaCorners(hasReply), 0xFFFFFFFF, shown, expiryUrl, isImageCovered(data, item),
                     showsPiiBadge(data), data, ctx, control);
        block.size = rect.size();
    } else {
        const QList<ImageGridCell> cells = imageGridCells(static_cast<int>(items.size()), W, hasReply);
        for (const ImageGridCell& cell : cells) {
            const ImageItem& item = items[cell.index];
            const Shown shown = buildImage(item, mediaDecodeWidth(cell.rect.width(), ratio), true, data, ctx);
            const QString source = item.thumbW256.value_or(QString()).isEmpty() ? item.url : *item.thumbW256;
            const QString expiryUrl = !item.fromUrl && !isLocalSource(source) && !source.isEmpty() ? item.url : QString();
            if (!expiryUrl.isEmpty()) AttachmentProbe::probe(expiryUrl);
            addImageGesture(block, cell.rect, cell.index, data, ctx);
            const bool lastCell = cell.index == items.size() - 1;
            placePicture(block, cell.rect, cell.corners, kCellBackground, shown, expiryUrl,
                         isImageCovered(data, item), lastCell && showsPiiBadge(data), data, ctx);
        }
        block.size = QSizeF(W, imageGridHeight(static_cast<int>(items.size()), W));
    }
    if (showsPiiBadge(data)) placePiiBadge(block, QRectF(QPointF(0, 0), block.size), data, ctx);
    return block;
}

}  // namespace bubbles::media
