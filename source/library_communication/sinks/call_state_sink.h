#pragma once
// What the real-time link asks of the call sessions: whether a call is busy,
// engaged or ringing, ending all calls, and an answer given earlier in the OS
// call screen. The neutral answer: no call.
// The program installs the real object (see utils/app_entry.cpp); until then
// every method answers neutrally and logs "not wired" once (common/sink_slot.h).
#include <QString>

#include "common/sink_slot.h"

class CallStateSink : public SinkSlot<CallStateSink> {
public:
    static constexpr const char* kSinkName = "CallStateSink";
    virtual ~CallStateSink() = default;

    // A session is accepted or connected.
    virtual bool isBusy() {
        notWired("isBusy");
        return false;
    }
    // A session is engaged.
    virtual bool isCalling() {
        notWired("isCalling");
        return false;
    }
    virtual bool hasRingingCallee() {
        notWired("hasRingingCallee");
        return false;
    }
    // Ends every session (the app was detached).
    virtual void endAll() { notWired("endAll"); }
    virtual void consumePendingRemoteAnswer(const QString& reason) { notWired("consumePendingRemoteAnswer"); }
};
