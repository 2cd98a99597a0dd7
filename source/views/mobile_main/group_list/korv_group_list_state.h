#pragma once
// The state of the group list, the root screen of a signed-in session. It
// stays alive under every page pushed over the list: it decides when the list
// content is rebuilt (start-up gates, a 300 ms throttle with one trailing
// rebuild, forced rebuilds after background sync), tells the server that the
// user is at the group list, reacts to pushes, network changes and the app
// coming back, enters groups under a navigation latch, and holds the
// accepted-call hook of the telecom bridge. It owns no widgets: the view
// draws content() and asks for pages through the signals.
#include <functional>
#include <optional>

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include "common/korv_clock.h"
#include "common/korv_json.h"
#include "models/group_main.h"

class ChatMessage;
enum class AppLifecycleState;

namespace group_list {

enum class Guide { none, registerAccount, welcome };

// What the list shows, top to bottom; replaced as a whole by each rebuild.
struct Content {
    struct UserCard {
        QString name;
        QString description;
        QString imageUrl;
    };
    UserCard userCard;
    QList<GroupMain> interestGroups;  // no interest section when empty
    QList<GroupMain> groups;          // sorted, the add-group card last
    bool developerSection = false;
    Guide guide = Guide::none;
};

// Grid card width hint for a screen width (the shared row builder turns it
// into columns); interest cards per row and their width.
double gridWidthHint(double screenWidth);
struct InterestRow {
    int perRow = 1;
    double cardWidth = 0;
};
InterestRow interestRow(double screenWidth);

// The newest message code among the group's held rooms, else the session's
// per-group hint, else 0.
qint64 groupSortKey(const QString& groupCode);

}  // namespace group_list

class KorvGroupListViewState : public QObject {
    Q_OBJECT
public:
    static constexpr int kThrottleMs = 300;
    static constexpr int kRedrawPeriodSeconds = 60;
    static constexpr const char* kAddGroupCode = "add_group";

    explicit KorvGroupListViewState(QObject* parent = nullptr);
    ~KorvGroupListViewState() override;

    // The start (listeners, the no-group record, the initial presence) and
    // what follows the first frame (call hook, pending navigation, message
    // refresh, network check). The view calls both; tests may call start alone.
    void start();
    QCoro::Task<void> postFrameStart();

    // Whether the screen is the top page; a screen without a page counts as on top.
    std::function<bool()> isTopRoute = [] { return true; };
    // The width of the screen, as the view last measured it (0 unknown).
    void setScreenWidth(int width) { _screenWidth = width; }
    int screenWidth() const { return _screenWidth; }

    // One build: the rebuild gate, then the self-repair. Answers whether the
    // list (not the splash) is to be shown.
    bool build();
    bool showsList() const;
    const std::optional<group_list::Content>& content() const { return _content; }
    const QList<GroupMain>& sortedGroups() const { return _sortedGroups; }
    const GroupMain& addGroupItem() const { return _addGroupItem; }
    // Number of content rebuilds so far (tests and logs).
    int rebuildCount() const { return _rebuilds; }

    // ---- section states
    bool isGroupExpanded() const { return _isGroupExpanded; }
    bool isInterestGroupExpanded() const { return _isInterestGroupExpanded; }
    bool isRndExpanded() const { return _isRndExpanded; }
    bool isGroupListMode() const { return _isGroupListMode; }
    bool sectionStatesLoaded() const { return _sectionStatesLoaded; }
    void toggleGroupExpanded();
    void toggleInterestGroupExpanded();
    void toggleRndExpanded();
    void toggleGroupListMode();
    // Reads the persisted states once, retrying while the preferences load.
    void loadSectionExpandStates(int retryCount = 0);

    // ---- entering groups and opening pages
    bool isNavigating() const { return _isNavigating; }
    // A grid card tap and a list row press: latched; the provider's record is
    // entered. A menu's "open": no latch, the members are loaded first.
    QCoro::Task<void> onGroupCardTapped(GroupMain group);
    QCoro::Task<void> moveToGroup(GroupMain group);
    QCoro::Task<void> enterGroup(GroupMain group);
    void openLobby(const GroupMain& group);
    void openSearch();
    void openSettings();
    void openScheduleOverview();
    // The group of the last group-home or lobby request.
    const GroupMain& requestedGroup() const { return _requestedGroup; }
    // A page pushed from the list was popped.
    void pushedPagePopped();

    // ---- live life
    void refresh();
    QCoro::Task<void> refreshList();
    bool isRefreshing() const { return _refreshing; }
    void comebackFromCLV();
    void startTimer();
    void stopTimer();
    bool isTimerRunning() const { return _refreshTimer != 0; }
    bool hasTrailingRefresh() const { return _trailingTimer != 0; }
    QCoro::Task<QList<std::shared_ptr<ChatMessage>>> messageUpdate();
    QCoro::Task<void> sendInitialSignalToServer(QString reason);
    void onDataReceived();
    void onBackgroundSyncEpoch();
    void updateConnectionStatus(const QStringList& kinds);
    void didChangeAppLifecycleState(AppLifecycleState state);
    void onSplashTapped();
    void didPopNext();
    QCoro::Task<void> checkNetworkState();
    bool isNetworkAlertOpen() const { return _isNetworkAlertOpen; }
    // The view closed the network alert.
    void networkAlertClosed();

    // The accepted-call hook (the join itself is the phone's branch).
    QCoro::Task<void> enterAcceptedCall(korv::Json payload);

    // The no-group record ("0").
    static GroupMain noGroupRecord();
    // The current location's "groupcode" ("" when none).
    static QString location();
    static void writeGroupListLocation();

Q_SIGNALS:
    void redrawRequested();
    // The group of these two is requestedGroup() (GroupMain stays out of the meta-type system).
    void groupHomeRequested(bool withGlobalKey);
    void lobbyRequested();
    void searchRequested();
    void settingsRequested();
    void scheduleOverviewRequested();
    // The view shows the no-network alert (one at a time) and reports its close.
    void networkAlertRequested();
    // The view runs the service check after the first presence from the list.
    void serviceCheckRequested();
    // The view registers its widget as the app-wide dialog context again.
    void contextRegistrationRequested();

private:
    QList<GroupMain> updateGroupWidgetListContent();
    void updateGroupWidgetList(const QString& reason);
    void scheduleTrailingLiveRefresh(int delayMs);
    void cancelTrailing();
    // The message refresh at the list, then the badge and a redraw (started, not awaited).
    void refreshMessagesThenBadge(const QString& reason, bool force);
    void redraw();
    QCoro::Task<void> enterLatched(GroupMain group, bool withKey, bool fromRow);
    void storeSectionState(const char* key, bool value, const char* missingLine);
    static QString loginGroup();
    static bool isSignedIn();
    qint64 nowMs() const;

    int _screenWidth = 0;
    std::optional<int> _lastBuildWidth;
    std::optional<group_list::Content> _content;
    QList<GroupMain> _sortedGroups;
    GroupMain _addGroupItem;
    GroupMain _requestedGroup;
    int _rebuilds = 0;
    bool _isNavigating = false;
    bool _isGroupExpanded = true;
    bool _isInterestGroupExpanded = true;
    bool _isRndExpanded = true;
    bool _isGroupListMode = false;
    bool _sectionStatesLoaded = false;
    std::optional<qint64> _lastLiveRefreshMs;
    korv::TimerId _trailingTimer = 0;
    korv::TimerId _refreshTimer = 0;
    bool _forceLiveRefresh = false;
    bool _gateOpened = false;
    bool _isNetworkAlertOpen = false;
    bool _refreshing = false;
    bool _started = false;
    int _lastEpoch = 0;
    std::optional<QStringList> _lastConnectivity;
};
