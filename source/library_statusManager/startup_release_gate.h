#pragma once
// A gate the cold start arms before its first phase and releases when that
// phase ends; background work waits on its pending signal.
#include "platform/async.h"

class StartupReleaseGate {
public:
    // Releases any earlier signal and installs a new one.
    void arm() {
        release();
        _signal = korv::Signal::create();
    }
    void release() {
        if (_signal) _signal->complete(korv::Unit{});
        _signal.reset();
    }
    // The signal waiters wait on; null when the gate is not armed.
    korv::SignalPtr pending() const { return _signal; }

private:
    korv::SignalPtr _signal;
};
