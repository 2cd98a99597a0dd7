#include "common/korv_clock.h"

#include <coroutine>
#include <unordered_map>

#include <QCoreApplication>
#include <QObject>
#include <QTimer>

namespace korv {

namespace {
SystemClock& systemClock() {
    static SystemClock clock;
    return clock;
}
Clock* g_clock = nullptr;

struct PendingTimer {
    QPointer<QTimer> timer;
};
std::unordered_map<TimerId, PendingTimer>& systemTimers() {
    static std::unordered_map<TimerId, PendingTimer> timers;
    return timers;
}
TimerId g_nextId = 1;
}  // namespace

Clock& Clock::instance() { return g_clock ? *g_clock : systemClock(); }

void Clock::setInstance(Clock* clock) { g_clock = clock; }

TimePoint SystemClock::now() const {
    return std::chrono::time_point_cast<Micros>(std::chrono::system_clock::now());
}

SteadyPoint SystemClock::steadyNow() const {
    return std::chrono::time_point_cast<Micros>(std::chrono::steady_clock::now());
}

TimerId SystemClock::schedule(Micros delay, QObject* context, std::function<void()> fn) {
    const TimerId id = g_nextId++;
    auto* timer = new QTimer();
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(std::max(delay, Micros(0)));
    QPointer<QObject> guard(context);
    const bool hasContext = context != nullptr;
    QObject::connect(timer, &QTimer::timeout, timer, [id, timer, guard, hasContext, fn = std::move(fn)] {
        systemTimers().erase(id);
        timer->deleteLater();
        if (hasContext && !guard) return;
        fn();
    });
    if (context) {
        QObject::connect(context, &QObject::destroyed, timer, [id, timer] {
            systemTimers().erase(id);
            timer->deleteLater();
        });
    }
    systemTimers()[id] = PendingTimer{timer};
    timer->start(ms);
    return id;
}

void SystemClock::cancel(TimerId id) {
    auto it = systemTimers().find(id);
    if (it == systemTimers().end()) return;
    if (it->second.timer) {
        it->second.timer->stop();
        it->second.timer->deleteLater();
    }
    systemTimers().erase(it);
}

namespace {
struct SleepAwaiter {
    QObject* context;
    Micros delay;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h) {
        // The clock drops the timer with its context, so h is never resumed then.
        Clock::instance().schedule(delay, context, [h] { h.resume(); });
    }
    void await_resume() const noexcept {}
};
}  // namespace

QObject* processContext() { return QCoreApplication::instance(); }

QCoro::Task<void> sleepFor(QObject* context, Micros delay) {
    SleepAwaiter sleeping{context, delay};
    co_await sleeping;
}

namespace {
struct YieldAwaiter {
    QObject* context;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h) {
        if (context) {
            QTimer::singleShot(0, context, [h] { h.resume(); });
        } else {
            QTimer::singleShot(0, [h] { h.resume(); });
        }
    }
    void await_resume() const noexcept {}
};
}  // namespace

QCoro::Task<void> yieldToEventLoop(QObject* context) {
    YieldAwaiter yielding{context};
    co_await yielding;
}

}  // namespace korv
