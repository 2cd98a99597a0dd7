#pragma once
// What a request carries through the shared pool besides itself: the keys of
// its task context, the caller's deadline, and the connection mark that
// records its way through gate, set-up and wire.
#include <memory>
#include <optional>

#include "common/korv_clock.h"
#include "platform/async.h"
#include "platform/task_context.h"

namespace korv {

namespace detail {
class Exchange;
}

inline constexpr const char* kConnectionMarkKey = "korvaniSharedTransportConnectionMark";
inline constexpr const char* kExchangeKey = "korvaniSharedTransportExchange";
inline constexpr const char* kCallerDeadlineKey = "korvaniCallerDeadline";
inline constexpr const char* kBackgroundWorkKey = "korvaniBackgroundWork";

struct CallerDeadline {
    SteadyPoint deadline;
    bool taken = false;
};

class ConnectionMark {
public:
    ConnectionMark() : dispatched(Signal::create()) {}

    bool openedConnection = false;
    bool connectionReady = false;
    bool handedOver = false;
    bool gaveUp = false;
    bool queued = false;
    bool parked = false;
    qint64 storedQueueWaitMs = 0;
    qint64 storedSetupWaitMs = 0;
    std::optional<SteadyPoint> parkedSince;
    bool migrated = false;
    std::optional<SteadyPoint> deadline;
    std::shared_ptr<detail::Exchange> exchange;
    std::optional<Micros> timeout;
    std::optional<SteadyPoint> dispatchedAt;
    SignalPtr dispatched;
    qint64 wireBytes = 0;

    // Moves the deadline; the live exchange then expires 50 ms after it.
    void extendDeadline(SteadyPoint newDeadline);
    qint64 queueWaitMs() const { return storedQueueWaitMs + parkedSoFarMs(); }
    qint64 setupWaitMs() const { return storedSetupWaitMs + parkedSoFarMs(); }

    void _noteDispatch();
    void _decide() { handedOver = true; }

private:
    qint64 parkedSoFarMs() const;
};

using ConnectionMarkPtr = std::shared_ptr<ConnectionMark>;

inline ConnectionMarkPtr markOf(const TaskContext& context) {
    return context.get<ConnectionMarkPtr>(kConnectionMarkKey).value_or(nullptr);
}
inline bool isBackgroundWork(const TaskContext& context) {
    return context.get<bool>(kBackgroundWorkKey).value_or(false);
}

}  // namespace korv
