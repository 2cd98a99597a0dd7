#include "support/test_clock.h"

#include <QCoreApplication>

namespace korvtest {

korv::TimePoint TestClock::defaultStart() {
    using namespace std::chrono;
    return time_point_cast<korv::Micros>(sys_days{year{2026} / 3 / 2} + hours{1});
}

TestClock::TestClock(korv::TimePoint start) : _now(start), _steady(korv::Micros(1'000'000)) {
    korv::Clock::setInstance(this);
}

TestClock::~TestClock() {
    if (&korv::Clock::instance() == this) korv::Clock::setInstance(nullptr);
}

korv::TimerId TestClock::schedule(korv::Micros delay, QObject* context, std::function<void()> fn) {
    const korv::TimerId id = _nextId++;
    if (delay < korv::Micros(0)) delay = korv::Micros(0);
    _timers.emplace(_steady + delay, Entry{id, context, context != nullptr, std::move(fn)});
    return id;
}

void TestClock::cancel(korv::TimerId id) {
    for (auto it = _timers.begin(); it != _timers.end(); ++it) {
        if (it->second.id == id) {
            _timers.erase(it);
            return;
        }
    }
}

void TestClock::advance(korv::Micros by) {
    const korv::SteadyPoint target = _steady + by;
    while (!_timers.empty() && _timers.begin()->first <= target) {
        auto node = _timers.extract(_timers.begin());
        _now += node.key() - _steady;
        _steady = node.key();
        Entry& e = node.mapped();
        if (!e.hasContext || e.context) e.fn();
        QCoreApplication::sendPostedEvents();
    }
    _now += target - _steady;
    _steady = target;
    QCoreApplication::sendPostedEvents();
}

}  // namespace korvtest
