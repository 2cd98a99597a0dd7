#pragma once
// The list state of one open chat room: the visible messages (newest first,
// cut to a window that grows as the user goes back in time), the optimistic
// bubbles not yet confirmed, expanded bundles, search matches, older pages
// and jumps, the room's deep sync, and the read marks the room reports.
// Widget-free; the room screen shows it through ChatMessageListModel.
//
// Every asynchronous step is bound to the controller (a destroyed controller
// is never resumed) and tests `_disposed` after each wait; steps that write
// local data also check the local-data epoch they started under.
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <qcoro/qcorotask.h>

#include "common/korv_clock.h"
#include "common/korv_json_fwd.h"
#include "platform/async.h"

class ChatMessage;
using ChatMessagePtr = std::shared_ptr<ChatMessage>;
class KorvChatData;
class RoomMain;
class ChatScreenTriggerQueue;
struct ChatPageResult;
class LocalDataFence;

namespace chat_room {

struct LoadingView {
    bool entryIndicator = false;
    bool loadFailed = false;
    bool topIndicator = false;
    bool operator==(const LoadingView&) const = default;
};

struct HoleFill {
    qint64 count = 0;
    qint64 index = 0;
    bool operator==(const HoleFill&) const = default;
};

// Single flight of older loads: a caller either shares the running load or
// gets false at once.
class OlderLoadGate {
public:
    using Start = std::function<QCoro::Task<bool>()>;
    QCoro::Task<bool> run(bool awaitInFlight, Start start);
    bool busy() const { return _inFlight != nullptr; }

private:
    std::shared_ptr<korv::Completer<bool>> _inFlight;
};

// A flag whose changes take effect only after they held for a while (on and
// off delays apart), on the process clock.
class SettledFlag {
public:
    SettledFlag(QObject* context, korv::Micros onDelay, korv::Micros offDelay, std::function<void()> onCommit);
    ~SettledFlag();
    void set(bool wanted);
    bool value() const { return _committed; }

private:
    QObject* _context;
    korv::Micros _onDelay, _offDelay;
    std::function<void()> _onCommit;
    bool _committed = false;
    bool _wanted = false;
    std::optional<korv::TimerId> _timer;
};

// What a rebuild filters by, fixed when it starts.
struct RebuildFilters {
    QString me, room;
    korv::TimePoint joinCut, now;
    QString cutSecond;
    // Set when a message without a readable time was kept out only because
    // the join time is still ahead: a later rebuild may decide otherwise.
    mutable bool judgedByNow = false;
    bool hidden(const ChatMessage& m) const;
    bool passesJoin(const ChatMessage& m) const;
};

// What the last rebuild was made of: the entries of the room's list and pool
// (by identity, never read through), the listed codes, reply counts and the
// shown rows' order keys. Lets an append be merged without a full pass.
struct RebuildBasis {
    struct Row {
        qint64 key = 0;
        QString code;
        bool newerThan(const Row& o) const;
    };
    bool valid = false;
    bool judgedByNow = false;
    // A listed code was not a number: such codes change in place when the server answers.
    bool hasTemporary = false;
    QString me, room;
    korv::TimePoint joinCut;
    qint64 windowLimit = 0;
    std::vector<const ChatMessage*> driver;
    std::vector<const ChatMessage*> pooled;
    QSet<QString> codes;
    QHash<QString, qint64> replies;
    std::vector<Row> window;
};

// The session key of per-room memories: the signed-in user, the local-data
// epoch and the room. A new sign-in or a flush starts with none remembered.
QString sessionRoomKey(const QString& roomCode);
// The page before-code that asks for a room's newest messages: the largest code.
QString newestPageBeforeCode();
// Numeric code of a message (0 for temporary or non-numeric codes).
qint64 codeOfMessage(const ChatMessage& m);
// Sort key: the numeric code, else the time in milliseconds.
qint64 sortKeyOf(const ChatMessage& m);

}  // namespace chat_room

class ChatMessageListController : public QObject {
    Q_OBJECT
public:
    ChatMessageListController(std::shared_ptr<KorvChatData> chatData, bool isNew, QObject* parent = nullptr);
    ~ChatMessageListController() override;

    // The controller of the room screen on top; null when none.
    static ChatMessageListController* current();
    // The screen shown again makes its controller current.
    void makeCurrent();

    void init();
    void dispose();
    bool isDisposed() const { return _disposed; }

    const std::shared_ptr<KorvChatData>& chatData() const { return _chatData; }
    QString roomCode() const;
    bool isNew() const { return _isNew; }

    // ---- the visible list
    const QList<ChatMessagePtr>& messages() const { return _messages; }
    qint64 windowLimit() const { return _windowLimit; }
    const QList<ChatMessagePtr>& optimisticMessages() const { return _optimistic; }
    void syncFromDriver();
    void addOptimistic(const ChatMessagePtr& message);
    void removeOptimistic(const QString& tempCode);
    bool isBundleExpanded(const QString& key) const { return _expandedBundles.contains(key); }
    void toggleBundleExpanded(const QString& key);

    // ---- published states
    chat_room::LoadingView loadingView() const { return _loadingView; }
    ChatMessagePtr tinyBubble() const { return _tinyBubble; }
    void clearTinyBubble();
    std::optional<chat_room::HoleFill> holeFill() const { return _holeFill; }
    std::optional<QString> lastReadMarkerCode() const { return _lastReadMarkerCode; }
    bool hasMoreOlder() const { return _hasMoreOlder; }
    bool loadingOlder() const { return _loadingOlder; }
    qint64 lastOlderAdded() const { return _lastOlderAdded; }
    QString entryLastRead() const { return _entryLastRead; }
    int entryUnreadCount() const { return _entryUnreadCount; }

    // ---- older pages, jumps and local merge
    QCoro::Task<bool> loadOlder(bool bulk = false, bool awaitInFlight = false);
    // The message's index in messages(), or none when it cannot be brought in.
    QCoro::Task<std::optional<int>> ensureLoadedAndIndexOf(QString msgCode,
                                                           std::optional<int> maxServerPages = std::nullopt);
    QCoro::Task<void> preloadJumpTarget(QString msgCode);
    QCoro::Task<void> loadOlderUntilDate(korv::TimePoint date);
    QCoro::Task<void> loadAllForSearch();
    // The running full-history load of the room in this session, or null.
    static std::shared_ptr<korv::Signal> pendingFullLoad(const QString& roomCode);
    std::optional<int> holeBoundaryIndex() const;

    // ---- deep sync
    QCoro::Task<void> deepSyncOnReconnect();
    QCoro::Task<void> refreshNow();

    // ---- read marks and list services
    QCoro::Task<void> recomputeUnreadCounts(QString reason, bool readOnly = false);
    void removeSelfFromUnreadersUpTo(qint64 msgCode);
    QString searchQuery() const { return _searchQuery; }
    const QSet<QString>& searchMatchCodes() const { return _searchMatchCodes; }
    const QStringList& searchMatches() const { return _searchMatches; }
    void setSearchQuery(const QString& keyword);
    void syncPiiFromGlobalPool();

    // Tests drive the socket reaction and the private steps through these.
    struct Probe;
    friend struct Probe;

Q_SIGNALS:
    // The visible list, the search matches or the bundle expansion changed.
    void changed();
    void loadingViewChanged();
    void tinyBubbleChanged();
    void holeFillChanged();

private:
    // 18.101 core
    void _rebuildFromDriver();
    chat_room::RebuildFilters _rebuildFilters() const;
    void _rebuildFull(const chat_room::RebuildFilters& filters);
    // Merges messages appended since the last rebuild; false (nothing
    // changed) when the change is not such an append.
    bool _rebuildAppended(const chat_room::RebuildFilters& filters);
    void _updateLoadingView();
    qint64 _maxRenderedCode() const;
    void _onSocket();
    void _listenToSocket();
    void _handleTrigger(const QString& trigger, const QString& triggerRoom, const QString& frameRoom);
    bool _appVisibleForRead() const;
    bool _roomMatches(const QString& room) const;
    std::shared_ptr<RoomMain> _room() const;
    QString _myCode() const;
    QList<ChatMessagePtr>& _driver() const;
    void _setHoleFill(std::optional<chat_room::HoleFill> fill);
    void _setTinyBubble(ChatMessagePtr message);
    // Awaits a task bound to this controller: once it is destroyed the caller is never resumed.
    template <class T>
    QCoro::Task<T> _bound(QCoro::Task<T> task) {
        auto done = korv::startDetached(std::move(task));
        co_return co_await done->wait(this);
    }
    QCoro::Task<void> _boundVoid(QCoro::Task<void> task);
    QCoro::Task<void> _sleep(korv::Micros delay);

    // older pages
    QCoro::Task<bool> _loadOlderFromServer(bool bulk);
    QCoro::Task<bool> _mergeFromLocalDb(QString msgCode);
    QCoro::Task<bool> _mergeFromLocalDbInner(QString msgCode);
    int _indexOf(const QString& msgCode) const;
    bool _driverHolds(const QString& msgCode) const;
    void _growUntilShown(const QString& msgCode);
    QCoro::Task<void> _finishBulkLoad();
    QCoro::Task<void> _applyRoomEvents();
    QCoro::Task<void> _runFullLoad(QString key);
    void _releaseFullLoad();
    bool _roomHasHole() const;

    // deep sync
    QCoro::Task<void> _deepSync(QString reason);
    QCoro::Task<void> _deepSyncInner(QString reason);
    QCoro::Task<void> _refresh(bool autoTranslate = false);
    void _detectNewIncoming(qint64 before);
    QCoro::Task<void> _watchPoolUpdateWhileEmpty();
    QCoro::Task<void> _fetchRoomFirstIfNeeded();
    QCoro::Task<void> _fetchRoomFirst(QString key);
    int _visibleLocalCount() const;
    QCoro::Task<void> _recoverTailByLastRead();
    QCoro::Task<std::optional<ChatPageResult>> _fetchNewestPage(int size, LocalDataFence fence);
    void _trackPastRecovery(const std::shared_ptr<korv::Signal>& done);

    // reads
    QCoro::Task<void> _runUnreadRecompute(QString reason, bool readOnly);
    void _computeLastReadMarker();
    QCoro::Task<void> _markRoomReadOnEntry();
    void _flushReadOnLeave();
    void _ingestMemberReads(const QList<korv::Json>& reads);
    QString _localNewestReadCode() const;
    void _recomputeSearchMatches();
    void _schedulePiiCatchUp();

    std::shared_ptr<KorvChatData> _chatData;
    bool _isNew = false;
    bool _disposed = false;
    bool _refreshing = false, _refreshPending = false, _refreshPendingTranslate = false;
    bool _deepSyncing = false;
    std::optional<korv::TimerId> _periodicTimer;
    QList<ChatMessagePtr> _messages;
    chat_room::RebuildBasis _basis;
    qint64 _windowLimit = 100;
    QList<ChatMessagePtr> _optimistic;
    QString _searchQuery;
    QSet<QString> _searchMatchCodes;
    QStringList _searchMatches;
    QSet<QString> _expandedBundles;
    bool _loadingOlder = false;
    bool _hasMoreOlder = true;
    int _olderPageRequests = 0;
    std::shared_ptr<korv::Signal> _roomFirstInFlight;
    bool _deepSyncShown = false, _waitingForPool = false;
    bool _serverPageFailed = false, _refreshTimedOut = false;
    int _pastRecoveries = 0;
    std::unique_ptr<chat_room::SettledFlag> _pastFetchFlag;
    chat_room::LoadingView _loadingView;
    bool _lastReadMarkerDone = false;
    std::optional<QString> _lastReadMarkerCode;
    QString _entryLastRead;
    int _entryUnreadCount = 0;
    bool _markedReadOnEntry = false;
    ChatMessagePtr _tinyBubble;
    qint64 _lastAutoTranslateCode = 0;
    QString _translateSkipKey;
    bool _unreadRunning = false, _unreadPending = false;
    std::optional<bool> _pendingReadOnly;
    chat_room::OlderLoadGate _olderGate;
    std::optional<korv::TimePoint> _lastOlderFailureAt;
    bool _bulkEventsPending = false;
    qint64 _lastOlderAdded = 0;
    std::optional<chat_room::HoleFill> _holeFill;
    bool _holePageStale = false;
    std::optional<korv::TimerId> _piiCatchUpTimer;
    // The full-history load this controller runs; released if it is destroyed mid-way.
    QString _ownFullLoadKey;
    std::shared_ptr<korv::Signal> _ownFullLoad;
    std::shared_ptr<korv::Completer<bool>> _localMerge;
    QString _localMergeTarget;
    std::shared_ptr<ChatScreenTriggerQueue> _triggers;
    QMetaObject::Connection _socketConnection;
    QMetaObject::Connection _ownReadConnection;
};
