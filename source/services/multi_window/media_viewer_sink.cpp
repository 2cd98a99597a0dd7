#include "services/multi_window/media_viewer_sink.h"

namespace {
MediaViewerSink* g_sink = nullptr;
}

MediaViewerSink& MediaViewerSink::instance() {
    static MediaViewerSink fallback;
    return g_sink ? *g_sink : fallback;
}

void MediaViewerSink::install(MediaViewerSink* sink) { g_sink = sink; }
