#include "lib_data/box_sync/box_live_refresh.h"

#include <optional>

#include "platform/async.h"

namespace korv::box_sync {

struct BoxLiveRefresh::State {
    std::function<QCoro::Task<void>()> refresh;
    std::function<void(std::exception_ptr)> onError;
    std::optional<TimerId> timer;
    bool running = false;
    bool pending = false;
    bool disposed = false;
};

BoxLiveRefresh::BoxLiveRefresh(std::function<QCoro::Task<void>()> refresh, std::function<void(std::exception_ptr)> onError)
    : _state(std::make_shared<State>()) {
    _state->refresh = std::move(refresh);
    _state->onError = std::move(onError);
}

BoxLiveRefresh::~BoxLiveRefresh() { dispose(); }

bool BoxLiveRefresh::running() const { return _state->running; }

void BoxLiveRefresh::request() { requestOn(_state); }

void BoxLiveRefresh::requestOn(const std::shared_ptr<State>& state) {
    if (state->disposed) return;
    state->pending = true;
    if (state->running || state->timer) return;
    state->timer = Clock::instance().schedule(kDelay, processContext(), [state] {
        state->timer.reset();
        korv::runDetached(run(state), "box live refresh");
    });
}

QCoro::Task<void> BoxLiveRefresh::run(std::shared_ptr<State> state) {
    if (state->disposed || !state->pending) co_return;
    state->pending = false;
    state->running = true;
    std::exception_ptr failure;
    try {
        co_await state->refresh();
    } catch (...) {
        failure = std::current_exception();
    }
    state->running = false;
    const bool again = state->pending;
    if (again) requestOn(state);
    if (failure && !state->disposed && state->onError) state->onError(failure);
}

void BoxLiveRefresh::dispose() {
    if (_state->disposed) return;
    _state->disposed = true;
    if (_state->timer) Clock::instance().cancel(*_state->timer);
    _state->timer.reset();
}

}  // namespace korv::box_sync
