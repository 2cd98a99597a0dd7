#pragma once
// Deciding parts of the global chat event sync: the slice loop with its stop
// reasons and watermark rule, the filters that keep stale server rows from
// overturning newer local changes, the head-of-line back-off, the pacing on a
// LOW line and the launch-time deferral. The chat-event provider owns the
// watermark store, the event pool and the I/O, and passes them in.
#include <functional>
#include <optional>

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <qcoro/qcorotask.h>

#include "common/korv_clock.h"
#include "common/korv_json.h"

// One fetched slice of the all-rooms events route.
struct ChatEventsSlice {
    std::optional<korv::TimePoint> serverDate;  // the answer's Date header
    std::optional<korv::TimePoint> cutRowDate;  // insert date of a row cut at the end of the body
    bool ok = false;
    QList<korv::Json> rows;
    bool complete = false;
    qint64 bytes = 0;
};

struct AllChatEventsRunOutcome {
    int slices = 0;
    bool advanced = false;
    bool complete = false;
    int storedRows = 0;
    qint64 bytes = 0;
    std::optional<korv::TimePoint> startWatermark;
    std::optional<korv::TimePoint> endWatermark;
    // "slices", "scope", "failed", "store", "noProgress", "held"; none when complete.
    std::optional<QString> stopReason;
    bool held = false;
};

struct AllChatEventsSyncIo {
    std::function<QCoro::Task<ChatEventsSlice>(std::optional<korv::TimePoint> watermark)> fetchSlice;
    int maxSlices = 5;
    std::function<QCoro::Task<bool>(korv::TimePoint)> saveWatermark;
    std::function<QCoro::Task<bool>()> scopeStillValid;
    std::function<QCoro::Task<bool>(QList<korv::Json>)> storeRows;
    // The earliest insert date among rows the store dropped, if any.
    std::function<std::optional<korv::TimePoint>()> takeHold;
};

QCoro::Task<AllChatEventsRunOutcome> runAllChatEventsSync(AllChatEventsSyncIo io,
                                                          std::optional<korv::TimePoint> startWatermark);

std::optional<korv::TimePoint> nextEventWatermark(bool complete, std::optional<korv::TimePoint> current,
                                                  std::optional<korv::TimePoint> cut,
                                                  const QList<korv::TimePoint>& rowTimes,
                                                  std::optional<korv::TimePoint> serverDate);
std::optional<korv::Micros> headOfLineBackoff(int stuckCount);
// The latest insert time of the pool's server events minus 1 day.
std::optional<korv::TimePoint> migrationStartFrom(const QList<QPair<korv::TimePoint, bool>>& entries);

// What the local event pool holds for one message.
struct PoolEntryMark {
    std::optional<qint64> no;
    QString eventType;
    korv::TimePoint insertDate;
    std::optional<QString> newMessage;
    bool sameAs(const PoolEntryMark& o) const {
        return no == o.no && eventType == o.eventType && insertDate == o.insertDate && newMessage == o.newMessage;
    }
};

using RowText = std::function<QString(const korv::Json&)>;
using RowNumber = std::function<std::optional<qint64>(const korv::Json&)>;

QList<korv::Json> dropOlderServerRows(const QList<korv::Json>& rows, const QHash<QString, qint64>& localNumbers,
                                      const RowText& codeOf, const RowNumber& numberOf);
struct SplitRows {
    QList<korv::Json> dropped;
    QList<korv::Json> kept;
};
SplitRows dropRowsBehindInFlightProtection(const QList<korv::Json>& rows,
                                           const QHash<QString, PoolEntryMark>& marksAtStart, const RowText& codeOf,
                                           const RowNumber& numberOf, const QHash<QString, PoolEntryMark>& marksNow,
                                           bool liveSignalsArrived, const QSet<QString>& signalledCodes,
                                           const RowText& kindOf);
bool confirmsSyntheticOnly(const std::optional<PoolEntryMark>& markNow, const std::optional<QString>& rowNewMessage,
                           const QString& rowKind);

enum class EventSyncTriggerClass { explicit_, reconnect, startup, routine };
EventSyncTriggerClass eventSyncTriggerClass(const QString& description, bool explicitRefresh);

struct EventSyncPace {
    QString reason;
    std::optional<korv::Micros> wait;  // none: run now
};
EventSyncPace paceGlobalEventSync(bool backlogRemains, bool lineIsLow, std::optional<korv::TimePoint> lastRun,
                                  std::optional<korv::TimePoint> lastRunOfClass, korv::TimePoint now,
                                  EventSyncTriggerClass cls);

struct QuietWait {
    bool quiet = false;
    korv::Micros waited{0};
};
QCoro::Task<QuietWait> waitForRoomLoadingQuiet(std::function<bool()> busy);

enum class LaunchEventSyncPlan { runNow, defer };
LaunchEventSyncPlan launchEventSyncPlan(korv::Micros took, bool ok);

class LaunchEventSyncDeferral {
public:
    static LaunchEventSyncDeferral& instance();
    std::optional<korv::TimePoint> note(bool defer, korv::TimePoint now);
    // True when a deferral was noted 0 to under 120 s ago; always clears it.
    bool take(korv::TimePoint now);

private:
    std::optional<korv::TimePoint> _notedAt;
};

// Notes the launch deferral for the time the all-rooms request took; true.
bool shouldRunEventSyncAfterInit(korv::Micros took, bool ok);
