#pragma once
// What the real-time link asks of the audience profile store until it is
// built: refreshing a group's loaded profiles and telling its listeners. The
// default does nothing.
#include <QString>
#include <qcoro/qcorotask.h>

#include "common/sink_slot.h"

class AudienceSink : public SinkSlot<AudienceSink> {
public:
    virtual ~AudienceSink() = default;

    virtual QCoro::Task<void> refreshLoaded(QString groupCode);
    // Refreshes when the group's profiles are loaded, else completes at once.
    virtual QCoro::Task<void> refreshIfLoaded(QString groupCode);
    virtual void notifyListeners() {}
};
