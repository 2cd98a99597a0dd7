#include "utils/group_routes.h"

#include <QDebug>
#include <QPointer>

#include "common/debug_log.h"
#include "platform/async.h"
#include "models/group_main.h"
#include "utils/lobby_routes.h"
#include "utils/root_navigator.h"
#include "views/mobile_main/group_list/korv_group_list_view.h"
#include "views/mobile_main/home/korv_group_home.h"
#include "views/mobile_main/home/korv_home.h"

namespace group_routes {

namespace {

// Pushes the page; once it is gone while the list is in front again, the
// list takes over.
void pushFromList(RootNavigator& navigator, KorvGroupListView* list, QWidget* page) {
    const QPointer<KorvGroupListView> guard(list);
    QObject::connect(page, &QObject::destroyed, list, [guard] {
        if (guard && guard->state().isTopRoute()) guard->state().pushedPagePopped();
    });
    navigator.push(page);
}

QString& scriptedGroupCode() {
    static QString code;
    return code;
}

// A page that is not built yet: logged, and the list takes over at once.
void pageNotWired(KorvGroupListView* list, const char* page) {
    qaivDebugPrint(QStringLiteral("[WIRING] not wired: group list -> ") + QString::fromLatin1(page));
    list->state().pushedPagePopped();
}

}  // namespace

QWidget* makeGroupHome(RootNavigator& navigator, const GroupMain& group, bool withGlobalKey) {
    auto* home = new Korv_GroupHome(true, group, 0, withGlobalKey);
    QObject::connect(home, &Korv_GroupHome::closeRequested, home, [&navigator, home] { navigator.pop(home); });
    return home;
}

Korv_Home* makeHome(RootNavigator& navigator) {
    auto* home = new Korv_Home();
    wireHome(navigator, home);
    return home;
}

void wireHome(RootNavigator& navigator, Korv_Home* home) {
    if (home) wireGroupList(navigator, home->groupList());
}

void wireGroupList(RootNavigator& navigator, KorvGroupListView* list) {
    if (!list) return;
    auto* state = &list->state();
    QObject::connect(state, &KorvGroupListViewState::groupHomeRequested, list,
                     [&navigator, list](bool withGlobalKey) {
                         const GroupMain& group = list->state().requestedGroup();
                         qInfo().noquote() << "[ROUTE] group home" << group.groupCode;
                         pushFromList(navigator, list, makeGroupHome(navigator, group, withGlobalKey));
                     });
    QObject::connect(state, &KorvGroupListViewState::redrawRequested, list, [list] {
        QString& code = scriptedGroupCode();
        // Only the list in front: a list under the login screen is replaced after the sign-in.
        if (code.isEmpty() || !list->state().content() || !list->isVisible()) return;
        for (const GroupMain& g : list->state().sortedGroups()) {
            if (g.groupCode != code) continue;
            code.clear();
            korv::runDetached(list->state().onGroupCardTapped(g), "grouplist:scriptedEntry");
            return;
        }
    });
    QObject::connect(state, &KorvGroupListViewState::lobbyRequested, list, [&navigator, list] {
        pushFromList(navigator, list, lobby_routes::makeLobby(navigator, list->state().requestedGroup()));
    });
    QObject::connect(state, &KorvGroupListViewState::searchRequested, list,
                     [&navigator, list] { pushFromList(navigator, list, lobby_routes::makeSearchScreen(navigator)); });
    // ---- not wired: the settings home (SettingScreen "group_list") is plugged in here.
    QObject::connect(state, &KorvGroupListViewState::settingsRequested, list,
                     [list] { pageNotWired(list, "settings"); });
    // ---- not wired: the schedule overview (KorvScheduleListAllScreen in the bottom sheet) is plugged in here.
    QObject::connect(state, &KorvGroupListViewState::scheduleOverviewRequested, list, [] {
        qaivDebugPrint(QStringLiteral("[WIRING] not wired: group list -> schedule overview"));
    });
}

void enterGroupWhenListed(const QString& groupCode) { scriptedGroupCode() = groupCode; }

}  // namespace group_routes
