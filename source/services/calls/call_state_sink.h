#pragma once
// What the real-time link asks of the call sessions until the calls are
// built: whether a call is busy, engaged or ringing, ending all calls, and an
// answer given earlier in the OS call screen. The default: no call.
#include <QString>

#include "common/sink_slot.h"

class CallStateSink : public SinkSlot<CallStateSink> {
public:
    virtual ~CallStateSink() = default;

    // A session is accepted or connected.
    virtual bool isBusy() { return false; }
    // A session is engaged.
    virtual bool isCalling() { return false; }
    virtual bool hasRingingCallee() { return false; }
    // Ends every session (the app was detached).
    virtual void endAll() {}
    virtual void consumePendingRemoteAnswer(const QString& reason) {}
};
