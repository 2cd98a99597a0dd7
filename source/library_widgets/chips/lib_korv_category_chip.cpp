#include "library_widgets/chips/lib_korv_category_chip.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QScrollBar>
#include <QTimer>

#include "lib_data/localization/korv_localization.h"
#include "library_widgets/foundation/korv_icons.h"
#include "library_widgets/foundation/korv_theme.h"
#include "library_widgets/foundation/korv_ui_foundation.h"

namespace korv_chip_detail {

constexpr double kChipHeight = 32;

// The icon-only action chip.
class ActionChip : public QWidget {
public:
    ActionChip(QString icon, QColor color, QWidget* parent) : QWidget(parent), _icon(std::move(icon)), _color(color) {
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        setFixedSize(6 + 16 + 6 + 4, int(kChipHeight));
        setAccessibleName(_icon);
    }
    std::function<void()> onTap;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect()).adjusted(0.4, 0.4, -0.4, -0.4);
        QColor fill = _color;
        fill.setAlpha(20);
        QColor border = _color;
        border.setAlpha(40);
        p.setPen(QPen(border, 0.8));
        p.setBrush(fill);
        p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
        lib_korv_ui::paintMaterialIcon(p, r, _icon, _color, 16);
        if (hasFocus()) lib_korv_ui::paintKorvFocusFrame(p, r, r.height() / 2);
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && onTap) onTap();
    }
    void keyPressEvent(QKeyEvent* e) override {
        if ((e->key() == Qt::Key_Space || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && onTap) {
            onTap();
            return;
        }
        QWidget::keyPressEvent(e);
    }

private:
    QString _icon;
    QColor _color;
};

bool sameList(const QStringList& a, const QStringList& b) { return a == b; }

}  // namespace korv_chip_detail

using namespace korv_chip_detail;

KorvCategoryChip::KorvCategoryChip(KorvCategoryChipConfig config, QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setConfig(std::move(config));
}

void KorvCategoryChip::setConfig(KorvCategoryChipConfig config) {
    _config = std::move(config);
    setAccessibleName(_config.label);
    setFixedSize(sizeHint());
    update();
}

QSizeF KorvCategoryChip::sizeFor(const KorvCategoryChipConfig& c) {
    double w = 8 + QFontMetricsF(lib_korv_ui::korvFont(13, c.selected ? 700 : 500)).horizontalAdvance(c.label) + 8;
    if (c.selected || !c.leadingIcon.isEmpty()) w += 14 + 4;
    if (c.count && *c.count >= 1) w += 4 + QFontMetricsF(lib_korv_ui::korvFont(12, 700)).horizontalAdvance(QString::number(*c.count));
    return QSizeF(std::ceil(w) + 2, kChipHeight + 4);
}

QSize KorvCategoryChip::sizeHint() const { return sizeFor(_config).toSize(); }

void KorvCategoryChip::paint(QPainter& p, const QRectF& outer, const KorvCategoryChipConfig& c, bool focused) {
    const lib_korv_ui::KorvTheme& theme = lib_korv_ui::KorvTheme::current();
    const QColor color = c.color.value_or(theme.primary);
    const QRectF r = outer.adjusted(1, 1, -1, -3);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // Elevation: a soft shadow, stronger when selected.
    QColor shadow(0, 0, 0, c.selected ? 40 : 18);
    p.setPen(Qt::NoPen);
    p.setBrush(shadow);
    p.drawRoundedRect(r.translated(0, c.selected ? 2 : 1), r.height() / 2, r.height() / 2);
    QColor fill = c.selected ? theme.onSurface : color;
    QColor border = c.selected ? theme.onSurface : color;
    if (!c.selected) {
        fill.setAlpha(20);
        border.setAlpha(40);
    }
    // The translucent fill sits on the surface, so the shadow does not show through.
    if (!c.selected) {
        p.setBrush(theme.surface);
        p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    }
    p.setPen(QPen(border, 0.8));
    p.setBrush(fill);
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    double x = r.left() + 8;
    const QColor text = c.selected ? theme.surface : theme.onSurface;
    if (c.selected) {
        lib_korv_ui::paintMaterialIcon(p, QRectF(x, r.top(), 14, r.height()), u"check", theme.surface, 14);
        x += 18;
    } else if (!c.leadingIcon.isEmpty()) {
        lib_korv_ui::paintMaterialIcon(p, QRectF(x, r.top(), 14, r.height()), c.leadingIcon, color, 14);
        x += 18;
    }
    const QFont labelFont = lib_korv_ui::korvFont(13, c.selected ? 700 : 500);
    p.setFont(labelFont);
    p.setPen(text);
    const double labelW = QFontMetricsF(labelFont).horizontalAdvance(c.label);
    p.drawText(QRectF(x, r.top(), labelW + 1, r.height()), Qt::AlignLeft | Qt::AlignVCenter, c.label);
    x += labelW;
    if (c.count && *c.count >= 1) {
        x += 4;
        p.setFont(lib_korv_ui::korvFont(12, 700));
        p.setPen(c.selected ? theme.surface : c.countColor.value_or(QColor(0xFFE53935)));
        p.drawText(QRectF(x, r.top(), r.right() - x, r.height()), Qt::AlignLeft | Qt::AlignVCenter, QString::number(*c.count));
    }
    if (focused) lib_korv_ui::paintKorvFocusFrame(p, r, r.height() / 2);
    p.restore();
}

void KorvCategoryChip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paint(p, QRectF(rect()), _config, hasFocus());
}

void KorvCategoryChip::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) Q_EMIT tapped();
}

void KorvCategoryChip::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        Q_EMIT tapped();
        return;
    }
    QWidget::keyPressEvent(event);
}

KorvCategoryChipStrip::KorvCategoryChipStrip(KorvCategoryChipStripConfig config, QWidget* parent)
    : QScrollArea(parent), _config(std::move(config)) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(false);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    viewport()->setAutoFillBackground(false);
    rebuild();
    QTimer::singleShot(0, this, [this] { scrollToSelected(); });
}

void KorvCategoryChipStrip::setConfig(KorvCategoryChipStripConfig config) {
    const bool selectionChanged = config.selected != _config.selected;
    const bool listChanged = !sameList(config.categories, _config.categories);
    _config = std::move(config);
    rebuild();
    if (selectionChanged || listChanged) QTimer::singleShot(0, this, [this] { scrollToSelected(); });
}

QSize KorvCategoryChipStrip::sizeHint() const {
    if (_config.categories.isEmpty()) return QSize(0, 0);
    return QSize(_row ? _row->sizeHint().width() : 0, int(kChipHeight) + 4 + _config.padding.top() + _config.padding.bottom());
}

KorvCategoryChip* KorvCategoryChipStrip::chipFor(const QString& category) const { return _chips.value(category); }

void KorvCategoryChipStrip::rebuild() {
    delete takeWidget();
    _chips.clear();
    _action = nullptr;
    _row = new QWidget();
    _row->setAutoFillBackground(false);
    auto* layout = new QHBoxLayout(_row);
    layout->setContentsMargins(_config.padding);
    layout->setSpacing(6);
    if (_config.categories.isEmpty()) {
        setWidget(_row);
        setFixedHeight(0);
        hide();
        return;
    }
    show();
    const bool selectionListed = _config.selected && _config.categories.contains(*_config.selected);
    if (_config.showAll) {
        KorvCategoryChipConfig all;
        all.label = _config.allLabel.value_or(korv_localization::getLocalizedLabel(QStringLiteral("admin_dropdown_all")));
        all.selected = !selectionListed;
        all.color = _config.accent;
        all.count = _config.allCount;
        all.countColor = _config.countColor;
        auto* chip = new KorvCategoryChip(all, _row);
        connect(chip, &KorvCategoryChip::tapped, this, [this] { Q_EMIT selectionRequested(std::nullopt); });
        layout->addWidget(chip);
        _chips.insert(QString(), chip);
    }
    for (const QString& category : _config.categories) {
        KorvCategoryChipConfig c;
        c.label = category;
        c.selected = _config.selected == category;
        c.color = _config.categoryColors.contains(category) ? _config.categoryColors.value(category) : _config.accent;
        if (_config.counts.contains(category)) c.count = _config.counts.value(category);
        c.countColor = _config.categoryColors.contains(category) ? std::optional<QColor>(_config.categoryColors.value(category))
                                                                  : _config.countColor;
        auto* chip = new KorvCategoryChip(c, _row);
        connect(chip, &KorvCategoryChip::tapped, this, [this, category] {
            if (_config.selected == category) {
                Q_EMIT selectionRequested(std::nullopt);
            } else {
                Q_EMIT selectionRequested(category);
            }
        });
        layout->addWidget(chip);
        _chips.insert(category, chip);
    }
    if (_config.hasAction && !_config.actionIcon.isEmpty()) {
        auto* action = new ActionChip(_config.actionIcon, _config.accent, _row);
        action->onTap = [this] { Q_EMIT actionTapped(); };
        layout->addSpacing(0);
        layout->addWidget(action);
        _action = action;
    }
    _row->adjustSize();
    setWidget(_row);
    setFixedHeight(_row->sizeHint().height());
}

void KorvCategoryChipStrip::scrollToSelected() {
    if (!isVisible() || _config.categories.isEmpty()) return;
    QScrollBar* bar = horizontalScrollBar();
    int target = -1;
    if (!_config.selected) {
        target = 0;
    } else if (KorvCategoryChip* chip = _chips.value(*_config.selected); chip && _config.categories.contains(*_config.selected)) {
        const int centre = chip->geometry().center().x();
        target = std::clamp(centre - viewport()->width() / 2, bar->minimum(), bar->maximum());
    }
    if (target < 0) return;
    ++_scrollRequests;
    auto* animation = new QPropertyAnimation(bar, "value", this);
    animation->setDuration(250);
    animation->setEasingCurve(QEasingCurve::OutCubic);
    animation->setEndValue(target);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}
