#pragma once
// Watches one submission deadline for a screen: calls onExpired once when it
// passes and onRefresh at every wake-up (deadline, local midnight or a 24-h
// cap, resume, system wake), re-arming itself. Each owning screen holds one
// and disposes it when it goes away.
#include <functional>
#include <optional>

#include <QList>
#include <QObject>
#include <QPointer>

#include "common/korv_clock.h"

class SubmissionDeadlineTimer : public QObject {
    Q_OBJECT
public:
    using Deadline = std::optional<korv::TimePoint>;

    explicit SubmissionDeadlineTimer(QObject* parent = nullptr);
    ~SubmissionDeadlineTimer() override;

    void watch(Deadline deadline, std::function<void()> onExpired, std::function<void()> onRefresh = {},
               bool refreshAtMidnight = false);
    // Follows the deadline that deadlineFn reads whenever provider emits changed().
    void bind(QObject* provider, std::function<Deadline()> deadlineFn, std::function<void()> onExpired);
    void dispose();

    // Re-evaluates every watching timer (the system woke from sleep).
    static void refreshAll();
    // The timers that are watching, for the wake-up pass and tests.
    static QList<SubmissionDeadlineTimer*> activeTimers();

    void didChangeAppLifecycleState(Qt::ApplicationState state);

    bool isActive() const { return _active; }
    bool isExpired() const { return _expired; }
    bool isArmed() const { return _timer != 0; }
    Deadline deadline() const { return _deadline; }

    // The start of the local day after the one that t falls in.
    static korv::TimePoint nextLocalMidnight(korv::TimePoint t);

private Q_SLOTS:
    void onBoundChanged();

private:
    void unbind();
    void schedule();
    void refresh();
    void cancelTimer();

    korv::TimerId _timer = 0;
    Deadline _deadline;
    std::function<void()> _onExpired;
    std::function<void()> _onRefresh;
    bool _expired = false;
    bool _active = false;
    bool _refreshAtMidnight = false;
    QPointer<QObject> _boundProvider;
    std::function<Deadline()> _boundDeadline;
    std::function<void()> _boundExpired;
    QMetaObject::Connection _lifecycle;
};
