#include "services/calls/call_state_sink.h"

namespace {
CallStateSink* g_sink = nullptr;
}

CallStateSink& CallStateSink::instance() {
    static CallStateSink fallback;
    return g_sink ? *g_sink : fallback;
}

void CallStateSink::install(CallStateSink* sink) { g_sink = sink; }
