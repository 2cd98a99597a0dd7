#include "library_statusManager/chat_event_sync_flight.h"

#include "lib_data/chat_sync/chat_events_sync.h"

void EventSyncFlight::begin() {
    running = true;
    sliceSent = false;
    joined = false;
    joinedFromSignal = false;
    reruns = 0;
}

bool EventSyncFlight::join(bool fromSignal) {
    if (!running) return false;
    if (fromSignal) ++signalJoins;
    if (!fromSignal && !sliceSent) return true;
    joined = true;
    if (fromSignal) joinedFromSignal = true;
    return true;
}

std::pair<bool, bool> EventSyncFlight::afterRun(bool failed, bool blocked) {
    const bool fromSignal = joinedFromSignal;
    const bool again = joined && reruns < 2 && !blocked && (joinedFromSignal || !failed);
    const bool catchUp = !again && joinedFromSignal && signalJoinsServed < signalJoins;
    if (catchUp) signalJoinsServed = signalJoins;
    joined = false;
    joinedFromSignal = false;
    sliceSent = false;
    if (!again && !catchUp) return {false, false};
    if (again) ++reruns;
    return {true, fromSignal};
}

void EventSyncFlight::reset() {
    begin();
    running = false;
}

std::optional<korv::Micros> HeadOfLineTracker::note(bool blocked,
                                                    std::optional<korv::TimePoint> startWatermark) {
    if (!blocked) {
        reset();
        return std::nullopt;
    }
    if (active && startWatermark == from) {
        ++count;
    } else {
        from = startWatermark;
        active = true;
        count = 1;
    }
    return headOfLineBackoff(count);
}

void HeadOfLineTracker::reset() {
    from.reset();
    active = false;
    count = 0;
}

bool SignalBatchBypass::consume(int signalCount) {
    if (consumedSignalCount >= signalCount) return false;
    consumedSignalCount = signalCount;
    return true;
}
