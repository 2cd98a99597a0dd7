#pragma once
// Bookkeeping of the global chat-event sync: who joins the one running run
// and whether it runs again for them, repeated blocking at the first row, and
// the once-per-signal bypass of that blocking.
#include <optional>
#include <utility>

#include "common/korv_clock.h"

struct EventSyncFlight {
    bool running = false;
    bool sliceSent = false;
    bool joined = false;
    bool joinedFromSignal = false;
    int reruns = 0;
    // Kept across runs: signal joins, and how many of them a catch-up pass served.
    int signalJoins = 0;
    int signalJoinsServed = 0;

    void begin();
    void end() { running = false; }
    // True when the call joins the running run (false: start one). A plain
    // call before the first slice is covered by that slice and marks nothing.
    bool join(bool fromSignal);
    void noteSliceSent() { sliceSent = true; }
    // (run again, the joiner came from a signal).
    std::pair<bool, bool> afterRun(bool failed, bool blocked);
    void reset();
};

struct HeadOfLineTracker {
    std::optional<korv::TimePoint> from;
    bool active = false;
    int count = 0;

    // The wait before the next run, when blocked at the same watermark often enough.
    std::optional<korv::Micros> note(bool blocked, std::optional<korv::TimePoint> startWatermark);
    void reset();
};

struct SignalBatchBypass {
    int consumedSignalCount = 0;

    // True once per new signal count.
    bool consume(int signalCount);
    void reset() { consumedSignalCount = 0; }
};
