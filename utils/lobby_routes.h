#pragma once
// The routes of the group pages: the lobby, the group search with the
// information page of a result, the group home entered from them, and the
// shop and "more" tabs of the homes, each made with its ways onward wired to
// the window's navigator. Screens made here are pushed by the caller unless
// said otherwise.
class GroupMain;
class QWidget;
class RootNavigator;

namespace lobby_routes {

// The lobby of a group; its back button pops it, its open button pushes the
// group home and announces the lobby again when the user comes back.
QWidget* makeLobby(RootNavigator& navigator, const GroupMain& group);
// The group search; a result pushes its information page, a join by
// invitation code makes the signed-in home the only route.
QWidget* makeSearchScreen(RootNavigator& navigator);
// The information page of a search result; it pushes the group home (a
// member) or the lobby (anyone else).
QWidget* makeAboutPage(RootNavigator& navigator, const GroupMain& group);
// The homes' shop and "more" tabs.
QWidget* makeShopTab(RootNavigator& navigator);
QWidget* makeMoreTab(RootNavigator& navigator);

}  // namespace lobby_routes
