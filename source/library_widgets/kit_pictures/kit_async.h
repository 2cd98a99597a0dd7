#pragma once
// Waiting for a task with no value, bound to a context object: once the
// context is gone the waiting coroutine is never resumed.
#include <QObject>
#include <qcoro/qcorotask.h>

#include "platform/async.h"

namespace kit_async {

inline QCoro::Task<korv::Unit> asUnit(QCoro::Task<void> task) {
    co_await std::move(task);
    co_return korv::Unit{};
}

// Rethrows the task's failure.
inline QCoro::Task<void> awaitBound(QObject* context, QCoro::Task<void> task) {
    // Named: g++ 12 destroys the temporaries of an await expression twice.
    const auto pending = korv::startDetached(asUnit(std::move(task)));
    auto waiting = pending->wait(context);
    co_await std::move(waiting);
}

}  // namespace kit_async
