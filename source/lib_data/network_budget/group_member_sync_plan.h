#pragma once
// How the member lists of the user's groups are downloaded: on a LOW line the
// incremental fetches go in batches of three, 700 ms apart, and the full
// fetches are left for a quiet line.
#include <functional>

#include <QList>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include "common/korv_clock.h"

struct GroupMemberSyncPlan {
    QStringList fullFetchNow;
    QList<QStringList> incrementalBatches;
    QStringList deferredFullFetch;
    bool hasDeferred() const { return !deferredFullFetch.isEmpty(); }
};

GroupMemberSyncPlan planGroupMemberSync(const QStringList& fullGroups, const QStringList& incrementalGroups, bool paced);

// Runs the plan: the full fetch, then each batch (the stop test after each;
// on a stop the groups of the later batches go to rearm), then hands the
// deferred full fetch over. A failing fetch fails the whole run.
template <class T>
QCoro::Task<QList<T>> executeGroupMemberSyncPlan(GroupMemberSyncPlan plan,
                                                 std::function<QCoro::Task<QList<T>>(QStringList, bool)> fetch,
                                                 std::function<bool()> shouldStop,
                                                 std::function<void(QStringList)> rearm,
                                                 std::function<void(QStringList)> deferFullFetch) {
    QList<T> results;
    if (!plan.fullFetchNow.isEmpty()) results += co_await fetch(plan.fullFetchNow, true);
    for (int i = 0; i < plan.incrementalBatches.size(); ++i) {
        if (i > 0) co_await korv::sleepFor(korv::processContext(), std::chrono::milliseconds(700));
        results += co_await fetch(plan.incrementalBatches[i], false);
        if (shouldStop()) {
            QStringList rest;
            for (int j = i + 1; j < plan.incrementalBatches.size(); ++j) rest += plan.incrementalBatches[j];
            if (!rest.isEmpty()) rearm(rest);
            break;
        }
    }
    if (!plan.deferredFullFetch.isEmpty()) deferFullFetch(plan.deferredFullFetch);
    co_return results;
}
