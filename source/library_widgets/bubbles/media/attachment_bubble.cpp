#include "library_widgets/bubbles/media/attachment_bubble.h"

#include <algorithm>
#include <cmath>

#include <QFontMetricsF>
#include <QPainter>

#include "common/staff_checks.h"
#include "library_widgets/bubbles/media/attachment_cache_key.h"
#include "library_widgets/bubbles/media/media_picture_store.h"
#include "library_widgets/bubbles/media/media_watch.h"
#include "library_widgets/foundation/korv_icons.h"
#include "library_widgets/kit_pictures/korv_cached_picture.h"
#include "services/multi_window/attachment_expiry_service.h"
#include "services/multi_window/desktop_download_tracker.h"

namespace bubbles::media {

namespace attachment_detail {

constexpr double kPad = 10;
constexpr double kIconColumn = 30;
constexpr double kLinkGap = 2.5;

void addText(BubbleBlock& block, const QRectF& rect, const QString& text, const QFont& font, QColor color,
             int flags = Qt::AlignLeft | Qt::AlignTop, bool strike = false) {
    block.pieces.push_back({rect, [text, font, color, flags, strike](QPainter& p, const QRectF& r) {
                                QFont f = font;
                                f.setStrikeOut(strike);
                                p.setFont(f);
                                p.setPen(color);
                                p.drawText(r, flags, text);
                            }});
}

}  // namespace attachment_detail

QList<AttachItem> collectAttachments(const ChatBubbleData& data) {
    QList<AttachItem> items;
    if (data.video) {
        items.append({data.video->file, data.video->displayName, data.video->thumbW256, std::nullopt,
                      QStringLiteral("VIDEO"), data.video->serverName, false});
    }
    if (data.audio) {
        items.append({data.audio->file, data.audio->displayName, std::nullopt, std::nullopt, QStringLiteral("SOUND"),
                      data.audio->serverName, false});
    }
    if (data.files) {
        for (const FileItem& f : data.files->files)
            items.append({f.file, f.filename, f.pdfThumbUrl, f.filesize, f.contentType, f.serverName, f.fromUrl});
    }
    return items;
}

QString attachmentExtension(const QString& name) {
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0) return {};
    return name.mid(dot + 1).toUpper();
}

QString formatAttachmentSize(qint64 bytes) {
    if (bytes < 1024) return QString::number(bytes) + QStringLiteral("b");
    if (bytes < 1048576) return QString::number(bytes / 1024.0, 'f', 1) + QStringLiteral("Kb");
    return QString::number(bytes / 1048576.0, 'f', 1) + QStringLiteral("Mb");
}

AttachIconInfo attachmentIcon(const QString& ext, const std::optional<QString>& contentType) {
    const QString type = contentType.value_or(QString()).toUpper();
    if (type == QLatin1String("VIDEO")) return {QStringLiteral("videocam"), 0xFFFFAAAA};
    if (type == QLatin1String("SOUND")) return {QStringLiteral("graphic_eq"), 0xFF000000};
    if (type == QLatin1String("ARCHIVE") || ext == QLatin1String("ZIP") || ext == QLatin1String("RAR") ||
        ext == QLatin1String("7Z"))
        return {QStringLiteral("archive"), 0xFFBABABA};
    // The wire spells the executable kind this way.
    if (type == QLatin1String("EXECUTEABLE")) return {QStringLiteral("apps"), 0xFFBABFBF};
    if (ext == QLatin1String("PDF") || type == QLatin1String("DOCUMENT") || ext == QLatin1String("DOC") ||
        ext == QLatin1String("DOCX") || ext == QLatin1String("XLS") || ext == QLatin1String("XLSX"))
        return {QStringLiteral("description"), 0xFFAAAAFF};
    return {QStringLiteral("cloud_download"), 0xFFE066E5};
}

BubbleBlock cardInfoRow(const CardInfoStyle& s, double width) {
    using namespace attachment_detail;
    BubbleBlock block;
    const double iconOpacity = s.expired ? 0.35 : 1.0;
    // Icon column: a circle of radius 15 and the extension under it.
    const QRectF circle(kPad, kPad, kIconColumn, kIconColumn);
    block.pieces.push_back({circle, [s, iconOpacity](QPainter& p, const QRectF& r) {
                                p.setOpacity(iconOpacity);
                                p.setRenderHint(QPainter::Antialiasing);
                                p.setPen(Qt::NoPen);
                                p.setBrush(QColor(s.circleColor));
                                p.drawEllipse(r);
                                lib_korv_ui::paintMaterialIcon(p, r, s.icon, QColor(s.iconColor), 20);
                            }});
    double columnBottom = circle.bottom();
    if (!s.extension.isEmpty()) {
        const QFont font = mediaFont(8);
        const QFontMetricsF m(font);
        const QRectF extRect(kPad, circle.bottom() + 2, kIconColumn, m.height());
        const QString shown = m.elidedText(s.extension, Qt::ElideRight, kIconColumn);
        block.pieces.push_back({extRect, [shown, font, s, iconOpacity](QPainter& p, const QRectF& r) {
                                    p.setOpacity(iconOpacity);
                                    p.setFont(font);
                                    p.setPen(QColor(s.extensionColor));
                                    p.drawText(r, Qt::AlignHCenter | Qt::AlignTop, shown);
                                }});
        columnBottom = extRect.bottom();
    }
    // Text column.
    const double x = kPad + kIconColumn + 10;
    const double textWidth = std::max(10.0, width - x - kPad);
    const QFont nameFont = mediaFont(12);
    const QFontMetricsF nameMetrics(nameFont);
    double y = kPad;
    const QStringList lines = wrapTextLines(s.name, nameFont, textWidth, 3);
    const QColor nameColor = s.expired ? QColor(0xFF9E9E9E) : QColor(s.nameColor);
    for (const QString& line : lines) {
        addText(block, QRectF(x, y, textWidth, nameMetrics.height()), line, nameFont, nameColor,
                Qt::AlignLeft | Qt::AlignTop, s.expired);
        y += nameMetrics.height();
    }
    const QFont small = mediaFont(10);
    const QFontMetricsF smallMetrics(small);
    if (s.expired) {
        y += 5;
        addText(block, QRectF(x, y, textWidth, smallMetrics.height()), mediaLabel("attachment_expired_short"),
                mediaFont(10, QFont::Medium), QColor(0xFFEF9A9A));
        y += smallMetrics.height();
    } else if (s.sizeText) {
        y += 5;
        addText(block, QRectF(x, y, textWidth, smallMetrics.height()), *s.sizeText, small, QColor(s.subtleColor));
        y += smallMetrics.height();
    }
    if (s.serverName && !s.serverName->isEmpty() && isHALVEK_CREW_RND()) {
        y += 2;
        QFont mono = small;
        mono.setFamily(QStringLiteral("monospace"));
        mono.setStyleHint(QFont::Monospace);
        const QString text = QFontMetricsF(mono).elidedText(QStringLiteral("hash: ") + *s.serverName,
                                                            Qt::ElideRight, textWidth);
        addText(block, QRectF(x, y, textWidth, smallMetrics.height()), text, mono, QColor(s.hashColor));
        y += smallMetrics.height();
    }
    block.size = QSizeF(width, std::max(columnBottom, y) + kPad);
    return block;
}

BubbleBlock cardLinkRow(const ChatBubbleData& data, const BubbleContext& ctx, const QString& file, const QString& name,
                        const QString& savedKey, bool expired, bool canSave, bool canOpen, double width) {
    using namespace attachment_detail;
    BubbleBlock block;
    const std::optional<QString> localPath = DesktopDownloadTracker::resolve(data.roomcode, savedKey);
    struct Link {
        QString label;
        std::function<void()> act;
    };
    QList<Link> links;
    BubbleActionHandler* handler = canOpen ? ctx.handler : nullptr;
    if (localPath) {
        const QString path = *localPath;
        links.append({mediaLabel("open_2"), handler ? std::function<void()>([handler, path] { handler->onFileOpen(path); })
                                                    : std::function<void()>()});
        links.append({mediaLabel("view_file"),
                      handler ? std::function<void()>([handler, path] { handler->onFileReveal(path); })
                              : std::function<void()>()});
    } else if (expired) {
        return block;  // nothing to save, nothing saved
    } else {
        handler = canSave ? ctx.handler : nullptr;
        links.append({mediaLabel("save_file"),
                      handler ? std::function<void()>([handler, data, file, name] { handler->onFileSave(data, file, name); })
                              : std::function<void()>()});
        links.append({mediaLabel("save_as"), handler ? std::function<void()>([handler, data, file, name] {
                                                           handler->onFileSaveAs(data, file, name);
                                                       })
                                                     : std::function<void()>()});
    }
    QFont font = mediaFont(12, QFont::Medium);
    const QFontMetricsF m(font);
    constexpr double kLinkPadX = 6, kLinkPadY = 4;
    const double height = m.height() + 2 * kLinkPadY;
    double x = width - kPad + kLinkPadX;  // the last link's text ends at the padding
    QList<QRectF> rects;
    for (auto it = links.rbegin(); it != links.rend(); ++it) {
        const double w = m.horizontalAdvance(it->label) + 2 * kLinkPadX;
        x -= w;
        rects.prepend(QRectF(x, 0, w, height));
        x -= kLinkGap;
    }
    const QColor color(ctx.theme->linkColor);
    for (int i = 0; i < links.size(); ++i) {
        const QString label = links[i].label;
        block.pieces.push_back({rects[i], [label, font, color](QPainter& p, const QRectF& r) {
                                    p.setFont(font);
                                    p.setPen(color);
                                    p.drawText(r, Qt::AlignCenter, label);
                                }});
        BubbleHit hit;
        hit.rect = rects[i];
        hit.tooltip = label;
        if (links[i].act) {
            auto act = links[i].act;
            hit.onTap = [act](const BubblePointer&) { act(); };
        }
        block.hits.push_back(std::move(hit));
    }
    block.size = QSizeF(width, height + 4);
    return block;
}

void finishFileCard(BubbleBlock& card, BubbleHit tap, const BubbleBlock& links, double top, double width,
                    const Corners& corners, QRgb background) {
    tap.rect = QRectF(0, 0, width, top + links.size.height());
    card.hits.insert(card.hits.begin(), std::move(tap));
    card.place(links, QPointF(0, top));
    card.size = QSizeF(width, top + links.size.height());
    // Background and corners under everything of the card.
    card.pieces.insert(card.pieces.begin(), {QRectF(QPointF(0, 0), card.size),
                                             [corners, background](QPainter& p, const QRectF& r) {
                                                 p.setRenderHint(QPainter::Antialiasing);
                                                 p.setPen(Qt::NoPen);
                                                 p.setBrush(QColor::fromRgba(background));
                                                 p.drawPath(roundedPath(r, corners));
                                             }});
}

BubbleBlock AttachmentBubbleKind::content(const ChatBubbleData& data, const BubbleContext& ctx,
                                          double maxWidth) const {
    double W = effectiveBubbleMaxWidth(ctx);
    if (maxWidth > 0) W = std::min(W, maxWidth);
    const BubbleTheme& theme = *ctx.theme;
    const bool hasReply = data.reply.has_value();
    // An unconfirmed message offers no open or save action yet.
    const bool actionable = !data.msgcode.contains(QLatin1String("temporary_code"));
    MediaRowWatch::watch(ctx, data.msgcode);
    const double ratio = mediaPixelRatio(ctx);

    BubbleBlock column;
    double y = 0;
    const QList<AttachItem> items = collectAttachments(data);
    for (int i = 0; i < items.size(); ++i) {
        const AttachItem& item = items[i];
        if (i > 0) y += 4;
        const QString ext = attachmentExtension(item.filename);
        const QString type = item.contentType.value_or(QString()).toUpper();
        const bool expired = !item.file.isEmpty() && AttachmentExpiryService::isExpired(item.file);
        if (!item.file.isEmpty() && !item.fromUrl) AttachmentProbe::probe(item.file);

        BubbleBlock card;
        // The whole card is one tap target, under the links.
        BubbleHit tap;
        BubbleActionHandler* handler = actionable ? ctx.handler : nullptr;
        if (handler) {
            const QString file = item.file, name = item.filename;
            tap.onTap = [handler, data, file, name](const BubblePointer&) { handler->onFileTap(data, file, name); };
        }
        double cy = 0;
        const QString preview = item.preview.value_or(QString());
        if (!preview.isEmpty()) {
            const QRectF area(0, 0, W, W * 9 / 16);
            const auto picture = MediaPictureStore::instance().picture(preview, mediaDecodeWidth(W, ratio),
                                                                       isLocalOriginMessage(data), ctx);
            const bool pdf = ext == QLatin1String("PDF");
            const bool video = type == QLatin1String("VIDEO");
            const double alignY = type == QLatin1String("DOCUMENT") ? -1 : 0;
            const Corners corners = hasReply ? Corners{} : Corners{kMediaRadius, kMediaRadius, 0, 0};
            const bool fileExpired = expired;
            card.pieces.push_back({area, [picture, pdf, video, alignY, corners, fileExpired](QPainter& p,
                                                                                           const QRectF& r) {
                                       p.setRenderHint(QPainter::Antialiasing);
                                       p.setClipPath(roundedPath(r, corners), Qt::IntersectClip);
                                       if (picture.state == MediaPictureStore::State::ready) {
                                           paintCoverImage(p, r, picture.image, alignY);
                                       } else if (pdf) {
                                           p.fillRect(r, QColor(0xFFEEEEEE));
                                           lib_korv_ui::paintMaterialIcon(p, r, u"picture_as_pdf", QColor(0xFF9E9E9E),
                                                                          r.height() * 0.5);
                                       } else {
                                           p.fillRect(r, QColor(kMediaDarkGrey));
                                           if (picture.state == MediaPictureStore::State::failed)
                                               lib_korv_ui::paintMaterialIcon(p, r, u"folder_off", QColor(0xFF9E9E9E), 40);
                                       }
                                       const QColor mark(0xFC, 0xFC, 0xFE, 128);
                                       if (video)
                                           lib_korv_ui::paintMaterialIcon(
                                               p, QRectF(r.right() - 5 - 32, r.bottom() - 5 - 32, 32, 32), u"videocam", mark, 32);
                                       if (pdf)
                                           lib_korv_ui::paintMaterialIcon(
                                               p, QRectF(r.right() - 5 - 24, r.bottom() - 5 - 24, 24, 24), u"picture_as_pdf",
                                               mark, 24);
                                       if (fileExpired) paintExpiredLayer(p, r);
                                   }});
            cy = area.bottom();
            const QRgb divider = theme.cardDividerColor;
            card.pieces.push_back({QRectF(0, cy, W, 0.5), [divider](QPainter& p, const QRectF& r) {
                                       p.fillRect(r, QColor::fromRgba(divider));
                                   }});
            cy += 0.5;
        }
        CardInfoStyle style;
        const AttachIconInfo icon = attachmentIcon(ext, item.contentType);
        style.icon = icon.icon;
        style.iconColor = icon.color;
        style.circleColor = theme.cardIconColor;
        style.extensionColor = theme.cardSubtleColor;
        style.nameColor = theme.cardTextColor;
        style.subtleColor = theme.cardSubtleColor;
        style.hashColor = theme.cardSubtleColor;
        style.extension = ext;
        style.name = item.filename.isEmpty() ? mediaLabel("unknown_file") : item.filename;
        if (item.filesize)
            style.sizeText = mediaLabelWith("chat_attach_file_size", QStringLiteral("size"), formatAttachmentSize(*item.filesize));
        style.serverName = item.serverName;
        style.expired = expired;
        const BubbleBlock info = cardInfoRow(style, W);
        card.place(info, QPointF(0, cy));
        cy += info.size.height();
        const QString savedKey = item.fromUrl ? externalAttachmentCacheKey(data.msgcode, item.file) : data.msgcode;
        const BubbleBlock links =
            cardLinkRow(data, ctx, item.file, item.filename, savedKey, expired, actionable, actionable, W);
        finishFileCard(card, std::move(tap), links, cy, W, mediaCorners(hasReply), theme.cardColor);
        column.place(card, QPointF(0, y));
        y += card.size.height();
    }
    column.size = QSizeF(items.isEmpty() ? 0 : W, y);
    return column;
}

}  // namespace bubbles::media
