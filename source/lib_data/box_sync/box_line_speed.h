#pragma once
// The line as box fetch runs see it: a meter over the last five seconds of
// all runs' requests (rate on the wire, decoded bytes per second, header
// waits, a rating that moves only after steady evidence), and one estimate of
// the seconds a run has left, smoothed so that the number shown does not
// jump. Both read the process clock.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include <QString>

#include "common/debug_log.h"
#include "common/korv_clock.h"

namespace korv::box_sync {

enum class BoxLineState { smooth, slow, verySlow, stalled };

// A request of one run: (run token, request id).
using BoxRequestKey = std::pair<std::uintptr_t, int>;

class BoxLineSpeedMeter {
public:
    static constexpr Micros kWindow = std::chrono::seconds(5);

    void requestStarted(const BoxRequestKey& key) {
        const TimePoint now = nowMicros();
        advance(now);
        trim(now);
        if ((_open.empty() && _chunks.empty()) || !_episodeStart) _episodeStart = now;
        _open[key] = now;
        if (!_nextTick) _nextTick = now + std::chrono::seconds(1);
    }
    void bodyStarted(const BoxRequestKey& key) {
        if (!_open.count(key) || _bodyOpen.count(key)) return;
        const TimePoint now = nowMicros();
        advance(now);
        if (_bodyOpen.empty()) _intervals.push_back(Interval{now, std::nullopt});
        _bodyOpen.insert(key);
    }
    void noteBytes(qint64 bodyBytes, const BoxRequestKey& key, qint64 wireBytes) {
        bodyBytes = std::max<qint64>(bodyBytes, 0);
        wireBytes = std::max<qint64>(wireBytes, 0);
        if (bodyBytes == 0 && wireBytes == 0) return;
        bodyStarted(key);
        const TimePoint now = nowMicros();
        advance(now);
        _chunks.push_back(Chunk{now, bodyBytes, wireBytes});
        trim(now);
    }
    void noteHeaderWait(qint64 ms) {
        _headerWaits.push_back(std::max<qint64>(ms, 0));
        if (_headerWaits.size() > 5) _headerWaits.pop_front();
    }
    void requestEnded(const BoxRequestKey& key) {
        const TimePoint now = nowMicros();
        advance(now);
        _open.erase(key);
        if (_bodyOpen.erase(key) > 0 && _bodyOpen.empty() && !_intervals.empty() && !_intervals.back().end) {
            _intervals.back().end = now;
        }
    }

    std::optional<BoxLineState> state() {
        if (_open.empty()) return std::nullopt;
        const TimePoint now = nowMicros();
        advance(now);
        trim(now);
        if (!_chunks.empty()) {
            if (!_state) return std::nullopt;
            return rttAdjusted(*_state);
        }
        for (const auto& [key, started] : _open) {
            if (now - started >= kWindow) return BoxLineState::stalled;
        }
        return std::nullopt;
    }
    qint64 bytesPerSecond() {
        const TimePoint now = nowMicros();
        advance(now);
        trim(now);
        qint64 body = 0;
        for (const Chunk& c : _chunks) {
            if (c.at > now - kWindow && c.at <= now) body += c.body;
        }
        Micros covered = kWindow;
        if (_episodeStart) covered = std::min<Micros>(now - *_episodeStart, kWindow);
        covered = std::max<Micros>(covered, std::chrono::seconds(1));
        return body * 1000 / std::chrono::duration_cast<std::chrono::milliseconds>(covered).count();
    }
    qint64 wireKbps() {
        const TimePoint now = nowMicros();
        advance(now);
        trim(now);
        const auto [bytes, ms] = windowAt(now);
        if (ms < 1) return 0;
        return static_cast<qint64>(static_cast<double>(bytes) * 8.0 / static_cast<double>(std::max<qint64>(ms, 100)));
    }
    std::optional<qint64> headerWaitMedianMs() const {
        if (_headerWaits.size() < 3) return std::nullopt;
        std::vector<qint64> sorted(_headerWaits.begin(), _headerWaits.end());
        std::sort(sorted.begin(), sorted.end());
        const std::size_t mid = sorted.size() / 2;
        if (sorted.size() % 2 == 1) return sorted[mid];
        return (sorted[mid - 1] + sorted[mid]) / 2;
    }
    bool flowing() {
        if (_open.empty()) return false;
        const TimePoint now = nowMicros();
        advance(now);
        trim(now);
        return !_chunks.empty();
    }

    static QString debugName(std::optional<BoxLineState> s) {
        if (!s) return QStringLiteral("판단 전");
        switch (*s) {
            case BoxLineState::smooth: return QStringLiteral("원활");
            case BoxLineState::slow: return QStringLiteral("느림");
            case BoxLineState::verySlow: return QStringLiteral("매우 느림");
            case BoxLineState::stalled: return QStringLiteral("정체");
        }
        return QString();
    }
    static QString name(BoxLineState s) {
        switch (s) {
            case BoxLineState::smooth: return QStringLiteral("BoxLineState.smooth");
            case BoxLineState::slow: return QStringLiteral("BoxLineState.slow");
            case BoxLineState::verySlow: return QStringLiteral("BoxLineState.verySlow");
            case BoxLineState::stalled: return QStringLiteral("BoxLineState.stalled");
        }
        return QString();
    }
    static BoxLineState plainRating(double kbps) {
        if (kbps > 2000) return BoxLineState::smooth;
        if (kbps >= 550) return BoxLineState::slow;
        if (kbps >= 150) return BoxLineState::verySlow;
        return BoxLineState::stalled;
    }

private:
    struct Chunk {
        TimePoint at;
        qint64 body = 0;
        qint64 wire = 0;
    };
    struct Interval {
        TimePoint start;
        std::optional<TimePoint> end;
    };

    // (wire bytes, receiving milliseconds) of the window ending at t.
    std::pair<qint64, qint64> windowAt(TimePoint t) const {
        const TimePoint from = t - kWindow;
        qint64 bytes = 0;
        for (const Chunk& c : _chunks) {
            if (c.at > from && c.at <= t) bytes += c.wire;
        }
        qint64 ms = 0;
        for (const Interval& i : _intervals) {
            const TimePoint a = std::max(i.start, from);
            const TimePoint b = std::min(i.end.value_or(t), t);
            const qint64 overlap = std::chrono::duration_cast<std::chrono::milliseconds>(b - a).count();
            if (overlap > 0) ms += overlap;
        }
        return {bytes, ms};
    }
    void advance(TimePoint now) {
        while (_nextTick && *_nextTick <= now) {
            const auto [bytes, ms] = windowAt(*_nextTick);
            if (ms > 0 && (ms >= 1000 || bytes >= 32768)) {
                addSample(static_cast<double>(bytes) * 8.0 / static_cast<double>(std::max<qint64>(ms, 100)));
            }
            if (_open.empty()) {
                _nextTick.reset();
            } else {
                *_nextTick += std::chrono::seconds(1);
            }
        }
    }
    void trim(TimePoint now) {
        const TimePoint from = now - kWindow;
        while (!_chunks.empty() && _chunks.front().at < from) _chunks.pop_front();
        _intervals.erase(std::remove_if(_intervals.begin(), _intervals.end(),
                                        [&](const Interval& i) { return i.end && *i.end < from; }),
                         _intervals.end());
    }
    static std::pair<double, std::optional<double>> band(BoxLineState s) {
        switch (s) {
            case BoxLineState::smooth: return {2000, std::nullopt};
            case BoxLineState::slow: return {550, 2000};
            case BoxLineState::verySlow: return {150, 550};
            case BoxLineState::stalled: return {0, 150};
        }
        return {0, std::nullopt};
    }
    static bool outsideBand(BoxLineState s, double avg) {
        const auto [lower, upper] = band(s);
        return (upper && avg > *upper * 1.2) || (lower > 0 && avg < lower * 0.8);
    }
    void addSample(double kbps) {
        _samples.push_back(kbps);
        if (_samples.size() > 5) _samples.pop_front();
        ++_sampleCount;
        if (_sampleCount < 5) return;
        double sum = 0;
        for (double s : _samples) sum += s;
        const double avg = sum / static_cast<double>(_samples.size());
        if (!_state) {
            _state = plainRating(avg);
            return;
        }
        const BoxLineState candidate = outsideBand(*_state, avg) ? plainRating(avg) : *_state;
        if (candidate == *_state) {
            _pending.reset();
            _pendingCount = 0;
            return;
        }
        if (_pending == candidate) {
            ++_pendingCount;
        } else {
            _pending = candidate;
            _pendingCount = 1;
        }
        if (_pendingCount >= 5) {
            _state = candidate;
            _pending.reset();
            _pendingCount = 0;
        }
    }
    BoxLineState rttAdjusted(BoxLineState s) const {
        const auto median = headerWaitMedianMs();
        if (!median || *median < 1400) return s;
        switch (s) {
            case BoxLineState::smooth: return BoxLineState::slow;
            case BoxLineState::slow: return BoxLineState::verySlow;
            default: return BoxLineState::stalled;
        }
    }

    std::deque<Chunk> _chunks;
    std::map<BoxRequestKey, TimePoint> _open;
    std::set<BoxRequestKey> _bodyOpen;
    std::vector<Interval> _intervals;
    std::optional<TimePoint> _episodeStart;
    std::optional<TimePoint> _nextTick;
    std::deque<double> _samples;
    int _sampleCount = 0;
    std::optional<BoxLineState> _state;
    std::optional<BoxLineState> _pending;
    int _pendingCount = 0;
    std::deque<qint64> _headerWaits;
};

// The seconds one run has left: its remaining steps at the median step time
// plus its remaining body bytes at the current speed.
class BoxEtaEstimator {
public:
    static constexpr Micros kHoldFor = std::chrono::seconds(5);

    explicit BoxEtaEstimator(TimePoint runStart) : _lastBoundary(runStart) {}

    void noteStepBoundary() { _lastBoundary = nowMicros(); }
    void noteStepEnded(bool sample) {
        const TimePoint now = nowMicros();
        if (sample) {
            const qint64 ms = std::max<qint64>(
                std::chrono::duration_cast<std::chrono::milliseconds>(now - _lastBoundary).count(), 0);
            _samples.push_back(static_cast<double>(ms) / 1000.0);
            if (_samples.size() > 16) _samples.pop_front();
        }
        _lastBoundary = now;
    }
    std::optional<double> perStepSeconds() const {
        if (_samples.size() < 6) return std::nullopt;
        std::vector<double> sorted(_samples.begin(), _samples.end());
        std::sort(sorted.begin(), sorted.end());
        const std::size_t mid = sorted.size() / 2;
        if (sorted.size() % 2 == 1) return sorted[mid];
        return (sorted[mid - 1] + sorted[mid]) / 2;
    }
    std::optional<qint64> estimate(qint64 bytesPerSecond, bool flowing, std::optional<BoxLineState> state,
                                   std::optional<qint64> remainingBytes, int stepsDone, int stepsTotal) {
        const std::optional<double> perStep = perStepSeconds();
        if (!perStep || stepsDone >= stepsTotal) {
            _last.reset();
            _lastAt.reset();
            return std::nullopt;
        }
        if (!flowing) return std::nullopt;
        const TimePoint now = nowMicros();
        if (_last && _lastAt && now - *_lastAt < kHoldFor) return std::llround(*_last);
        const double stepsPart = static_cast<double>(stepsTotal - stepsDone) * *perStep;
        double body = 0;
        if (remainingBytes && bytesPerSecond >= 1) body = static_cast<double>(*remainingBytes) / static_cast<double>(bytesPerSecond);
        const double raw = stepsPart + body;
        double f = raw;
        if (_last) {
            f = 0.7 * *_last + 0.3 * raw;
            if (*_last > 0) f = std::clamp(f, *_last / 2, *_last * 2);
        }
        if (state == BoxLineState::smooth && *perStep < 1) f = std::min(f, 2 * stepsPart + body);
        _last = f;
        _lastAt = now;
        const qint64 result = std::llround(f);
        logEstimate(*perStep, stepsTotal - stepsDone, body, result, state, flowing, now);
        return result;
    }

private:
    void logEstimate(double perStep, int stepsLeft, double body, qint64 result, std::optional<BoxLineState> state,
                     bool flowing, TimePoint now) {
        if (_lastLogAt && now - *_lastLogAt < kHoldFor) return;
        _lastLogAt = now;
        const double largest = *std::max_element(_samples.begin(), _samples.end());
        const QString stateName = state ? BoxLineSpeedMeter::name(*state) : QStringLiteral("-");
        qaivDebugBOX(QStringLiteral("[ETA] 대표 %1s(중앙값, 표본 %2/창 16, 최대 %3s) × 남은 %4단계 + 본문 %5초 → 어림 %6초 (등급 %7, 흐름 %8)")
                         .arg(perStep, 0, 'f', 1)
                         .arg(_samples.size())
                         .arg(largest, 0, 'f', 1)
                         .arg(stepsLeft)
                         .arg(std::llround(body))
                         .arg(result)
                         .arg(stateName, flowing ? QStringLiteral("Y") : QStringLiteral("N")));
    }

    std::deque<double> _samples;
    TimePoint _lastBoundary;
    std::optional<double> _last;
    std::optional<TimePoint> _lastAt;
    std::optional<TimePoint> _lastLogAt;
};

// The one meter of the process, fed by every box fetch run's requests.
BoxLineSpeedMeter& boxLineSpeedMeter();

}  // namespace korv::box_sync
