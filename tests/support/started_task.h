#pragma once
// Starts a task without waiting; the test watches its completion.
#include <memory>

#include <qcoro/qcorotask.h>

#include "platform/async.h"

namespace korvtest {

namespace started_detail {
inline QCoro::Task<korv::Unit> untilDone(QCoro::Task<void> task) {
    co_await std::move(task);
    co_return korv::Unit{};
}
}  // namespace started_detail

inline std::shared_ptr<korv::Signal> started(QCoro::Task<void> task) {
    return korv::startDetached(started_detail::untilDone(std::move(task)));
}

}  // namespace korvtest
