#include "views/open_screens_sink.h"

namespace {
OpenScreensSink* g_sink = nullptr;
}

OpenScreensSink& OpenScreensSink::instance() {
    static OpenScreensSink fallback;
    return g_sink ? *g_sink : fallback;
}

void OpenScreensSink::install(OpenScreensSink* sink) { g_sink = sink; }
