#include "common/korv_wait.h"

#include "platform/async.h"

namespace korv {

QCoro::Task<bool> waitForSignalUpTo(std::shared_ptr<Completer<Unit>> signal, Micros limit) {
    // A private signal woken by whichever comes first.
    auto wake = Completer<Unit>::create();
    auto timedOut = std::make_shared<bool>(false);
    const TimerId timer = Clock::instance().schedule(limit, nullptr, [timedOut, wake] {
        *timedOut = true;
        wake->complete(Unit{});
    });
    signal->onComplete([wake](const Completer<Unit>::Result&) { wake->complete(Unit{}); });
    co_await wake->wait();
    Clock::instance().cancel(timer);
    co_return *timedOut;
}

}  // namespace korv
