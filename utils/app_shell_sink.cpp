#include "utils/app_shell_sink.h"

QCoro::Task<void> AppShellSink::refreshUnreadStatus(QString) { co_return; }
