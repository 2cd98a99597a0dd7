#pragma once
// Waits for a task at most a given time on the process clock. The task itself
// is not cancelled: it runs on and its late result is dropped.
#include <exception>
#include <memory>
#include <optional>

#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotask.h>
#include <QObject>
#include <QPointer>

#include "common/korv_clock.h"

namespace korv {

class WakeSignal : public QObject {
    Q_OBJECT
Q_SIGNALS:
    void fired();
};

namespace detail {
template <class T>
struct WithinState {
    std::optional<T> value;
    std::exception_ptr error;
    bool done = false;
    WakeSignal wake;
};

template <class T>
QCoro::Task<void> runInto(QCoro::Task<T> task, std::shared_ptr<WithinState<T>> state, QPointer<QObject> context) {
    try {
        state->value.emplace(co_await std::move(task));
    } catch (...) {
        state->error = std::current_exception();
    }
    state->done = true;
    if (context) Q_EMIT state->wake.fired();
}
}  // namespace detail

// The task's value, or none when the limit passes first; rethrows its error.
// Bound to context: once it is destroyed the caller is never resumed.
template <class T>
QCoro::Task<std::optional<T>> awaitWithin(QObject* context, QCoro::Task<T> task, Micros limit) {
    auto state = std::make_shared<detail::WithinState<T>>();
    const QPointer<QObject> guard(context);
    detail::runInto<T>(std::move(task), state, guard);  // runs on its own; may outlive this wait
    if (!state->done) {
        WakeSignal* wake = &state->wake;
        const TimerId timer = Clock::instance().schedule(limit, wake, [wake, guard] {
            if (guard) Q_EMIT wake->fired();
        });
        co_await qCoro(wake, &WakeSignal::fired);
        Clock::instance().cancel(timer);
    }
    if (!state->done) co_return std::nullopt;
    if (state->error) std::rethrow_exception(state->error);
    co_return std::move(state->value);
}

}  // namespace korv
