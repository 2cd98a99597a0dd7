#pragma once
// What the real-time link needs of the box synchronisation: the fetch scope
// of a box signal and the refetch it triggers.
// The program installs the real object (see utils/app_entry.cpp); until then
// every method answers neutrally and logs "not wired" once (common/sink_slot.h).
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
    static constexpr const char* kSinkName = "BoxSignalSink";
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
