#include "services/chat_message/chat_services_sink.h"

namespace {
ChatServicesSink* g_sink = nullptr;
}

ChatServicesSink& ChatServicesSink::instance() {
    static ChatServicesSink fallback;
    return g_sink ? *g_sink : fallback;
}

void ChatServicesSink::install(ChatServicesSink* sink) { g_sink = sink; }

QCoro::Task<void> ChatServicesSink::consumePendingBgSync() { co_return; }
