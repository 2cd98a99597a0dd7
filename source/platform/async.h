#pragma once
// Small async building blocks over QCoro: a one-shot completer that many
// coroutines and callbacks can wait on, "later on this loop" calls, and
// running a task without waiting for it.
#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <utility>
#include <variant>
#include <vector>

#include <QPointer>
#include <qcoro/qcorotask.h>

namespace korv {

struct Unit {};

// Runs fn on a later turn of the event loop, after the work running now.
void postMicrotask(std::function<void()> fn);

template <class T>
class Completer : public std::enable_shared_from_this<Completer<T>> {
public:
    using Result = std::variant<std::monostate, T, std::exception_ptr>;
    using Callback = std::function<void(const Result&)>;

    static std::shared_ptr<Completer> create() { return std::shared_ptr<Completer>(new Completer()); }

    bool isCompleted() const { return _result.index() != 0; }
    bool hasError() const { return _result.index() == 2; }
    const Result& result() const { return _result; }

    // The first outcome wins; later ones are ignored (returns false).
    bool complete(T value) { return settle(Result(std::in_place_index<1>, std::move(value))); }
    bool fail(std::exception_ptr error) { return settle(Result(std::in_place_index<2>, std::move(error))); }

    // Called at once when already complete, else when it completes.
    void onComplete(Callback cb) {
        if (isCompleted()) {
            cb(_result);
            return;
        }
        _callbacks.push_back(std::move(cb));
    }

    // Waits for the outcome; rethrows a failure.
    QCoro::Task<T> wait() {
        auto self = this->shared_from_this();
        if (!isCompleted()) {
            Awaiter waiting{self.get(), nullptr};
            co_await waiting;
        }
        if (self->_result.index() == 2) std::rethrow_exception(std::get<2>(self->_result));
        // A copy: QCoro's co_return moves from a non-const lvalue, which
        // would empty the result for every later waiter.
        T value = std::get<1>(self->_result);
        co_return value;
    }
    // The same, bound to context: once context is destroyed the waiting
    // coroutine is never resumed (its frame is abandoned).
    QCoro::Task<T> wait(QObject* context) {
        auto self = this->shared_from_this();
        // Named: g++ 12 destroys braced temporaries of an await expression twice.
        const QPointer<QObject> guard(context);
        if (!isCompleted()) {
            Awaiter waiting{self.get(), &guard};
            co_await waiting;
        }
        if (self->_result.index() == 2) std::rethrow_exception(std::get<2>(self->_result));
        T value = std::get<1>(self->_result);
        co_return value;
    }

private:
    Completer() = default;

    struct Awaiter {
        Completer* c;
        // None: not bound to a context.
        const QPointer<QObject>* context;
        bool await_ready() const noexcept { return c->isCompleted(); }
        void await_suspend(std::coroutine_handle<> h) {
            if (!context) {
                c->_callbacks.push_back([h](const Result&) { h.resume(); });
                return;
            }
            c->_callbacks.push_back([h, guard = *context](const Result&) {
                if (guard) h.resume();
            });
        }
        void await_resume() const noexcept {}
    };

    bool settle(Result r) {
        if (isCompleted()) return false;
        _result = std::move(r);
        auto keep = this->shared_from_this();
        auto callbacks = std::move(_callbacks);
        _callbacks.clear();
        for (auto& cb : callbacks) cb(_result);
        return true;
    }

    Result _result;
    std::vector<Callback> _callbacks;
};

// A one-shot signal: completes once, carries no value.
using Signal = Completer<Unit>;
using SignalPtr = std::shared_ptr<Signal>;

namespace async_detail {
template <class T>
QCoro::Task<void> pipe(QCoro::Task<T> task, std::shared_ptr<Completer<T>> out) {
    try {
        out->complete(co_await std::move(task));
    } catch (...) {
        out->fail(std::current_exception());
    }
}
}  // namespace async_detail

// Starts the task without waiting and gives its outcome as a completer.
template <class T>
std::shared_ptr<Completer<T>> startDetached(QCoro::Task<T> task) {
    auto out = Completer<T>::create();
    async_detail::pipe<T>(std::move(task), out);
    return out;
}

// Runs a task whose failure is only logged ("started without waiting").
void runDetached(QCoro::Task<void> task, const char* label);

}  // namespace korv
