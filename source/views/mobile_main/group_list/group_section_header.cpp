#include "views/mobile_main/group_list/group_section_header.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

#include "lib_data/localization/korv_localization.h"
#include "library_widgets/foundation/korv_icons.h"
#include "library_widgets/foundation/korv_theme.h"

namespace {

QToolButton* glSectionIconButton(const QString& icon, const QString& accessibleKey, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::StrongFocus);
    button->setFont(lib_korv_ui::materialIconFont(22));
    const char32_t point = lib_korv_ui::materialCodePoint(icon);
    button->setText(QString::fromUcs4(&point, 1));
    button->setAccessibleName(korv_localization::getLocalizedLabel(accessibleKey));
    button->setToolTip(button->accessibleName());
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

}  // namespace

QString GroupSectionHeader::titleKey(lib_korv_ui::GroupSeparatorType type) {
    using lib_korv_ui::GroupSeparatorType;
    switch (type) {
        case GroupSeparatorType::interest:
            return QStringLiteral("interest_group");
        case GroupSeparatorType::schedule:
            return QStringLiteral("schedule_alarm");
        default:
            return QStringLiteral("which_door_to_open");
    }
}

GroupSectionHeader::GroupSectionHeader(const lib_korv_ui::KorvGroupSeparater& config, int screenWidth,
                                       QWidget* parent)
    : QWidget(parent) {
    using lib_korv_ui::GroupSeparatorType;
    const auto& theme = lib_korv_ui::KorvTheme::current();
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 8, 8, 0);
    row->setSpacing(6);
    _title = korv_localization::getLocalizedLabel(titleKey(config.type));
    auto* title = new QLabel(_title, this);
    title->setObjectName(QStringLiteral("sectionTitle"));
    title->setFont(lib_korv_ui::korvFont(16, QFont::Bold));
    QPalette pal = title->palette();
    pal.setColor(QPalette::WindowText, theme.onSurface);
    title->setPalette(pal);
    row->addWidget(title);
    _showsCount = screenWidth > kCountMinWidth;
    if (_showsCount) {
        auto* count = new QLabel(QString::number(config.count), this);
        count->setObjectName(QStringLiteral("sectionCount"));
        count->setFont(lib_korv_ui::korvFont(14));
        QPalette cp = count->palette();
        cp.setColor(QPalette::WindowText, theme.onSurface.lighter(160));
        count->setPalette(cp);
        row->addWidget(count);
    }
    row->addStretch(1);
    if (config.optionWidget) {
        config.optionWidget->setParent(this);
        row->addWidget(config.optionWidget);
    }
    const bool modeKind = config.type == GroupSeparatorType::defalut || config.type == GroupSeparatorType::members;
    if (modeKind && screenWidth > kModeMinWidth) {
        // The grid icon while rows are shown (it switches back), and the reverse.
        _mode = glSectionIconButton(config.gridView ? QStringLiteral("grid_view") : QStringLiteral("view_list"),
                                  QStringLiteral("which_door_to_open"), this);
        _mode->setObjectName(QStringLiteral("sectionMode"));
        if (config.onView) connect(_mode, &QToolButton::clicked, this, [cb = config.onView] { cb(); });
        row->addWidget(_mode);
    }
    _fold = glSectionIconButton(config.expanded ? QStringLiteral("expand_less") : QStringLiteral("expand_more"),
                              titleKey(config.type), this);
    _fold->setObjectName(QStringLiteral("sectionFold"));
    if (config.onFold) connect(_fold, &QToolButton::clicked, this, [cb = config.onFold] { cb(); });
    row->addWidget(_fold);
}
