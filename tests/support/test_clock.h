#pragma once
// A clock the test drives: time stands still until advance() moves it, and
// timers fire during advance() in the order of their due times.
#include <map>

#include <QPointer>

#include "common/korv_clock.h"

namespace korvtest {

class TestClock final : public korv::Clock {
public:
    // Installs itself as the process clock; the destructor restores the system clock.
    explicit TestClock(korv::TimePoint start = defaultStart());
    ~TestClock() override;

    static korv::TimePoint defaultStart();

    korv::TimePoint now() const override { return _now; }
    korv::SteadyPoint steadyNow() const override { return _steady; }
    korv::TimerId schedule(korv::Micros delay, QObject* context, std::function<void()> fn) override;
    void cancel(korv::TimerId id) override;

    // Moves time forward, firing every timer that falls due on the way.
    void advance(korv::Micros by);
    template <class Rep, class Period>
    void advance(std::chrono::duration<Rep, Period> by) {
        advance(std::chrono::duration_cast<korv::Micros>(by));
    }
    // Jumps the wall clock only (the monotonic clock and timers stay).
    void setWallClock(korv::TimePoint t) { _now = t; }
    std::size_t pendingTimers() const { return _timers.size(); }

private:
    struct Entry {
        korv::TimerId id;
        QPointer<QObject> context;
        bool hasContext;
        std::function<void()> fn;
    };
    korv::TimePoint _now;
    korv::SteadyPoint _steady;
    korv::TimerId _nextId = 1;
    std::multimap<korv::SteadyPoint, Entry> _timers;
};

}  // namespace korvtest
