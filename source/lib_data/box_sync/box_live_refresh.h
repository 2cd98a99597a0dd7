#pragma once
// A debounced refresher for a screen that mirrors live box data: a request
// starts a 400 ms wait unless one is pending or a run is going on; requests
// during a run make exactly one more run follow; nothing runs after dispose.
#include <exception>
#include <functional>
#include <memory>

#include <qcoro/qcorotask.h>

#include "common/korv_clock.h"

namespace korv::box_sync {

class BoxLiveRefresh {
public:
    static constexpr Micros kDelay = std::chrono::milliseconds(400);
    BoxLiveRefresh(std::function<QCoro::Task<void>()> refresh, std::function<void(std::exception_ptr)> onError);
    ~BoxLiveRefresh();
    BoxLiveRefresh(const BoxLiveRefresh&) = delete;
    BoxLiveRefresh& operator=(const BoxLiveRefresh&) = delete;

    void request();
    void dispose();
    bool running() const;

private:
    struct State;
    static void requestOn(const std::shared_ptr<State>& state);
    static QCoro::Task<void> run(std::shared_ptr<State> state);
    std::shared_ptr<State> _state;
};

}  // namespace korv::box_sync
