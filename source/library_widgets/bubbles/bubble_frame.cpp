#include "library_widgets/bubbles/bubble_frame.h"

#include <QDebug>
#include <QPainter>
#include <QPainterPath>

#include "common/codes.h"
#include "lib_data/localization/korv_localization.h"
#include "library_widgets/bubbles/bubble_links.h"
#include "library_widgets/bubbles/bubble_text.h"
#include "library_widgets/foundation/korv_icons.h"
#include "library_widgets/foundation/korv_theme.h"
#include "library_widgets/kit_pictures/korv_profile_pictures.h"

using korv_localization::getLocalizedLabel;
using lib_korv_ui::korvWithOpacity;
using lib_korv_ui::paintMaterialIcon;

namespace bubbles {

namespace frame_detail {

constexpr QRgb kNearWhite = 0xFFFCFCFE;
constexpr double kBadgeText = 11.2;
constexpr double kBadgeIcon = 13;

QColor rgba(QRgb value) { return QColor::fromRgba(value); }

BubbleBlock textLine(const QString& text, double size, QColor color, double maxWidth, int weight = QFont::Normal,
                     int maxLines = 1) {
    return bubbleTextLine(text, size, color, maxWidth, weight, maxLines);
}

BubbleBlock iconBlock(const QString& name, QColor color, double side) {
    BubbleBlock block;
    block.size = QSizeF(side, side);
    block.pieces.push_back({QRectF(0, 0, side, side), [name, color, side](QPainter& p, const QRectF& r) {
                                paintMaterialIcon(p, r, name, color, side);
                            }});
    return block;
}

// Lays blocks side by side, centred on one line.
BubbleBlock rowOf(const std::vector<BubbleBlock>& parts, double gap = 0) {
    BubbleBlock row;
    double height = 0;
    for (const auto& part : parts) height = std::max(height, part.size.height());
    double x = 0;
    bool first = true;
    for (const auto& part : parts) {
        if (part.size.isEmpty()) continue;
        if (!first) x += gap;
        row.place(part, QPointF(x, (height - part.size.height()) / 2));
        x += part.size.width();
        first = false;
    }
    row.size = QSizeF(x, height);
    return row;
}

BubbleHit hitOver(const QRectF& rect, std::function<void()> onTap, QString tooltip = {}) {
    BubbleHit hit;
    hit.rect = rect;
    hit.onTap = [onTap](const BubblePointer&) { onTap(); };
    hit.tooltip = std::move(tooltip);
    return hit;
}

// Draws every piece of a block at an opacity.
void dim(BubbleBlock& block, double opacity) {
    for (auto& piece : block.pieces) {
        auto paint = piece.paint;
        piece.paint = [paint, opacity](QPainter& p, const QRectF& r) {
            p.setOpacity(p.opacity() * opacity);
            if (paint) paint(p, r);
        };
    }
}

QPainterPath boxPath(const QRectF& rect, const BubbleCorners& c) {
    return lib_korv_ui::korvRoundedRectPath(rect, c.topLeft, c.topRight, c.bottomRight, c.bottomLeft);
}

// The tail: a 24 × 24 curl at the top outer corner, its tip 8 outside.
QPainterPath tailPath(const QRectF& r, bool mirrored) {
    QPainterPath path;
    if (!mirrored) {
        path.moveTo(r.left(), r.top());
        path.lineTo(r.right(), r.top());
        path.lineTo(r.right(), r.top() + 18);
        path.quadTo(r.left() + 12, r.top() + 4, r.left(), r.top());
    } else {
        path.moveTo(r.right(), r.top());
        path.lineTo(r.left(), r.top());
        path.lineTo(r.left(), r.top() + 18);
        path.quadTo(r.right() - 12, r.top() + 4, r.right(), r.top());
    }
    path.closeSubpath();
    return path;
}

BubbleUpdateGuidance& guidance() {
    static BubbleUpdateGuidance current;
    return current;
}

BubbleBottomSource*& bottomSource() {
    static BubbleBottomSource* current = nullptr;
    return current;
}

std::shared_ptr<const ChatBubbleData> shared(const ChatBubbleData& data) {
    return std::make_shared<const ChatBubbleData>(data);
}

}  // namespace frame_detail

using namespace frame_detail;

// --- Derived values ------------------------------------------------------------------

BubbleSupport bubbleSupport(const ChatBubbleData& data) {
    if (data.msgVersion < 0) return BubbleSupport::invalidMetadata;
    if (data.msgVersion <= 1) return BubbleSupport::supported;
    return BubbleSupport::updateRequired;
}

bool isLegacyPreviewRecord(const ChatBubbleData& data) {
    return data.legacyPreview && bubbleSupport(data) != BubbleSupport::supported && !data.isDeleted &&
           !data.isProtected && !data.isMyReport;
}

double effectiveBubbleMaxWidth(const BubbleContext& ctx) {
    return effectiveBubbleMaxWidth(*ctx.theme, ctx.availableWidth);
}

double effectiveBubbleMaxWidth(const BubbleTheme& theme, double availableWidth) {
    return theme.bubbleMaxWidth * std::clamp(availableWidth / 420.0, 0.5, 1.0);
}

bool bubblePiiFlag(const ChatBubbleData& data) {
    return data.containsPii || data.piiScore.value_or(0) >= 50 || data.piiSuspected;
}

bool bubbleEmojiOnly(const ChatBubbleData& data) { return data.isTextOnly() && bubbleIsEmojiOnly(data.text); }

bool bubbleTimeLabelShown(const ChatBubbleData& data) {
    return data.timeLabel && *data.timeLabel != QStringLiteral("pass");
}

double bubbleMinimumWidth(bool pii, bool edited, bool isProtected) {
    if (pii && (edited || isProtected)) return 130;
    if (edited && isProtected) return 110;
    if (pii) return 86;
    if (isProtected) return 70;
    if (edited) return 60;
    return 28;
}

BubbleCorners bubbleCorners(BubbleBundlePos pos) {
    constexpr double r = kBubbleRadius;
    switch (pos) {
    case BubbleBundlePos::first:
        return {r, r, 0, 0};
    case BubbleBundlePos::middle:
        return {0, 0, 0, 0};
    case BubbleBundlePos::last:
        return {0, 0, r, r};
    default:
        return {r, r, r, r};
    }
}

BubblePadding bubblePadding(BubbleBundlePos pos, bool hasReply, bool hasToggle) {
    BubblePadding pad;
    pad.left = 10;
    pad.right = hasToggle ? 38 : 10;
    const double top = hasReply ? 3.5 : 7;
    const bool inner = pos == BubbleBundlePos::middle || pos == BubbleBundlePos::last;
    pad.top = inner ? top / 4 + 2.5 : top;
    pad.bottom = pos == BubbleBundlePos::first || pos == BubbleBundlePos::middle ? 4.25 : 7;
    return pad;
}

bool bubbleShowsTail(const ChatBubbleData& data) {
    if (bubbleEmojiOnly(data)) return false;
    const auto pos = data.bundlePos;
    const bool allowed = pos == BubbleBundlePos::none || pos == BubbleBundlePos::only ||
                         (data.isMine ? pos == BubbleBundlePos::last : pos == BubbleBundlePos::first);
    if (!allowed) return false;
    return data.isMine ? bubbleTimeLabelShown(data) : !data.isSameUserAsPrevious;
}

bool bubbleShowsShareButton(const ChatBubbleData& data) {
    const auto t = data.type;
    const bool shareable = t == MessageType::image || t == MessageType::video || t == MessageType::document ||
                           t == MessageType::audio || t == MessageType::link || data.linkPreview.has_value();
    return shareable && !isTemporaryCode(data.msgcode) && !data.isProtected &&
           bubbleSupport(data) == BubbleSupport::supported;
}

bool bubbleTargetsImageMenu(const ChatBubbleData& data, const BubbleContext& ctx) {
    return dynamic_cast<ImageContextMenuActionHandler*>(ctx.handler) && data.images && !data.images->images.isEmpty();
}

// --- Meta badges --------------------------------------------------------------------

namespace frame_detail {

struct BadgeColours {
    QColor pii, edited, moderation;
};

BadgeColours badgeColours(const ChatBubbleData& data, const BubbleTheme& theme) {
    BadgeColours c;
    if (data.isMine) {
        c.pii = c.edited = rgba(kNearWhite);
        c.moderation = Qt::white;
    } else {
        c.pii = rgba(theme.otherMetaColor);
        c.edited = rgba(theme.otherEditedColor);
        c.moderation = rgba(theme.alertColor);
    }
    if (data.isMyReport) c.moderation = rgba(theme.alertColor);
    return c;
}

BubbleBlock badge(const QString& icon, const QString& label, QColor color) {
    std::vector<BubbleBlock> parts;
    if (!icon.isEmpty()) parts.push_back(iconBlock(icon, color, kBadgeIcon));
    parts.push_back(textLine(label, kBadgeText, color, 400));
    return rowOf(parts, 2.5);
}

QString piiIcon(const ChatBubbleData& data) {
    return data.piiScore.value_or(0) > 69 || data.containsPii ? QStringLiteral("verified_user")
                                                              : QStringLiteral("help_outline");
}

QString withBar(const QString& label, bool more) { return more ? label + QStringLiteral(" | ") : label; }

}  // namespace frame_detail

namespace frame_detail {

// The badges in order: personal data, edited, moderation (the short row
// only), then the extra element; each but the last followed by " | ".
std::vector<BubbleBlock> badgeParts(const ChatBubbleData& data, const BubbleContext& ctx, const BubbleBlock& extra,
                                    bool withModeration) {
    const BadgeColours colours = badgeColours(data, *ctx.theme);
    const bool hasExtra = !extra.size.isEmpty();
    const bool moderation = withModeration && data.isProtected;
    auto handler = ctx.handler;
    auto record = shared(data);
    std::vector<BubbleBlock> parts;
    if (bubblePiiFlag(data)) {
        BubbleBlock part = badge(piiIcon(data),
                                 withBar(getLocalizedLabel(QStringLiteral("chat_badge_pii")),
                                         data.isEdited || moderation || hasExtra),
                                 colours.pii);
        if (handler)
            part.hits.push_back(hitOver(QRectF(QPointF(), part.size), [handler, record] { handler->onPiiTap(*record); }));
        parts.push_back(std::move(part));
    }
    if (data.isEdited)
        parts.push_back(badge({}, withBar(getLocalizedLabel(QStringLiteral("edited")), moderation || hasExtra),
                              colours.edited));
    if (moderation) {
        const QString key = data.isMine ? QStringLiteral("moderation.badge.sender")
                                        : QStringLiteral("moderation.badge.receiver");
        BubbleBlock part = badge(data.isMyReport ? QStringLiteral("shield") : QStringLiteral("security"),
                                 withBar(getLocalizedLabel(key), hasExtra), colours.moderation);
        if (handler)
            part.hits.push_back(
                hitOver(QRectF(QPointF(), part.size), [handler, record] { handler->onProtectedTap(*record); }));
        parts.push_back(std::move(part));
    }
    if (hasExtra) parts.push_back(extra);
    return parts;
}

}  // namespace frame_detail

BubbleBlock metaBadgeRow(const ChatBubbleData& data, const BubbleContext& ctx, const BubbleBlock& extra) {
    return rowOf(badgeParts(data, ctx, extra, true));
}

// --- Compatibility notice ------------------------------------------------------------------

void setBubbleUpdateGuidance(BubbleUpdateGuidance g) { guidance() = std::move(g); }

void showBubbleUpdateGuidance(QWidget* context, bool invalidMetadata) {
    if (guidance()) guidance()(context, invalidMetadata);
    else qWarning() << "bubbles: no update guidance installed; the notice tap is ignored";
}

BubbleBlock compatibilityNoticeBlock(const QString& title, QColor color, std::function<void()> onTap, double maxWidth) {
    const QColor shown = color.isValid() ? color : QColor::fromRgba(0xFF505050);
    BubbleBlock row = rowOf({iconBlock(QStringLiteral("info_outline"), shown, 14),
                             textLine(title, 12, shown, std::max(1.0, maxWidth - 18), QFont::Medium, 2)},
                            4);
    if (onTap) row.hits.push_back(hitOver(QRectF(QPointF(), row.size), onTap));
    return row;
}

BubbleBlock contentWithCompatibilityNotice(const BubbleKind& kind, const ChatBubbleData& data,
                                           const BubbleContext& ctx, double maxWidth) {
    BubbleBlock content = kind.content(data, ctx, maxWidth);
    if (!isLegacyPreviewRecord(data)) return content;
    QColor colour;  // invalid: the notice's own colour
    if (!kind.usesMediaLayout(data) && !bubbleEmojiOnly(data))
        colour = data.isMine ? QColor(Qt::white) : rgba(ctx.theme->otherTextColor);
    QWidget* host = ctx.host;
    const BubbleBlock notice = compatibilityNoticeBlock(
        getLocalizedLabel(QStringLiteral("compatibility_message_additional")), colour,
        [host] { showBubbleUpdateGuidance(host, false); }, maxWidth);
    BubbleBlock column;
    column.place(content, {});
    column.place(notice, QPointF(0, content.size.height() + 6));
    column.size = QSizeF(std::max(content.size.width(), notice.size.width()),
                         content.size.height() + 6 + notice.size.height());
    return column;
}

// --- Link card --------------------------------------------------------------------------------

double linkThumbnailHeight(const LinkItem& item, double width) {
    if (!item.thumbImage || !item.thumbImage->startsWith(QStringLiteral("http"))) return 0;
    if (item.thumbImage->toLower().endsWith(QStringLiteral(".svg")) && !item.svgThumbnail) return 0;
    double aspect = 16.0 / 9.0;
    if (item.width && item.height && *item.width > 0 && *item.height > 0) aspect = *item.width / *item.height;
    const double minHeight = width * 0.5625 * 0.75;
    return std::clamp(width / aspect, minHeight, minHeight * 1.5);
}

QColor linkThumbnailBackground(const LinkItem& item) {
    if (item.edgeColor && qAlpha(*item.edgeColor) > 250) return QColor::fromRgba(*item.edgeColor);
    return Qt::white;
}

BubbleBlock linkCardBlock(const LinkItem& item, const BubbleContext& ctx, double width) {
    const BubbleTheme& theme = *ctx.theme;
    BubbleBlock card;
    const double thumb = linkThumbnailHeight(item, width);
    double y = 0;
    if (thumb > 0) {
        const QColor background = linkThumbnailBackground(item);
        const QString url = *item.thumbImage;
        const bool svg = url.toLower().endsWith(QStringLiteral(".svg"));
        card.pieces.push_back({QRectF(0, 0, width, thumb), [background, url, svg](QPainter& p, const QRectF& r) {
                                   p.setClipPath(lib_korv_ui::korvRoundedRectPath(r, kBubbleRadius, kBubbleRadius, 0, 0));
                                   p.fillRect(r, background);
                                   const auto state =
                                       svg ? lib_korv_ui::KorvPictureState::loading
                                           : lib_korv_ui::paintKorvNetworkPicture(p, r, url, lib_korv_ui::KorvPictureFit::cover,
                                                                                  lib_korv_ui::KorvDefaultImage::school);
                                   if (state == lib_korv_ui::KorvPictureState::error) {
                                       p.fillRect(r, QColor::fromRgba(0xFFEFEFEF));
                                       paintMaterialIcon(p, r, QStringLiteral("link"), QColor::fromRgba(0xFFCDCDCD), 64);
                                   } else if (state == lib_korv_ui::KorvPictureState::loading && svg) {
                                       lib_korv_ui::paintPlaceholderCNI(p, r);
                                   }
                               }});
        y = thumb;
    }
    constexpr double pad = 10;
    const double inner = width - 2 * pad;
    y += pad;
    BubbleBlock texts;
    double ty = 0;
    if (item.title) {
        const BubbleBlock title = textLine(*item.title, 14, rgba(theme.linkCardTitleColor), inner, QFont::DemiBold, 2);
        texts.place(title, QPointF(0, ty));
        ty += title.size.height();
    }
    if (item.description) {
        if (ty > 0) ty += 4;
        const BubbleBlock description = textLine(*item.description, 12, rgba(theme.linkCardTextColor), inner,
                                                 QFont::Normal, 3);
        texts.place(description, QPointF(0, ty));
        ty += description.size.height();
    }
    if (ty > 0) ty += 4;
    const QString host = bubbleShortenUrl(item.homepage ? *item.homepage : item.url);
    BubbleBlock hostLine = textLine(host, 11, rgba(theme.linkCardTextColor), inner);
    if (hostLine.size.height() <= 0) hostLine.size.setHeight(QFontMetricsF(bubbleFont({11})).height());
    texts.place(hostLine, QPointF(0, ty));
    ty += hostLine.size.height();
    card.size = QSizeF(width, y + ty + pad);
    // The card's own fill goes under everything drawn so far.
    const QColor fill = rgba(theme.linkCardColor);
    card.pieces.insert(card.pieces.begin(), {QRectF(QPointF(), card.size), [fill](QPainter& p, const QRectF& r) {
                                                 p.setPen(Qt::NoPen);
                                                 p.setBrush(fill);
                                                 p.drawRoundedRect(r, kBubbleRadius, kBubbleRadius);
                                             }});
    card.place(texts, QPointF(pad, y));
    const BubbleContext linkCtx{ctx.theme, ctx.handler, ctx.availableWidth, ctx.host, {}};
    const QString url = item.url;
    card.hits.push_back(hitOver(QRectF(QPointF(), card.size), [linkCtx, url] { openBubbleLink(linkCtx, url, false); }));
    return card;
}

// --- Bottom row ----------------------------------------------------------------------------------

void setBubbleBottomSource(BubbleBottomSource* source) { bottomSource() = source; }

BubbleBlock bottomRowBlock(const ChatBubbleData& data, const BubbleContext& ctx, double maxWidth) {
    std::vector<BubbleBlock> parts;
    BubbleBottomSource* source = bottomSource();
    QList<BubbleReaction> reactions;
    BubbleScheduleChip schedules;
    if (source) {
        for (const auto& r : source->reactions(data.roomcode, data.msgcode))
            if (r.count > 0) reactions << r;
        schedules = source->schedules(data.roomcode, data.msgcode);
    }
    if (!reactions.isEmpty()) {
        auto record = shared(data);
        QWidget* host = ctx.host;
        parts.push_back(reactionPillBlock(reactions, data.isMine, [record, host](const QString&) {
            if (BubbleBottomSource* s = bottomSource()) s->openReactionSheet(*record, host);
        }, maxWidth));
    }
    const bool hasSchedules = schedules.count > 0;
    if (hasSchedules || schedules.extracting) {
        const bool dark = hasSchedules && schedules.anyOpen;
        const QColor ink = dark ? rgba(kNearWhite) : QColor(Qt::black);
        std::vector<BubbleBlock> chipParts{iconBlock(QStringLiteral("calendar_today"), ink, 13)};
        if (hasSchedules) chipParts.push_back(textLine(QStringLiteral(" %1").arg(schedules.count), 12, ink, 100));
        else chipParts.push_back(rowOf({iconBlock(QStringLiteral("circle"), ink, 4), iconBlock(QStringLiteral("circle"), ink, 4),
                                        iconBlock(QStringLiteral("circle"), ink, 4)}, 2));
        const BubbleBlock content = rowOf(chipParts, 2);
        BubbleBlock chip;
        chip.size = content.size + QSizeF(16, 8);
        const QColor fill = dark ? QColor(Qt::black) : rgba(kNearWhite);
        chip.pieces.push_back({QRectF(QPointF(), chip.size), [fill](QPainter& p, const QRectF& r) {
                                   p.setPen(QPen(QColor(0, 0, 0, 25), 1));
                                   p.setBrush(fill);
                                   p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), r.height() / 2, r.height() / 2);
                               }});
        chip.place(content, QPointF(8, 4));
        if (hasSchedules && ctx.handler) {
            auto handler = ctx.handler;
            const QString code = data.msgcode;
            chip.hits.push_back(hitOver(QRectF(QPointF(), chip.size), [handler, code] { handler->onScheduleTap(code); }));
        }
        BubbleBlock spaced;
        const double before = !data.isMine && !data.linkPreview ? 5 : 0;
        // On my bubbles a reply count sits right against the chip and keeps the 8 itself.
        const double after = data.isMine && data.replyCount < 1 ? 8 : 0;
        spaced.place(chip, QPointF(before, 4));
        spaced.size = QSizeF(before + chip.size.width() + after, chip.size.height() + 4);
        parts.push_back(std::move(spaced));
    }
    if (data.replyCount >= 1) {
        const BubbleBlock content = rowOf({iconBlock(QStringLiteral("chat_bubble_outline"), rgba(0xFF505050), 13),
                                           textLine(QString::number(data.replyCount), 12, rgba(0xFF505050), 100)},
                                          3);
        BubbleBlock chip;
        chip.size = content.size + QSizeF(12, 6);
        chip.pieces.push_back({QRectF(QPointF(), chip.size), [](QPainter& p, const QRectF& r) {
                                   p.setPen(QPen(QColor(0, 0, 0, 20), 1));
                                   p.setBrush(QColor::fromRgba(0xFFF3F3F5));
                                   p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), r.height() / 2, r.height() / 2);
                               }});
        chip.place(content, QPointF(6, 3));
        if (ctx.handler) {
            auto handler = ctx.handler;
            auto record = shared(data);
            chip.hits.push_back(hitOver(QRectF(QPointF(), chip.size), [handler, record] { handler->onReplyCountTap(*record); }));
        }
        const double left = hasSchedules ? (data.isMine ? 0 : 3) : 8;
        const double right = hasSchedules ? (data.isMine ? 8 : 0) : 8;
        BubbleBlock spaced;
        spaced.place(chip, QPointF(left, 5));
        spaced.size = QSizeF(left + chip.size.width() + right, chip.size.height() + 5);
        parts.push_back(std::move(spaced));
    }
    BubbleBlock row;
    double x = 0, height = 0;
    for (const auto& part : parts) {
        row.place(part, QPointF(x, 0));
        x += part.size.width();
        height = std::max(height, part.size.height());
    }
    row.size = QSizeF(x, height);
    return row;
}

// --- The bubble box -----------------------------------------------------------------------------

namespace frame_detail {

BubbleBlock bundleToggle(const ChatBubbleData& data, const BubbleTheme& theme, bool media) {
    BubbleBlock toggle;
    toggle.size = QSizeF(24, 24);
    const QColor base = data.isMine ? QColor(Qt::white) : rgba(theme.otherTextColor);
    const QColor fill = media ? rgba(0xFFE0E0E0) : korvWithOpacity(base, 0.12);
    const QColor mark = media ? QColor(0x42, 0x42, 0x42) : korvWithOpacity(base, 0.75);
    const QString icon = data.bundleExpanded ? QStringLiteral("unfold_less") : QStringLiteral("unfold_more");
    toggle.pieces.push_back({QRectF(0, 0, 24, 24), [fill, mark, icon](QPainter& p, const QRectF& r) {
                                 p.setPen(Qt::NoPen);
                                 p.setBrush(fill);
                                 p.drawEllipse(r);
                                 paintMaterialIcon(p, r, icon, mark, 16);
                             }});
    auto onToggle = data.onBundleToggle;
    toggle.hits.push_back(hitOver(QRectF(0, 0, 24, 24), [onToggle] { onToggle(); },
                                  getLocalizedLabel(data.bundleExpanded ? QStringLiteral("coalesce_split_collapse")
                                                                        : QStringLiteral("coalesce_split_expand"))));
    return toggle;
}

BubbleBlock footerRow(const ChatBubbleData& data, const BubbleContext& ctx, const BubbleBlock& extra, double width) {
    const BubbleTheme& theme = *ctx.theme;
    const QColor near = rgba(kNearWhite);
    BubbleBlock footer;
    const QColor divider = rgba(data.isMine ? theme.myFooterDividerColor : theme.otherFooterDividerColor);
    footer.pieces.push_back({QRectF(0, 6, width, 1), [divider](QPainter& p, const QRectF& r) { p.fillRect(r, divider); }});
    BubbleBlock viewAll = textLine(getLocalizedLabel(QStringLiteral("view_all")), 12,
                                   data.isMine ? near : rgba(theme.otherMetaColor), width / 2, QFont::Medium);
    if (ctx.handler) {
        auto handler = ctx.handler;
        auto record = shared(data);
        viewAll.hits.push_back(hitOver(QRectF(QPointF(), viewAll.size), [handler, record] { handler->onBubbleTap(*record); }));
    }
    // The footer has no moderation badge.
    const BubbleBlock badgeRow = rowOf(badgeParts(data, ctx, extra, false));
    const double rowTop = 6 + 1 + 4;
    const double rowHeight = std::max(viewAll.size.height(), badgeRow.size.height());
    footer.place(viewAll, QPointF(0, rowTop + (rowHeight - viewAll.size.height()) / 2));
    footer.place(badgeRow, QPointF(width - badgeRow.size.width(), rowTop + (rowHeight - badgeRow.size.height()) / 2));
    footer.size = QSizeF(std::max(width, viewAll.size.width() + 8 + badgeRow.size.width()), rowTop + rowHeight);
    return footer;
}

// Puts under 4 below top, both aligned to the bubble's side; the box moves with top.
BubbleBlock stackUnder(const BubbleBlock& top, const BubbleBlock& under, bool alignEnd, BubbleRowGeometry& geo) {
    BubbleBlock column;
    const double width = std::max(top.size.width(), under.size.width());
    const double topX = alignEnd ? width - top.size.width() : 0;
    column.place(top, QPointF(topX, 0));
    column.place(under, QPointF(alignEnd ? width - under.size.width() : 0, top.size.height() + 4));
    column.size = QSizeF(width, top.size.height() + 4 + under.size.height());
    geo.box.translate(topX, 0);
    return column;
}

// The box of a bubble, with the link card under it when there is one.
BubbleBlock bubbleBox(const BubbleKind& kind, const ChatBubbleData& data, const BubbleContext& ctx,
                      BubbleRowGeometry& geo) {
    const BubbleTheme& theme = *ctx.theme;
    const double maxWidth = effectiveBubbleMaxWidth(ctx);
    const bool hasReply = data.reply.has_value();
    auto handler = ctx.handler;
    auto record = shared(data);
    std::function<void()> onReply;
    if (hasReply && handler) onReply = [handler, record] { handler->onReplyTap(record->reply->msgcode); };

    BubbleBlock box;
    if (kind.usesMediaLayout(data)) {
        BubbleBlock column;
        double y = 0;
        if (hasReply) {
            const BubbleBlock quote = replyQuoteBlock(*data.reply, data.isMine, theme, onReply, true, maxWidth);
            column.place(quote, {});
            y = quote.size.height();
        }
        const BubbleBlock content = contentWithCompatibilityNotice(kind, data, ctx, maxWidth);
        column.place(content, QPointF(0, y));
        column.size = QSizeF(std::min(maxWidth, std::max(content.size.width(), hasReply ? maxWidth : 0.0)),
                             y + content.size.height());
        if (hasReply) {
            // The column is clipped to rounded corners when a quote heads it.
            const QRectF bounds(QPointF(), column.size);
            for (auto& piece : column.pieces) {
                auto paint = piece.paint;
                const QRectF local = piece.rect;
                piece.paint = [paint, bounds, local](QPainter& p, const QRectF& r) {
                    const QPointF origin = r.topLeft() - local.topLeft();
                    QPainterPath clip;
                    clip.addRoundedRect(bounds.translated(origin), kBubbleRadius, kBubbleRadius);
                    p.setClipPath(clip, Qt::IntersectClip);
                    if (paint) paint(p, r);
                };
            }
        }
        box = std::move(column);
        if (data.onBundleToggle) box.place(bundleToggle(data, theme, true), QPointF(box.size.width() - 23, -1));
        geo.box = QRectF(QPointF(), box.size);
        geo.filled = false;
        geo.tail = false;
    } else {
        const bool pii = bubblePiiFlag(data);
        const bool emojiOnly = bubbleEmojiOnly(data);
        double minWidth = bubbleMinimumWidth(pii, data.isEdited, data.isProtected);
        const bool hasMeta = !emojiOnly && (pii || data.isEdited || data.isProtected);
        const BubbleBlock extra = emojiOnly ? BubbleBlock{} : kind.metaBadgeExtra(data, ctx);
        const bool hasExtra = !extra.size.isEmpty();
        if (hasExtra) minWidth += hasMeta ? 30 : 60;
        const bool showMeta = hasMeta || hasExtra;
        const bool hasToggle = bool(data.onBundleToggle);
        const BubblePadding pad = bubblePadding(data.bundlePos, hasReply, hasToggle);
        const double innerMax = std::max(1.0, maxWidth - pad.left - pad.right);
        const bool exceed = kind.isExceedMaxLines(data, ctx);

        BubbleBlock inner;
        double y = 0, contentWidth = 0;
        BubbleBlock quote;
        if (hasReply) {
            quote = replyQuoteBlock(*data.reply, data.isMine, theme, onReply, false, innerMax);
            y = quote.size.height() + 4;
        }
        const BubbleBlock content = contentWithCompatibilityNotice(kind, data, ctx, innerMax);
        inner.place(content, QPointF(0, y));
        y += content.size.height();
        contentWidth = content.size.width();
        BubbleBlock meta;
        if (showMeta && !exceed) {
            meta = metaBadgeRow(data, ctx, extra);
            contentWidth = std::max(contentWidth, std::min(innerMax, meta.size.width()));
        }
        double boxWidth = std::clamp(contentWidth + pad.left + pad.right, std::min(minWidth, maxWidth), maxWidth);
        // The quote spans the bubble's width. Rows of a run share one width:
        // each row is laid out alone, so that width is the maximum.
        if (hasReply || data.bundlePos != BubbleBundlePos::none) boxWidth = maxWidth;
        const double innerWidth = boxWidth - pad.left - pad.right;
        if (exceed) {
            const BubbleBlock footer = footerRow(data, ctx, extra, innerWidth);
            inner.place(footer, QPointF(0, y));
            y += footer.size.height();
        } else if (showMeta) {
            y += 20;
        }
        if (hasReply) inner.place(replyQuoteBlock(*data.reply, data.isMine, theme, onReply, false, innerWidth), {});
        const QSizeF boxSize(boxWidth, pad.top + y + pad.bottom);
        const QRectF boxRect(QPointF(), boxSize);
        const BubbleCorners corners = bubbleCorners(data.bundlePos);
        const bool filled = !(emojiOnly && !hasReply);
        const QColor fill = rgba(data.isMine ? theme.myBubbleColor : theme.otherBubbleColor);
        const bool tail = bubbleShowsTail(data);
        if (filled || tail) {
            const bool mine = data.isMine;
            box.pieces.push_back({boxRect, [filled, tail, fill, corners, mine](QPainter& p, const QRectF& r) {
                                      p.setPen(Qt::NoPen);
                                      p.setBrush(fill);
                                      if (tail) {
                                          const QRectF t = mine ? QRectF(r.right() - 16, r.top(), 24, 24)
                                                                : QRectF(r.left() - 8, r.top(), 24, 24);
                                          p.drawPath(tailPath(t, mine));
                                      }
                                      if (filled) p.drawPath(boxPath(r, corners));
                                  }});
        }
        if (data.bundlePos == BubbleBundlePos::middle || data.bundlePos == BubbleBundlePos::last) {
            const QColor line = data.isMine ? QColor(255, 255, 255, 46) : korvWithOpacity(rgba(theme.otherTextColor), 0.10);
            box.pieces.push_back({QRectF(10, 0, boxWidth - 20, 0.8), [line](QPainter& p, const QRectF& r) { p.fillRect(r, line); }});
        }
        box.place(inner, QPointF(pad.left, pad.top));
        if (showMeta && !exceed)
            box.place(meta, QPointF(boxWidth - 10 - meta.size.width(), boxSize.height() - 8 - meta.size.height()));
        if (hasToggle) box.place(bundleToggle(data, theme, false), QPointF(boxWidth - 23, -1));
        if (data.isHighlighted) {
            const QColor border = rgba(theme.highlightBorderColor);
            box.pieces.push_back({boxRect, [border, corners](QPainter& p, const QRectF& r) {
                                      p.setPen(QPen(border, 2));
                                      p.setBrush(Qt::NoBrush);
                                      p.drawPath(boxPath(r.adjusted(1, 1, -1, -1), corners));
                                  }});
        }
        box.size = boxSize;
        geo.box = boxRect;
        geo.tail = tail;
        geo.filled = filled;
        geo.meta = showMeta && !exceed;
        geo.footer = exceed;
        geo.minimumWidth = minWidth;
        geo.padding = pad;
    }
    if (data.linkPreview && !data.linkPreview->links.isEmpty())
        return stackUnder(box, linkCardBlock(data.linkPreview->links.first(), ctx, maxWidth), data.isMine, geo);
    return box;
}

// Step 5: the box, the part under it and the sending overlay.
BubbleBlock bubbleContainer(const BubbleKind& kind, const ChatBubbleData& data, const BubbleContext& ctx,
                            BubbleRowGeometry& geo) {
    BubbleBlock container = bubbleBox(kind, data, ctx, geo);
    const BubbleBlock below = kind.belowBubble(data, ctx, effectiveBubbleMaxWidth(ctx));
    if (!below.size.isEmpty()) container = stackUnder(container, below, data.isMine, geo);
    if (data.status != MessageStatus::sending) return container;
    const bool plainText = data.type == MessageType::text && !data.images && !data.video && !data.audio && !data.files;
    if (!data.upload) {
        if (plainText) return container;
        dim(container, kSendingOpacity);
        const QSizeF pill(3 * 6 + 2 * 4 + 24, 6 + 3 + 16);
        const QRectF pillRect(QPointF((container.size.width() - pill.width()) / 2,
                                      (container.size.height() - pill.height()) / 2),
                              pill);
        container.pieces.push_back({pillRect, [](QPainter& p, const QRectF& r) {
                                        p.setPen(Qt::NoPen);
                                        p.setBrush(QColor(0, 0, 0, 38));
                                        p.drawRoundedRect(r, 16, 16);
                                        p.setBrush(Qt::white);
                                        for (int i = 0; i < 3; ++i)
                                            p.drawEllipse(QRectF(r.left() + 12 + i * 10, r.center().y() - 3 + (i == 1 ? -3 : 0), 6, 6));
                                    }});
        return container;
    }
    dim(container, kSendingOpacity);
    const std::shared_ptr<BubbleUploadState> upload = data.upload;
    const bool rounded = data.reply.has_value();
    const QRectF area(QPointF(), container.size);
    const bool cancellable = bool(data.onCancelUpload);
    container.pieces.push_back({area, [upload, rounded, cancellable](QPainter& p, const QRectF& r) {
                                    if (rounded) {
                                        QPainterPath clip;
                                        clip.addRoundedRect(r, kBubbleRadius, kBubbleRadius);
                                        p.setClipPath(clip, Qt::IntersectClip);
                                    }
                                    const double barHeight = 4;
                                    const QRectF panel(r.left(), r.bottom() - 34, r.width(), 34);
                                    p.fillRect(panel, QColor(0, 0, 0, 90));
                                    const double right = cancellable ? 28 : 8;
                                    const QRectF track(panel.left() + 8, panel.bottom() - 10, panel.width() - 8 - right, barHeight);
                                    p.setPen(Qt::NoPen);
                                    p.setBrush(QColor(255, 255, 255, 70));
                                    p.drawRoundedRect(track, 2, 2);
                                    p.setBrush(Qt::white);
                                    p.drawRoundedRect(QRectF(track.topLeft(), QSizeF(track.width() * std::clamp(upload->progress(), 0.0, 1.0), barHeight)), 2, 2);
                                    BubbleTextStyle style;
                                    style.pixelSize = 11;
                                    p.setFont(bubbleFont(style));
                                    p.setPen(Qt::white);
                                    const QString status = upload->statusText().isEmpty()
                                                               ? QStringLiteral("%1%").arg(int(std::round(upload->progress() * 100)))
                                                               : upload->statusText();
                                    p.drawText(QRectF(track.left(), panel.top() + 3, track.width(), 16), Qt::AlignLeft | Qt::AlignVCenter, status);
                                    if (cancellable)
                                        paintMaterialIcon(p, QRectF(panel.right() - 26, panel.top() + 5, 24, 24), QStringLiteral("close"), Qt::white, 18);
                                }});
    if (cancellable) {
        auto onCancel = data.onCancelUpload;
        container.hits.push_back(hitOver(QRectF(area.right() - 28, area.bottom() - 34, 28, 34), [onCancel] { onCancel(); }));
    }
    return container;
}

// Step 4: the unread count above the time label.
BubbleBlock timeColumn(const ChatBubbleData& data, const BubbleTheme& theme) {
    if (data.status == MessageStatus::failed) return {};
    std::vector<BubbleBlock> lines;
    if (data.unreadCount > 0)
        lines.push_back(textLine(QString::number(data.unreadCount), 11, rgba(theme.unreadCountColor), 60));
    if (bubbleTimeLabelShown(data)) {
        BubbleTextStyle style;
        style.pixelSize = 10;
        style.letterSpacing = -0.01;
        style.color = rgba(theme.timeColor);
        lines.push_back(bubbleTextBlock(*data.timeLabel, style, 120));
    }
    return columnOf(lines, data.isMine);
}

// Step 6: the share button centred above the time, the column as high as the bubble.
BubbleBlock shareColumn(const ChatBubbleData& data, const BubbleContext& ctx, const BubbleBlock& time, double height) {
    BubbleBlock column;
    const double width = std::max(24.0, time.size.width());
    column.size = QSizeF(width, std::max(height, time.size.height() + 24));
    const double above = column.size.height() - time.size.height();
    const QRectF button((width - 24) / 2, (above - 24) / 2, 24, 24);
    column.pieces.push_back({button, [](QPainter& p, const QRectF& r) {
                                 p.setPen(Qt::NoPen);
                                 p.setBrush(QColor(255, 255, 255, 191));
                                 p.drawRoundedRect(r, 16, 16);
                                 paintMaterialIcon(p, r, QStringLiteral("ios_share"), QColor(0x50, 0x50, 0x50), 15);
                             }});
    if (ctx.handler) {
        auto handler = ctx.handler;
        auto record = shared(data);
        column.hits.push_back(hitOver(button, [handler, record] { handler->onShareTap(*record); }));
    }
    column.place(time, QPointF(data.isMine ? width - time.size.width() : 0, above));
    return column;
}

// Step 11: a long press or right click anywhere on the area opens the bubble menu.
BubbleHit bubbleMenuArea(const QRectF& rect, const ChatBubbleData& data, const BubbleContext& ctx) {
    BubbleHit hit;
    hit.rect = rect;
    hit.pointingCursor = false;
    auto handler = ctx.handler;
    if (!handler) return hit;
    auto record = shared(data);
    auto open = [handler, record](const BubblePointer& pointer) {
        handler->onBubbleLongPress(*record, pointer.global, pointer.host);
    };
    hit.onLongPress = open;
    if (bubbleTargetsImageMenu(data, ctx)) hit.onSecondaryUp = open;
    return hit;
}

}  // namespace frame_detail

BubbleBlock buildFramedRow(const BubbleKind& kind, const ChatBubbleData& data, const BubbleContext& ctx,
                           BubbleRowGeometry* geometry) {
    BubbleRowGeometry local;
    BubbleRowGeometry& geo = geometry ? *geometry : local;
    const double width = ctx.availableWidth;
    const BubbleTheme& theme = *ctx.theme;
    BubbleBlock row;
    BubbleBlock container = bubbleContainer(kind, data, ctx, geo);

    if (data.bundlePos != BubbleBundlePos::none) {
        const double x = data.isMine ? width - kBubbleRowMargin - container.size.width() : kOtherColumnX;
        row.hits.push_back(bubbleMenuArea(QRectF(QPointF(x, 0), container.size), data, ctx));
        row.place(container, QPointF(x, 0));
        row.size = QSizeF(width, container.size.height());
        geo.box.translate(x, 0);
        return row;
    }

    double y = 0;
    if (data.isLastRead) {
        row.place(lastReadDividerBlock(theme, width), {});
        y = 48;
    }
    const double rowTop = y;
    row.hits.push_back({});  // the bubble menu area, filled in once the row's height is known
    const BubbleBlock time = timeColumn(data, theme);
    const bool share = bubbleShowsShareButton(data);
    const BubbleBlock side = share ? shareColumn(data, ctx, time, container.size.height()) : time;
    const bool bottomRow = data.type != MessageType::system && data.type != MessageType::deleted;

    if (data.isMine) {
        const double right = width - kBubbleRowMargin;
        y += 2;
        const double containerX = right - container.size.width();
        row.place(container, QPointF(containerX, y));
        geo.box.translate(containerX, y);
        const double lineHeight = std::max(container.size.height(), side.size.height());
        row.place(side, QPointF(containerX - 5 - side.size.width(), y + container.size.height() - side.size.height()));
        y += std::max(container.size.height(), lineHeight);
        if (data.status == MessageStatus::failed) {
            auto handler = ctx.handler;
            auto record = shared(data);
            std::function<void()> retry;
            if (!data.failureReason && handler) retry = [handler, record] { handler->onRetry(*record); };
            else if (!data.failureReason) retry = [] {};
            std::function<void()> remove = [handler, record] {
                if (handler) handler->onDelete(*record);
            };
            const double failedWidth = std::max(1.0, right - kOtherColumnX);
            const BubbleBlock failed = failedSendBlock(data, data.failureReason.has_value(), retry, remove, failedWidth);
            row.place(failed, QPointF(right - failed.size.width(), y));
            y += failed.size.height();
        }
        if (bottomRow) {
            const BubbleBlock bottom = bottomRowBlock(data, ctx, right - kOtherColumnX);
            row.place(bottom, QPointF(right - bottom.size.width(), y));
            y += bottom.size.height();
        }
        y += 2;
    } else {
        const bool header = !data.isSameUserAsPrevious;
        y += header ? 6 : 2;
        if (header) {
            lib_korv_ui::KorvProfileThumbConfig avatar;
            avatar.image = data.userImage.value_or(QString());
            avatar.size = kAvatarSide;
            const QRectF avatarRect(kBubbleRowMargin, y, kAvatarSide, kAvatarSide);
            row.pieces.push_back({avatarRect, [avatar](QPainter& p, const QRectF& r) {
                                      lib_korv_ui::CommonProfileThumbImageWidget::paint(p, r.topLeft(), avatar);
                                  }});
            if (ctx.handler) {
                auto handler = ctx.handler;
                const QString user = data.usercode;
                row.hits.push_back(hitOver(avatarRect, [handler, user] { handler->onProfileTap(user); }));
            }
            const BubbleBlock name = textLine(data.userName, 12, rgba(theme.senderNameColor),
                                              std::max(1.0, width - kOtherColumnX - kBubbleRowMargin), QFont::Medium);
            row.place(name, QPointF(kOtherColumnX, y));
            y += name.size.height() + 3;
        }
        row.place(container, QPointF(kOtherColumnX, y));
        geo.box.translate(kOtherColumnX, y);
        row.place(side, QPointF(kOtherColumnX + container.size.width() + 5, y + container.size.height() - side.size.height()));
        y += std::max(container.size.height(), side.size.height());
        if (bottomRow) {
            const BubbleBlock bottom = bottomRowBlock(data, ctx, width - kOtherColumnX - kBubbleRowMargin);
            row.place(bottom, QPointF(kOtherColumnX, y));
            y += bottom.size.height();
        }
        y += 2;
    }
    row.size = QSizeF(width, y);
    row.hits.front() = bubbleMenuArea(QRectF(0, rowTop, width, y - rowTop), data, ctx);
    return row;
}

}  // namespace bubbles
