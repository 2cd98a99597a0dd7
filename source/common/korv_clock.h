#pragma once
#include <chrono>
#include <cstdint>
#include <functional>

#include <QPointer>
#include <qcoro/qcorotask.h>

class QObject;

namespace korv {

using Micros = std::chrono::microseconds;
// Wall-clock instant to the microsecond (UTC based). Server dates carry
// microseconds and are compared at that precision.
using TimePoint = std::chrono::sys_time<Micros>;
// Monotonic instant for deadlines and elapsed times.
using SteadyPoint = std::chrono::time_point<std::chrono::steady_clock, Micros>;

using TimerId = std::uint64_t;

// Source of time and of timers. Everything that waits or stamps goes through
// Clock::instance() so that tests can replace it with a clock they drive.
class Clock {
public:
    virtual ~Clock() = default;
    virtual TimePoint now() const = 0;
    virtual SteadyPoint steadyNow() const = 0;
    // Calls fn once after delay, unless cancelled or context is destroyed.
    virtual TimerId schedule(Micros delay, QObject* context, std::function<void()> fn) = 0;
    virtual void cancel(TimerId id) = 0;

    static Clock& instance();
    // nullptr restores the system clock. The clock is not owned.
    static void setInstance(Clock* clock);
};

class SystemClock final : public Clock {
public:
    TimePoint now() const override;
    SteadyPoint steadyNow() const override;
    TimerId schedule(Micros delay, QObject* context, std::function<void()> fn) override;
    void cancel(TimerId id) override;
};

inline TimePoint nowMicros() { return Clock::instance().now(); }
inline SteadyPoint steadyNow() { return Clock::instance().steadyNow(); }

// Suspends the calling coroutine for the delay on the current clock.
QCoro::Task<void> sleepFor(Micros delay);
inline QCoro::Task<void> sleepFor(std::chrono::milliseconds delay) {
    return sleepFor(std::chrono::duration_cast<Micros>(delay));
}

}  // namespace korv
