#include "library_widgets/charts/korv_bar_charts.h"

#include <algorithm>
#include <cmath>

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "library_widgets/foundation/korv_blur.h"
#include "library_widgets/foundation/korv_theme.h"
#include "library_widgets/foundation/korv_ui_foundation.h"

namespace lib_korv_ui {

namespace bar_chart_detail {
constexpr double kChartBarWidth = 32;
constexpr double kChartBarMinHeight = 32;
constexpr double kChartBarPerPercent = 1.4;
constexpr double kChartBarRadius = 20;
constexpr double kChartLabelGap = 8;
constexpr double kChartLabelSize = 14;
constexpr double kChartFooter = 10;  // dot (4 + 6) or blank
constexpr double kChartDot = 6;
constexpr double kChartSelectedBorder = 4;
constexpr double kChartBorder = 3;
const QString kChartAllKey = QStringLiteral("ALL");

constexpr double kGaugeHeight = 50;
constexpr double kGaugeBarWidth = 10;
constexpr double kGaugeBarTop = 4;
constexpr double kGaugeGap = 5;
constexpr double kGaugeTextSize = 10;
constexpr double kGaugeBorder = 0.5;
constexpr double kGaugeRadius = 4;
constexpr QRgb kGaugeRedText = 0xFFFF0000;
constexpr QRgb kGaugeBlueText = 0xFF1E88E5;
constexpr QRgb kGaugeTrack = 0xFFEEEEEE;
constexpr QRgb kGaugeTrackBorder = 0xFFBABABA;
constexpr QRgb kGaugeRedFill = 0xFFF44336;
constexpr QRgb kGaugeBlueFill = 0xFF2196F3;

QFont chartLabelFont(bool selected) { return korvFont(kChartLabelSize, selected ? QFont::Bold : QFont::Normal); }
}  // namespace bar_chart_detail

using namespace bar_chart_detail;

// --- CustomBarChart ---------------------------------------------------------

CustomBarChart::CustomBarChart(std::vector<ChartData> entries, bool, std::optional<QString> selectedKey,
                               SelectionCallback onSelected, QWidget* parent)
    : QWidget(parent), _entries(std::move(entries)), _selected(std::move(selectedKey)), _onSelected(std::move(onSelected)) {
    setFocusPolicy(Qt::StrongFocus);
    setMinimumHeight(static_cast<int>(kChartBarPerPercent * 100 + kChartLabelGap + 20 + kChartFooter + 2 * kChartSelectedBorder));
}

void CustomBarChart::setSelectedKey(std::optional<QString> key) {
    _selected = std::move(key);
    update();
}

double CustomBarChart::barHeight(double value) {
    if (!(value > 1)) return 0;
    return std::max(kChartBarMinHeight, value * kChartBarPerPercent);
}

std::optional<QString> CustomBarChart::tapResult(const ChartData& entry, const std::optional<QString>& selected) {
    const bool isSelected = selected && *selected == entry.key;
    if (isSelected || entry.key == kChartAllKey) return std::nullopt;
    return entry.key;
}

bool CustomBarChart::isSelected(int i) const { return _selected && *_selected == _entries[size_t(i)].key; }

double CustomBarChart::columnWidth() const {
    double w = kChartBarWidth + 2 * kChartSelectedBorder;
    const QFontMetricsF fm(chartLabelFont(true));
    for (const ChartData& e : _entries) w = std::max(w, fm.horizontalAdvance(e.label));
    return w;
}

QRectF CustomBarChart::columnRect(int i) const {
    const int n = static_cast<int>(_entries.size());
    if (i < 0 || i >= n) return {};
    const double cw = columnWidth();
    // Spread evenly: equal space before, between and after the columns.
    const double gap = std::max(0.0, (width() - n * cw) / (n + 1));
    const double labelH = QFontMetricsF(chartLabelFont(isSelected(i))).height();
    const double bar = barHeight(_entries[size_t(i)].value);
    const double h = bar + kChartLabelGap + labelH + kChartFooter;
    return {gap + i * (cw + gap), height() - h, cw, h};
}

QRectF CustomBarChart::barRect(int i) const {
    const QRectF col = columnRect(i);
    const double h = barHeight(_entries[size_t(i)].value);
    if (col.isEmpty() || h <= 0) return {};
    return {col.center().x() - kChartBarWidth / 2, col.top(), kChartBarWidth, h};
}

void CustomBarChart::tapColumn(int i) {
    if (i < 0 || i >= static_cast<int>(_entries.size()) || !_onSelected) return;
    _onSelected(tapResult(_entries[size_t(i)], _selected));
}

QSize CustomBarChart::sizeHint() const {
    const int n = static_cast<int>(_entries.size());
    return {static_cast<int>(std::ceil(n * columnWidth() + (n + 1) * 12)), 200};
}

void CustomBarChart::paintEvent(QPaintEvent*) {
    const KorvTheme& theme = KorvTheme::current();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < static_cast<int>(_entries.size()); ++i) {
        const ChartData& e = _entries[size_t(i)];
        const bool selected = isSelected(i);
        const QColor color = QColor::fromRgba(e.color);
        const QRectF col = columnRect(i);
        const QRectF bar = barRect(i);
        if (!bar.isEmpty()) {
            if (selected) {
                paintKorvBoxShadow(p, bar, kChartBarRadius, korvWithOpacity(color, 0.4), QPointF(2.5, 5), 4, 12);
            } else {
                paintKorvBoxShadow(p, bar, kChartBarRadius, QColor(0, 0, 0, 46), QPointF(2.5, 5), 2, 10);
            }
            // The border lies outside the bar's edge.
            const double bw = selected ? kChartSelectedBorder : kChartBorder;
            p.setPen(Qt::NoPen);
            p.setBrush(selected ? color : QColor(Qt::white));
            p.drawRoundedRect(bar.adjusted(-bw, -bw, bw, bw), kChartBarRadius + bw, kChartBarRadius + bw);
            p.setBrush(color);
            p.drawRoundedRect(bar, kChartBarRadius, kChartBarRadius);
            // The count, centred and shrunk to fit.
            const QString count = QString::number(e.count);
            QFont font = korvFont(14, QFont::Normal);
            const double textW = QFontMetricsF(font).horizontalAdvance(count);
            const double room = kChartBarWidth - 6;
            if (textW > room) font.setPixelSize(std::max(1, static_cast<int>(14 * room / textW)));
            p.setFont(font);
            p.setPen(Qt::white);
            p.drawText(bar, Qt::AlignCenter, count);
        }
        const QFont font = chartLabelFont(selected);
        const double labelH = QFontMetricsF(font).height();
        const QRectF label(col.left(), col.bottom() - kChartFooter - labelH, col.width(), labelH);
        p.setFont(font);
        p.setPen(selected ? color : theme.onSurfaceVariant.isValid() ? theme.onSurfaceVariant : theme.onSurface);
        p.drawText(label, Qt::AlignHCenter | Qt::AlignVCenter, e.label);
        if (selected) {
            p.setPen(Qt::NoPen);
            p.setBrush(color);
            p.drawEllipse(QRectF(col.center().x() - kChartDot / 2, label.bottom() + 4, kChartDot, kChartDot));
        }
        if (hasFocus() && i == _focused) paintKorvFocusFrame(p, col.adjusted(-4, -6, 4, 2), 12);
    }
}

void CustomBarChart::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    for (int i = 0; i < static_cast<int>(_entries.size()); ++i) {
        if (columnRect(i).contains(event->position())) {
            _focused = i;
            tapColumn(i);
            return;
        }
    }
}

void CustomBarChart::keyPressEvent(QKeyEvent* event) {
    const int n = static_cast<int>(_entries.size());
    if (n == 0) return QWidget::keyPressEvent(event);
    switch (event->key()) {
    case Qt::Key_Left:
        _focused = (_focused + n - 1) % n;
        update();
        return;
    case Qt::Key_Right:
        _focused = (_focused + 1) % n;
        update();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        tapColumn(_focused);
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

void CustomBarChart::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    update();
}

// --- VerticalBarGraph -------------------------------------------------------

VerticalBarGraph::VerticalBarGraph(VerticalBarGraphConfig config, QWidget* parent)
    : QWidget(parent), _config(config) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void VerticalBarGraph::setConfig(const VerticalBarGraphConfig& config) {
    _config = config;
    updateGeometry();
    update();
}

VerticalBarGraph::Geometry VerticalBarGraph::geometry(const VerticalBarGraphConfig& c) {
    Geometry g;
    const double s = c.scale;
    const int r = c.total - c.doneCount;
    const int u = c.unreadCount;
    if (r < 1 && u < 1) return g;
    const double total = std::max(1, c.total);
    const double redShare = r >= 1 ? r / total : 0;
    const double blueShare = u >= 1 ? u / total : 0;
    const QFontMetricsF fm(korvFont(kGaugeTextSize * s));
    const double countsW = std::ceil(std::max(fm.horizontalAdvance(QString::number(r)), fm.horizontalAdvance(QString::number(u))));
    const double border = kGaugeBorder * s;
    const double barW = kGaugeBarWidth * s;
    const double barH = kGaugeHeight * s;
    const double gap = kGaugeGap * s;
    double x = 0;
    if (c.countsFirst) {
        g.counts = QRectF(0, 0, countsW, barH);
        x = countsW + gap + border;
    } else {
        x = border;
    }
    g.bar = QRectF(x, kGaugeBarTop * s, barW, barH);
    if (!c.countsFirst) g.counts = QRectF(g.bar.right() + border + gap, 0, countsW, barH);
    const double redH = redShare * barH;
    const double blueH = blueShare * barH;
    g.redFill = QRectF(g.bar.left(), g.bar.bottom() - redH, barW, redH);
    g.blueFill = QRectF(g.bar.left(), g.bar.bottom() - blueH, barW, blueH);
    const double right = c.countsFirst ? g.bar.right() + border : g.counts.right();
    g.size = QSizeF(right, std::max(g.counts.bottom(), g.bar.bottom() + border));
    return g;
}

void VerticalBarGraph::paint(QPainter& p, QPointF topLeft, const VerticalBarGraphConfig& c) {
    const Geometry g = geometry(c);
    if (g.size.isEmpty()) return;
    const double s = c.scale;
    const int r = c.total - c.doneCount;
    const int u = c.unreadCount;
    p.save();
    p.translate(topLeft);
    p.setRenderHint(QPainter::Antialiasing);
    // Counts: not done at the top in red, unread at the bottom in blue; a
    // count below 1 keeps its place but is not seen.
    p.setFont(korvFont(kGaugeTextSize * s));
    const Qt::Alignment side = c.countsFirst ? Qt::AlignRight : Qt::AlignLeft;
    p.setPen(r >= 1 ? QColor::fromRgba(kGaugeRedText) : QColor(Qt::transparent));
    p.drawText(g.counts, side | Qt::AlignTop, QString::number(r));
    p.setPen(u >= 1 ? QColor::fromRgba(kGaugeBlueText) : QColor(Qt::transparent));
    p.drawText(g.counts, side | Qt::AlignBottom, QString::number(u));
    // The track with its border outside the edge.
    const double border = kGaugeBorder * s;
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(kGaugeTrackBorder));
    p.drawRoundedRect(g.bar.adjusted(-border, -border, border, border), kGaugeRadius + border, kGaugeRadius + border);
    p.setBrush(QColor::fromRgba(kGaugeTrack));
    p.drawRoundedRect(g.bar, kGaugeRadius, kGaugeRadius);
    QPainterPath clip;
    clip.addRoundedRect(g.bar, kGaugeRadius, kGaugeRadius);
    p.setClipPath(clip);
    p.fillRect(g.redFill, QColor::fromRgba(kGaugeRedFill));
    p.fillRect(g.blueFill, QColor::fromRgba(kGaugeBlueFill));
    p.restore();
}

QSize VerticalBarGraph::sizeHint() const {
    const QSizeF s = sizeFor(_config);
    return {static_cast<int>(std::ceil(s.width())), static_cast<int>(std::ceil(s.height()))};
}

void VerticalBarGraph::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paint(p, QPointF(0, 0), _config);
}

}  // namespace lib_korv_ui
