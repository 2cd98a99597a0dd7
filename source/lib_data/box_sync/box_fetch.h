#pragma once
// What the box client needs of the box synchronisation engine: the
// local-data epoch and its watchers, the box sync session, the fetch
// activity and failure tally a sync run carries in its task context, the
// automatic-read gate, and the single-flight lookups of boxes shown in chat
// bubbles. The engine itself grows here.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <cstdint>
#include <tuple>
#include <utility>

#include <QHash>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include "platform/async.h"
#include "platform/task_context.h"

namespace korv::box_sync {

// ---- local-data epoch

qint64 localDataEpoch();
// Raises the epoch and completes every watcher.
void bumpLocalDataEpoch();
// A signal that completes at the next bump.
SignalPtr watchLocalDataEpochChange();
void unwatchLocalDataEpochChange(const SignalPtr& watcher);

// ---- box sync session

struct BoxSyncSession {
    QString userCode;
    qint64 epoch = 0;
    bool operator==(const BoxSyncSession&) const = default;
};

// While a logout flush runs no box fetch may start or apply (the session
// core installs the probe).
void setLogoutFlushProbe(std::function<bool()> probe);
bool logoutFlushRunning();

bool boxFetchResultMayApply(const BoxSyncSession& session, qint64 epoch, bool logoutRunning, const QString& user);

// ---- task context of a sync run

inline constexpr const char* kBoxSyncTotalCapKey = "korvaniBoxSyncTotalCap";
inline constexpr const char* kBoxSyncScopeKey = "korvaniBoxSyncScope";
inline constexpr const char* kBoxFetchTokenKey = "korvaniBoxFetchToken";
inline constexpr const char* kBoxFetchTallyKey = "korvaniBoxFetchTally";
inline constexpr const char* kOwnedResponsesKey = "korvaniOwnedResponses";
inline constexpr const char* kAutomaticReadGateKey = "korvaniAutomaticReadGate";

enum class BoxFetchRequestKind { sent, public_, received, responses };
QString nameOf(BoxFetchRequestKind kind);

// The requests of a sync run in flight and the bytes received per kind.
class BoxFetchActivity {
public:
    struct Request {
        BoxFetchRequestKind kind;
        qint64 receivedBytes = 0;
        std::optional<qint64> expectedTotal{};
        std::optional<qint64> headerWaitMs{};
        qint64 wireBytes = 0;
    };
    int start(BoxFetchRequestKind kind);
    void progress(int id, qint64 receivedBytes, std::optional<qint64> expectedTotal, std::optional<qint64> headerWaitMs,
                  qint64 wireBytes);
    void end(int id);
    const std::map<int, Request>& inFlight() const { return _inFlight; }
    qint64 totalBytes(BoxFetchRequestKind kind) const;

private:
    std::pair<std::uintptr_t, int> meterKey(int id) const { return {reinterpret_cast<std::uintptr_t>(this), id}; }

    int _next = 1;
    std::map<int, Request> _inFlight;
    std::map<BoxFetchRequestKind, qint64> _totals;
};
using BoxFetchToken = std::shared_ptr<BoxFetchActivity>;

// The names of the fetches of a sync run that failed.
struct BoxFetchTally {
    QStringList failures;
};
using BoxFetchTallyPtr = std::shared_ptr<BoxFetchTally>;

std::optional<int> noteBoxFetchRequestStart(const TaskContext& context, BoxFetchRequestKind kind, bool perBoxResponses);
void noteBoxFetchRequestProgress(const TaskContext& context, std::optional<int> id, qint64 receivedBytes,
                                 std::optional<qint64> expectedTotal, std::optional<qint64> headerWaitMs, qint64 wireBytes);
void noteBoxFetchRequestEnd(const TaskContext& context, std::optional<int> id);
void noteBoxFetchFailure(const TaskContext& context, const QString& name);

// The gate of an automatic box refresh: runs the work (through the network
// budget's background runner).
using AutomaticReadGate = std::function<QCoro::Task<void>(QString label, std::function<QCoro::Task<void>()> work)>;

// Validity of the task's box sync scope: throws a stale-sync error when it no
// longer matches the signed-in user or the epoch; nothing without a scope.
class StaleBoxSyncError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
void ensureBoxSyncStillValid(const TaskContext& context);

template <class T>
QCoro::Task<void> gatedWork(TaskContext context, std::function<QCoro::Task<T>()> action,
                            std::shared_ptr<std::optional<T>> result) {
    ensureBoxSyncStillValid(context);
    result->emplace(co_await action());
}

// With a gate in the task: the gate runs the validity check and then the
// action; without one the action runs at once.
template <class T>
QCoro::Task<T> runAutomaticBoxRead(TaskContext context, QString label, std::function<QCoro::Task<T>()> action) {
    const auto gate = context.get<AutomaticReadGate>(kAutomaticReadGateKey);
    if (!gate || !*gate) co_return co_await action();
    auto result = std::make_shared<std::optional<T>>();
    std::function<QCoro::Task<void>()> work = [context, action, result]() -> QCoro::Task<void> {
        return gatedWork<T>(context, action, result);
    };
    co_await (*gate)(label, std::move(work));
    if (!*result) throw std::runtime_error("automatic box read ended without a result");
    co_return std::move(**result);
}

// At most one lookup flight per (user, epoch, key); a background caller joins
// any flight of its triple, a foreground caller only a foreground one.
template <class T>
class BubbleBoxLookupFlights {
public:
    QCoro::Task<T> run(QString key, BoxSyncSession scope, bool background, std::function<QCoro::Task<T>()> action) {
        const Key k{scope.userCode, scope.epoch, key};
        auto it = _flights.find(k);
        if (it != _flights.end() && (background || !it->second.background)) co_return co_await it->second.flight->wait();
        auto flight = Completer<T>::create();
        _flights[k] = Entry{flight, background};
        auto running = startDetached(action());
        running->onComplete([this, k, flight](const typename Completer<T>::Result& r) {
            auto at = _flights.find(k);
            if (at != _flights.end() && at->second.flight == flight) _flights.erase(at);
            if (r.index() == 1) {
                flight->complete(std::get<1>(r));
            } else {
                flight->fail(std::get<2>(r));
            }
        });
        co_return co_await flight->wait();
    }
    int inFlight() const { return static_cast<int>(_flights.size()); }

private:
    using Key = std::tuple<QString, qint64, QString>;
    struct Entry {
        std::shared_ptr<Completer<T>> flight;
        bool background = false;
    };
    std::map<Key, Entry> _flights;
};

}  // namespace korv::box_sync
