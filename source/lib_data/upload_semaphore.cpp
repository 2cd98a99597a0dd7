#include "lib_data/upload_semaphore.h"

QCoro::Task<void> UploadSemaphore::acquire() {
    if (_inUse < _capacity) {
        ++_inUse;
        co_return;
    }
    auto turn = korv::Signal::create();
    _waiters.push_back(turn);
    co_await turn->wait();
}

void UploadSemaphore::release() {
    if (_waiters.empty()) {
        if (_inUse > 0) --_inUse;
        return;
    }
    auto next = _waiters.front();
    _waiters.pop_front();
    next->complete(korv::Unit{});
}

UploadSemaphore& ChatUploadGate::instance() {
    static UploadSemaphore gate(2);
    return gate;
}
