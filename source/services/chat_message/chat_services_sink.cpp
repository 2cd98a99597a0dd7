#include "services/chat_message/chat_services_sink.h"

QCoro::Task<void> ChatServicesSink::consumePendingBgSync() { co_return; }
