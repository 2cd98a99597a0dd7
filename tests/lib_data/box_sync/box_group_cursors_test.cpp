// Box cursors, the plan of a box pass, its execution against a scripted
// read, and the follow-up policy of a pass.
#include <gtest/gtest.h>

#include <deque>

#include "common/korv_time_text.h"
#include "lib_data/box_sync/box_fetch.h"
#include "lib_data/box_sync/box_group_cursors.h"
#include "lib_data/box_sync/box_live_refresh.h"
#include "lib_data/box_sync/box_plan_executor.h"
#include "platform/preference_store.h"
#include "support/task_runner.h"
#include "support/temp_dir.h"
#include "support/test_clock.h"

// Scoped: the folder's other tests share this file's unity batch.
namespace box_group_cursors_test {
using namespace korv::box_sync;
using korv::TimePoint;

namespace {

TimePoint at(const char* text) { return *korv::parseDateTime(std::string_view(text)); }

BoxGroupCursors unboundStore() { return BoxGroupCursors(PrefsOwedMarkerStore(QStringLiteral("k"), [] { return nullptr; })); }

// Every kind of the groups read in full once, so that later plans go incremental.
void completeGroups(BoxGroupCursors& c, const QStringList& groups, const char* when) {
    for (const QString& g : groups) {
        for (BoxCursorKind k : {BoxCursorKind::s, BoxCursorKind::p, BoxCursorKind::r}) c.confirm(g, k, std::nullopt, at(when), std::nullopt);
    }
}

}  // namespace

TEST(BoxGroupCursors, ConfirmMovesForwardOnlyUnderItsGuards) {
    korvtest::TestClock clock(at("2025-03-01T12:00:00Z"));
    BoxGroupCursors c = unboundStore();
    EXPECT_FALSE(c.confirm("1", BoxCursorKind::s, std::nullopt, at("2025-03-01T10:00:00Z"), std::nullopt));
    c.bind("7", "db1");

    const struct {
        const char* old;
        const char* row;
        const char* server;
        const char* since;
        bool changed;
        const char* result;
    } cases[] = {
        {"10:00:00", "09:59:00", "10:03:00", "10:00:00", true, "10:01:00"},
        {"10:00:00", "10:05:00", nullptr, "10:00:00", true, "10:05:00"},
        {"10:05:00", "10:01:00", "10:04:00", "10:05:00", false, "10:05:00"},
        {"10:05:00", nullptr, nullptr, "10:06:00", false, "10:05:00"},  // since later than the cursor
        {nullptr, "10:00:00", nullptr, "09:00:00", false, nullptr},       // incremental without a cursor
    };
    auto day = [](const char* t) { return t ? std::optional<TimePoint>(at((std::string("2025-03-01T") + t + "Z").c_str())) : std::nullopt; };
    int group = 0;
    for (const auto& k : cases) {
        const QString g = QString::number(++group);
        if (k.old) c.confirm(g, BoxCursorKind::p, std::nullopt, day(k.old), std::nullopt);
        EXPECT_EQ(c.confirm(g, BoxCursorKind::p, day(k.server), day(k.row), day(k.since)), k.changed) << group;
        EXPECT_EQ(c.confirmedCursor(g, BoxCursorKind::p), day(k.result)) << group;
    }
    // A full read sets the flag, an "m" read only its cursor; an empty full read confirms nothing.
    EXPECT_TRUE(c.isFullDone("1", BoxCursorKind::p));
    c.confirm("9", BoxCursorKind::m, std::nullopt, at("2025-03-01T10:00:00Z"), std::nullopt);
    EXPECT_TRUE(c.isFullDone("9", BoxCursorKind::m));
    EXPECT_FALSE(c.confirm("9", BoxCursorKind::s, std::nullopt, std::nullopt, std::nullopt));
    EXPECT_FALSE(c.isFullDone("9", BoxCursorKind::s));
    EXPECT_EQ(c.sendCursor("1", BoxCursorKind::p), at("2025-03-01T10:00:58Z"));
    EXPECT_FALSE(c.sendCursor("9", BoxCursorKind::s));
    EXPECT_EQ(c.retainGroups({}), 0);
    EXPECT_EQ(c.retainGroups({"1"}), 5);
}

TEST(BoxGroupCursors, PersistAndRebindAcrossUsersAndDatabases) {
    korvtest::TempDir dir;
    auto prefs = korv::PreferenceStore::open(dir.file(QStringLiteral("prefs.ini")));
    korv::PreferenceStore* raw = prefs.get();
    auto store = [raw] { return PrefsOwedMarkerStore(QStringLiteral("box_group_cursors_v1"), [raw] { return raw; }); };
    BoxGroupCursors first(store());
    EXPECT_FALSE(first.bind("7", "db1"));
    completeGroups(first, {"100"}, "2025-03-01T10:00:00Z");
    EXPECT_TRUE(first.persist());
    EXPECT_FALSE(first.dirty());

    BoxGroupCursors again(store());
    EXPECT_FALSE(again.bind("7", "db1"));
    EXPECT_TRUE(again.isFullDone("100", BoxCursorKind::r));
    EXPECT_EQ(again.encode(), first.encode());
    EXPECT_TRUE(again.bind("7", "db2"));
    EXPECT_FALSE(again.isFullDone("100", BoxCursorKind::r));

    raw->setString(QStringLiteral("box_group_cursors_v1"), QStringLiteral("{nope"));
    BoxGroupCursors broken(store());
    EXPECT_FALSE(broken.bind("7", "db1"));

    // Without preferences the cursors live in memory and persisting says so.
    BoxGroupCursors memoryOnly = unboundStore();
    memoryOnly.bind("7", "db1");
    completeGroups(memoryOnly, {"100"}, "2025-03-01T10:00:00Z");
    EXPECT_FALSE(memoryOnly.persist());
    EXPECT_TRUE(memoryOnly.dirty());
}

TEST(BoxSyncPlan, AllGroupsPlanOrdersCurrentIncrementalThenFull) {
    BoxGroupCursors c = unboundStore();
    c.bind("7", "db");
    QStringList groups{"0", "1", "", "1"};
    for (int i = 2; i <= 41; ++i) groups << QString::number(i);
    completeGroups(c, {"2", "3"}, "2025-03-01T10:00:00Z");
    c.confirm("4", BoxCursorKind::s, std::nullopt, at("2025-03-01T09:00:00Z"), std::nullopt);

    const PerGroupBoxSyncPlan plan = planPerGroupBoxSync("1", c, false, groups, false, false, true, {"40"});
    EXPECT_EQ(plan.groupCount, 41);
    EXPECT_EQ(plan.currentGroup, QStringLiteral("1"));
    const auto& current = std::get<BoxGroupStep>(plan.steps[0]);
    EXPECT_TRUE(current.isCurrent);
    EXPECT_EQ(current.calls.size(), 3u);
    const auto& s = std::get<BoxBatchStep>(plan.steps[1]).call;
    EXPECT_EQ(s.groups, (QStringList{"2", "3", "4"}));
    EXPECT_TRUE(s.all);
    EXPECT_EQ(s.sent, at("2025-03-01T08:59:58Z"));
    EXPECT_EQ(std::get<BoxBatchStep>(plan.steps[2]).call.groups, (QStringList{"2", "3"}));
    EXPECT_FALSE(std::get<BoxBatchStep>(plan.steps[2]).call.all);
    // 38 groups lack public reads: batches of 16, 16 and 6, recent group first.
    const auto& p1 = std::get<BoxBatchStep>(plan.steps[4]).call;
    EXPECT_EQ(p1.groups.size(), 16);
    EXPECT_EQ(p1.groups.first(), QStringLiteral("40"));
    EXPECT_EQ(std::get<BoxBatchStep>(plan.steps[6]).call.groups.size(), 6);
    EXPECT_EQ(std::get<BoxGroupStep>(plan.steps[7]).group, QStringLiteral("40"));
    EXPECT_EQ(plan.incrementalGroups, (QStringList{"2", "3"}));
    EXPECT_TRUE(plan.fullGroups.contains("4"));
    EXPECT_TRUE(plan.describe().contains(QStringLiteral(",…(+27)")));

    const PerGroupBoxSyncPlan held = planPerGroupBoxSync("1", c, false, groups, false, false, false, {});
    EXPECT_EQ(held.deferredGroups.size(), 38);
    EXPECT_EQ(held.steps.size(), 4u);

    const PerGroupBoxSyncPlan narrow = planPerGroupBoxSync("99", c, false, groups, true, false, true, {});
    EXPECT_TRUE(narrow.currentGroup.isEmpty());
    for (const auto& step : narrow.steps) {
        if (const auto* g = std::get_if<BoxGroupStep>(&step)) EXPECT_TRUE(g->laned);
    }
    const PerGroupBoxSyncPlan offline = planPerGroupBoxSync("1", c, false, groups, true, true, true, {});
    EXPECT_TRUE(offline.steps.empty());
    EXPECT_TRUE(offline.describe().endsWith(QStringLiteral(" · 연결 없음 — 요청 없이 다음에 다시")));

    EXPECT_EQ(pickPassFirstGroup("", {"1", "2"}, {"5", "2"}), std::make_pair(QStringLiteral("2"), QStringLiteral("recent-room")));
}

namespace {

// A scripted read: results per call in order; a missing script entry succeeds.
struct ScriptedReads {
    std::deque<BoxSyncCallResult> script;
    QStringList calls;
    QCoro::Task<BoxSyncCallResult> read(BoxSyncCall call) {
        calls << call.text();
        BoxSyncCallResult r{true, false, at("2025-03-01T10:00:00Z"), std::nullopt, 1};
        if (!script.empty()) {
            r = script.front();
            script.pop_front();
        }
        co_return r;
    }
};

BoxPlanOperations opsOver(ScriptedReads& reads, bool networkComesBack) {
    BoxPlanOperations ops;
    ops.fetchCall = [&reads](BoxSyncCall c) { return reads.read(std::move(c)); };
    ops.waitForNetwork = [networkComesBack]() -> QCoro::Task<bool> { co_return networkComesBack; };
    return ops;
}

const BoxSyncCallResult kFailed{};
const BoxSyncCallResult kNoNetwork{false, true, std::nullopt, std::nullopt, 0};

}  // namespace

TEST(BoxPlanExecution, RetriesIncrementalOnceAndSplitsAFailedFullBatch) {
    BoxGroupCursors c = unboundStore();
    c.bind("7", "db");
    completeGroups(c, {"1", "2"}, "2025-03-01T09:00:00Z");
    const PerGroupBoxSyncPlan plan = planPerGroupBoxSync("", c, false, {"1", "2", "3", "4"}, false, false, true, {});
    ScriptedReads reads;
    reads.script = {kFailed, BoxSyncCallResult{true, false, at("2025-03-01T10:00:00Z"), std::nullopt, 2}};
    // s retried and ok; p ok; r ok; the public full batch of 3 and 4 fails, then every split read succeeds.
    reads.script.insert(reads.script.end(), {BoxSyncCallResult{true, false, std::nullopt, std::nullopt, 0},
                                             BoxSyncCallResult{true, false, std::nullopt, std::nullopt, 0}, kFailed});
    const PerGroupBoxSyncOutcome out = korvtest::runTask(executePerGroupBoxSyncPlan(plan, &c, opsOver(reads, true)));
    EXPECT_EQ(out.failedCalls.size(), 1u);  // only the public batch
    EXPECT_TRUE(out.unfinishedGroups.isEmpty());
    EXPECT_EQ(reads.calls[0], reads.calls[1]);
    EXPECT_TRUE(reads.calls.contains(QStringLiteral("BoxSyncCall(p 3 sent=전체)")));
    EXPECT_TRUE(reads.calls.contains(QStringLiteral("BoxSyncCall(p 4 sent=전체)")));
    EXPECT_TRUE(c.incompleteGroups({"1", "2", "3", "4"}).isEmpty());
    EXPECT_EQ(c.confirmedCursor("1", BoxCursorKind::s), at("2025-03-01T10:00:00Z"));
}

TEST(BoxPlanExecution, NarrowLineStopsAtAFailureAndOfflineStopsWithoutCountingOne) {
    BoxGroupCursors c = unboundStore();
    c.bind("7", "db");
    const PerGroupBoxSyncPlan narrow = planPerGroupBoxSync("", c, false, {"1", "2", "3"}, true, false, true, {});
    ScriptedReads reads;
    reads.script = {BoxSyncCallResult{true, false, std::nullopt, at("2025-03-01T10:00:00Z"), 0}, kFailed};
    const PerGroupBoxSyncOutcome stopped = korvtest::runTask(executePerGroupBoxSyncPlan(narrow, &c, opsOver(reads, true)));
    EXPECT_EQ(stopped.unfinishedGroups, (QStringList{"1", "2", "3"}));
    EXPECT_EQ(reads.calls.size(), 2);
    // The confirmed read stays confirmed: the next pass resumes from it.
    EXPECT_TRUE(c.isFullDone("1", BoxCursorKind::s));
    EXPECT_FALSE(c.isFullDone("1", BoxCursorKind::p));

    ScriptedReads away;
    away.script = {kNoNetwork};
    const PerGroupBoxSyncPlan normal = planPerGroupBoxSync("", c, false, {"1", "2"}, false, false, true, {});
    const PerGroupBoxSyncOutcome offline = korvtest::runTask(executePerGroupBoxSyncPlan(normal, &c, opsOver(away, false)));
    EXPECT_TRUE(offline.offline);
    EXPECT_TRUE(offline.failedCalls.empty());
    EXPECT_EQ(offline.networkWaits, 1);
    EXPECT_FALSE(offline.unfinishedGroups.isEmpty());
}

TEST(BoxPlanExecution, AStaleRunLeavesWithoutConfirming) {
    BoxGroupCursors c = unboundStore();
    c.bind("7", "db");
    const PerGroupBoxSyncPlan plan = planPerGroupBoxSync("1", c, true, {"1"}, false, false, true, {});
    ScriptedReads reads;
    BoxPlanOperations ops = opsOver(reads, true);
    ops.ensureMayWrite = [] { throw StaleBoxSyncError("stale"); };
    ops.isFatal = [](std::exception_ptr) { return true; };
    EXPECT_THROW(korvtest::runTask(executePerGroupBoxSyncPlan(plan, &c, ops)), StaleBoxSyncError);
    EXPECT_FALSE(c.confirmedCursor("1", BoxCursorKind::s));
}

TEST(BoxRearmPolicy, RearmsThreeTimesThenCoolsDownAndBacksOffOffline) {
    BoxGroupCursors c = unboundStore();
    c.bind("7", "db");
    const PerGroupBoxSyncPlan plan = planPerGroupBoxSync("", c, false, {"1", "2"}, false, false, true, {});
    BoxCursorRearmPolicy policy;
    BoxPassOutcome left;
    left.groupsLeft = {"2"};
    for (int i = 0; i < 3; ++i) EXPECT_EQ(policy.afterPass(left, plan), BoxPassFollowUp::rearm);
    EXPECT_EQ(policy.afterPass(left, plan), BoxPassFollowUp::cooldown);
    EXPECT_EQ(policy.afterPass(BoxPassOutcome{}, plan), BoxPassFollowUp::success);

    BoxPassOutcome offline;
    offline.stoppedOffline = true;
    const int expected[] = {15, 30, 60, 120, 240, 480, 600, 600};
    for (int seconds : expected) {
        EXPECT_EQ(policy.afterPass(offline, plan), BoxPassFollowUp::rearmAfterNetwork);
        EXPECT_EQ(policy.offlineRearmDelay(), std::chrono::seconds(seconds));
    }

    FullFetchRetryNote note;
    const TimePoint failed = at("2025-03-01T10:00:00Z");
    note.noteFailure("7", failed);
    using Decision = std::pair<FullFetchDecision, korv::Micros>;
    const Decision full{FullFetchDecision::full, korv::Micros(0)};
    EXPECT_EQ(decideFullFetch(true, false, note, failed + std::chrono::seconds(299), "7"),
              Decision(FullFetchDecision::hold, std::chrono::seconds(1)));
    EXPECT_EQ(decideFullFetch(true, false, note, failed + std::chrono::seconds(300), "7"), full);
    EXPECT_EQ(decideFullFetch(false, false, note, failed + std::chrono::seconds(300), "7"),
              Decision(FullFetchDecision::hold, korv::Micros(0)));
    EXPECT_EQ(decideFullFetch(true, true, note, failed + std::chrono::seconds(300), "7").first, FullFetchDecision::hold);
    EXPECT_EQ(decideFullFetch(false, true, note, failed, "7", true), full);
    EXPECT_EQ(decideFullFetch(false, false, note, failed, "8"), full);
}

TEST(FullBoxSyncOwed, MarkedAtLoginSettledByACompleteSyncOfThatDatabase) {
    korvtest::TempDir dir;
    auto prefs = korv::PreferenceStore::open(dir.file(QStringLiteral("prefs.ini")));
    korv::PreferenceStore* raw = prefs.get();
    auto store = [raw](const char* key) { return PrefsOwedMarkerStore(QString::fromLatin1(key), [raw] { return raw; }); };
    FullBoxSyncOwed owed(store("box_full_sync_owed_v1"), store("box_full_sync_seen_v1"));
    EXPECT_TRUE(owed.isOwedFor("7", QStringLiteral("db1")));  // nothing on record
    EXPECT_FALSE(owed.isOwedFor("0", QStringLiteral("db1")));
    EXPECT_TRUE(owed.mark("7", "db1"));
    EXPECT_TRUE(owed.clearIfMatches("7", "db1"));
    EXPECT_FALSE(owed.isOwedFor("7", QStringLiteral("db1")));
    EXPECT_FALSE(owed.maybeOwed("7"));
    EXPECT_TRUE(owed.isOwedFor("7", QStringLiteral("db2")));  // a new database
    EXPECT_TRUE(owed.mark("7", "db1"));
    EXPECT_TRUE(owed.isOwedFor("7", QStringLiteral("db1")));
    owed.clear();
    EXPECT_FALSE(raw->contains(QStringLiteral("box_full_sync_owed_v1")));
}

TEST(BoxLiveRefresh, RequestsDuringARunMakeExactlyOneMoreRun) {
    korvtest::TestClock clock;
    int runs = 0;
    auto gate = korv::Signal::create();
    BoxLiveRefresh refresh(
        [&]() -> QCoro::Task<void> {
            ++runs;
            if (runs == 1) co_await gate->wait();
        },
        [](std::exception_ptr) {});
    refresh.request();
    refresh.request();
    clock.advance(std::chrono::milliseconds(400));
    ASSERT_TRUE(korvtest::waitUntil([&] { return runs == 1; }));
    refresh.request();
    refresh.request();
    gate->complete(korv::Unit{});
    clock.advance(std::chrono::milliseconds(400));
    ASSERT_TRUE(korvtest::waitUntil([&] { return runs == 2; }));
    clock.advance(std::chrono::seconds(2));
    EXPECT_EQ(runs, 2);
    refresh.request();
    refresh.dispose();
    clock.advance(std::chrono::seconds(1));
    EXPECT_EQ(runs, 2);
}

}  // namespace box_group_cursors_test
