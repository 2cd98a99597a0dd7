#include "library_widgets/chat_room/chat_bundle_blocks.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>

#include "lib_data/localization/korv_localization.h"
#include "library_widgets/bubbles/bubble_factory.h"
#include "library_widgets/bubbles/bubble_frame.h"
#include "library_widgets/bubbles/media/media_picture_store.h"
#include "common/codes.h"
#include "models/chat_message.h"
#include "services/chat_bubble/chat_message_adapter.h"

namespace chat_room_bundles {

namespace blocks_detail {

BubbleBundlePos positionOf(int k, int n) {
    if (n == 1) return BubbleBundlePos::only;
    if (k == 0) return BubbleBundlePos::first;
    return k == n - 1 ? BubbleBundlePos::last : BubbleBundlePos::middle;
}

// The counter row: "×N" right-aligned in the bubble's fill under a faint separator.
bubbles::BubblePiece counterPiece(QRectF rect, int count, bool own, BubbleBundlePos pos, const BubbleTheme& theme) {
    return {rect, [count, own, pos, theme](QPainter& p, const QRectF& r) {
                p.save();
                p.setRenderHint(QPainter::Antialiasing);
                QPainterPath path;
                const double radius = 13;
                if (pos == BubbleBundlePos::only) {
                    path.addRoundedRect(r, radius, radius);
                } else if (pos == BubbleBundlePos::last) {
                    path.moveTo(r.topLeft());
                    path.lineTo(r.topRight());
                    path.arcTo(QRectF(r.right() - 2 * radius, r.bottom() - 2 * radius, 2 * radius, 2 * radius), 0, -90);
                    path.arcTo(QRectF(r.left(), r.bottom() - 2 * radius, 2 * radius, 2 * radius), 270, -90);
                    path.closeSubpath();
                } else {
                    path.addRect(r);
                }
                p.fillPath(path, QColor::fromRgba(own ? theme.myBubbleColor : theme.otherBubbleColor));
                QColor line = own ? QColor(Qt::white) : QColor::fromRgba(theme.otherTextColor);
                line.setAlphaF(own ? 0.18 : 0.1);
                p.setPen(QPen(line, 0.8));
                p.drawLine(QPointF(r.left() + 10, r.top()), QPointF(r.right() - 10, r.top()));
                QFont font;
                font.setPixelSize(11);
                font.setBold(true);
                p.setFont(font);
                p.setPen(own ? QColor::fromRgba(0xFFFCFCFE) : QColor::fromRgba(theme.timeColor));
                p.drawText(r.adjusted(10, 0, -12, 0), Qt::AlignRight | Qt::AlignVCenter,
                           QStringLiteral("×%1").arg(count));
                p.restore();
            }};
}

}  // namespace blocks_detail

namespace bd = blocks_detail;

bubbles::BubbleBlock textBundleBlock(const BundleBlockInput& in, const bubbles::BubbleContext& ctx) {
    bubbles::BubbleBlock block;
    if (!in.list) return block;
    const QList<ChatMessagePtr>& list = *in.list;
    const QList<chat_bundle::TextRow> rows = chat_bundle::textRows(
        list, in.run, korv_localization::getLocalizedLabel(QStringLiteral("deleted_message")));
    const int n = static_cast<int>(rows.size());
    const bool own = list[in.run.start]->usercode == in.myCode;
    double y = 0, width = 0;
    QRectF lastBox;
    for (int k = 0; k < n; ++k) {
        const chat_bundle::TextRow& row = rows[k];
        const BubbleBundlePos pos = bd::positionOf(k, n);
        if (row.dup > 0) {
            const QRectF rect(lastBox.x(), y, lastBox.width(), kCounterRowHeight);
            block.pieces.push_back(bd::counterPiece(rect, row.dup, own, pos, *ctx.theme));
            y += kCounterRowHeight;
            width = std::max(width, rect.right());
            continue;
        }
        ChatMessageAdapter::Flags flags;
        flags.isSameUserAsPrevious = k == 0 ? in.continuesGroup : true;
        ChatBubbleData data = ChatMessageAdapter::fromChatMessage(*list[row.idx], flags);
        data.bundlePos = pos;
        data.inTextBundleRun = true;
        if (k == 0) {
            data.onBundleToggle = in.onToggle;
            data.bundleExpanded = false;
        }
        if (row.idx != in.run.start || pos == BubbleBundlePos::middle) data.timeLabel = QStringLiteral("pass");
        // Only the first row may open a day.
        if (k > 0) data.previousTime = data.time;
        bubbles::BubbleRowGeometry geometry;
        const bubbles::BubbleBlock framed =
            bubbles::buildFramedRow(bubbles::bubbleKind(bubbles::chooseBubbleKind(data)), data, ctx, &geometry);
        block.place(framed, QPointF(0, y));
        lastBox = geometry.box.translated(0, y);
        y += framed.size.height();
        width = std::max(width, framed.size.width());
    }
    block.size = QSizeF(width, y);
    return block;
}

bubbles::BubbleBlock imageBundleBlock(const BundleBlockInput& in, const bubbles::BubbleContext& ctx,
                                      std::function<void(const ChatBubbleData&, int)> onTileTap) {
    bubbles::BubbleBlock block;
    if (!in.list) return block;
    const QList<ChatMessagePtr>& list = *in.list;
    const QList<chat_bundle::ImageTile> tiles = chat_bundle::imageTiles(list, in.run);
    const chat_bundle::ImageGrid grid =
        chat_bundle::layoutImageGrid(tiles, ctx.availableWidth, ctx.theme->bubbleMaxWidth);
    const bool own = list[in.run.start]->usercode == in.myCode;
    // Own bundles stand at the right edge, others' after the avatar column.
    const double x = own ? std::max(0.0, ctx.availableWidth - bubbles::kBubbleRowMargin - grid.size.width())
                         : bubbles::kOtherColumnX;
    const QRectF gridRect(QPointF(x, 0), grid.size);
    block.pieces.push_back({gridRect, [](QPainter& p, const QRectF& r) {
                                p.save();
                                p.setRenderHint(QPainter::Antialiasing);
                                QColor fill(Qt::white);
                                fill.setAlphaF(0.1);
                                QPainterPath path;
                                path.addRoundedRect(r, kGridRadius, kGridRadius);
                                p.fillPath(path, fill);
                                p.restore();
                            }});
    auto& store = bubbles::media::MediaPictureStore::instance();
    for (int k = 0; k < tiles.size(); ++k) {
        const chat_bundle::ImageTile& tile = tiles[k];
        const QRectF rect = grid.tiles[k].translated(x, 0);
        const bubbles::media::MediaPictureStore::Picture picture =
            store.picture(tile.thumb, grid.decodeWidth, isTemporaryCode(tile.message->msgcode), ctx);
        const int dup = tile.dup;
        block.pieces.push_back({rect, [picture, dup](QPainter& p, const QRectF& r) {
                                    p.save();
                                    p.setRenderHint(QPainter::Antialiasing);
                                    p.setRenderHint(QPainter::SmoothPixmapTransform);
                                    QPainterPath clip;
                                    clip.addRoundedRect(r, kTileRadius, kTileRadius);
                                    p.setClipPath(clip);
                                    using State = bubbles::media::MediaPictureStore::State;
                                    if (picture.state == State::ready && !picture.image.isNull()) {
                                        // Cover-fitted: the picture fills the tile, cut at its longer side.
                                        const QSizeF src = picture.image.size();
                                        const double scale = std::max(r.width() / src.width(), r.height() / src.height());
                                        const QSizeF shown(r.width() / scale, r.height() / scale);
                                        const QRectF from((src.width() - shown.width()) / 2,
                                                          (src.height() - shown.height()) / 2, shown.width(),
                                                          shown.height());
                                        p.drawImage(r, picture.image, from);
                                    } else {
                                        p.fillRect(r, QColor::fromRgba(picture.state == State::failed ? 0xFF424242
                                                                                                      : 0xFF212121));
                                    }
                                    if (dup > 1) {
                                        QFont font;
                                        font.setPixelSize(12);
                                        font.setWeight(QFont::DemiBold);
                                        p.setFont(font);
                                        const QString label = QStringLiteral("×%1").arg(dup);
                                        const double w = QFontMetricsF(font).horizontalAdvance(label) + 12;
                                        const QRectF badge(r.right() - 4 - w, r.bottom() - 4 - 20, w, 20);
                                        QPainterPath pill;
                                        pill.addRoundedRect(badge, 12, 12);
                                        p.fillPath(pill, QColor(0, 0, 0, 71));
                                        p.setPen(Qt::white);
                                        p.drawText(badge, Qt::AlignCenter, label);
                                    }
                                    p.restore();
                                }});
        if (onTileTap) {
            const ChatMessagePtr message = tile.message;
            const int localIdx = tile.localIdx;
            bubbles::BubbleHit hit;
            hit.rect = rect;
            hit.onTap = [message, localIdx, onTileTap](const bubbles::BubblePointer&) {
                onTileTap(ChatMessageAdapter::fromChatMessage(*message), localIdx);
            };
            if (ctx.handler) {
                BubbleActionHandler* handler = ctx.handler;
                hit.onLongPress = [message, handler](const bubbles::BubblePointer& ptr) {
                    handler->onBubbleLongPress(ChatMessageAdapter::fromChatMessage(*message), ptr.global, ptr.host);
                };
            }
            block.hits.push_back(std::move(hit));
        }
    }
    // The expand button over the grid's top-right corner, 3 pixels in.
    const QRectF button(gridRect.right() - 3 - kExpandButtonSide, gridRect.top() + 3, kExpandButtonSide,
                        kExpandButtonSide);
    block.pieces.push_back({button, [](QPainter& p, const QRectF& r) {
                                p.save();
                                p.setRenderHint(QPainter::Antialiasing);
                                p.setPen(Qt::NoPen);
                                p.setBrush(QColor::fromRgba(0xFFE0E0E0));
                                p.drawEllipse(r);
                                // Unfold: two chevrons pointing apart.
                                p.setPen(QPen(QColor(0x42, 0x42, 0x42), 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
                                const QPointF c = r.center();
                                p.drawPolyline(QPolygonF{c + QPointF(-4, -2), c + QPointF(0, -6), c + QPointF(4, -2)});
                                p.drawPolyline(QPolygonF{c + QPointF(-4, 2), c + QPointF(0, 6), c + QPointF(4, 2)});
                                p.restore();
                            }});
    bubbles::BubbleHit expand;
    expand.rect = button;
    expand.tooltip = korv_localization::getLocalizedLabel(QStringLiteral("coalesce_split_expand"));
    std::function<void()> toggle = in.onToggle;
    expand.onTap = [toggle](const bubbles::BubblePointer&) {
        if (toggle) toggle();
    };
    block.hits.push_back(std::move(expand));
    block.size = QSizeF(std::max(gridRect.right(), ctx.availableWidth), gridRect.bottom());
    return block;
}

}  // namespace chat_room_bundles
