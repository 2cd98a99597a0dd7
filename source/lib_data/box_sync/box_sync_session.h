#pragma once
// The identity of one synchronisation run (user and local-data epoch), carried
// in the run's task context, and the checks with which writers refuse results
// of a run that went stale (logout, another account, a local-data flush).
#include <functional>
#include <optional>
#include <stdexcept>

#include <QString>
#include <qcoro/qcorotask.h>

#include "lib_data/box_sync/box_fetch.h"
#include "platform/async.h"
#include "platform/task_context.h"

using korv::box_sync::BoxSyncSession;
QString boxSyncSessionText(const BoxSyncSession& session);

class StaleBoxSyncException : public korv::box_sync::StaleBoxSyncError {
public:
    StaleBoxSyncException(BoxSyncSession session, QString usercode, qint64 epoch);
    BoxSyncSession session;
    QString usercode;
    qint64 epoch;
    QString toString() const;
};

inline constexpr const char* kBoxChangeRefreshKey = "korv.boxSync.changeRefresh";

// The run's session, kept under the box client's scope key so that its checks
// and these see one session.
std::optional<BoxSyncSession> currentBoxSyncSession(const korv::TaskContext& context);
korv::TaskContext withBoxSyncSession(const korv::TaskContext& context, BoxSyncSession session);

template <class T>
QCoro::Task<T> runWithBoxSyncSession(korv::TaskContext context, BoxSyncSession session,
                                     std::function<QCoro::Task<T>(korv::TaskContext)> body) {
    co_return co_await body(withBoxSyncSession(context, std::move(session)));
}

bool boxSyncMayWrite(const BoxSyncSession& session, qint64 epoch, const QString& usercode);
// Throws StaleBoxSyncException when the context's session no longer matches;
// work outside a run is never blocked.
void ensureBoxSyncMayWrite(const korv::TaskContext& context, qint64 epoch, const QString& usercode);
bool boxFetchAllowed(bool flushing, const QString& usercode);
// A new session, the enclosing run's own session, or none (fetching is not
// allowed, or the enclosing run is stale).
std::optional<BoxSyncSession> boxFetchStartScope(const korv::TaskContext& context, qint64 epoch, bool flushing,
                                                 const QString& usercode);

// user@epoch/group[/automatic]; an empty group or "0" is written "_all_".
QString boxPoolSingleFlightKey(bool automatic, qint64 epoch, const QString& groupCode, const QString& usercode);

korv::TaskContext asBoxChangeRefresh(const korv::TaskContext& context);
bool inBoxChangeRefresh(const korv::TaskContext& context);

// The context of an automatic (signal-driven) box refresh: background work for the transport,
// a box-change refresh, and a read gate that queues each server read through
// the network budget and checks, when its turn comes, that the run is still
// current, so a refresh that went stale while waiting sends nothing.
korv::TaskContext asAutomaticBoxRefresh(const korv::TaskContext& context);
bool inAutomaticBoxRefresh(const korv::TaskContext& context);

// With a pending all-groups sync: a started operation that waits for it (at
// most 60 s; its failure or the time-out goes to onError) and then runs the
// work (its failure too). None when nothing is pending: the caller runs the
// work itself.
korv::SignalPtr scheduleAfterPendingAllSync(std::function<void(const QString&)> onError, korv::SignalPtr pending,
                                            std::function<QCoro::Task<void>()> work);
