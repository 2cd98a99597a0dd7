#include "library_communication/sinks/app_shell_sink.h"

QCoro::Task<void> AppShellSink::refreshUnreadStatus(QString) {
    notWired("refreshUnreadStatus");
    co_return;
}
