#include "library_widgets/bubbles/bubble_parts.h"

#include <QLocale>
#include <QPainter>
#include <QPainterPath>

#include "lib_data/localization/korv_localization.h"
#include "library_widgets/bubbles/bubble_text.h"
#include "library_widgets/foundation/korv_icons.h"
#include "library_widgets/foundation/korv_theme.h"
#include "library_widgets/kit_pictures/korv_profile_pictures.h"

using lib_korv_ui::paintMaterialIcon;

namespace bubbles {

namespace parts_detail {

BubbleBlock line(const QString& text, double size, QColor color, double maxWidth, int weight = QFont::Normal,
                 int maxLines = 1, bool italic = false) {
    return bubbleTextLine(text, size, color, maxWidth, weight, maxLines, italic);
}

BubbleHit tapArea(const QRectF& rect, std::function<void()> onTap) {
    BubbleHit hit;
    hit.rect = rect;
    hit.onTap = [onTap](const BubblePointer&) { onTap(); };
    return hit;
}

void tileFrame(QPainter& p, const QRectF& rect, QColor border, QColor fill) {
    p.setPen(QPen(border, 1));
    p.setBrush(fill);
    p.drawRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
}

}  // namespace parts_detail

using parts_detail::line;
using parts_detail::tapArea;

// --- Reply quote -----------------------------------------------------------------

ReplyThumbLook replyThumbLook(const ReplyData& reply) {
    if (reply.isProtected) return ReplyThumbLook::protectedTile;
    if (reply.thumbUrl && !reply.thumbUrl->isEmpty()) return ReplyThumbLook::image;
    if (reply.kind == MessageType::boxMessage) return ReplyThumbLook::boxTile;
    if (!replyThumbIcon(reply.kind).first.isEmpty()) return ReplyThumbLook::iconTile;
    return ReplyThumbLook::profile;
}

std::pair<QString, QRgb> replyThumbIcon(MessageType kind) {
    switch (kind) {
    case MessageType::video:
        return {QStringLiteral("videocam"), 0xFFD9534F};
    case MessageType::document:
    case MessageType::mixed:
        return {QStringLiteral("description"), 0xFF5B6BE0};
    case MessageType::audio:
        return {QStringLiteral("graphic_eq"), 0xFF6B7280};
    default:
        return {QString(), 0};
    }
}

void paintReplyThumb(QPainter& p, const QRectF& rect, const ReplyData& reply, QColor border, QColor spinner) {
    const double side = rect.width();
    switch (replyThumbLook(reply)) {
    case ReplyThumbLook::protectedTile:
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgba(0xFFE0E0E0));
        p.drawRoundedRect(rect, 10, 10);
        paintMaterialIcon(p, rect, QStringLiteral("block"), QColor::fromRgba(0xFFD84315), side * 0.62);
        return;
    case ReplyThumbLook::image: {
        parts_detail::tileFrame(p, rect, border, border);
        QPainterPath clip;
        clip.addRoundedRect(rect, 10, 10);
        p.save();
        p.setClipPath(clip);
        const auto state = lib_korv_ui::paintKorvNetworkPicture(p, rect, *reply.thumbUrl,
                                                                lib_korv_ui::KorvPictureFit::cover,
                                                                lib_korv_ui::KorvDefaultImage::profile);
        p.restore();
        if (state == lib_korv_ui::KorvPictureState::loading) {
            p.setPen(QPen(spinner, 1.5));
            p.setBrush(Qt::NoBrush);
            const QRectF ring(rect.center() - QPointF(side / 4, side / 4), QSizeF(side / 2, side / 2));
            p.drawArc(ring, 90 * 16, 270 * 16);
        } else if (state == lib_korv_ui::KorvPictureState::error) {
            p.fillRect(rect.adjusted(1, 1, -1, -1), border);
            paintMaterialIcon(p, rect, QStringLiteral("broken_image"), Qt::gray, side / 2);
        }
        if (reply.kind == MessageType::video && state == lib_korv_ui::KorvPictureState::picture)
            paintMaterialIcon(p, rect, QStringLiteral("play_arrow"), Qt::white, side * 0.44);
        return;
    }
    case ReplyThumbLook::boxTile:
        parts_detail::tileFrame(p, rect, border, lib_korv_ui::korvWithOpacity(border, 0.16));
        paintMaterialIcon(p, rect, QStringLiteral("inbox"), border, side * 0.54);
        return;
    case ReplyThumbLook::iconTile: {
        const auto [icon, rgb] = replyThumbIcon(reply.kind);
        const QColor colour = QColor::fromRgba(rgb);
        parts_detail::tileFrame(p, rect, border, lib_korv_ui::korvWithOpacity(colour, 0.16));
        paintMaterialIcon(p, rect, icon, colour, side * 0.54);
        return;
    }
    case ReplyThumbLook::profile: {
        lib_korv_ui::KorvProfileThumbConfig config;
        config.image = reply.senderImage.value_or(QString());
        config.size = side;
        lib_korv_ui::CommonProfileThumbImageWidget::paint(p, rect.topLeft(), config);
        return;
    }
    }
}

BubbleBlock replyQuoteBlock(const ReplyData& reply, bool isMine, const BubbleTheme& theme, std::function<void()> onTap,
                            bool overMedia, double width) {
    constexpr double pad = 8;
    const double inset = overMedia ? pad : 0;
    const QColor previewColour = overMedia || isMine ? QColor(Qt::white) : QColor::fromRgba(theme.replyTextColor);
    const QColor nameColour = overMedia || isMine ? QColor(Qt::white) : QColor::fromRgba(theme.replyNameColor);
    const double textX = inset + kReplyThumbSide + 10;
    const double textWidth = std::max(1.0, width - textX - inset);
    QString preview = reply.previewText;
    preview.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    preview.replace(QLatin1Char('\n'), QLatin1Char(' '));
    preview.replace(QLatin1Char('\r'), QLatin1Char(' '));
    const BubbleBlock previewLine = line(preview, 13, previewColour, textWidth, QFont::Normal, 2);
    BubbleBlock nameLine;
    if (!reply.senderName.isEmpty()) nameLine = line(reply.senderName, 11, nameColour, textWidth);
    const double textHeight = previewLine.size.height() + nameLine.size.height();
    const double contentHeight = std::max(kReplyThumbSide, textHeight);

    BubbleBlock block;
    const double top = overMedia ? pad : 0;
    const double dividerGap = overMedia ? pad : 6;
    block.size = QSizeF(width, top + contentHeight + dividerGap + (overMedia ? 0 : 1));
    if (overMedia) {
        block.pieces.push_back({QRectF(QPointF(), block.size), [](QPainter& p, const QRectF& r) {
                                    p.setPen(Qt::NoPen);
                                    p.setBrush(Qt::black);
                                    p.drawPath(lib_korv_ui::korvRoundedRectPath(r, 13, 13, 0, 0));
                                }});
    }
    const QColor border = QColor::fromRgba(theme.replyThumbColor);
    block.pieces.push_back({QRectF(inset, top + (contentHeight - kReplyThumbSide) / 2, kReplyThumbSide, kReplyThumbSide),
                            [reply, border](QPainter& p, const QRectF& r) {
                                paintReplyThumb(p, r, reply, border, QColor::fromRgba(0xFFFCFCFE));
                            }});
    const double textTop = top + (contentHeight - textHeight) / 2;
    block.place(previewLine, QPointF(textX, textTop));
    block.place(nameLine, QPointF(textX, textTop + previewLine.size.height()));
    if (!overMedia) {
        const QColor divider = QColor::fromRgba(isMine ? theme.myReplyDividerColor : theme.otherReplyDividerColor);
        block.pieces.push_back({QRectF(0, block.size.height() - 1, width, 1),
                                [divider](QPainter& p, const QRectF& r) { p.fillRect(r, divider); }});
    }
    if (onTap) block.hits.push_back(tapArea(QRectF(QPointF(), block.size), onTap));
    return block;
}

// --- Failed send ------------------------------------------------------------------

QString failedSendStampFallback(const QDateTime& time) {
    const QDateTime local = time.toLocalTime();
    return QStringLiteral("%1. %2. %3. %4:%5")
        .arg(local.date().year())
        .arg(local.date().month(), 2, 10, QLatin1Char('0'))
        .arg(local.date().day(), 2, 10, QLatin1Char('0'))
        .arg(local.time().hour(), 2, 10, QLatin1Char('0'))
        .arg(local.time().minute(), 2, 10, QLatin1Char('0'));
}

QString failedSendStamp(const QDateTime& time) {
    const QString lang = korv_localization::currentLangCode();
    const QLocale locale(lang);
    if (!time.isValid() || lang.isEmpty() || locale.language() == QLocale::C) return failedSendStampFallback(time);
    const QDateTime local = time.toLocalTime();
    // The medium date: month as a word where the language has one.
    QString datePattern;
    if (lang == QStringLiteral("en")) datePattern = QStringLiteral("MMM d, yyyy");
    else if (lang == QStringLiteral("ko")) datePattern = QStringLiteral("yyyy. M. d.");
    else if (lang == QStringLiteral("ja")) datePattern = QStringLiteral("yyyy/MM/dd");
    else datePattern = locale.dateFormat(QLocale::ShortFormat);
    const QString date = locale.toString(local.date(), datePattern);
    const QString clock = locale.toString(local.time(), locale.timeFormat(QLocale::ShortFormat));
    if (date.isEmpty() || clock.isEmpty()) return failedSendStampFallback(time);
    return date + QLatin1Char(' ') + clock;
}

BubbleBlock bubbleActionButton(const QString& label, bool destructive, std::function<void()> onTap) {
    const QColor colour = destructive ? QColor::fromRgba(0xFFE53935) : QColor::fromRgba(0xFF505050);
    const BubbleBlock text = line(label, 12, colour, 400, QFont::Bold);
    BubbleBlock block;
    block.size = text.size + QSizeF(20, 8);
    block.pieces.push_back({QRectF(QPointF(), block.size), [](QPainter& p, const QRectF& r) {
                                p.setPen(QPen(QColor(0, 0, 0, 30), 1));
                                p.setBrush(Qt::NoBrush);
                                p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
                            }});
    block.place(text, QPointF(10, 4));
    if (onTap) block.hits.push_back(tapArea(QRectF(QPointF(), block.size), onTap));
    return block;
}

BubbleBlock failedSendBlock(const ChatBubbleData& data, bool destructiveDelete, std::function<void()> onRetry,
                            std::function<void()> onDelete, double width) {
    using korv_localization::getLocalizedLabel;
    const QDateTime when = QDateTime::fromMSecsSinceEpoch(
        std::chrono::duration_cast<std::chrono::milliseconds>(data.time.time_since_epoch()).count());
    BubbleTextStyle style;
    style.pixelSize = 11;
    style.color = QColor::fromRgba(0xFFE53935);
    style.align = Qt::AlignRight;
    const BubbleBlock stamp = bubbleTextBlock(
        failedSendStamp(when) + QLatin1Char(' ') + getLocalizedLabel(QStringLiteral("chat_send_failed")), style, width);
    BubbleBlock buttons;
    if (onRetry) buttons = bubbleActionButton(getLocalizedLabel(QStringLiteral("chat_btn_resend_spaced")), false, onRetry);
    const BubbleBlock remove =
        bubbleActionButton(getLocalizedLabel(QStringLiteral("chat_btn_delete_spaced")), destructiveDelete, onDelete);
    const double gap = onRetry ? 6 : 0;
    BubbleBlock block;
    block.size = QSizeF(width, 4 + stamp.size.height() + 4 + remove.size.height());
    block.place(stamp, QPointF(0, 4));
    const double rowTop = 4 + stamp.size.height() + 4;
    const double deleteX = width - remove.size.width();
    block.place(buttons, QPointF(deleteX - gap - buttons.size.width(), rowTop));
    block.place(remove, QPointF(deleteX, rowTop));
    return block;
}

// --- Dividers ------------------------------------------------------------------------

QString dateDividerLabel(const QDate& date, const QDate& today) {
    QMap<QString, QString> params{{QStringLiteral("month"), QStringLiteral("%1").arg(date.month(), 2, 10, QLatin1Char('0'))},
                                  {QStringLiteral("day"), QStringLiteral("%1").arg(date.day(), 2, 10, QLatin1Char('0'))}};
    if (date.year() == today.year())
        return korv_localization::getLocalizedLabelWithParams(QStringLiteral("date_format_md"), params);
    params.insert(QStringLiteral("year"), QString::number(date.year()));
    return korv_localization::getLocalizedLabelWithParams(QStringLiteral("date_format_ymd"), params);
}

BubbleBlock dateDividerBlock(const QDateTime& localTime, const BubbleTheme& theme, std::function<void()> onTap,
                             double width) {
    const QColor textColour = QColor::fromRgba(theme.dateChipTextColor);
    const BubbleBlock label = line(dateDividerLabel(localTime.date(), QDate::currentDate()), 12, textColour, width);
    constexpr double chipHeight = 24, iconSide = 14, top = 20;
    const double chipWidth = 10 + iconSide + 4 + label.size.width() + 12;
    const QRectF chip((width - chipWidth) / 2, top, chipWidth, chipHeight);
    BubbleBlock block;
    block.size = QSizeF(width, top + chipHeight + 8);
    const QColor fill = QColor::fromRgba(theme.dateChipColor);
    block.pieces.push_back({chip, [fill, textColour](QPainter& p, const QRectF& r) {
                                p.setPen(Qt::NoPen);
                                p.setBrush(QColor(0, 0, 0, 12));  // soft shadow
                                p.drawRoundedRect(r.translated(0, 1).adjusted(-1, -1, 1, 1), 13, 13);
                                p.setBrush(fill);
                                p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
                                paintMaterialIcon(p, QRectF(r.left() + 10, r.top() + 5, 14, 14),
                                                  QStringLiteral("calendar_today"), textColour, 13);
                            }});
    block.place(label, QPointF(chip.left() + 10 + iconSide + 4, chip.top() + (chipHeight - label.size.height()) / 2));
    if (onTap) block.hits.push_back(tapArea(chip, onTap));
    return block;
}

BubbleBlock lastReadDividerBlock(const BubbleTheme& theme, double width) {
    BubbleTextStyle style;
    style.pixelSize = 14;
    style.color = QColor::fromRgba(theme.dateChipTextColor);
    style.align = Qt::AlignHCenter;
    const BubbleBlock label =
        bubbleTextBlock(korv_localization::getLocalizedLabel(QStringLiteral("chat_last_read_divider")), style, width);
    BubbleBlock block;
    block.size = QSizeF(width, 48);
    block.place(label, QPointF(0, (48 - label.size.height()) / 2));
    return block;
}

// --- Deleted and system bubbles ---------------------------------------------------------

BubbleBlock deletedBubbleBlock(double width) {
    BubbleTextStyle style;
    style.pixelSize = 12;
    style.italic = true;
    style.color = lib_korv_ui::KorvTheme::current().onSurfaceAt(0.47);
    style.align = Qt::AlignHCenter;
    const BubbleBlock label =
        bubbleTextBlock(korv_localization::getLocalizedLabel(QStringLiteral("deleted_message")), style, width);
    BubbleBlock block;
    block.size = QSizeF(width, label.size.height() + 8);
    block.place(label, QPointF(0, 4));
    return block;
}

BubbleBlock systemBubbleBlock(const ChatBubbleData& data, double width) {
    const QColor colour = QColor::fromRgba(0x78220228);
    constexpr double iconSide = 14, gap = 4, margin = 8;
    const double textMax = std::max(1.0, width - 2 * margin - iconSide - gap);
    BubbleTextStyle style;
    style.pixelSize = 12;
    style.color = colour;
    style.align = Qt::AlignLeft;
    const BubbleBlock text = bubbleTextBlock(data.text, style, textMax);
    const double band = std::max(48.0, text.size.height() + 2 * margin);
    const double contentWidth = iconSide + gap + text.size.width();
    const double left = (width - contentWidth) / 2;
    BubbleBlock block;
    block.size = QSizeF(width, band + 2 * margin);
    const double centreY = block.size.height() / 2;
    block.pieces.push_back({QRectF(left, centreY - iconSide / 2, iconSide, iconSide), [colour](QPainter& p, const QRectF& r) {
                                paintMaterialIcon(p, r, QStringLiteral("view_in_ar"), colour, 14);
                            }});
    block.place(text, QPointF(left + iconSide + gap, centreY - text.size.height() / 2));
    return block;
}

// --- Image gesture ----------------------------------------------------------------------

BubbleHit imageContextHit(const ChatBubbleData& data, int index, const QRectF& rect, const BubbleContext& ctx) {
    BubbleHit hit;
    hit.rect = rect;
    BubbleActionHandler* handler = ctx.handler;
    if (!handler) return hit;
    auto record = std::make_shared<const ChatBubbleData>(data);
    hit.onTap = [handler, record, index](const BubblePointer&) { handler->onImageTap(*record, index); };
    if (auto* menu = dynamic_cast<ImageContextMenuActionHandler*>(handler)) {
        // The image's own menu takes the right click on release, before the row's.
        auto open = [menu, record, index](const BubblePointer& p) {
            menu->onImageLongPress(*record, index, p.global, p.host);
        };
        hit.onLongPress = open;
        hit.onSecondaryUp = open;
    }
    return hit;
}

// --- Reactions ---------------------------------------------------------------------------

QString reactionChipText(const BubbleReaction& reaction) {
    if (reaction.count >= 2) return reaction.emoji + QString::number(reaction.count) + QLatin1Char(' ');
    return reaction.emoji;
}

BubbleBlock reactionPillBlock(const QList<BubbleReaction>& reactions, bool isMine,
                              std::function<void(const QString&)> onTap, double maxWidth) {
    BubbleBlock block;
    if (reactions.isEmpty()) return block;
    constexpr double padX = 8, padY = 3, gap = 4, lineHeight = 18;
    const double left = isMine ? 0 : 8;
    BubbleBlock chips;
    double x = 0, y = 0, widest = 0;
    const double limit = std::max(40.0, maxWidth - left - 2 * padX);
    for (const BubbleReaction& reaction : reactions) {
        BubbleBlock chip;
        if (reaction.emoji == QStringLiteral("✅")) {
            const BubbleBlock count = reaction.count > 1
                                          ? line(QStringLiteral(" %1 ").arg(reaction.count), 12, Qt::black, limit)
                                          : BubbleBlock{};
            chip.size = QSizeF(16 + count.size.width(), lineHeight);
            chip.pieces.push_back({QRectF(0, 1, 16, 16), [](QPainter& p, const QRectF& r) {
                                       p.setPen(Qt::NoPen);
                                       p.setBrush(QColor::fromRgba(0xFF1E88E5));
                                       p.drawEllipse(r);
                                       paintMaterialIcon(p, r, QStringLiteral("check"), Qt::white, 12);
                                   }});
            chip.place(count, QPointF(16, (lineHeight - count.size.height()) / 2));
        } else {
            BubbleTextStyle style;
            style.pixelSize = 13;
            style.emojiFont = true;
            chip = bubbleTextBlock(reactionChipText(reaction), style, limit);
            chip.size.setHeight(std::max(chip.size.height(), lineHeight));
        }
        if (x > 0 && x + chip.size.width() > limit) {
            x = 0;
            y += lineHeight + 2;
        }
        chips.place(chip, QPointF(x, y));
        x += chip.size.width() + gap;
        widest = std::max(widest, x - gap);
    }
    const QSizeF pill(widest + 2 * padX, y + lineHeight + 2 * padY);
    block.size = QSizeF(left + pill.width(), 4 + pill.height());
    const QRectF pillRect(left, 4, pill.width(), pill.height());
    block.pieces.push_back({pillRect, [](QPainter& p, const QRectF& r) {
                                // Opaque, so the black chip texts read on a dark chat too.
                                p.setPen(QPen(QColor(0, 0, 0, 20), 1));
                                p.setBrush(QColor::fromRgba(0xFFF3F3F5));
                                p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), r.height() / 2, r.height() / 2);
                            }});
    block.place(chips, pillRect.topLeft() + QPointF(padX, padY));
    if (onTap) {
        const QString first = reactions.first().emoji;
        block.hits.push_back(tapArea(pillRect, [onTap, first] { onTap(first); }));
    }
    return block;
}

}  // namespace bubbles
