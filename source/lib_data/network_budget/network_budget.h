#pragma once
// The process-wide rating of the line to the server: LOW (slow or failing) or
// NORMAL, built from samples of recent REST exchanges and read wherever work
// can be paced or deferred. A LOW verdict survives a restart for 10 minutes.
// On a LOW line background jobs run one after the other through
// runBackground, and now and then one of them probes whether the line is
// fast again.
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

#include <QList>
#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include "common/korv_clock.h"
#include "lib_data/http_helpers/shared_http_transport.h"
#include "platform/app_lifecycle_source.h"
#include "platform/async.h"
#include "platform/task_context.h"

enum class NetworkOutcome { ok, timeout, networkError };
QString networkOutcomeName(NetworkOutcome outcome);


struct NetworkSample {
    QString label;
    qint64 elapsedMs = 0;
    NetworkOutcome outcome = NetworkOutcome::ok;
    korv::TimePoint at;
    std::optional<qint64> responseBytes;

    bool isFast() const;
    std::optional<qint64> bytesPerSec() const;
    bool isThroughputEvidence() const;
    bool isThroughputShortfall() const;
    QString toString() const;
};

// The samples counted inside one probe.
struct ProbeTally {
    int count = 0;
    bool allFast = true;
    bool shortfall = false;
};
using ProbeTallyPtr = std::shared_ptr<ProbeTally>;

inline constexpr const char* kBudgetBackgroundGateKey = "korvaniNetworkBudgetBackgroundGate";
inline constexpr const char* kBudgetProbeKey = "korvaniNetworkBudgetProbe";

class NetworkBudget : public QObject {
    Q_OBJECT
public:
    static constexpr int kWindow = 5;
    static constexpr qint64 kFastMs = 2000;
    static constexpr qint64 kMinThroughputBytes = 16384;
    static constexpr qint64 kThroughputBytesPerSec = 49152;
    static constexpr qint64 kSlowMedianMs = 4000;
    static constexpr int kDwellSeconds = 90;
    static constexpr int kGoodProbesToLeave = 3;
    static inline const QString kVerdictKey = QStringLiteral("network_budget_last_verdict");

    static NetworkBudget& instance();
    // Tests: a new budget in its initial state.
    static void resetForTesting();

    bool isLow();
    void recordSample(qint64 elapsedMs, const QString& label, int backgroundEpochAtStart, bool osNoNetwork,
                      NetworkOutcome outcome, std::optional<qint64> responseBytes = std::nullopt,
                      const korv::TaskContext& context = {});
    void noteAppLifecycle(AppLifecycleState state);
    QList<NetworkSample> recentSamples() const { return samples; }
    QString describe() const;
    void _maybeRestore(bool finalChance = false);
    std::optional<qint64> _medianMs() const;
    bool _canLeaveLow() const;

    // Background work: at once on a NORMAL line (marked as background for the
    // pool), one after the other on a LOW line, each waiting at most maxWait
    // for the job queued before it.
    template <class T>
    QCoro::Task<T> runBackground(QString label, std::function<QCoro::Task<T>(korv::TaskContext)> work,
                                 korv::Micros maxWait = std::chrono::seconds(20), korv::TaskContext context = {});
    // Completes when the line is quiet (no sample for 3 s, after the critical
    // chat sync), or after 60 s in any case.
    QCoro::Task<void> awaitQuietLine();
    void noteChatCriticalSyncDone() { chatCriticalSyncDone = true; }
    ProbeTallyPtr _takeProbeTicket();
    void _finishProbe(const ProbeTallyPtr& tally, const QString& label,
                      const std::optional<korv::TimePoint>& lastProbeAtBefore);

    bool low = false;
    bool restoreAttempted = false;
    QList<NetworkSample> samples;
    int fastStreak = 0;
    std::optional<korv::TimePoint> lowEvidenceAt;
    bool throughputEvidence = false;
    int goodProbes = 0;
    std::optional<korv::TimePoint> lastProbeAt;
    ProbeTallyPtr activeProbe;
    std::optional<korv::TimePoint> activeProbeStartedAt;
    bool osNetworkUp = true;
    std::optional<korv::TimePoint> lastSampleAt;
    bool foreground = true;
    int backgroundEpoch = 0;
    int excludedBackground = 0;
    int excludedNoNetwork = 0;
    bool chatCriticalSyncDone = false;
    korv::SignalPtr backgroundTail;

Q_SIGNALS:
    // Every change of the verdict; true = LOW.
    void changes(bool low);

private:
    NetworkBudget();
    void _noteLowEvidence(const NetworkSample& sample, const korv::TaskContext& context);
    void _reevaluate(const NetworkSample& sample);
    void _setLow(bool value, const QString& trigger);
    void clearLowEvidence();
    bool dwellOver() const;

    struct GateTurn {
        korv::SignalPtr own;
        ProbeTallyPtr tally;
        std::optional<korv::TimePoint> lastProbeAtBefore;
    };
    QCoro::Task<GateTurn> enterGate(QString label, korv::Micros maxWait);
    void leaveGate(const GateTurn& turn, const QString& label);
    static korv::TaskContext gatedContext(const korv::TaskContext& context, const GateTurn& turn);
};

template <class T>
QCoro::Task<T> NetworkBudget::runBackground(QString label, std::function<QCoro::Task<T>(korv::TaskContext)> work,
                                            korv::Micros maxWait, korv::TaskContext context) {
    _maybeRestore();
    if (!low) co_return co_await korv::runAsBackgroundWork<T>(context, work);
    if (context.get<bool>(kBudgetBackgroundGateKey).value_or(false)) co_return co_await work(context);
    const GateTurn turn = co_await enterGate(label, maxWait);
    std::exception_ptr failure;
    if constexpr (std::is_void_v<T>) {
        try {
            co_await work(gatedContext(context, turn));
        } catch (...) {
            failure = std::current_exception();
        }
        leaveGate(turn, label);
        if (failure) std::rethrow_exception(failure);
    } else {
        std::optional<T> result;
        try {
            result.emplace(co_await work(gatedContext(context, turn)));
        } catch (...) {
            failure = std::current_exception();
        }
        leaveGate(turn, label);
        if (failure) std::rethrow_exception(failure);
        co_return std::move(*result);
    }
}
