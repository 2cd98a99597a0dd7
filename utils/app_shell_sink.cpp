#include "utils/app_shell_sink.h"

namespace {
AppShellSink* g_sink = nullptr;
}

AppShellSink& AppShellSink::instance() {
    static AppShellSink fallback;
    return g_sink ? *g_sink : fallback;
}

void AppShellSink::install(AppShellSink* sink) { g_sink = sink; }

QCoro::Task<void> AppShellSink::refreshUnreadStatus(QString) { co_return; }
