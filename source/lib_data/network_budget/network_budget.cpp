#include "lib_data/network_budget/network_budget.h"

#include <algorithm>
#include <cmath>

#include <QRegularExpression>

#include "common/debug_log.h"
#include "lib_data/lib_korv_data_shared_preference.h"
#include "library_statusManager/korv_interface_provider.h"

using namespace korv;

namespace {

constexpr Micros kDwell = std::chrono::seconds(NetworkBudget::kDwellSeconds);
constexpr Micros kProbeExpiry = std::chrono::seconds(120);
constexpr Micros kProbeSpacing = std::chrono::seconds(60);
constexpr Micros kQuietAfter = std::chrono::seconds(3);
constexpr Micros kQuietLimit = std::chrono::seconds(60);
constexpr qint64 kVerdictMaxAgeMs = 600'000;
constexpr qint64 kLargestTimeMs = 8'640'000'000'000'000;

std::unique_ptr<NetworkBudget>& budgetSlot() {
    static std::unique_ptr<NetworkBudget> budget;
    return budget;
}

qint64 epochMs(TimePoint t) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
}

qint64 wholeSeconds(Micros d) { return std::chrono::duration_cast<std::chrono::seconds>(d).count(); }

void log(const QString& line) { qaivDebugBUDGET(line); }

// The stored verdict: "LOW" or "NORMAL", ":" and the moment of the change in
// milliseconds since the epoch. None while the preferences are not loaded.
std::optional<QString> readStoredVerdict() {
    if (!KORV_INTERFACE_PROVIDER::instance().preferenceStore()) return std::nullopt;
    return getKorvPreferString(NetworkBudget::kVerdictKey, QString(), QString(), QString());
}

void storeVerdict(bool low) {
    if (!KORV_INTERFACE_PROVIDER::instance().preferenceStore()) return;
    setKorvPreferString(NetworkBudget::kVerdictKey, QString(), QString(),
                        (low ? QStringLiteral("LOW:") : QStringLiteral("NORMAL:")) + QString::number(epochMs(nowMicros())));
}

}  // namespace

QString networkOutcomeName(NetworkOutcome outcome) {
    switch (outcome) {
        case NetworkOutcome::ok: return QStringLiteral("ok");
        case NetworkOutcome::timeout: return QStringLiteral("timeout");
        case NetworkOutcome::networkError: return QStringLiteral("networkError");
    }
    return QString();
}

// ---------------------------------------------------------------------------
// Samples

bool NetworkSample::isFast() const { return outcome == NetworkOutcome::ok && elapsedMs < NetworkBudget::kFastMs; }

std::optional<qint64> NetworkSample::bytesPerSec() const {
    if (outcome != NetworkOutcome::ok || !responseBytes || *responseBytes < NetworkBudget::kMinThroughputBytes) {
        return std::nullopt;
    }
    return *responseBytes * 1000 / std::max<qint64>(elapsedMs, 1);
}

bool NetworkSample::isThroughputEvidence() const {
    return isFast() && bytesPerSec().value_or(0) >= NetworkBudget::kThroughputBytesPerSec;
}

bool NetworkSample::isThroughputShortfall() const {
    return outcome == NetworkOutcome::ok && responseBytes.value_or(0) >= NetworkBudget::kMinThroughputBytes &&
           bytesPerSec().value_or(0) < NetworkBudget::kThroughputBytesPerSec;
}

QString NetworkSample::toString() const {
    QString out = label + QLatin1Char(' ') + QString::number(elapsedMs) + QStringLiteral("ms ") + networkOutcomeName(outcome);
    if (responseBytes) out += QStringLiteral(" ↓") + QString::number(*responseBytes / 1024.0, 'f', 1) + QStringLiteral("KB");
    return out;
}

// ---------------------------------------------------------------------------

NetworkBudget::NetworkBudget() : backgroundTail(Signal::create()) { backgroundTail->complete(Unit{}); }

NetworkBudget& NetworkBudget::instance() {
    auto& b = budgetSlot();
    if (!b) b.reset(new NetworkBudget());
    return *b;
}

void NetworkBudget::resetForTesting() {
    // Jobs of the old budget may still hold it: keep it alive.
    static std::vector<std::unique_ptr<NetworkBudget>> retired;
    auto& b = budgetSlot();
    if (b) retired.push_back(std::move(b));
    b.reset(new NetworkBudget());
}

bool NetworkBudget::isLow() {
    _maybeRestore();
    return low;
}

void NetworkBudget::recordSample(qint64 elapsedMs, const QString& label, int backgroundEpochAtStart, bool osNoNetwork,
                                 NetworkOutcome outcome, std::optional<qint64> responseBytes,
                                 const TaskContext& context) {
    const bool background = !foreground || backgroundEpochAtStart != backgroundEpoch;
    if (background || osNoNetwork) {
        lastSampleAt = nowMicros();
        if (background) {
            ++excludedBackground;
        } else {
            ++excludedNoNetwork;
        }
        log(QStringLiteral("표본 제외 — ") + label + QLatin1Char(' ') + networkOutcomeName(outcome) + QLatin1Char(' ') +
            QString::number(elapsedMs) + QStringLiteral("ms · ") +
            (background ? QStringLiteral("백그라운드 중 요청") : QStringLiteral("OS 네트워크 없음")) +
            QStringLiteral("(회선 판정 증거 아님)"));
        return;
    }
    _maybeRestore(true);
    lastSampleAt = nowMicros();
    if (!osNetworkUp) return;
    NetworkSample sample{label, elapsedMs, outcome, nowMicros(), responseBytes};
    samples.append(sample);
    while (samples.size() > kWindow) samples.removeFirst();
    fastStreak = sample.isFast() ? fastStreak + 1 : 0;
    if (low) _noteLowEvidence(sample, context);
    _reevaluate(sample);
}

void NetworkBudget::_noteLowEvidence(const NetworkSample& sample, const TaskContext& context) {
    if (auto tally = context.get<ProbeTallyPtr>(kBudgetProbeKey); tally && *tally) {
        auto& t = **tally;
        ++t.count;
        t.allFast = t.allFast && sample.isFast();
        if (sample.isThroughputShortfall()) t.shortfall = true;
    }
    if (sample.outcome == NetworkOutcome::ok && !sample.isThroughputShortfall() && sample.isFast()) {
        if (sample.isThroughputEvidence()) throughputEvidence = true;
        return;
    }
    if (sample.outcome != NetworkOutcome::ok) lowEvidenceAt = sample.at;
    throughputEvidence = false;
    goodProbes = 0;
}

bool NetworkBudget::dwellOver() const { return lowEvidenceAt && nowMicros() - *lowEvidenceAt >= kDwell; }

bool NetworkBudget::_canLeaveLow() const {
    return fastStreak >= 5 && dwellOver() && (throughputEvidence || goodProbes >= kGoodProbesToLeave);
}

std::optional<qint64> NetworkBudget::_medianMs() const {
    if (samples.isEmpty()) return std::nullopt;
    std::vector<qint64> ms;
    for (const auto& s : samples) ms.push_back(s.elapsedMs);
    std::sort(ms.begin(), ms.end());
    const size_t n = ms.size();
    if (n % 2 == 1) return ms[n / 2];
    return std::llround((ms[n / 2 - 1] + ms[n / 2]) / 2.0);
}

void NetworkBudget::_reevaluate(const NetworkSample& sample) {
    if (low) {
        if (_canLeaveLow()) _setLow(false, sample.toString());
        return;
    }
    int failures = 0;
    for (const auto& s : samples) {
        if (s.outcome != NetworkOutcome::ok) ++failures;
    }
    const auto median = _medianMs();
    if (failures >= 2 || (samples.size() >= 3 && median && *median > kSlowMedianMs)) _setLow(true, sample.toString());
}

void NetworkBudget::clearLowEvidence() {
    lowEvidenceAt.reset();
    lastProbeAt.reset();
    activeProbe.reset();
    activeProbeStartedAt.reset();
    throughputEvidence = false;
    goodProbes = 0;
}

void NetworkBudget::_setLow(bool value, const QString& trigger) {
    if (value == low) return;
    QString reason;
    if (!value) {
        reason = throughputEvidence ? QStringLiteral(" · 근거=처리량 증거")
                                    : QStringLiteral(" · 근거=탐침 ") + QString::number(goodProbes) + QStringLiteral("회");
    }
    const QString before = describe();
    low = value;
    fastStreak = 0;
    clearLowEvidence();
    if (value) lowEvidenceAt = nowMicros();
    storeVerdict(value);
    log(QStringLiteral("회선 판정 전환 → ") + (value ? QStringLiteral("LOW(좁음)") : QStringLiteral("NORMAL")) +
        QStringLiteral(" (직전 ") + trigger + reason + QStringLiteral(" · ") + before + QLatin1Char(')'));
    Q_EMIT changes(value);
}

void NetworkBudget::_maybeRestore(bool finalChance) {
    if (restoreAttempted) return;
    const std::optional<QString> stored = readStoredVerdict();
    if (!stored) {
        if (finalChance) restoreAttempted = true;
        return;
    }
    restoreAttempted = true;
    static const QRegularExpression form(QStringLiteral("^(LOW|NORMAL):(\\d{1,15})$"));
    const auto m = form.match(*stored);
    if (!m.hasMatch() || m.captured(1) != QLatin1String("LOW")) return;
    const qint64 at = m.captured(2).toLongLong();
    if (at > kLargestTimeMs) return;
    const qint64 ageMs = epochMs(nowMicros()) - at;
    if (ageMs < 0 || ageMs > kVerdictMaxAgeMs) return;
    low = true;
    fastStreak = 0;
    clearLowEvidence();
    lowEvidenceAt = nowMicros();
    log(QStringLiteral("직전 세션 판정 이어받음 → LOW(좁음) (") + QString::number(ageMs / 1000) + QStringLiteral("초 전 기록 · ") +
        QString::number(kVerdictMaxAgeMs / 60000) + QStringLiteral("분 이내) — 탈출 규칙은 그대로"));
    Q_EMIT changes(true);
}

void NetworkBudget::noteAppLifecycle(AppLifecycleState state) {
    const bool toForeground = !(state == AppLifecycleState::paused || state == AppLifecycleState::hidden ||
                                state == AppLifecycleState::detached);
    if (foreground && !toForeground) ++backgroundEpoch;
    foreground = toForeground;
}

QString NetworkBudget::describe() const {
    int failures = 0;
    for (const auto& s : samples) {
        if (s.outcome != NetworkOutcome::ok) ++failures;
    }
    const auto median = _medianMs();
    QString out = low ? QStringLiteral("LOW(좁음)") : QStringLiteral("NORMAL");
    out += QStringLiteral(" · 표본 ") + QString::number(samples.size()) + QLatin1Char('/') + QString::number(kWindow);
    out += QStringLiteral(" · 실패 ") + QString::number(failures);
    out += QStringLiteral(" · 중앙값 ") + (median ? QString::number(*median) : QStringLiteral("-")) +
           QStringLiteral("ms · 연속빠름 ") + QString::number(fastStreak);
    out += QStringLiteral(" · 채팅선행동기 ") + (chatCriticalSyncDone ? QStringLiteral("완료") : QStringLiteral("대기"));
    if (low) {
        out += QStringLiteral(" · 체류 ") +
               (lowEvidenceAt ? QString::number(wholeSeconds(nowMicros() - *lowEvidenceAt)) : QStringLiteral("-")) +
               QStringLiteral("s/") + QString::number(kDwellSeconds) + QStringLiteral("s · 처리량증거 ") +
               (throughputEvidence ? QStringLiteral("있음") : QStringLiteral("없음")) + QStringLiteral(" · 탐침 ") +
               QString::number(goodProbes) + QLatin1Char('/') + QString::number(kGoodProbesToLeave);
    }
    if (excludedBackground > 0 || excludedNoNetwork > 0) {
        out += QStringLiteral(" · 표본제외 백그라운드 ") + QString::number(excludedBackground) + QStringLiteral("/망없음 ") +
               QString::number(excludedNoNetwork);
    }
    return out;
}

// ---------------------------------------------------------------------------
// Background gate and probes

ProbeTallyPtr NetworkBudget::_takeProbeTicket() {
    if (!low || throughputEvidence) return nullptr;
    const TimePoint now = nowMicros();
    if (activeProbe) {
        if (!activeProbeStartedAt || now - *activeProbeStartedAt < kProbeExpiry) return nullptr;
        log(QStringLiteral("탐침 표시권 만료 — 120초 동안 끝나지 않은 배경 작업의 표시권을 회수"));
        activeProbe.reset();
        activeProbeStartedAt.reset();
    }
    if (fastStreak < 5 || !dwellOver()) return nullptr;
    if (lastProbeAt && now - *lastProbeAt < kProbeSpacing) return nullptr;
    activeProbe = std::make_shared<ProbeTally>();
    activeProbeStartedAt = now;
    lastProbeAt = now;
    return activeProbe;
}

void NetworkBudget::_finishProbe(const ProbeTallyPtr& tally, const QString& label,
                                 const std::optional<TimePoint>& lastProbeAtBefore) {
    if (!tally || tally != activeProbe) return;
    activeProbe.reset();
    activeProbeStartedAt.reset();
    if (!low) return;
    if (tally->count == 0) {
        // The job made no request: the empty probe does not delay the next one.
        lastProbeAt = lastProbeAtBefore;
        return;
    }
    const bool good = tally->allFast && !tally->shortfall && !throughputEvidence;
    if (good) ++goodProbes;
    const QString result = throughputEvidence ? QStringLiteral("처리량 증거 확보")
                           : good ? QStringLiteral("작고 빠름(") + QString::number(goodProbes) + QStringLiteral("/3)")
                                  : QStringLiteral("좁음 확인");
    log(QStringLiteral("탐침 결과 — ") + label + QStringLiteral(" 표본 ") + QString::number(tally->count) +
        QStringLiteral("건 · ") + result);
    if (_canLeaveLow()) _setLow(false, QStringLiteral("탐침 ") + label);
}

QCoro::Task<NetworkBudget::GateTurn> NetworkBudget::enterGate(QString label, Micros maxWait) {
    auto previous = backgroundTail;
    auto own = Signal::create();
    backgroundTail = own;
    const SteadyPoint started = steadyNow();
    if (!previous->isCompleted()) {
        auto waited = Completer<bool>::create();
        previous->onComplete([waited](const Signal::Result&) { waited->complete(true); });
        const TimerId timer = Clock::instance().schedule(maxWait, nullptr, [waited] { waited->complete(false); });
        const bool inTurn = co_await waited->wait();
        Clock::instance().cancel(timer);
        if (!inTurn) {
            log(QStringLiteral("배경 동기화 순서 대기 상한(") + QString::number(wholeSeconds(maxWait)) + QStringLiteral("초) — ") +
                label + QStringLiteral(" 그냥 출발"));
        }
    }
    const qint64 waitedMs = std::chrono::duration_cast<std::chrono::milliseconds>(steadyNow() - started).count();
    if (waitedMs >= 50) {
        log(QStringLiteral("배경 동기화 직렬화 — ") + label + QStringLiteral(" 앞 작업 대기 ") + QString::number(waitedMs) +
            QStringLiteral("ms"));
    }
    GateTurn turn;
    turn.own = own;
    turn.lastProbeAtBefore = lastProbeAt;
    turn.tally = _takeProbeTicket();
    if (turn.tally) log(QStringLiteral("탐침 표시 — ") + label + QStringLiteral(" (처리량 증거 대기 중)"));
    co_return turn;
}

void NetworkBudget::leaveGate(const GateTurn& turn, const QString& label) {
    if (turn.tally) _finishProbe(turn.tally, label, turn.lastProbeAtBefore);
    if (!turn.own->isCompleted()) turn.own->complete(Unit{});
}

TaskContext NetworkBudget::gatedContext(const TaskContext& context, const GateTurn& turn) {
    TaskContext inner = context.with(kBudgetBackgroundGateKey, true).with(kBackgroundWorkKey, true);
    if (turn.tally) inner = inner.with(kBudgetProbeKey, turn.tally);
    return inner;
}

QCoro::Task<void> NetworkBudget::awaitQuietLine() {
    const SteadyPoint deadline = steadyNow() + kQuietLimit;
    while (steadyNow() < deadline) {
        const bool quiet = !lastSampleAt || nowMicros() - *lastSampleAt >= kQuietAfter;
        if (chatCriticalSyncDone && quiet) co_return;
        co_await sleepFor(processContext(), std::chrono::milliseconds(500));
    }
    log(QStringLiteral("한산 대기 상한 도달 — 조건 미충족이지만 진행(60초)"));
}
