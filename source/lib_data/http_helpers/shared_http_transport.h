#pragma once
// The one connection pool under every REST call of a window. Callers take a
// lane client; every request of a lane passes the gate of its target host
// before it may use or open a connection; all lanes share one wire client so
// a connection kept alive for one caller serves the next.
#include <functional>
#include <memory>
#include <optional>

#include <QByteArray>
#include <QUrl>
#include <qcoro/qcorotask.h>

#include "lib_data/http_helpers/request_context.h"
#include "platform/http_types.h"
#include "platform/net_errors.h"

namespace korv {

enum class PoolLane { general, chat, long_ };

namespace detail {
class Pool;
class HostGate;
}  // namespace detail

class SharedHttpTransport {
public:
    static constexpr Micros kClientIdleTimeout{60'000'000};
    static constexpr Micros kConnectionTimeout{30'000'000};

    // The lane client of the shared pool (the same object on every call).
    static std::shared_ptr<http::HttpClientBase> clientForWrapper(PoolLane lane = PoolLane::general);
    // A client on connections of its own, past every gate; closing it closes them.
    static std::shared_ptr<http::HttpClientBase> oneOffFreshClient();
    static bool isShared(const http::HttpClientBase* client);
    static bool isInstrumented(const http::HttpClientBase* client);

    static ConnectionMarkPtr newMarkFor(const http::HttpClientBase* client);
    static void attachMark(http::HttpRequest& request, ConnectionMarkPtr mark);
    static ConnectionMarkPtr markOfRequest(const http::HttpRequest& request);
    // The context a marked send runs in.
    static TaskContext markedContext(const TaskContext& context, const ConnectionMarkPtr& mark) {
        return mark ? context.with(kConnectionMarkKey, mark) : context;
    }
    // Runs body in that context, so that everything it starts finds the mark.
    template <class Body>
    static auto runMarked(const ConnectionMarkPtr& mark, const TaskContext& context, Body&& body) {
        return std::forward<Body>(body)(markedContext(context, mark));
    }

    // Completing the signal cancels the request while it waits in a gate queue.
    static SignalPtr cancelWhileQueued(http::HttpRequest& request, SignalPtr signal);
    static bool markProgressRead(http::HttpRequest& request);

    static void noteHostAnswered(const QUrl& url);
    static bool isNoNetworkFailure(const std::exception_ptr& error, const QUrl& url);
    static void noteServerKeepAlive(const QUrl& url, const std::optional<QByteArray>& keepAliveHeader);

    // Tests: the shared pool (created on demand) and a fresh start.
    static detail::Pool& sharedPool();
    static void resetForTesting();
};

bool isHostLookupFailure(const std::exception_ptr& error);
bool isOsNoNetworkError(const std::exception_ptr& error);

// Runs body under a caller deadline of now + duration (an outer, earlier and
// not yet taken one wins); the first request sent inside it is bounded by it.
// The body's result is bounded by the full duration: then onTimeout's result,
// or a time-out error without one.
template <class T>
QCoro::Task<T> withCallerTimeout(TaskContext context, std::function<QCoro::Task<T>(TaskContext)> body,
                                 Micros duration, std::function<T()> onTimeout = {});

// Runs body as background work: the host gates rank it below foreground work.
template <class T>
QCoro::Task<T> runAsBackgroundWork(TaskContext context, std::function<QCoro::Task<T>(TaskContext)> body) {
    co_return co_await body(context.with(kBackgroundWorkKey, true));
}

namespace transport_detail {
TaskContext callerDeadlineContext(const TaskContext& context, Micros duration);
}

template <class T>
QCoro::Task<T> withCallerTimeout(TaskContext context, std::function<QCoro::Task<T>(TaskContext)> body,
                                 Micros duration, std::function<T()> onTimeout) {
    auto child = transport_detail::callerDeadlineContext(context, duration);
    auto result = startDetached(body(child));
    auto timedOut = std::make_shared<bool>(false);
    auto timer = Clock::instance().schedule(duration, nullptr, [result, duration, timedOut] {
        if (result->isCompleted()) return;
        *timedOut = true;
        result->fail(std::make_exception_ptr(TimeoutException(QStringLiteral("Future not completed"), duration)));
    });
    try {
        T value = co_await result->wait();
        Clock::instance().cancel(timer);
        co_return value;
    } catch (...) {
        Clock::instance().cancel(timer);
        if (!*timedOut || !onTimeout) throw;
    }
    co_return onTimeout();
}

}  // namespace korv
