#pragma once
// Runs one box pass plan: the planned reads in order, cursors confirmed after
// each good read and saved after each step. A failed incremental batch is
// retried once; a failed full batch is split into per-group reads and the
// rest of the pass runs one group at a time; on a narrow line any failure
// stops the pass; a read that finds no network waits for it once and stops
// the pass (offline) when it does not come back.
#include <exception>
#include <functional>
#include <optional>
#include <vector>

#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include "lib_data/box_sync/box_group_cursors.h"

namespace korv::box_sync {

struct BoxSyncCallResult {
    bool ok = false;
    bool noNetwork = false;
    std::optional<TimePoint> newestRowAt;
    std::optional<TimePoint> serverDate;
    int rows = 0;
};

struct PerGroupBoxSyncOutcome {
    std::vector<BoxSyncCall> failedCalls;
    QStringList unfinishedGroups;
    int attempts = 0;
    int networkWaits = 0;
    bool offline = false;
};

struct BoxPlanOperations {
    // Makes the read, applies its rows and reports; may throw.
    std::function<QCoro::Task<BoxSyncCallResult>(BoxSyncCall)> fetchCall;
    // Errors that end the pass at once (a stale run).
    std::function<bool(std::exception_ptr)> isFatal;
    std::function<void(QString)> log;
    // True when the network came back before the wait's limit.
    std::function<QCoro::Task<bool>()> waitForNetwork;
    // Checked before any cursor moves; throws for a stale run.
    std::function<void()> ensureMayWrite;
    std::function<void()> persistCursors;
    // Optional: the current group's response read.
    std::function<QCoro::Task<void>()> fetchCurrentResponses;
    std::function<void(BoxPassProgress)> onProgress;
};

QCoro::Task<PerGroupBoxSyncOutcome> executePerGroupBoxSyncPlan(PerGroupBoxSyncPlan plan, BoxGroupCursors* cursors,
                                                               BoxPlanOperations ops);

}  // namespace korv::box_sync
