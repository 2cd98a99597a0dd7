#pragma once
// One incremental read of one schedule query: fetch what changed since the
// query's mark, store, publish, advance and persist the mark. isCurrent is
// asked after every await: a read that outlives a sign-out, an account or
// membership change or a cache invalidation stores, publishes, marks and
// returns nothing.
#include <exception>
#include <functional>
#include <optional>

#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

#include "common/debug_log.h"
#include "lib_data/http_helpers/rest_result.h"
#include "models/korv_schedule_coverage.h"

template <class T>
struct ScheduleQuerySync {
    ScheduleSyncCoverage* coverage = nullptr;
    QString queryKey;
    std::function<QCoro::Task<korv::rest::Result<QList<T>>>(korv::TimePoint since)> fetch;
    std::function<bool()> isCurrent;
    // True on success (also when nothing had to be written).
    std::function<QCoro::Task<bool>(QList<T> records)> storeRecords;
    std::function<void(const QList<T>& records)> publishRecords;
    // True when the coverage was written and the read is still current.
    std::function<QCoro::Task<bool>()> persistCoverage;
    std::function<std::optional<korv::TimePoint>(const T& record)> timestampOf;
};

// Failures of fetch, storeRecords and publishRecords end the read with that
// failure and leave the mark; a failed persist forgets the query's mark.
template <class T>
QCoro::Task<QList<T>> synchronizeScheduleQuery(ScheduleQuerySync<T> q) {
    if (!q.isCurrent()) co_return QList<T>{};
    const korv::TimePoint since = q.coverage->since(q.queryKey);
    const korv::rest::Result<QList<T>> read = co_await q.fetch(since);
    if (!read.ok() || !q.isCurrent()) co_return QList<T>{};
    const QList<T> records = read.value;
    QList<std::optional<korv::TimePoint>> times;
    for (const T& r : records) times << q.timestampOf(r);
    if (!records.isEmpty()) {
        const bool stored = co_await q.storeRecords(records);
        if (!stored || !q.isCurrent()) co_return QList<T>{};
    }
    q.publishRecords(records);
    if (!q.isCurrent()) co_return QList<T>{};
    if (q.coverage->confirm(q.queryKey, times)) {
        bool persisted = false;
        try {
            persisted = co_await q.persistCoverage();
        } catch (const std::exception& e) {
            qaivDebugSCHEDULE(QStringLiteral("[schedule-sync] coverage save failed: ") + QString::fromUtf8(e.what()));
        }
        if (!persisted && q.isCurrent()) q.coverage->forget(q.queryKey);
    }
    if (!q.isCurrent()) co_return QList<T>{};
    co_return records;
}
