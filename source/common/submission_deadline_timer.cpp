#include "common/submission_deadline_timer.h"

#include <QDateTime>
#include <QGuiApplication>

namespace deadline_timer_detail {

QList<SubmissionDeadlineTimer*>& activeSet() {
    static QList<SubmissionDeadlineTimer*> set;
    return set;
}

}  // namespace deadline_timer_detail

SubmissionDeadlineTimer::SubmissionDeadlineTimer(QObject* parent) : QObject(parent) {}

SubmissionDeadlineTimer::~SubmissionDeadlineTimer() { dispose(); }

QList<SubmissionDeadlineTimer*> SubmissionDeadlineTimer::activeTimers() { return deadline_timer_detail::activeSet(); }

korv::TimePoint SubmissionDeadlineTimer::nextLocalMidnight(korv::TimePoint t) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(ms).toLocalTime();
    const QDateTime midnight = local.date().addDays(1).startOfDay();
    return korv::TimePoint(std::chrono::milliseconds(midnight.toMSecsSinceEpoch()));
}

void SubmissionDeadlineTimer::watch(Deadline deadline, std::function<void()> onExpired,
                                    std::function<void()> onRefresh, bool refreshAtMidnight) {
    _onExpired = std::move(onExpired);
    _onRefresh = std::move(onRefresh);
    const bool unchanged = _active && deadline == _deadline && refreshAtMidnight == _refreshAtMidnight;
    if (!_active) {
        _active = true;
        deadline_timer_detail::activeSet().append(this);
        if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
            _lifecycle = connect(app, &QGuiApplication::applicationStateChanged, this,
                                 &SubmissionDeadlineTimer::didChangeAppLifecycleState);
        }
    }
    if (unchanged) return;
    _deadline = deadline;
    _refreshAtMidnight = refreshAtMidnight;
    // A deadline already past when it is set is not reported as expiring.
    _expired = _deadline && *_deadline <= korv::nowMicros();
    schedule();
}

void SubmissionDeadlineTimer::cancelTimer() {
    if (_timer) korv::Clock::instance().cancel(_timer);
    _timer = 0;
}

void SubmissionDeadlineTimer::schedule() {
    cancelTimer();
    const korv::TimePoint now = korv::nowMicros();
    if (!_deadline || *_deadline <= now) return;
    const korv::Micros untilDeadline = *_deadline - now;
    const korv::Micros cap = _refreshAtMidnight ? korv::Micros(nextLocalMidnight(now) - now)
                                                : korv::Micros(std::chrono::hours(24));
    const korv::Micros wait = untilDeadline < cap ? untilDeadline : cap;
    _timer = korv::Clock::instance().schedule(wait, this, [this] {
        _timer = 0;
        refresh();
    });
}

void SubmissionDeadlineTimer::refresh() {
    if (!_active) return;
    cancelTimer();
    const QPointer<SubmissionDeadlineTimer> self(this);
    if (_deadline && *_deadline <= korv::nowMicros() && !_expired) {
        _expired = true;
        if (_onExpired) _onExpired();
    }
    if (!self) return;
    if (_active && _onRefresh) _onRefresh();
    if (self && _active) schedule();
}

void SubmissionDeadlineTimer::refreshAll() {
    QList<QPointer<SubmissionDeadlineTimer>> pass;
    for (SubmissionDeadlineTimer* t : deadline_timer_detail::activeSet()) pass << t;
    for (const auto& t : pass) {
        if (t) t->refresh();
    }
}

void SubmissionDeadlineTimer::didChangeAppLifecycleState(Qt::ApplicationState state) {
    if (state == Qt::ApplicationActive) refresh();
}

void SubmissionDeadlineTimer::bind(QObject* provider, std::function<Deadline()> deadlineFn,
                                   std::function<void()> onExpired) {
    unbind();
    _boundProvider = provider;
    _boundDeadline = std::move(deadlineFn);
    _boundExpired = std::move(onExpired);
    if (provider) connect(provider, SIGNAL(changed()), this, SLOT(onBoundChanged()));
    onBoundChanged();
}

void SubmissionDeadlineTimer::onBoundChanged() {
    if (_boundDeadline) watch(_boundDeadline(), _boundExpired);
}

void SubmissionDeadlineTimer::unbind() {
    if (_boundProvider) disconnect(_boundProvider, SIGNAL(changed()), this, SLOT(onBoundChanged()));
    _boundProvider = nullptr;
    _boundDeadline = {};
    _boundExpired = {};
}

void SubmissionDeadlineTimer::dispose() {
    cancelTimer();
    unbind();
    if (_active) disconnect(_lifecycle);
    _active = false;
    deadline_timer_detail::activeSet().removeAll(this);
}
