#include "lib_data/chat_sync/chat_events_sync.h"

#include <algorithm>

#include "common/korv_time_text.h"

using korv::Json;
using namespace std::chrono_literals;

namespace {

std::optional<korv::TimePoint> rowInsertDate(const Json& row) {
    const auto it = row.find("INSERT_DATE");
    if (it == row.end() || !it->is_string()) return std::nullopt;
    return korv::parseDateTime(std::string_view(it->get_ref<const std::string&>()));
}

}  // namespace

QCoro::Task<AllChatEventsRunOutcome> runAllChatEventsSync(AllChatEventsSyncIo io,
                                                          std::optional<korv::TimePoint> startWatermark) {
    AllChatEventsRunOutcome out;
    out.startWatermark = startWatermark;
    std::optional<korv::TimePoint> w = startWatermark;
    const auto stop = [&](const char* reason) {
        out.stopReason = QString::fromLatin1(reason);
        out.endWatermark = w;
        return out;
    };
    while (true) {
        if (out.slices >= io.maxSlices) co_return stop("slices");
        if (out.slices > 0) co_await korv::sleepFor(korv::processContext(), std::chrono::milliseconds(1000));
        const ChatEventsSlice slice = co_await io.fetchSlice(w);
        out.bytes += slice.bytes;
        ++out.slices;
        const bool inScope = co_await io.scopeStillValid();
        if (!inScope) co_return stop("scope");
        if (!slice.ok && slice.rows.isEmpty()) co_return stop("failed");
        if (!slice.rows.isEmpty()) {
            const bool stored = co_await io.storeRows(slice.rows);
            if (!stored) co_return stop("store");
            out.storedRows += static_cast<int>(slice.rows.size());
        }
        QList<korv::TimePoint> times;
        bool readable = true;
        for (const Json& row : slice.rows) {
            const auto t = rowInsertDate(row);
            if (!t) {
                readable = false;
                break;
            }
            times << *t;
        }
        std::optional<korv::TimePoint> c =
            readable ? nextEventWatermark(slice.complete, w, slice.cutRowDate, times, slice.serverDate) : w;
        const std::optional<korv::TimePoint> hold = io.takeHold ? io.takeHold() : std::nullopt;
        if (hold) {
            out.held = true;
            const korv::TimePoint h = *hold - 1s;
            if (c && *c > h) c = (!w || h > *w) ? std::optional<korv::TimePoint>(h) : w;
        }
        const bool noProgress = !c || (w && !(*c > *w));
        if (noProgress) {
            if (hold) co_return stop("held");
            if (!slice.complete) co_return stop("noProgress");
            c = w;
        } else {
            const bool saved = co_await io.saveWatermark(*c);
            if (!saved) co_return stop("scope");
            out.advanced = true;
        }
        w = c;
        if (hold) co_return stop("held");
        if (slice.complete) {
            out.complete = true;
            out.endWatermark = w;
            co_return out;
        }
    }
}

std::optional<korv::TimePoint> nextEventWatermark(bool complete, std::optional<korv::TimePoint> current,
                                                  std::optional<korv::TimePoint> cut,
                                                  const QList<korv::TimePoint>& rowTimes,
                                                  std::optional<korv::TimePoint> serverDate) {
    if (rowTimes.isEmpty()) return current;
    for (qsizetype i = 1; i < rowTimes.size(); ++i) {
        if (rowTimes[i] < rowTimes[i - 1]) return current;
    }
    korv::TimePoint t = rowTimes.last();
    if (!complete && (!cut || !(*cut > t))) {
        // Rows sharing the last instant may go on in the next slice.
        std::optional<korv::TimePoint> earlier;
        for (const korv::TimePoint& x : rowTimes) {
            if (x < t && (!earlier || x > *earlier)) earlier = x;
        }
        if (!earlier) return current;
        t = *earlier;
    }
    if (serverDate) {
        t = std::min(t, *serverDate - 30s);
    } else if (complete) {
        t -= 2s;
    }
    if (current && !(t > *current)) return current;
    return t;
}

std::optional<korv::Micros> headOfLineBackoff(int stuckCount) {
    if (stuckCount < 3) return std::nullopt;
    if (stuckCount >= 6) return std::chrono::minutes(30);
    return std::chrono::minutes(5 << (stuckCount - 3));
}

std::optional<korv::TimePoint> migrationStartFrom(const QList<QPair<korv::TimePoint, bool>>& entries) {
    std::optional<korv::TimePoint> latest;
    for (const auto& [at, real] : entries) {
        if (real && (!latest || at > *latest)) latest = at;
    }
    if (!latest) return std::nullopt;
    return *latest - std::chrono::hours(24);
}

QList<Json> dropOlderServerRows(const QList<Json>& rows, const QHash<QString, qint64>& localNumbers,
                                const RowText& codeOf, const RowNumber& numberOf) {
    QList<Json> kept;
    for (const Json& row : rows) {
        const std::optional<qint64> number = numberOf(row);
        const auto local = localNumbers.constFind(codeOf(row));
        if (!number || local == localNumbers.cend() || *number >= *local) kept << row;
    }
    return kept;
}

SplitRows dropRowsBehindInFlightProtection(const QList<Json>& rows, const QHash<QString, PoolEntryMark>& marksAtStart,
                                           const RowText& codeOf, const RowNumber& numberOf,
                                           const QHash<QString, PoolEntryMark>& marksNow, bool liveSignalsArrived,
                                           const QSet<QString>& signalledCodes, const RowText& kindOf) {
    SplitRows out;
    for (const Json& row : rows) {
        const QString kind = kindOf(row);
        if (kind == QLatin1String("P") || kind == QLatin1String("D")) {
            out.kept << row;
            continue;
        }
        const QString code = codeOf(row);
        const auto m = marksNow.constFind(code);
        const auto s = marksAtStart.constFind(code);
        const bool hasM = m != marksNow.cend();
        const bool changed = hasM && (s == marksAtStart.cend() || !s->sameAs(*m));
        const std::optional<qint64> rowNo = numberOf(row);
        const bool notOlder = hasM && (!m->no || !rowNo || *m->no >= *rowNo);
        const bool isProtected = liveSignalsArrived && hasM && (notOlder || signalledCodes.contains(code));
        if ((changed && notOlder) || isProtected) {
            out.dropped << row;
        } else {
            out.kept << row;
        }
    }
    return out;
}

bool confirmsSyntheticOnly(const std::optional<PoolEntryMark>& markNow, const std::optional<QString>& rowNewMessage,
                           const QString& rowKind) {
    if (!markNow || markNow->no) return false;
    if (rowKind == QLatin1String("P") || rowKind == QLatin1String("D")) return false;
    return markNow->eventType == rowKind && markNow->newMessage == rowNewMessage;
}

EventSyncTriggerClass eventSyncTriggerClass(const QString& description, bool explicitRefresh) {
    if (explicitRefresh) return EventSyncTriggerClass::explicit_;
    const QString head = description.section(QChar(0x00B7), 0, 0).trimmed();
    if (head == QLatin1String("reconnect")) return EventSyncTriggerClass::reconnect;
    if (head == QLatin1String("appInit") || head == QLatin1String("coldStartPhaseB") ||
        head == QLatin1String("fetchAndApply")) {
        return EventSyncTriggerClass::startup;
    }
    return EventSyncTriggerClass::routine;
}

EventSyncPace paceGlobalEventSync(bool backlogRemains, bool lineIsLow, std::optional<korv::TimePoint> lastRun,
                                  std::optional<korv::TimePoint> lastRunOfClass, korv::TimePoint now,
                                  EventSyncTriggerClass cls) {
    if (!lineIsLow) return {QStringLiteral("넉넉한 회선"), std::nullopt};
    if (cls == EventSyncTriggerClass::explicit_) return {QStringLiteral("직접 새로고침"), std::nullopt};
    if (!lastRun) return {QStringLiteral("첫 실행"), std::nullopt};
    const auto secondsOf = [](korv::Micros d) {
        return QString::number(std::chrono::duration_cast<std::chrono::seconds>(d).count());
    };
    if (cls == EventSyncTriggerClass::startup || cls == EventSyncTriggerClass::reconnect) {
        const QString label = cls == EventSyncTriggerClass::startup ? QStringLiteral("시동") : QStringLiteral("재연결");
        if (lastRunOfClass) {
            const korv::Micros d = now - *lastRunOfClass;
            if (d >= korv::Micros(0) && d < 60s) {
                return {label + QLatin1Char(' ') + secondsOf(d) + QStringLiteral("초 전에 돎"), korv::Micros(60s) - d};
            }
        }
        return {label + QStringLiteral(" 첫 호출"), std::nullopt};
    }
    const korv::Micros interval = backlogRemains ? korv::Micros(120s) : korv::Micros(300s);
    const QString text = (backlogRemains ? QStringLiteral("밀린 것 남음 ") : QStringLiteral("평소 ")) +
                         QString::number(std::chrono::duration_cast<std::chrono::minutes>(interval).count()) +
                         QStringLiteral("분");
    const korv::Micros d = now - *lastRun;
    if (d >= korv::Micros(0) && d < interval) {
        return {QStringLiteral("직전 실행 ") + secondsOf(d) + QStringLiteral("초 전 · ") + text, interval - d};
    }
    return {QStringLiteral("간격 경과(") + text + QLatin1Char(')'), std::nullopt};
}

QCoro::Task<QuietWait> waitForRoomLoadingQuiet(std::function<bool()> busy) {
    co_await korv::sleepFor(korv::processContext(), std::chrono::milliseconds(5000));
    korv::Micros waited = 5s;
    while (true) {
        const bool isBusy = busy && busy();
        if (!isBusy) co_return QuietWait{true, waited};
        if (waited >= 60s) co_return QuietWait{false, waited};
        co_await korv::sleepFor(korv::processContext(), std::chrono::milliseconds(2000));
        waited += 2s;
    }
}

LaunchEventSyncPlan launchEventSyncPlan(korv::Micros took, bool ok) {
    return ok && took < 10s ? LaunchEventSyncPlan::runNow : LaunchEventSyncPlan::defer;
}

LaunchEventSyncDeferral& LaunchEventSyncDeferral::instance() {
    static LaunchEventSyncDeferral d;
    return d;
}

std::optional<korv::TimePoint> LaunchEventSyncDeferral::note(bool defer, korv::TimePoint now) {
    _notedAt = defer ? std::optional<korv::TimePoint>(now) : std::nullopt;
    return _notedAt;
}

bool LaunchEventSyncDeferral::take(korv::TimePoint now) {
    const std::optional<korv::TimePoint> noted = _notedAt;
    _notedAt.reset();
    if (!noted) return false;
    const korv::Micros age = now - *noted;
    return age >= korv::Micros(0) && age < 120s;
}

bool shouldRunEventSyncAfterInit(korv::Micros took, bool ok) {
    LaunchEventSyncDeferral::instance().note(launchEventSyncPlan(took, ok) == LaunchEventSyncPlan::defer,
                                             korv::nowMicros());
    return true;
}
