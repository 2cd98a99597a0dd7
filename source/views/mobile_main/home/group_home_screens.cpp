#include "views/mobile_main/home/group_home_screens.h"

#include <QLabel>
#include <QVBoxLayout>

#include "lib_data/localization/korv_localization.h"
#include "library_widgets/foundation/korv_theme.h"

QWidget* GroupHomeScreensSink::announcements(const GroupMain&, QWidget* parent) {
    notWired("announcements");
    return unavailableScreen(parent);
}

QWidget* GroupHomeScreensSink::productionBoard(const GroupMain&, const User&, QWidget* parent) {
    notWired("productionBoard");
    return unavailableScreen(parent);
}

QWidget* GroupHomeScreensSink::schoolLife(const GroupMain&, QWidget* parent) {
    notWired("schoolLife");
    return unavailableScreen(parent);
}

QWidget* GroupHomeScreensSink::unavailableScreen(QWidget* parent) {
    auto* screen = new QWidget(parent);
    screen->setObjectName(QStringLiteral("groupHomeTabUnavailable"));
    auto* layout = new QVBoxLayout(screen);
    auto* text = new QLabel(korv_localization::getLocalizedLabel(QStringLiteral("group_home_tab_unavailable")), screen);
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    text->setFont(lib_korv_ui::korvFont(15));
    QPalette palette = text->palette();
    palette.setColor(QPalette::WindowText, lib_korv_ui::KorvTheme::current().onSurfaceAt(0.6));
    text->setPalette(palette);
    layout->addWidget(text);
    return screen;
}
