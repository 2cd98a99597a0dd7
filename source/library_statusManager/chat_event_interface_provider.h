#pragma once
// The chat events (edits, deletions, protections, releases) held in this
// window: the latest event per message in memory and in korv_chateventpool,
// their application to pooled and shown messages, the global sync of every
// room's events from a watermark, and the check of single rooms.
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include "common/korv_clock.h"
#include "common/korv_json.h"
#include "lib_data/chat_sync/chat_events_sync.h"
#include "lib_data/chat_sync/message_sync_cursor.h"
#include "library_statusManager/chat_event_sync_flight.h"
#include "models/chat_event.h"
#include "models/chat_sync_scope.h"
#include "platform/async.h"

class ChatMessage;
using ChatMessagePtr = std::shared_ptr<ChatMessage>;

class CHAT_EVENT_INTERFACE_PROVIDER : public QObject {
    Q_OBJECT
public:
    static CHAT_EVENT_INTERFACE_PROVIDER& instance();

    // ---- event store
    // The working event list, newest first after every merge.
    QList<ChatEvent> chatEventPool;
    // Rooms touched by the last change; listeners read it.
    QSet<QString> changedRoomCodes;
    const QList<ChatEvent>& events() const { return chatEventPool; }
    const QSet<QString>& touchedRooms() const { return changedRoomCodes; }

    // Merges by message: a numbered event replaces an unnumbered one, an
    // unnumbered one never replaces a numbered one, otherwise the later or
    // equal insert date wins. Sorts newest first and notifies.
    void updateOrAdd(const QList<ChatEvent>& events);
    QList<korv::Json> getAllEventsAsMap() const;
    // Oldest first.
    QList<ChatEvent> getEventsForRoom(const QString& roomCode) const;
    QList<ChatEvent> getEventsForMessage(const QString& msgCode) const;
    bool hasEventForMsgCode(const QString& msgCode) const;
    QCoro::Task<void> removeEventsForRoom(QString roomCode);
    // Reads the table once; later calls keep what is held.
    QCoro::Task<void> initChatEventPoolFromLocalDB();
    QCoro::Task<void> applyChatEventsToMessagePool();
    // Applies a room's events to the given messages and to other pooled copies
    // of those that changed, and records them.
    QCoro::Task<void> applyChatEventsToRoomMessages(QString roomCode,
                                                    QList<ChatMessagePtr> messages);
    // The logout: forgets the events, the watermark, the verified counts and
    // the sync state.
    void clear();

    // ---- rows
    // Upserts one korv_chateventpool row per event (bound values, one
    // statement); true when nothing was to be written or the write succeeded.
    QCoro::Task<bool> recordChatEvents(QList<ChatEvent> events, QString source);
    QCoro::Task<void> recordChatMessages(QList<ChatMessagePtr> messages, QString source);

    // ---- global sync
    // Runs the sync and applies new events to the pool; calls while it runs
    // fold into one more pass.
    QCoro::Task<void> fetchAndApplyNewChatEvents(bool fromSignal = false);
    // Returns when the run ended, or after at most 10 s of waiting for it.
    QCoro::Task<void> updateChatEventsFromServer(QString trigger, bool explicitRefresh = false,
                                                 bool fromSignal = false);
    QCoro::Task<void> updateChatEventsFromServerThrottled(bool explicitRefresh, QString trigger);
    bool throttledGlobalSyncSkips(bool explicitRefresh, bool lineIsLow, korv::TimePoint now,
                                  const QString& trigger) const;
    EventSyncPace globalSyncPace(bool explicitRefresh, bool lineIsLow, korv::TimePoint now,
                                 const QString& trigger) const;
    bool signalBypassesHeadOfLine(bool fromSignal);
    // The platform's present connectivity kinds (empty: none).
    void noteConnectivityResults(const QStringList& kinds);
    void noteLineChanged(const QString& reason);
    void resetGlobalEventSyncState();
    // The connectivity source whose changes lift the back-offs (the composition
    // root installs the platform's; none: no such trigger).
    using ConnectivitySubscribe = std::function<void(std::function<void(const QStringList&)>)>;
    void setConnectivitySource(ConnectivitySubscribe subscribe) {
        _connectivitySource = std::move(subscribe);
    }

    std::optional<korv::TimePoint> lastGlobalRunAt;
    QHash<int, korv::TimePoint> lastCallByTrigger;  // by EventSyncTriggerClass
    std::shared_ptr<korv::Signal> currentRun;
    EventSyncFlight flight;
    bool applyAfterRun = false;
    int storedInRun = 0;
    AllRoomsInitBackoff allRoomsInitBackoff;
    HeadOfLineTracker headOfLine;
    bool backlogRemains = false;
    SignalBatchBypass signalBypass;
    int signalCount = 0;
    QMetaObject::Connection budgetSubscription;
    bool connectivitySubscription = false;
    std::optional<QSet<QString>> lastConnectivity;
    std::shared_ptr<korv::Signal> deferredLaunchJob;
    bool deferredLaunchPending = false;
    bool applyLoopRunning = false;
    bool applyLoopRerun = false;
    bool pendingSignal = false;

    // ---- slices
    QHash<QString, PoolEntryMark> slicePoolMarks() const;
    struct SliceFilterResult {
        std::optional<korv::TimePoint> earliestDropped;
        QList<ChatEvent> toStore;
        QList<ChatEvent> confirmations;
    };
    SliceFilterResult filterSliceEvents(const QList<ChatEvent>& events,
                                        const QHash<QString, PoolEntryMark>& pinned,
                                        bool signalArrived, const QSet<QString>& signalled) const;

    QHash<QString, PoolEntryMark> sliceStartMarks;
    int signalCountAtSliceStart = 0;
    QHash<QString, std::optional<korv::TimePoint>> protectedAtAtSliceStart;
    std::optional<korv::TimePoint> watermarkHold;

    // ---- single-room verification
    // Sends the codes of the room's held events; stores, applies and answers
    // what the server reports missing.
    QCoro::Task<QList<ChatEvent>> checkAndSyncMissingChatEvents(QString groupCode, QString roomCode,
                                                                QString userCode);
    // Fetches the event of one message when none is held; true when one was
    // stored and applied to the messages.
    QCoro::Task<bool> fallbackFetchByMsgCode(QList<ChatMessagePtr> messages, QString msgCode,
                                             QString roomCode, QString userCode);
    QHash<QString, int> verifiedEventCounts;

Q_SIGNALS:
    void changed();

private:
    CHAT_EVENT_INTERFACE_PROVIDER() = default;
    void notifyChanged(QSet<QString> rooms);
    bool _tableLoaded = false;

    // ---- global sync
    QCoro::Task<void> _doFetchAndApplyNewChatEvents(bool fromSignal);
    std::shared_ptr<korv::Signal> _startSlicedRun(QString trigger);
    QCoro::Task<void> _slicedRun(QString trigger, std::shared_ptr<korv::Signal> self);
    QCoro::Task<std::optional<AllChatEventsRunOutcome>> _slicedRunBody(QString label);
    QCoro::Task<void> _awaitSlicedRunBounded(std::shared_ptr<korv::Signal> run, QString trigger);
    void _logLowGateHeld(const QString& trigger, bool explicitRefresh, korv::TimePoint now) const;
    void _watchLineChanges();
    void _scheduleDeferredLaunchSync();
    QCoro::Task<void> _legacyGlobalFetch();
    bool _scopeStillCurrentNow(const ChatSyncScope& scope) const;
    ConnectivitySubscribe _connectivitySource;

    // ---- slices
    // Pins the store's state for the slice about to be requested.
    void _pinSliceStart();
    QCoro::Task<ChatEventsSlice> _fetchGlobalSlice(ChatSyncScope scope, std::optional<korv::TimePoint> from,
                                                   korv::Micros budget);
    QCoro::Task<bool> _advanceWatermark(ChatSyncScope scope, korv::TimePoint at);
    QHash<QString, std::optional<korv::TimePoint>> _protectedAtOfProtectedEntries() const;
    QSet<QString> _messagesSignalledSinceSliceStart() const;
    QCoro::Task<bool> _storeGlobalSliceRows(QList<korv::Json> rows, ChatSyncScope scope);
    std::optional<korv::TimePoint> _takeWatermarkHold();

    // ---- single-room verification
    std::optional<int> _loadVerifiedEventCount(const QString& groupCode, const QString& roomCode);
    void _saveVerifiedEventCount(const QString& groupCode, const QString& roomCode, int count);
};
