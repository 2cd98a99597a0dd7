#pragma once
// Helpers shared by the cold start's files: guarded steps, lap clocks and
// waiting for several steps together.
#include <exception>
#include <vector>

#include <QElapsedTimer>
#include <QString>
#include <qcoro/qcorotask.h>

#include "platform/async.h"

namespace coldstart_detail {

inline QString errorText(const std::exception& e) { return QString::fromUtf8(e.what()); }
QString errorText(std::exception_ptr error);

void log(const QString& line);
inline QString ms(qint64 value) { return QString::number(value) + QStringLiteral("ms"); }

// One step of a phase: its failure is logged as `failure` + the error and the
// phase goes on. True when the step completed.
template <class F>
QCoro::Task<bool> guarded(QString failure, F step) {
    std::exception_ptr error;
    try {
        co_await step();
    } catch (...) {
        error = std::current_exception();
    }
    if (!error) co_return true;
    log(failure + errorText(error));
    co_return false;
}

// A phase's lap clock: each lap is the time since the previous one.
class LapClock {
public:
    LapClock() { _timer.start(); }
    qint64 lap() {
        const qint64 now = _timer.elapsed();
        const qint64 out = now - _previous;
        _previous = now;
        return out;
    }
    qint64 total() const { return _timer.elapsed(); }

private:
    QElapsedTimer _timer;
    qint64 _previous = 0;
};

// Starts every step together and waits for all; the first error is passed
// on after all have ended.
QCoro::Task<void> awaitAll(std::vector<QCoro::Task<void>> steps);

// Codes compared as integers; a code that is not numeric counts as 0.
qint64 numericCode(const QString& code);

}  // namespace coldstart_detail
