#pragma once
// A counting gate: at most `capacity` holders at once, the rest wait in
// arrival order. A released slot passes straight to the oldest waiter.
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

#include <qcoro/qcorotask.h>

#include "platform/async.h"

class UploadSemaphore {
public:
    explicit UploadSemaphore(int capacity) : _capacity(capacity) {}

    int capacity() const { return _capacity; }
    int inUse() const { return _inUse; }
    int waiting() const { return static_cast<int>(_waiters.size()); }

    QCoro::Task<void> acquire();
    void release();

    // Holds a slot while the task runs; acquired() is called once the slot is
    // held. The slot is freed whether the task succeeds or fails.
    template <class Task>
    auto run(Task task, std::function<void()> acquired = {}) -> decltype(task()) {
        using T = typename decltype(task())::value_type;
        co_await acquire();
        std::exception_ptr error;
        if constexpr (std::is_void_v<T>) {
            try {
                if (acquired) acquired();
                co_await task();
            } catch (...) {
                error = std::current_exception();
            }
            release();
            if (error) std::rethrow_exception(error);
        } else {
            std::optional<T> result;
            try {
                if (acquired) acquired();
                result.emplace(co_await task());
            } catch (...) {
                error = std::current_exception();
            }
            release();
            if (error) std::rethrow_exception(error);
            co_return std::move(*result);
        }
    }

private:
    int _capacity;
    int _inUse = 0;
    std::deque<korv::SignalPtr> _waiters;
};

// The gate every chat file upload passes: two at a time.
class ChatUploadGate {
public:
    static UploadSemaphore& instance();
};
