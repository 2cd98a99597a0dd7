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

// Suspends the calling coroutine for the delay on the current clock, bound to
// context: once context is destroyed the coroutine is never resumed (its frame
// is abandoned), so nothing after the wait runs on an object that is gone.
// Code that lives as long as the process binds to processContext(); a null
// context (no application object) binds to nothing.
QCoro::Task<void> sleepFor(QObject* context, Micros delay);
inline QCoro::Task<void> sleepFor(QObject* context, std::chrono::milliseconds delay) {
    return sleepFor(context, std::chrono::duration_cast<Micros>(delay));
}
// The application object; process-wide singletons and free functions wait on it.
QObject* processContext();
// Lets the event loop run (paint, input) before going on; bound to context as
// sleepFor is. Not on the injectable clock: no time passes.
QCoro::Task<void> yieldToEventLoop(QObject* context);

}  // namespace korv
