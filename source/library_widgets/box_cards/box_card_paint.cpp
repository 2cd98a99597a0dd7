#include "library_widgets/box_cards/box_card_paint.h"

#include <algorithm>

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include "library_widgets/charts/korv_bar_charts.h"
#include "library_widgets/foundation/korv_icons.h"
#include "library_widgets/foundation/korv_theme.h"
#include "library_widgets/foundation/korv_ui_foundation.h"
#include "library_widgets/kit_pictures/korv_cached_picture.h"
#include "library_widgets/shell/korv_look.h"

namespace box_card_paint_detail {

const QColor kTagColor(0xFF6EA9E6);
const QColor kSelectionFrame(0xFF1E88E5);
const QColor kDateColor = QColor::fromRgba(0xBA000000);

struct Layout {
    double s;
    double gap;
    QRectF body;
    QRectF header;
    QRectF picture;
    QRectF info;
    QRectF column;
    QRectF statusColumn;
    double infoContent;     // the info section's height (at least its minimum)
    double contentHeight;   // what its lines need
    lib_korv_ui::KorvWrappedText description;
};

double infoMinHeight(const BoxCardLook& l) {
    if (l.mode != BoxCardMode::list) return 0;
    return (l.sortTypeSet ? 96 : 110) * l.scale;
}

// Draws wrapped lines one font height apart.
void drawWrapped(QPainter& p, const QRectF& rect, const lib_korv_ui::KorvWrappedText& text, const QFont& font) {
    const double lineH = QFontMetricsF(font).height();
    p.setFont(font);
    double y = rect.top();
    for (const QString& line : text.lines) {
        p.drawText(QRectF(rect.left(), y, rect.width(), lineH), Qt::AlignLeft | Qt::AlignTop, line.trimmed());
        y += lineH;
    }
}

QList<QRectF> tagRects(const BoxCardLook& l, double columnWidth, double* height) {
    const double s = l.scale;
    const double chipH = 13 * s * 1.45;
    QList<QRectF> out;
    double x = 0;
    double y = 0;
    for (const KorvTagWidget& t : l.tags.shown) {
        const double w = std::min(t.width - 16 * s, columnWidth);
        if (x > 0 && x + w > columnWidth) {
            x = 0;
            y += chipH + 4 * s;
        }
        out.append(QRectF(x, y, w, chipH));
        x += w;
    }
    *height = l.tags.shown.isEmpty() ? 13 * s * 1.2 : y + chipH;
    return out;
}

double boxDescriptionWidth(const BoxCardLook& l) { return l.width * l.scale * (l.mode == BoxCardMode::chat ? 0.955 : 0.945); }
QFont boxDescriptionFont(const BoxCardLook& l) { return lib_korv_ui::korvFont(l.mode == BoxCardMode::chat ? 14 * 0.8 : 14); }

// The info section's content height; the description's wrapped lines are
// handed out for the drawing.
double infoContentHeight(const BoxCardLook& l, double columnWidth, lib_korv_ui::KorvWrappedText* description) {
    const double s = l.scale;
    double h = 8 * s;
    if (l.deadlineText) h += 16 * s + 8 * s;
    else h += 2.5 * s;
    h += (l.twoDateLines ? 2 : 1) * 14 * s + 2.5 * s;
    if (l.description) {
        *description = lib_korv_ui::wrapElidedText(*l.description, boxDescriptionFont(l), boxDescriptionWidth(l) - 8 * s, 10);
        h += description->height + 6 * s + 5 * s;
    }
    if (l.senderName) h += 32 * s;
    h += 5 * s;
    double tagsH = 0;
    tagRects(l, columnWidth, &tagsH);
    h += tagsH + 8 * s;
    return h;
}

Layout layoutOf(const BoxCardLook& l, const QRectF& rect) {
    Layout out;
    out.s = l.scale;
    const double s = l.scale;
    out.gap = l.mode == BoxCardMode::chat ? 0 : 2.5 * s;
    const double w = l.width * s;
    const double pictureH = l.mode == BoxCardMode::chat ? w * 9 / 16 : 86 * s;
    const double statusW = l.statusColumn ? w * 0.34 : 0;
    const double columnW = w - statusW - 20 * s;
    out.contentHeight = infoContentHeight(l, columnW, &out.description);
    out.infoContent = std::max(out.contentHeight, infoMinHeight(l));
    const QPointF origin = rect.topLeft() + QPointF(out.gap, out.gap);
    out.body = QRectF(origin, QSizeF(w, 50 * s + pictureH + out.infoContent));
    out.header = QRectF(origin, QSizeF(w, 50 * s));
    out.picture = QRectF(out.header.bottomLeft(), QSizeF(w, pictureH));
    out.info = QRectF(out.picture.bottomLeft(), QSizeF(w, out.infoContent));
    out.column = QRectF(out.info.left() + 10 * s, out.info.top(), columnW, out.infoContent);
    out.statusColumn = QRectF(out.info.right() - statusW, out.info.top(), statusW, out.infoContent);
    return out;
}

void paintIconBadge(QPainter& p, const QRectF& r, const QString& icon, double radius, const QColor& fill,
                    const QColor& iconColor, double iconSize) {
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(r, radius, radius);
    lib_korv_ui::paintMaterialIcon(p, r, icon, iconColor, iconSize);
}

void paintStatusText(QPainter& p, const QRectF& area, const BoxStatusView& v, double s, bool pill, double maxWidth) {
    const QFont font = lib_korv_ui::korvFont(12 * s, 700);
    QFontMetricsF fm(font);
    const QStringList lines = v.text.split(QLatin1Char('\n'));
    double textW = 0;
    for (const QString& line : lines) textW = std::max(textW, fm.horizontalAdvance(line));
    const int maxLines = pill && v.kind == BoxStatusView::Kind::pill ? 2 : 4;
    const int shownLines = std::min<int>(int(lines.size()), maxLines);
    const double padX = pill ? (v.kind == BoxStatusView::Kind::approvalPill ? 2 : 4) : 0;
    const double padY = pill ? 2 : 0;
    const double limit = maxWidth > 0 ? maxWidth : area.width();
    textW = std::min(textW, limit - 2 * padX);
    const QSizeF size(textW + 2 * padX, shownLines * fm.height() + 2 * padY);
    const QRectF box(area.right() - size.width(), area.bottom() - size.height(), size.width(), size.height());
    if (pill) {
        p.setPen(Qt::NoPen);
        QColor fill = QColor(0xFFFCFCFE);
        fill.setAlphaF(0.3f);
        p.setBrush(fill);
        p.drawRoundedRect(box, 8, 8);
    }
    p.setFont(font);
    p.setPen(QColor::fromRgba(v.color));
    for (int i = 0; i < shownLines; ++i) {
        const QRectF lineRect(box.left() + padX, box.top() + padY + i * fm.height(), textW, fm.height());
        p.drawText(lineRect, Qt::AlignRight | Qt::AlignVCenter, fm.elidedText(lines[i], Qt::ElideRight, textW));
    }
}

// The response gauge, counts on the left of the bar, standing at the bottom
// right of its area; in list mode shrunk (never grown) to the area's height.
void paintGauge(QPainter& p, const QRectF& area, const BoxStatusView& v, double s, bool fitToArea) {
    const lib_korv_ui::VerticalBarGraphConfig gauge{true, s, v.gaugeTotal, v.gaugeDone, v.gaugeUnread};
    const QSizeF size = lib_korv_ui::VerticalBarGraph::sizeFor(gauge);
    if (size.isEmpty()) return;
    const double fit = fitToArea ? std::min({1.0, area.height() / size.height(), area.width() / size.width()}) : 1.0;
    p.save();
    p.translate(area.right() - size.width() * fit, area.bottom() - size.height() * fit);
    p.scale(fit, fit);
    lib_korv_ui::VerticalBarGraph::paint(p, QPointF(0, 0), gauge);
    p.restore();
}

// Where the status view stands in a laid-out card.
QRectF statusRectOf(const Layout& l, const BoxCardLook& look) {
    const double s = look.scale;
    if (look.mode == BoxCardMode::list) {
        const double top = look.deadlineText ? 6 * s : 30 * s;
        return l.statusColumn.adjusted(0, top, -10 * s, -8 * s);
    }
    if (look.mode == BoxCardMode::review) return QRectF(l.body.left(), l.body.top(), l.body.width() - 16, l.body.height() - 5);
    return QRectF(l.body.left(), l.body.top(), l.body.width() - 8, l.body.height() - 5);
}

}  // namespace box_card_paint_detail

using namespace box_card_paint_detail;

int fitKorvTagWidths(const QList<double>& widths, double width) {
    double sum = 0;
    for (int i = 0; i < widths.size(); ++i) {
        sum += widths[i];
        if (sum > width / 2) return i + 1;
    }
    return int(widths.size());
}

box_status_resolver::StatusScheme boxCardScheme() {
    const lib_korv_ui::KorvTheme& theme = lib_korv_ui::KorvTheme::current();
    box_status_resolver::StatusScheme s;
    s.dark = theme.isDark;
    s.error = theme.error.rgba();
    if (theme.errorContainer.isValid()) s.errorContainer = theme.errorContainer.rgba();
    s.primary = theme.primary.rgba();
    return s;
}

KorvTagRow createKorvTagWidges(const QStringList& tags, double width, double scale) {
    KorvTagRow row;
    const QFontMetricsF fm(lib_korv_ui::korvFont(13 * scale));
    QList<double> widths;
    for (const QString& tag : tags) {
        const QString text = QLatin1Char('#') + tag + QLatin1Char(' ');
        row.shown.append({text, fm.horizontalAdvance(text) + 32 * scale});
        widths << row.shown.last().width;
    }
    const int shown = fitKorvTagWidths(widths, width);
    row.hidden = int(tags.size()) - shown;
    row.shown = row.shown.mid(0, shown);
    return row;
}

QSizeF boxCardSize(const BoxCardLook& look) {
    const Layout l = layoutOf(look, QRectF());
    return QSizeF(l.body.width() + 2 * l.gap, l.body.height() + 2 * l.gap);
}

QRectF boxCardStatusRect(const QRectF& rect, const BoxCardLook& look) { return statusRectOf(layoutOf(look, rect), look); }

void paintBoxCard(QPainter& p, const QRectF& rect, const BoxCardLook& look) {
    const Layout l = layoutOf(look, rect);
    const double s = look.scale;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);

    QPainterPath bodyPath;
    bodyPath.addRoundedRect(l.body, 16 * s, 16 * s);
    if (look.desktop) {
        for (int i = 3; i >= 1; --i) {
            QColor shadow(0xFFBABABA);
            shadow.setAlphaF(0.3f / 3);
            p.setPen(Qt::NoPen);
            p.setBrush(shadow);
            p.drawRoundedRect(l.body.translated(0, 3 * s).adjusted(-i * s, -i * s, i * s, i * s), 16 * s + i * s, 16 * s + i * s);
        }
    }
    p.save();
    p.setClipPath(bodyPath);
    // Header band with the kind's gradient, glyph and title.
    QLinearGradient gradient(l.header.topLeft(), l.header.bottomRight());
    gradient.setColorAt(0, look.gradientFrom);
    gradient.setColorAt(1, look.gradientTo);
    p.fillRect(l.header, gradient);
    const QRectF glyph(l.header.left() + 12 * s, l.header.center().y() - 12 * s, 24 * s, 24 * s);
    if (look.headerIcon == QLatin1String("box_message")) {
        lib_korv_ui::paintTintedSvg(p, glyph, lib_korv_ui::KorvIcons::kBoxMessage, Qt::white);
    } else {
        lib_korv_ui::paintMaterialIcon(p, glyph, look.headerIcon, Qt::white, 24 * s);
    }
    p.setPen(Qt::white);
    const QFont titleFont = lib_korv_ui::korvFont(14 * s, 700);
    // The title keeps clear of the corner badge.
    const double badgeRoom = look.cornerIcon ? 2 * look.cornerRadius + 4 * s : 0;
    const QRectF titleRect(glyph.right() + 5 * s, l.header.top() + 5 * s,
                           l.header.right() - glyph.right() - 17 * s - badgeRoom, l.header.height() - 10 * s);
    const lib_korv_ui::KorvWrappedText title = lib_korv_ui::wrapElidedText(look.title, titleFont, titleRect.width(), 2);
    drawWrapped(p, titleRect.adjusted(0, (titleRect.height() - title.height) / 2, 0, 0), title, titleFont);

    // Picture with its badges.
    QColor ground(Qt::black);
    ground.setAlphaF(0.12f);
    p.fillRect(l.picture, ground);
    if (look.picture && !look.picture->isNull()) {
        paintCoverImage(p, l.picture, *look.picture, -0.85);
    } else {
        paintDefaultGroupPicture(p, l.picture);
    }
    double badgeRight = l.picture.right() - 6 * s;
    if (look.lockIcon) {
        const QRectF r(badgeRight - 22 * s, l.picture.bottom() - 28 * s, 22 * s, 22 * s);
        paintIconBadge(p, r, *look.lockIcon, 6 * s, QColor(0, 0, 0, 128), Qt::white, 14 * s);
        badgeRight = r.left() - 4 * s;
    }
    if (look.ownResponses >= 2) {
        const QFont f = lib_korv_ui::korvFont(13 * s, 800);
        const QString text = QLatin1Char('+') + QString::number(look.ownResponses);
        const double w = std::max(28 * s, QFontMetricsF(f).horizontalAdvance(text) + 16 * s);
        const QRectF r(badgeRight - w, l.picture.bottom() - 34 * s, w, 28 * s);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 64));
        p.drawRoundedRect(r, 14 * s, 14 * s);
        p.setPen(Qt::white);
        p.setFont(f);
        p.drawText(r, Qt::AlignCenter, text);
    }
    if (look.notificationsOff) {
        const QRectF r(l.picture.right() - 34 * s, l.picture.top() + 6 * s, 28 * s, 28 * s);
        QColor fill(0xFFBABABA);
        fill.setAlphaF(0.22f);
        paintIconBadge(p, r, QStringLiteral("notifications_off"), 14 * s, fill, QColor(0xFF505050), 18 * s);
    }

    // Information section.
    p.fillRect(l.info, QColor::fromRgba(box_status_resolver::kCardInfoBackground));
    double y = l.info.top() + 8 * s;
    const double colW = l.column.width();
    if (look.deadlineText) {
        QFont f = lib_korv_ui::korvFont(12 * s * (look.deadlineStrong ? 13.0 / 12 : 1), look.deadlineStrong ? 600 : 400);
        p.setFont(f);
        p.setPen(look.deadlineColor);
        p.drawText(QRectF(l.column.left(), y, colW, 16 * s), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetricsF(f).elidedText(*look.deadlineText, Qt::ElideRight, colW));
        y += 16 * s + 8 * s;
    } else {
        y += 2.5 * s;
    }
    // Without a deadline the lines sit at the bottom of the column.
    if (!look.deadlineText && l.infoContent > l.contentHeight) y += l.infoContent - l.contentHeight;
    for (const auto& [time, label] : look.dateLines) {
        const QFont timeFont = lib_korv_ui::korvFont(11 * s, 300);
        const QFont labelFont = lib_korv_ui::korvFont(11 * s, look.twoDateLines ? 300 : 500);
        p.setPen(kDateColor);
        const QString first = look.twoDateLines ? label + QStringLiteral(": ") : time + QLatin1Char(' ');
        const QString second = look.twoDateLines ? time : label;
        const QFont& firstFont = look.twoDateLines ? labelFont : timeFont;
        const QFont& secondFont = look.twoDateLines ? timeFont : labelFont;
        p.setFont(firstFont);
        const double firstW = std::min(colW, QFontMetricsF(firstFont).horizontalAdvance(first));
        p.drawText(QRectF(l.column.left(), y, firstW, 14 * s), Qt::AlignLeft | Qt::AlignVCenter, first);
        p.setFont(secondFont);
        p.drawText(QRectF(l.column.left() + firstW, y, colW - firstW, 14 * s), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetricsF(secondFont).elidedText(second, Qt::ElideRight, colW - firstW));
        y += 14 * s;
    }
    if (!look.twoDateLines && look.dateLines.isEmpty()) y += 14 * s;
    y += 2.5 * s;
    if (look.description) {
        const double w = boxDescriptionWidth(look);
        const QFont f = boxDescriptionFont(look);
        const double h = l.description.height + 6 * s;
        const QRectF box(l.body.left() + (l.body.width() - w) / 2, y, w, h);
        QColor fill(0xFFE0E0E0);
        fill.setAlphaF(0.2f);
        p.fillRect(box, fill);
        p.setPen(Qt::black);
        drawWrapped(p, box.adjusted(4 * s, 3 * s, -4 * s, 0), l.description, f);
        y += h + 5 * s;
    }
    if (look.senderName) {
        const QRectF pic(l.column.left(), y, 32 * s, 32 * s);
        QPainterPath round;
        round.addRoundedRect(pic, lib_korv_ui::korvProfileRadius(pic.width()), lib_korv_ui::korvProfileRadius(pic.width()));
        p.save();
        p.setClipPath(round);
        if (look.senderPicture && !look.senderPicture->isNull()) {
            paintCoverImage(p, pic, *look.senderPicture);
        } else {
            paintDefaultProfilePicture(p, pic);
        }
        p.restore();
        const QFont f = lib_korv_ui::korvFont(11 * s);
        p.setFont(f);
        p.setPen(Qt::black);
        const double nameW = std::max(0.0, (look.width - 107) * s - 24 * s + (l.statusColumn.width() > 0 ? 0 : 40 * s));
        p.drawText(QRectF(pic.right() + 5 * s, y, nameW, 32 * s), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetricsF(f).elidedText(*look.senderName, Qt::ElideRight, nameW));
        y += 32 * s;
    }
    y += 5 * s;
    double tagsH = 0;
    const QList<QRectF> chips = tagRects(look, colW, &tagsH);
    const QFont tagFont = lib_korv_ui::korvFont(13 * s);
    p.setFont(tagFont);
    p.setPen(kTagColor);
    for (int i = 0; i < chips.size(); ++i) {
        const QRectF r = chips[i].translated(l.column.left(), y);
        p.drawText(r, Qt::AlignLeft | Qt::AlignVCenter, QFontMetricsF(tagFont).elidedText(look.tags.shown[i].text, Qt::ElideRight, r.width()));
    }
    if (look.tags.hidden > 0 && !chips.isEmpty()) {
        const QRectF last = chips.last().translated(l.column.left(), y);
        p.drawText(QRectF(last.right(), last.top(), 40 * s, last.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   QLatin1Char('+') + QString::number(look.tags.hidden));
    }
    p.restore();  // body clip

    // Status.
    const QRectF statusArea = statusRectOf(l, look);
    if (look.status.kind == BoxStatusView::Kind::gauge) {
        const bool list = look.mode == BoxCardMode::list;
        const double h = list ? (look.sortTypeSet ? 56 : 70) * s : statusArea.height();
        paintGauge(p, QRectF(statusArea.left(), statusArea.bottom() - h, statusArea.width(), h), look.status, s, list);
    } else if (look.status.kind == BoxStatusView::Kind::text) {
        paintStatusText(p, statusArea, look.status, s, false, 0);
    } else if (look.status.kind == BoxStatusView::Kind::pill || look.status.kind == BoxStatusView::Kind::approvalPill) {
        const double maxW = look.status.kind == BoxStatusView::Kind::pill ? look.width / 2 : statusArea.width();
        paintStatusText(p, statusArea, look.status, s, true, maxW);
    }

    // Corner badge.
    if (look.cornerIcon) {
        const double r = look.cornerRadius;
        const QRectF c(l.body.right() - 2 * r - 4 * s, l.body.top() + 4 * s, 2 * r, 2 * r);
        paintIconBadge(p, c, *look.cornerIcon, r, look.cornerTransparent ? QColor(Qt::transparent) : QColor(Qt::black),
                       QColor(0xFFFCFCFE), look.cornerIconSize);
    }

    // Frames: hover over selection; none in chat mode.
    if (look.mode != BoxCardMode::chat && (look.hovered || look.selected)) {
        p.setPen(QPen(look.hovered ? kTagColor : kSelectionFrame, 3 * s));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(l.body.adjusted(1.5 * s, 1.5 * s, -1.5 * s, -1.5 * s), 15 * s, 15 * s);
    }
    if (look.focused) lib_korv_ui::paintKorvFocusFrame(p, l.body, 16 * s);
    p.restore();
}
