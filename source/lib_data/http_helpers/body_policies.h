#pragma once
// Per-request reading regimes a REST client may ask for: a stall policy (head
// timed from dispatch, body read with a stall limit and a far limit, optional
// progress reports) and a partial-body policy (keep whatever arrived).
#include <functional>
#include <optional>

#include "common/korv_clock.h"
#include "platform/net_errors.h"

namespace korv {

struct BodyProgress {
    qint64 receivedBytes = 0;
    std::optional<qint64> totalBytes;
    qint64 wireBytes = 0;
    std::optional<qint64> headerWaitMs;  // first report of an exchange only
};

struct StallPolicy {
    std::function<void(const BodyProgress&)> onBodyProgress;
    Micros stallPeriod{20'000'000};
    Micros farLimit{300'000'000};

    StallPolicy withBodyProgress(std::function<void(const BodyProgress&)> callback) const {
        StallPolicy p = *this;
        p.onBodyProgress = std::move(callback);
        return p;
    }
};

struct PartialBodyPolicy {
    Micros stallPeriod{8'000'000};
    TimePoint deadline;  // absolute wall-clock deadline for reading the body
};

enum class ProgressReadStop { stall, deadline };

class BodyStallTimeoutException : public TimeoutException {
public:
    BodyStallTimeoutException(bool reachedDeadline, qint64 bytesReceived)
        : TimeoutException(reachedDeadline ? QStringLiteral("본문 수신 먼 상한 도달") : QStringLiteral("본문 수신 멈춤"),
                           reachedDeadline ? std::nullopt : std::optional<Micros>(Micros(20'000'000))),
          bytesReceived(bytesReceived),
          reachedDeadline(reachedDeadline) {}
    QString typeName() const override { return QStringLiteral("BodyStallTimeoutException"); }
    qint64 bytesReceived;
    bool reachedDeadline;
};

// At most one progress report per interval; a quiet period stops the timer.
class BodyProgressThrottle : public std::enable_shared_from_this<BodyProgressThrottle> {
public:
    using Callback = std::function<void(qint64 received, std::optional<qint64> total)>;
    static std::shared_ptr<BodyProgressThrottle> create(Callback onProgress, std::optional<qint64> total,
                                                        Micros interval = Micros(250'000));
    ~BodyProgressThrottle();

    void bytes(qint64 count);
    void finish(qint64 count);
    void cancel();

private:
    BodyProgressThrottle() = default;
    void tick();
    void report();

    Callback _onProgress;
    std::optional<qint64> _total;
    Micros _interval{250'000};
    TimerId _timer = 0;
    qint64 _bytes = 0;
    qint64 _lastEmitted = -1;
    bool _cancelled = false;
};

}  // namespace korv
