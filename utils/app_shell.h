#pragma once
// What the real-time link asks of the app shell: the main window that
// carries floating cards and the unread status refresh.
#include <QPointer>

#include "library_communication/sinks/app_shell_sink.h"
#include "common/submission_deadline_timer.h"
#include "library_statusManager/unread_message_status.h"

class AppShell final : public AppShellSink {
public:
    explicit AppShell(QWidget* mainWindow) : _mainWindow(mainWindow) {}
    QWidget* overlayHost() override { return _mainWindow; }
    QCoro::Task<void> refreshUnreadStatus(QString reason) override { co_await ::refreshUnreadStatus(reason); }
    // The system woke from sleep: every watched box deadline is re-evaluated.
    void refreshSubmissionDeadlineTimers() override { SubmissionDeadlineTimer::refreshAll(); }

private:
    QPointer<QWidget> _mainWindow;
};
