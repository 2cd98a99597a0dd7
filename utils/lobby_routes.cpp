#include "utils/group_routes.h"
#include "utils/lobby_routes.h"

#include <QPointer>

#include "common/debug_log.h"
#include "library_widgets/navigation/korv_navigation_bar.h"
#include "models/group_main.h"
#include "utils/root_navigator.h"
#include "views/mobile_main/group_lobby/group_about_page.h"
#include "views/mobile_main/group_lobby/korv_group_lobby.h"
#include "views/mobile_main/group_search/search_korv_screen.h"
#include "views/mobile_main/home/korv_group_home.h"
#include "views/mobile_main/home/korv_home.h"
#include "views/mobile_main/shop/more_view.h"
#include "views/mobile_main/shop/shopping_view.h"

namespace lobby_routes {

namespace {

// Pushes the screen and runs back when it has gone, if the screen that
// pushed it is still there.
template <class Origin, class Back>
void pushThenOnReturn(RootNavigator& navigator, QWidget* screen, Origin* origin, Back back) {
    navigator.push(screen);
    QPointer<Origin> guard(origin);
    QObject::connect(screen, &QObject::destroyed, origin, [guard, back] {
        if (guard) back(guard.data());
    });
}

}  // namespace

QWidget* makeLobby(RootNavigator& navigator, const GroupMain& group) {
    auto* lobby = new KorvGroupLobby(group);
    QObject::connect(lobby, &KorvGroupLobby::closeRequested, lobby, [&navigator, lobby] { navigator.pop(lobby); });
    QObject::connect(lobby, &KorvGroupLobby::groupHomeRequested, lobby, [&navigator, lobby](const GroupMain& record) {
        pushThenOnReturn(navigator, group_routes::makeGroupHome(navigator, record, true), lobby,
                         [](KorvGroupLobby* l) { l->returnedFromGroupHome(); });
    });
    return lobby;
}

QWidget* makeAboutPage(RootNavigator& navigator, const GroupMain& group) {
    auto* page = new GroupAboutPage(group);
    QObject::connect(page, &GroupAboutPage::closeRequested, page, [&navigator, page](bool) { navigator.pop(page); });
    QObject::connect(page, &GroupAboutPage::groupHomeRequested, page, [&navigator, page](const GroupMain& record) {
        pushThenOnReturn(navigator, group_routes::makeGroupHome(navigator, record, false), page,
                         [](GroupAboutPage* p) { p->returnedFromChild(); });
    });
    QObject::connect(page, &GroupAboutPage::lobbyRequested, page, [&navigator, page](const GroupMain& record) {
        pushThenOnReturn(navigator, makeLobby(navigator, record), page, [](GroupAboutPage* p) { p->returnedFromChild(); });
    });
    return page;
}

QWidget* makeSearchScreen(RootNavigator& navigator) {
    auto* screen = new SearchKorvScreen();
    QObject::connect(screen, &SearchKorvScreen::closeRequested, screen, [&navigator, screen] { navigator.pop(screen); });
    QObject::connect(screen, &SearchKorvScreen::aboutRequested, screen, [&navigator, screen](const GroupMain& group) {
        pushThenOnReturn(navigator, makeAboutPage(navigator, group), screen,
                         [](SearchKorvScreen* s) { s->state().resultPageClosed(); });
    });
    // A join leads back to the group list, reloaded.
    QObject::connect(screen, &SearchKorvScreen::groupListRequested, screen,
                     [&navigator] { navigator.replaceAll(group_routes::makeHome(navigator)); });
    QObject::connect(screen, &SearchKorvScreen::qrScanRequested, screen, [screen] {
        lib_korv_ui::KorvNavigationSink::instance().openNamedRoute(screen, QStringLiteral("/invite_qr_scan"));
    });
    QObject::connect(screen, &SearchKorvScreen::createGroupRequested, screen, [](const GroupMain& groupTemplate) {
        qaivDebugPrint(QStringLiteral("[WIRING] not wired: GroupEditPage(create, ") + groupTypeName(groupTemplate.type) +
                       QStringLiteral(")"));
    });
    return screen;
}

QWidget* makeShopTab(RootNavigator&) { return new ShoppingView(); }

QWidget* makeMoreTab(RootNavigator&) {
    auto* more = new MoreView();
    QObject::connect(more, &MoreView::settingsRequested, more, [](const QString& origin) {
        qaivDebugPrint(QStringLiteral("[WIRING] not wired: SettingScreen(") + origin + QStringLiteral(")"));
    });
    return more;
}

}  // namespace lobby_routes
