#include "views/mobile_main/chat_list/chat_list_separator.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "lib_data/localization/korv_localization.h"
#include "library_widgets/foundation/korv_icons.h"
#include "library_widgets/foundation/korv_theme.h"

using lib_korv_ui::GroupSeparatorType;

namespace section_separator_detail {
QToolButton* iconButton(QWidget* parent, const QString& name, const std::function<void()>& action) {
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setAutoRaise(true);
    button->setFixedSize(40, 40);
    button->setCursor(Qt::PointingHandCursor);
    QPointer<QToolButton> guard(button);
    QObject::connect(button, &QToolButton::clicked, button, [guard, action] {
        // The action may rebuild the list that holds this button.
        if (guard && action) QTimer::singleShot(0, guard->parent(), action);
    });
    return button;
}
}  // namespace section_separator_detail

QString KorvSectionSeparatorWidget::heading(const lib_korv_ui::KorvGroupSeparater& config) {
    const auto text = [](const char* key) { return korv_localization::getLocalizedLabel(QString::fromLatin1(key)); };
    switch (config.type) {
        case GroupSeparatorType::chat: return config.group_name + QLatin1Char(' ');
        case GroupSeparatorType::members: return text("friend") + QLatin1Char(' ');
        case GroupSeparatorType::schedule: return text("schedule_alarm") + QLatin1Char(' ');
        case GroupSeparatorType::interest: return text("interest_group") + QLatin1Char(' ');
        case GroupSeparatorType::favorites:
        case GroupSeparatorType::defalut: break;
    }
    return text("which_door_to_open") + QLatin1Char(' ');
}

KorvSectionSeparatorWidget::KorvSectionSeparatorWidget(lib_korv_ui::KorvGroupSeparater config, QWidget* parent)
    : QWidget(parent), _config(std::move(config)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 9, 0, 0);
    column->setSpacing(0);
    auto* row = new QHBoxLayout();
    row->setContentsMargins(26, 0, 16, 0);
    row->setSpacing(0);
    row->addStretch(1);
    if (_config.optionWidget) {
        _config.optionWidget->setParent(this);
        row->addWidget(_config.optionWidget);
    }
    const bool viewKind = _config.type == GroupSeparatorType::defalut || _config.type == GroupSeparatorType::members;
    if (viewKind) {
        _view = section_separator_detail::iconButton(this, QStringLiteral("sectionView"), _config.onView);
        row->addWidget(_view);
    }
    _fold = section_separator_detail::iconButton(this, QStringLiteral("sectionFold"), _config.onFold);
    row->addWidget(_fold);
    column->addLayout(row);
    if (_config.extraBelow) {
        _config.extraBelow->setParent(this);
        column->addWidget(_config.extraBelow);
        column->addSpacing(1);
    }
}

void KorvSectionSeparatorWidget::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (_view) _view->setVisible(width() > 260);
}

void KorvSectionSeparatorWidget::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto& theme = lib_korv_ui::KorvTheme::current();
    p.fillRect(rect(), theme.onSurfaceAt(0.02));
    p.setPen(QPen(theme.onSurfaceAt(0.05), 1));
    p.drawLine(QPointF(16, 0.5), QPointF(width() - 16, 0.5));
    if (_config.extraBelow) p.drawLine(QPointF(16, height() - 0.5), QPointF(width() - 16, height() - 0.5));
    int right = _fold->geometry().left();
    if (_view && _view->isVisible()) right = _view->geometry().left();
    if (_config.optionWidget) right = _config.optionWidget->geometry().left();
    const QRect head(26, 9, std::max(0, right - 26 - 8), 40);
    p.setPen(theme.onSurface);
    p.setFont(lib_korv_ui::korvFont(14));
    const QFontMetrics fm(p.font());
    const QString shown = fm.elidedText(heading(_config), Qt::ElideRight, head.width() - 40);
    p.drawText(head, Qt::AlignVCenter | Qt::AlignLeft, shown);
    if (width() > 220) {
        const int gap = width() > 250 ? 5 : 0;
        p.setPen(theme.onSurfaceAt(0.6));
        p.setFont(lib_korv_ui::korvFont(14, QFont::Bold));
        p.drawText(head.adjusted(fm.horizontalAdvance(shown) + gap, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft,
                   QString::number(_config.count));
    }
    lib_korv_ui::paintMaterialIcon(p, _fold->geometry(), _config.expanded ? u"expand_less" : u"expand_more",
                                   theme.onSurface, 24);
    if (_view && _view->isVisible()) {
        lib_korv_ui::paintMaterialIcon(p, _view->geometry(), _config.gridView ? u"grid_view" : u"view_list",
                                       theme.onSurface, 22);
    }
}
