// The network budget's verdict from sample tables on a test clock: entering
// and leaving LOW, the dwell, exclusions, the stored verdict, the background
// gate, probes and the quiet line.
#include <gtest/gtest.h>

#include "common/debug_log.h"
#include "lib_data/lib_korv_data_shared_preference.h"
#include "lib_data/network_budget/network_budget.h"
#include "library_statusManager/korv_interface_provider.h"
#include "platform/preference_store.h"
#include "support/gtest_qt.h"
#include "support/task_runner.h"
#include "support/temp_dir.h"
#include "support/test_clock.h"

using namespace korv;
using namespace std::chrono_literals;
using O = NetworkOutcome;

class BudgetTest : public ::testing::Test {
protected:
    void SetUp() override {
        KORV_INTERFACE_PROVIDER::instance().setPreferenceStore(nullptr);
        NetworkBudget::resetForTesting();
        setDebugAreaFlag(DebugArea::BUDGET, true);
        setDebugConsoleSink([this](const QString& line) { logLines.append(line); });
    }
    void TearDown() override {
        setDebugConsoleSink(nullptr);
        setDebugAreaFlag(DebugArea::BUDGET, false);
        KORV_INTERFACE_PROVIDER::instance().setPreferenceStore(nullptr);
    }
    NetworkBudget& budget() { return NetworkBudget::instance(); }
    void sample(qint64 ms, O outcome = O::ok, std::optional<qint64> bytes = std::nullopt, const TaskContext& ctx = {}) {
        budget().recordSample(ms, QStringLiteral("getroom"), budget().backgroundEpoch, false, outcome, bytes, ctx);
    }
    void fast(int n) {
        for (int i = 0; i < n; ++i) sample(100);
    }
    void enterLow() {
        sample(100, O::timeout);
        sample(100, O::networkError);
        ASSERT_TRUE(budget().low);
    }
    void loadPreferences() {
        KORV_INTERFACE_PROVIDER::instance().setPreferenceStore(PreferenceStore::open(dir.path() + "/prefs.ini"));
    }
    bool logged(const QString& text) const {
        for (const auto& l : logLines) {
            if (l.contains(text)) return true;
        }
        return false;
    }

    korvtest::TestClock clock;
    korvtest::TempDir dir;
    QStringList logLines;
};

TEST_F(BudgetTest, EntersLowOnFailuresOrASlowMedian) {
    struct Case {
        const char* name;
        std::vector<std::pair<qint64, O>> samples;
        bool low;
    };
    const Case cases[] = {
        {"two timeouts after five fast",
         {{100, O::ok}, {100, O::ok}, {100, O::ok}, {100, O::ok}, {100, O::ok}, {100, O::timeout}, {100, O::timeout}},
         true},
        {"median 4001 over three", {{4001, O::ok}, {4001, O::ok}, {100, O::ok}}, true},
        {"median exactly 4000", {{4000, O::ok}, {4000, O::ok}, {100, O::ok}}, false},
        {"two slow samples never", {{9000, O::ok}, {9000, O::ok}}, false},
        {"even count rounds the middle pair", {{1000, O::ok}, {3000, O::ok}, {5000, O::ok}, {7000, O::ok}}, false},
        {"a fifth sample lifts the median", {{1000, O::ok}, {3000, O::ok}, {5000, O::ok}, {7000, O::ok}, {8000, O::ok}},
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NetworkBudget::resetForTesting();
        int changes = 0;
        QObject::connect(&budget(), &NetworkBudget::changes, [&](bool) { ++changes; });
        for (const auto& [ms, outcome] : c.samples) sample(ms, outcome);
        EXPECT_EQ(budget().low, c.low);
        EXPECT_EQ(changes, c.low ? 1 : 0);
    }
    // The window keeps the last five.
    sample(9000);
    EXPECT_EQ(budget().samples.size(), 5);
    EXPECT_EQ(budget().samples.first().elapsedMs, 3000);
}

TEST_F(BudgetTest, SampleThroughputClasses) {
    struct Case {
        qint64 ms;
        std::optional<qint64> bytes;
        bool fast, evidence, shortfall;
    };
    const Case cases[] = {
        {1000, 65536, true, true, false},   // 64 KiB/s
        {100, 16383, true, false, false},   // too small to count either way
        {1000, 20000, true, false, true},   // large but slow
        {2500, 65536, false, false, true},  // slow
        {100, std::nullopt, true, false, false},
    };
    for (const auto& c : cases) {
        NetworkSample s{QStringLiteral("x"), c.ms, O::ok, nowMicros(), c.bytes};
        EXPECT_EQ(s.isFast(), c.fast) << c.ms;
        EXPECT_EQ(s.isThroughputEvidence(), c.evidence) << c.ms;
        EXPECT_EQ(s.isThroughputShortfall(), c.shortfall) << c.ms;
    }
    EXPECT_EQ((NetworkSample{QStringLiteral("getroom"), 350, O::ok, nowMicros(), 1536}).toString(),
              QStringLiteral("getroom 350ms ok ↓1.5KB"));
}

TEST_F(BudgetTest, LeavingLowNeedsTheDwellAFastStreakAndEvidence) {
    enterLow();
    clock.advance(10s);
    sample(1000, O::ok, 65536);  // throughput evidence
    fast(4);
    EXPECT_TRUE(budget().low);  // dwell of 90 s not over
    EXPECT_TRUE(budget().throughputEvidence);

    clock.advance(40s);
    sample(100, O::timeout);  // restarts the dwell, drops the evidence
    EXPECT_FALSE(budget().throughputEvidence);
    EXPECT_EQ(budget().goodProbes, 0);
    clock.advance(89s);
    sample(1000, O::ok, 65536);
    fast(4);
    EXPECT_TRUE(budget().low);
    clock.advance(1s);
    fast(1);
    EXPECT_FALSE(budget().low);
    EXPECT_TRUE(logged(QStringLiteral("회선 판정 전환 → NORMAL (직전 getroom 100ms ok · 근거=처리량 증거 · LOW(좁음)")));
    EXPECT_EQ(budget().fastStreak, 0);
}

TEST_F(BudgetTest, BackgroundAndNoNetworkSamplesAreLeftOut) {
    const int epoch = budget().backgroundEpoch;
    budget().noteAppLifecycle(AppLifecycleState::paused);
    budget().noteAppLifecycle(AppLifecycleState::resumed);
    // Started before the move to the background, ended after the return.
    budget().recordSample(100, QStringLiteral("getroom"), epoch, false, O::timeout);
    budget().recordSample(100, QStringLiteral("getroom"), budget().backgroundEpoch, true, O::networkError);
    EXPECT_TRUE(budget().samples.isEmpty());
    EXPECT_EQ(budget().excludedBackground, 1);
    EXPECT_EQ(budget().excludedNoNetwork, 1);
    EXPECT_TRUE(budget().lastSampleAt.has_value());
    EXPECT_TRUE(budget().describe().endsWith(QStringLiteral(" · 표본제외 백그라운드 1/망없음 1")));
    // The OS reports no network at all: the sample is not kept either.
    budget().osNetworkUp = false;
    sample(100, O::timeout);
    sample(100, O::timeout);
    EXPECT_FALSE(budget().low);
}

TEST_F(BudgetTest, StatusText) {
    sample(3000, O::timeout);
    sample(1200);
    sample(800);
    EXPECT_EQ(budget().describe(), QStringLiteral("NORMAL · 표본 3/5 · 실패 1 · 중앙값 1200ms · 연속빠름 2 · 채팅선행동기 대기"));
    sample(100, O::timeout);
    clock.advance(12s);
    EXPECT_EQ(budget().describe(),
              QStringLiteral("LOW(좁음) · 표본 4/5 · 실패 2 · 중앙값 1000ms · 연속빠름 0 · 채팅선행동기 대기 · 체류 12s/90s · "
                             "처리량증거 없음 · 탐침 0/3"));
}

TEST_F(BudgetTest, StoredVerdictIsAdoptedForTenMinutes) {
    const qint64 nowMs = std::chrono::duration_cast<std::chrono::milliseconds>(nowMicros().time_since_epoch()).count();
    struct Case {
        const char* name;
        QString stored;
        bool adopted;
    };
    const Case cases[] = {
        {"LOW 9 minutes old", QStringLiteral("LOW:%1").arg(nowMs - 540'000), true},
        {"LOW exactly 10 minutes old", QStringLiteral("LOW:%1").arg(nowMs - 600'000), true},
        {"LOW 11 minutes old", QStringLiteral("LOW:%1").arg(nowMs - 660'000), false},
        {"NORMAL", QStringLiteral("NORMAL:%1").arg(nowMs - 1000), false},
        {"in the future", QStringLiteral("LOW:%1").arg(nowMs + 1000), false},
        {"malformed", QStringLiteral("LOW:12a"), false},
    };
    loadPreferences();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NetworkBudget::resetForTesting();
        setKorvPreferString(NetworkBudget::kVerdictKey, QString(), QString(), c.stored);
        EXPECT_EQ(budget().isLow(), c.adopted);
        EXPECT_TRUE(budget().restoreAttempted);
    }
    // A change is stored with its moment.
    NetworkBudget::resetForTesting();
    setKorvPreferString(NetworkBudget::kVerdictKey, QString(), QString(), QString());
    enterLow();
    EXPECT_EQ(getKorvPreferString(NetworkBudget::kVerdictKey, QString(), QString()), QStringLiteral("LOW:%1").arg(nowMs));
}

TEST_F(BudgetTest, RestoreWaitsForPreferencesUntilTheFirstKeptSample) {
    EXPECT_FALSE(budget().isLow());
    EXPECT_FALSE(budget().restoreAttempted);  // tried again later
    sample(100);
    EXPECT_TRUE(budget().restoreAttempted);  // the last chance has passed
    loadPreferences();
    const qint64 nowMs = std::chrono::duration_cast<std::chrono::milliseconds>(nowMicros().time_since_epoch()).count();
    setKorvPreferString(NetworkBudget::kVerdictKey, QString(), QString(), QStringLiteral("LOW:%1").arg(nowMs));
    EXPECT_FALSE(budget().isLow());
}

// ---------------------------------------------------------------------------
// Background gate

namespace {
QCoro::Task<int> job(std::vector<QString>* trace, QString name, SignalPtr release, TaskContext ctx,
                     std::vector<TaskContext>* seen = nullptr) {
    trace->push_back(name + QStringLiteral(" start"));
    if (seen) seen->push_back(ctx);
    co_await release->wait();
    trace->push_back(name + QStringLiteral(" end"));
    co_return 1;
}
}  // namespace

TEST_F(BudgetTest, NormalLineRunsBackgroundJobsAtOnceLowLineOneAfterTheOther) {
    std::vector<QString> trace;
    std::vector<TaskContext> seen;
    auto r1 = Signal::create(), r2 = Signal::create();
    auto run = [&](QString name, SignalPtr release, Micros maxWait = 20s) {
        return startDetached(budget().runBackground<int>(
            name, [&, name, release](TaskContext c) { return job(&trace, name, release, c, &seen); }, maxWait));
    };
    auto a = run(QStringLiteral("a"), r1);
    auto b = run(QStringLiteral("b"), r2);
    EXPECT_EQ(trace, (std::vector<QString>{QStringLiteral("a start"), QStringLiteral("b start")}));
    EXPECT_TRUE(isBackgroundWork(seen[0]));
    r1->complete(Unit{});
    r2->complete(Unit{});

    enterLow();
    trace.clear();
    auto r3 = Signal::create(), r4 = Signal::create(), r5 = Signal::create();
    auto c = run(QStringLiteral("c"), r3);
    auto d = run(QStringLiteral("d"), r4);
    EXPECT_EQ(trace, (std::vector<QString>{QStringLiteral("c start")}));
    r3->complete(Unit{});
    EXPECT_EQ(trace.back(), QStringLiteral("d start"));
    // d takes long: e goes after its own 3-s wait anyway.
    auto e = run(QStringLiteral("e"), r5, 3s);
    clock.advance(3s);
    EXPECT_EQ(trace.back(), QStringLiteral("e start"));
    EXPECT_TRUE(logged(QStringLiteral("배경 동기화 순서 대기 상한(3초) — e 그냥 출발")));
    EXPECT_TRUE(seen.back().get<bool>(kBudgetBackgroundGateKey).value_or(false));

    // A job started from inside a gated job runs at once.
    auto nested = startDetached(budget().runBackground<int>(
        QStringLiteral("nested"), [](TaskContext) -> QCoro::Task<int> { co_return 7; }, 20s, seen.back()));
    ASSERT_TRUE(nested->isCompleted());
    EXPECT_EQ(std::get<1>(nested->result()), 7);
    r4->complete(Unit{});
    r5->complete(Unit{});
    EXPECT_TRUE(e->isCompleted());
}

TEST_F(BudgetTest, ThreeGoodProbesAfterTheDwellSwitchToNormal) {
    enterLow();
    clock.advance(90s);
    fast(5);
    ASSERT_TRUE(budget().low);
    auto probe = [&](bool makesRequest) {
        return startDetached(budget().runBackground<int>(
            QStringLiteral("boxResponses/deferred"), [&, makesRequest](TaskContext ctx) -> QCoro::Task<int> {
                if (makesRequest) sample(150, O::ok, 2000, ctx);
                co_return 0;
            }));
    };
    // A job that made no request does not use up the probe spacing.
    probe(false);
    EXPECT_FALSE(budget().lastProbeAt.has_value());
    probe(true);
    EXPECT_EQ(budget().goodProbes, 1);
    probe(true);  // within 60 s of the last probe: no ticket
    EXPECT_EQ(budget().goodProbes, 1);
    clock.advance(60s);
    probe(true);
    clock.advance(60s);
    probe(true);
    EXPECT_FALSE(budget().low);
    EXPECT_TRUE(logged(QStringLiteral("근거=탐침 3회")));
}

TEST_F(BudgetTest, AProbeThatNeverEndsIsDroppedAfter120Seconds) {
    enterLow();
    clock.advance(90s);
    fast(5);
    auto hang = Signal::create();
    startDetached(budget().runBackground<int>(
        QStringLiteral("stuck"), [hang](TaskContext) -> QCoro::Task<int> {
            co_await hang->wait();
            co_return 0;
        }));
    ASSERT_TRUE(budget().activeProbe != nullptr);
    clock.advance(119s);
    EXPECT_EQ(budget()._takeProbeTicket(), nullptr);
    clock.advance(1s);
    EXPECT_NE(budget()._takeProbeTicket(), nullptr);
    EXPECT_TRUE(logged(QStringLiteral("탐침 표시권 만료")));
    hang->complete(Unit{});
}

TEST_F(BudgetTest, QuietLineWaitsForTheChatSyncAndThreeQuietSeconds) {
    auto unit = [](QCoro::Task<void> t) -> QCoro::Task<Unit> {
        co_await std::move(t);
        co_return Unit{};
    };
    sample(100);
    auto early = startDetached(unit(budget().awaitQuietLine()));
    clock.advance(59500ms);
    EXPECT_FALSE(early->isCompleted());
    clock.advance(500ms);
    EXPECT_TRUE(early->isCompleted());
    EXPECT_TRUE(logged(QStringLiteral("한산 대기 상한 도달")));

    budget().noteChatCriticalSyncDone();
    sample(100);
    auto quiet = startDetached(unit(budget().awaitQuietLine()));
    clock.advance(2500ms);
    EXPECT_FALSE(quiet->isCompleted());
    clock.advance(500ms);
    EXPECT_TRUE(quiet->isCompleted());
}
