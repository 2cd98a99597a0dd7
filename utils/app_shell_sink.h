#pragma once
// What the real-time link needs of the app shell (deadline timers, the
// unread status refresh, the main window that carries floating cards) while
// those are being built. The default does nothing and has no window.
#include <QString>
#include <qcoro/qcorotask.h>

#include "common/sink_slot.h"

class QWidget;

class AppShellSink : public SinkSlot<AppShellSink> {
public:
    virtual ~AppShellSink() = default;

    virtual void refreshSubmissionDeadlineTimers() {}
    // Fetches the unread status and applies it to rooms and badges; may fail.
    virtual QCoro::Task<void> refreshUnreadStatus(QString reason);
    // The widget floating cards are shown over; none when no main window is up.
    virtual QWidget* overlayHost() { return nullptr; }
};
