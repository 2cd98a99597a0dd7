#pragma once
// What the real-time link needs of the box synchronisation (the fetch scope
// of a box signal and the refetch it triggers) while that is being built.
// The default binds the scope to the signed-in user only and refetches
// nothing; the box sync plugs its operations in here, tests install a
// recording fake.
#include <optional>

#include <QString>
#include <qcoro/qcorotask.h>

#include "common/sink_slot.h"

// The user and sync epoch a box fetch started under.
struct BoxSignalScope {
    QString userCode;
    qint64 epoch = 0;
};

class BoxSignalSink : public SinkSlot<BoxSignalSink> {
public:
    virtual ~BoxSignalSink() = default;

    // None (logged) while a login is in progress.
    virtual std::optional<BoxSignalScope> boxFetchStartScopeNow(const QString& reason);
    // Whether the scope's user and epoch are still current and no login runs.
    virtual bool boxFetchResultMayApplyNow(const BoxSignalScope& scope, const QString& reason);
    // Both run marked as a box-change refresh. One group: buffer its box
    // signal and consume the pending ones; all groups: the pool update after
    // any running one.
    virtual QCoro::Task<void> refreshBoxGroupAfterSignal(QString groupCode, BoxSignalScope scope);
    virtual QCoro::Task<void> updateBoxPoolAllGroups(QString userCode, QString reason, BoxSignalScope scope);
};
