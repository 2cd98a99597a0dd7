#pragma once
// The home of one group: a bottom bar of tabs (the group's shared rooms, the
// user's own rooms, the board, announcements, school life, the shop), one
// screen per tab. Opened by the group list, the group lobby, the group
// information page and the notification navigators, which reach it through
// the interface provider's group home while it is shown.
#include <optional>

#include <QHash>
#include <QList>
#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include "library_statusManager/group_home_navigation.h"
#include "models/group_main.h"
#include "common/korv_json.h"

class KorvChatListView;
class QHBoxLayout;
class QStackedWidget;

class Korv_GroupHome : public QWidget, public GroupHomeNavigation {
    Q_OBJECT
public:
    // sendInitialSignal is handed to the chat-list tabs; tabIndex indexes the
    // computed tab list. withGlobalKey only names the screen for callers that
    // address it as the session's group home; every group home registers
    // itself with the interface provider while it lives.
    Korv_GroupHome(bool sendInitialSignal, GroupMain group, int tabIndex, bool withGlobalKey = false,
                   QWidget* parent = nullptr);
    ~Korv_GroupHome() override;

    const GroupMain& group() const { return _group; }

    // The tabs of the group as it stands: shared rooms (when it has any), own
    // rooms, board, then announcements and school life for a school, then the
    // shop for the maker's staff.
    QList<GroupHomeTab> computeTabs() const;
    // The server's place code of a tab, sent as "roomcode" when it is shown.
    static QString presenceCode(GroupHomeTab kind);
    // Types whose announcements tab carries the school icon.
    static bool isSchoolGroup(GroupType type);
    // The six school kinds.
    bool isSchool() const;

    int roomCount() const { return _roomCount; }
    int currentIndex() const { return _index; }
    // The kind on screen.
    std::optional<GroupHomeTab> shownTab() const { return _shown; }
    QWidget* currentScreen() const;

    // A tap on the bar: tells the server the new place when it differs from
    // the last one sent, then switches once the send has finished.
    QCoro::Task<void> onTap(int index, QList<GroupHomeTab> tabs);
    QCoro::Task<void> navigateToTab(GroupHomeTab kind, std::optional<qint64> boardId = std::nullopt) override;
    // Recounts, recomputes the tabs and shows the selected one.
    void rebuild();

Q_SIGNALS:
    // The user left the group from a tab: back to the group list.
    void closeRequested();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void countSharedRooms();
    void alignCurrentGroup();
    QWidget* screenOf(GroupHomeTab kind);
    void rebuildBar();
    void sendExitSignal();

    bool _sendInitialSignal;
    GroupMain _group;
    int _index;
    int _roomCount = 0;
    // What was asked for (may not be a tab yet) and what is shown.
    std::optional<GroupHomeTab> _selected;
    std::optional<GroupHomeTab> _shown;
    QList<GroupHomeTab> _tabs;
    bool _firstShown = false;
    QStackedWidget* _body = nullptr;
    QWidget* _bar = nullptr;
    QHBoxLayout* _barLayout = nullptr;
    QHash<int, QPointer<QWidget>> _screens;
    QPointer<KorvChatListView> _chatList;
};
