#pragma once
// What the real-time link asks of the audience profile store: refreshing a
// group's loaded profiles and telling its listeners.
// The program installs the real object (see utils/app_entry.cpp); until then
// every method answers neutrally and logs "not wired" once (common/sink_slot.h).
#include <QString>
#include <qcoro/qcorotask.h>

#include "common/sink_slot.h"

class AudienceSink : public SinkSlot<AudienceSink> {
public:
    static constexpr const char* kSinkName = "AudienceSink";
    virtual ~AudienceSink() = default;

    virtual QCoro::Task<void> refreshLoaded(QString groupCode);
    // Refreshes when the group's profiles are loaded, else completes at once.
    virtual QCoro::Task<void> refreshIfLoaded(QString groupCode);
    virtual void notifyListeners() { notWired("notifyListeners"); }
};
