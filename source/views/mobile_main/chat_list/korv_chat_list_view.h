#pragma once
// The chat tab of a group: the rooms of one scope ("our rooms", the group's
// shared rooms, or "my rooms", the user's own) taken from the session's
// shared lists, reconciled with the server's room structure, searched and
// filtered by tag, in display order, with the tab's presence signals. The
// group home shows one of these for both chat tabs and switches its scope.
#include <optional>

#include <QList>
#include <QMap>
#include <QPoint>
#include <QSet>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include "services/multi_window/multi_window_channel.h"
#include "models/chat_message.h"
#include "models/group_main.h"
#include "models/korv_chat_data.h"
#include "models/korv_enums.h"
#include "views/mobile_main/chat_list/project_room_briefing_notice.h"

class QLineEdit;
class QListView;
class QToolButton;
class QVBoxLayout;
class ChatListRowsModel;

namespace lib_korv_ui {
class KorvNavigationBar;
class KorvUserProfileCard;
}  // namespace lib_korv_ui

class KorvChatListView : public QWidget {
    Q_OBJECT
public:
    KorvChatListView(GroupMain group, KORVROOMTYPE roomType, bool announcePresence, QWidget* parent = nullptr);
    ~KorvChatListView() override;

    const GroupMain& group() const { return _group; }
    KORVROOMTYPE roomType() const { return _roomType; }
    // The group home switched tabs: the state (search, tags) stays.
    void setRoomType(KORVROOMTYPE scope);
    // The socket service's place is one of the two chat tabs.
    static bool isCurrentLocation();

    // ---- the lists
    // The scope's rooms after search and tag filter.
    const QList<KorvChatDataPtr>& searchedChatDrivers() const { return _searched; }
    // The rows as shown: deleted rooms dropped, pinned first, newest first.
    const QList<KorvChatDataPtr>& shownRooms() const { return _shown; }
    int setupCount() const { return _setupCount; }
    // Recomputes the visible list while the tab is the user's place (or an
    // automatic navigation runs) and rebuilds the rows; reason names the caller.
    void updateSearchedChatDrivers(const QString& reason);

    // ---- tags and search
    std::optional<QString> selectedTag() const;
    // The group's audience policy changed: who can be reached is asked again
    // and the bar offers the create-chat action accordingly.
    void onAudiencePolicyChanged();
    // Chooses the scope's tag (none: all rooms) and stores it for the group.
    void setSelectedTag(std::optional<QString> tag);
    QMap<QString, int> visibleTagCounts() const;
    QMap<QString, int> unreadCountsByTag() const;
    int totalUnreadInScope() const;
    bool isSearchVisible() const { return _searchVisible; }
    void setSearchVisible(bool visible);
    QString searchText() const;
    void setSearchText(const QString& text);
    bool isRoomListExpanded() const { return _expanded; }
    void setRoomListExpanded(bool expanded);

    // ---- loading and presence
    // Redraws while the tab is the place and the launch has finished.
    QCoro::Task<void> refresh();
    // The full reload: groups and members, rooms, messages, then the arrival signal.
    QCoro::Task<void> refreshList();
    // Reconciles the shared lists with the server's room structure.
    QCoro::Task<void> updateRoomInfoFromServer();
    QCoro::Task<QList<ChatMessagePtr>> messageUpdate();
    QCoro::Task<void> sendInitialSignalToServer(QString description);
    // A screen opened from the tab closed (fromRoomCode: the room it showed).
    QCoro::Task<void> comebackFromCIF(QString value, std::optional<QString> fromRoomCode);
    void startTimer();
    void stopTimer();

    // ---- live updates
    // The socket service processed a frame: act on its chat and task
    // triggers while the tab is the place and no chat room is open, and
    // clear the ones read.
    QCoro::Task<void> onDataReceived();
    // A change of the network: new messages when Wi-Fi or mobile came up.
    QCoro::Task<void> updateConnectionStatus(QStringList kinds);
    // Whether a change to these network kinds (first one counts) fetches new messages.
    static bool refetchesOnConnectivity(const QStringList& kinds);
    // Back in the foreground: new messages when a network is up, then a redraw.
    QCoro::Task<void> onResumed();
    // The start-up check: one alert while no network is up.
    void checkNetworkState();
    bool isNetworkAlertShown() const { return _networkAlertShown; }
    bool refreshTimerActive() const { return _refreshTimer && _refreshTimer->isActive(); }

    // ---- room actions
    // The room's menu at the pointer: tags, mute, pin, refresh (and leave in
    // my rooms).
    QCoro::Task<void> showRoomContextMenu(KorvChatDataPtr chat, QPoint globalPos);
    // The tag editor of a room; a save stores the tags and sends them.
    QCoro::Task<void> openTagEditor(KorvChatDataPtr chat);
    // Every tag of the group's rooms in both scopes.
    QSet<QString> allUserTags() const;
    // The rooms the tag administration manages: the group's rooms of both
    // scopes (ours first) and the user's memo room.
    QList<KorvChatDataPtr> tagAdminRooms() const;
    QCoro::Task<void> openTagAdmin();
    // Pushes the Bluetooth attendance check-in page.
    QCoro::Task<void> openAttendance();
    // ---- project rooms: the report page, from the briefing notice (on its
    // briefing) or the room's menu; teachers only.
    QCoro::Task<void> openProjectRoomReport(RoomMainPtr room, bool openBriefing = false);
    // Notices built during the life of the tab (their entrance plays once).
    const project_room_notice::BriefingNoticeKeys& briefingNoticeKeys() const { return _briefingNotices; }

    // Widgets tests and key handling reach.
    QListView* roomList() const { return _list; }
    QLineEdit* searchField() const { return _searchField; }

Q_SIGNALS:
    // The exit action: the group home closes, back to the group list.
    void leaveGroupRequested();

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void loadPersistedSelectedTag();
    void onRoomTypeSwitched(KORVROOMTYPE previous);
    void chatListWidgetSetup(const QList<KorvChatDataPtr>& list);
    void rebuildChrome();
    void redraw();
    void firstFrame();
    void openRoomAt(int row);
    void openMembersAt(int row);
    void openSettings();
    // The create-chat action: the creation sheet, then the room it prepared.
    void createRoom();
    void leaveGroup();
    void showEmptyAreaMenu(QPoint globalPos);
    QCoro::Task<void> afterScreenClosed(QString result, std::optional<QString> fromRoomCode);

    GroupMain _group;
    quint64 _audienceListener = 0;  // change callback on the audience profile store
    KORVROOMTYPE _roomType;
    bool _announcePresence;
    QList<KorvChatDataPtr> _searched;
    QList<KorvChatDataPtr> _shown;
    std::optional<QString> _selectedTagOurs;
    std::optional<QString> _selectedTagMine;
    std::optional<KORVROOMTYPE> _lastTagScope;
    bool _expanded = true;
    bool _searchVisible = false;
    bool _isNavigating = false;
    bool _makeChatOffered = false;
    // Answers the box windows' start-up requests while this tab is the latest screen.
    MultiWindowHandlerHub::ScreenHandler _subWindowHandler;
    bool _isLeavingGroup = false;
    bool _firstFrameDone = false;
    bool _networkAlertShown = false;
    int _setupCount = 0;
    QPointer<QTimer> _refreshTimer;
    QStringList _lastConnectivity;

    QVBoxLayout* _column = nullptr;
    lib_korv_ui::KorvNavigationBar* _bar = nullptr;
    lib_korv_ui::KorvUserProfileCard* _profile = nullptr;
    QToolButton* _attendanceButton = nullptr;
    QWidget* _searchRow = nullptr;
    QLineEdit* _searchField = nullptr;
    QWidget* _separator = nullptr;
    QListView* _list = nullptr;
    ChatListRowsModel* _model = nullptr;
    // ---- project rooms: seen briefing notices of this tab.
    project_room_notice::BriefingNoticeKeys _briefingNotices;
};
