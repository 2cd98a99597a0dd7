#include "library_widgets/shell/custom_tab.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "library_widgets/controls/korv_small_controls.h"
#include "library_widgets/foundation/korv_theme.h"

namespace custom_tab_detail {

constexpr double kTopGap = 3;
constexpr double kTabRadius = 8;
constexpr double kSidePadding = 16;
constexpr double kLabelMin = 16;
constexpr double kLabelMax = 300;
constexpr double kBadgeGap = 5;
constexpr double kBadgeDiameter = 18;
constexpr double kBarHeight = 40;
const QColor kBadgeColor = QColor::fromRgba(0xFF6EA9E6);

QColor over(const QColor& top, const QColor& bottom) {
    const double a = top.alphaF();
    return QColor::fromRgbF(top.redF() * a + bottom.redF() * (1 - a), top.greenF() * a + bottom.greenF() * (1 - a),
                            top.blueF() * a + bottom.blueF() * (1 - a), 1.0);
}

QColor alpha(QColor c, double a) {
    c.setAlphaF(a);
    return c;
}

QFont tabFont(double size) {
    QFont f(lib_korv_ui::korvTextFamily());
    f.setPixelSize(qRound(size));
    f.setWeight(QFont::Medium);
    return f;
}

lib_korv_ui::KorvCountLabelConfig badge(int count) {
    lib_korv_ui::KorvCountLabelConfig c;
    c.count = count;
    c.diameter = kBadgeDiameter;
    c.useOne = true;
    c.color = kBadgeColor;
    return c;
}

}  // namespace custom_tab_detail

QColor korvChromeBandColor(const lib_korv_ui::KorvTheme& theme) {
    using namespace custom_tab_detail;
    QColor base = theme.isDark ? (theme.surfaceContainerHighest.isValid() ? theme.surfaceContainerHighest : theme.surface)
                               : QColor::fromRgba(0xFFE0E0E0);
    return over(alpha(base, 0.3), theme.scaffoldBackground);
}

QColor korvTabBandColor(const lib_korv_ui::KorvTheme& theme) {
    return custom_tab_detail::over(custom_tab_detail::alpha(theme.onSurface, 0.08), theme.surface);
}

void CustomTabController::setIndex(int index) {
    if (index == _index) return;
    _index = index;
    Q_EMIT indexChanged(index);
}

CustomTabBar::CustomTabBar(CustomTabBarConfig config, CustomTabController* controller, QWidget* parent)
    : QWidget(parent), _config(std::move(config)), _controller(controller) {
    setFocusPolicy(Qt::StrongFocus);
    if (_config.maxWidth) setFixedWidth(*_config.maxWidth);
    if (controller) connect(controller, &CustomTabController::indexChanged, this, qOverload<>(&QWidget::update));
}

int CustomTabBar::selectedIndex() const { return _controller ? _controller->index() : 0; }

bool CustomTabBar::showsBadge(int index) const {
    return index >= 0 && index < _config.badges.size() && _config.badges.at(index) > 0;
}

QList<QRectF> CustomTabBar::layoutTabs() const {
    using namespace custom_tab_detail;
    const QFontMetricsF fm(tabFont(_config.fontSize));
    QList<QRectF> out;
    double x = 0;
    for (int i = 0; i < _config.labels.size(); ++i) {
        double w = std::clamp(fm.horizontalAdvance(_config.labels.at(i)), kLabelMin, kLabelMax);
        if (showsBadge(i)) w += kBadgeGap + lib_korv_ui::KorvCountLabelWidget::sizeFor(badge(_config.badges.at(i))).width();
        const QRectF r(x, kTopGap, w + 2 * kSidePadding, kBarHeight - kTopGap);
        out << r;
        x = r.right();
    }
    return out;
}

QRectF CustomTabBar::tabRect(int index) const {
    const QList<QRectF> tabs = layoutTabs();
    return index >= 0 && index < tabs.size() ? tabs.at(index) : QRectF();
}

QSize CustomTabBar::sizeHint() const {
    const QList<QRectF> tabs = layoutTabs();
    const int w = tabs.isEmpty() ? 0 : qCeil(tabs.last().right());
    return QSize(_config.maxWidth.value_or(w), qRound(custom_tab_detail::kBarHeight));
}

void CustomTabBar::paintEvent(QPaintEvent*) {
    using namespace custom_tab_detail;
    const auto& theme = lib_korv_ui::KorvTheme::current();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QList<QRectF> tabs = layoutTabs();
    const int selected = selectedIndex();
    const QFont font = tabFont(_config.fontSize);
    for (int i = 0; i < tabs.size(); ++i) {
        const QRectF r = tabs.at(i);
        QPainterPath shape;
        shape.moveTo(r.bottomLeft());
        shape.lineTo(r.left(), r.top() + kTabRadius);
        shape.arcTo(QRectF(r.left(), r.top(), 2 * kTabRadius, 2 * kTabRadius), 180, -90);
        shape.lineTo(r.right() - kTabRadius, r.top());
        shape.arcTo(QRectF(r.right() - 2 * kTabRadius, r.top(), 2 * kTabRadius, 2 * kTabRadius), 90, -90);
        shape.lineTo(r.bottomRight());
        shape.closeSubpath();
        if (i == selected) {
            p.fillPath(shape.translated(2, 1), QColor(0, 0, 0, qRound(0.22 * 255 / 3)));  // a soft shadow
            p.fillPath(shape, theme.surface);
        } else {
            p.fillPath(shape, korvTabBandColor(theme));
        }
        p.setFont(font);
        p.setPen(i == selected ? theme.onSurface : theme.onSurfaceAt(0.35));
        const QFontMetricsF fm(font);
        const double labelW = std::clamp(fm.horizontalAdvance(_config.labels.at(i)), kLabelMin, kLabelMax);
        const QRectF labelRect(r.left() + kSidePadding + 5, r.top() + 2, labelW, r.height() - 2);
        p.drawText(labelRect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                   fm.elidedText(_config.labels.at(i), Qt::ElideNone, labelW));
        if (showsBadge(i)) {
            const auto cfg = badge(_config.badges.at(i));
            const QSizeF bs = lib_korv_ui::KorvCountLabelWidget::sizeFor(cfg);
            lib_korv_ui::KorvCountLabelWidget::paint(
                p, QPointF(labelRect.right() + kBadgeGap, r.center().y() + 1 - bs.height() / 2), cfg);
        }
        if (i == selected) {
            p.setPen(QPen(theme.onSurfaceAt(0.5), 1.5));
            p.drawLine(QPointF(r.left(), height() - 0.75), QPointF(r.right(), height() - 0.75));
        }
    }
    p.setPen(QPen(theme.divider, 0.25));
    p.drawLine(QPointF(0, height() - 0.125), QPointF(width(), height() - 0.125));
    if (hasFocus() && selected < tabs.size()) {
        p.setPen(QPen(theme.focus, 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(tabs.at(selected).adjusted(1, 1, -1, -1), kTabRadius, kTabRadius);
    }
}

void CustomTabBar::mousePressEvent(QMouseEvent* event) {
    const QList<QRectF> tabs = layoutTabs();
    for (int i = 0; i < tabs.size(); ++i) {
        if (tabs.at(i).contains(event->position()) && _controller) _controller->setIndex(i);
    }
}

void CustomTabBar::keyPressEvent(QKeyEvent* event) {
    if (!_controller || _config.labels.isEmpty()) return QWidget::keyPressEvent(event);
    const int n = static_cast<int>(_config.labels.size());
    if (event->key() == Qt::Key_Right) _controller->setIndex((_controller->index() + 1) % n);
    else if (event->key() == Qt::Key_Left) _controller->setIndex((_controller->index() + n - 1) % n);
    else QWidget::keyPressEvent(event);
}
