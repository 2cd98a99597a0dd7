#pragma once
// The routes of the group list: the signed-in home, and the pages the list
// opens (a group's home, a group's lobby, the group search, settings, the
// schedule overview) pushed on the window's navigator. When a pushed page is
// popped the list takes over again.
class GroupMain;
class Korv_Home;
class KorvGroupListView;
class QString;
class QWidget;
class RootNavigator;

namespace group_routes {

// A group's home whose leave action pops it.
QWidget* makeGroupHome(RootNavigator& navigator, const GroupMain& group, bool withGlobalKey);
// A new signed-in home with its pages wired.
Korv_Home* makeHome(RootNavigator& navigator);
// Wires the pages of a home made elsewhere (the launch screen's).
void wireHome(RootNavigator& navigator, Korv_Home* home);
void wireGroupList(RootNavigator& navigator, KorvGroupListView* list);
// A scripted entry: the next group list that shows the group enters it once,
// as a tap on its card would.
void enterGroupWhenListed(const QString& groupCode);

}  // namespace group_routes
