#pragma once
// Waits of the room screen bound to it: once the screen is gone the waiting
// coroutine is never resumed.
#include <QObject>
#include <qcoro/qcorotask.h>

#include "platform/async.h"

namespace chat_room_tasks {

template <class T>
QCoro::Task<T> bound(QObject* context, QCoro::Task<T> task) {
    auto done = korv::startDetached(std::move(task));
    co_return co_await done->wait(context);
}

// A task without a value as one with a value (completers carry one).
inline QCoro::Task<korv::Unit> unitOf(QCoro::Task<void> task) {
    co_await std::move(task);
    co_return korv::Unit{};
}

}  // namespace chat_room_tasks
