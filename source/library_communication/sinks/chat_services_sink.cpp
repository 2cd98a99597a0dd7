#include "library_communication/sinks/chat_services_sink.h"

QCoro::Task<void> ChatServicesSink::consumePendingBgSync() {
    notWired("consumePendingBgSync");
    co_return;
}
