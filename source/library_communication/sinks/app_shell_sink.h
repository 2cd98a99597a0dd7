#pragma once
// What the real-time link needs of the app shell: deadline timers, the unread
// status refresh and the main window that carries floating cards.
// The program installs the real object (see utils/app_entry.cpp); until then
// every method answers neutrally and logs "not wired" once (common/sink_slot.h).
#include <QString>
#include <qcoro/qcorotask.h>

#include "common/sink_slot.h"

class QWidget;

class AppShellSink : public SinkSlot<AppShellSink> {
public:
    static constexpr const char* kSinkName = "AppShellSink";
    virtual ~AppShellSink() = default;

    virtual void refreshSubmissionDeadlineTimers() { notWired("refreshSubmissionDeadlineTimers"); }
    // Fetches the unread status and applies it to rooms and badges; may fail.
    virtual QCoro::Task<void> refreshUnreadStatus(QString reason);
    // The widget floating cards are shown over; none when no main window is up.
    virtual QWidget* overlayHost() {
        notWired("overlayHost");
        return nullptr;
    }
};
