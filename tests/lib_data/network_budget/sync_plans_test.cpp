// The planners and coalescers that keep request volume down on a LOW line.
#include <gtest/gtest.h>

#include "lib_data/network_budget/box_response_sync_plan.h"
#include "lib_data/network_budget/coalesced_refresh.h"
#include "lib_data/network_budget/group_member_sync_plan.h"
#include "lib_data/network_budget/last_read_coalescer.h"
#include "support/gtest_qt.h"
#include "support/task_runner.h"
#include "support/test_clock.h"

using namespace korv;
using namespace std::chrono_literals;

TEST(BoxResponseSyncPlan, VisibleFirstThenStaleAtMostThree) {
    const TimePoint now = korvtest::TestClock::defaultStart();
    auto plan = planBoxResponseSync({QStringLiteral("b1"), QString(), QStringLiteral("b2"), QStringLiteral("b1")},
                                    {{QStringLiteral("b1"), now - 5min}}, now, {QStringLiteral("b2")});
    EXPECT_EQ(plan.fetchNow, QStringList{QStringLiteral("b2")});
    EXPECT_EQ(plan.deferred, QStringList{QStringLiteral("b1")});

    const QStringList five{QStringLiteral("v1"), QStringLiteral("v2"), QStringLiteral("v3"), QStringLiteral("v4"),
                           QStringLiteral("v5")};
    plan = planBoxResponseSync(five, {}, now, QSet<QString>(five.begin(), five.end()));
    EXPECT_EQ(plan.fetchNow, five.mid(0, 3));
    EXPECT_EQ(plan.deferred, five.mid(3));

    // Ten minutes exactly is stale; a visible box comes before stale ones.
    plan = planBoxResponseSync({QStringLiteral("s"), QStringLiteral("f"), QStringLiteral("v")},
                               {{QStringLiteral("s"), now - 10min}, {QStringLiteral("f"), now - 9min}}, now,
                               {QStringLiteral("v")});
    EXPECT_EQ(plan.fetchNow, (QStringList{QStringLiteral("v"), QStringLiteral("s")}));
    EXPECT_EQ(plan.deferred, QStringList{QStringLiteral("f")});
}

TEST(GroupMemberSyncPlan, PacedBatchesOfThreeAndARearmOnStop) {
    korvtest::TestClock clock;
    const QStringList groups{"g1", "g2", "g3", "g4", "g5", "g6", "g7"};
    auto plan = planGroupMemberSync({QStringLiteral("full")}, groups, true);
    ASSERT_EQ(plan.incrementalBatches.size(), 3);
    EXPECT_EQ(plan.incrementalBatches[2], QStringList{"g7"});
    EXPECT_TRUE(plan.fullFetchNow.isEmpty());
    EXPECT_EQ(plan.deferredFullFetch, QStringList{"full"});

    const auto normal = planGroupMemberSync({QStringLiteral("full")}, groups, false);
    EXPECT_EQ(normal.fullFetchNow, QStringList{"full"});
    EXPECT_EQ(normal.incrementalBatches, QList<QStringList>{groups});
    EXPECT_FALSE(normal.hasDeferred());

    QStringList fetched, rearmed, deferred;
    auto run = startDetached(executeGroupMemberSyncPlan<QString>(
        plan,
        [&](QStringList batch, bool full) -> QCoro::Task<QList<QString>> {
            EXPECT_FALSE(full);
            fetched += batch;
            co_return QList<QString>(batch);
        },
        [] { return true; }, [&](QStringList g) { rearmed = g; }, [&](QStringList g) { deferred = g; }));
    ASSERT_TRUE(run->isCompleted());
    EXPECT_EQ(fetched, (QStringList{"g1", "g2", "g3"}));
    EXPECT_EQ(rearmed, (QStringList{"g4", "g5", "g6", "g7"}));
    EXPECT_EQ(deferred, QStringList{"full"});

    // Without a stop the batches go 700 ms apart.
    fetched.clear();
    run = startDetached(executeGroupMemberSyncPlan<QString>(
        plan,
        [&](QStringList batch, bool) -> QCoro::Task<QList<QString>> {
            fetched += batch;
            co_return QList<QString>(batch);
        },
        [] { return false; }, [](QStringList) {}, [](QStringList) {}));
    EXPECT_EQ(fetched.size(), 3);
    clock.advance(699ms);
    EXPECT_EQ(fetched.size(), 3);
    clock.advance(1ms);
    clock.advance(700ms);
    ASSERT_TRUE(run->isCompleted());
    EXPECT_EQ(std::get<1>(run->result()).size(), 7);
}

TEST(CoalescedRefresh, OneFollowUpPerKeyMergedWithTheRunItWaitedFor) {
    CoalescedRefresh<QStringList> refresh([](const QStringList& a, const QStringList& b, bool full) {
        return full ? b : a + b;
    });
    std::vector<std::pair<SignalPtr, bool>> calls;  // release, force-full flag
    int n = 0;
    auto action = [&](bool full) -> QCoro::Task<QStringList> {
        auto release = Signal::create();
        calls.emplace_back(release, full);
        const QString name = QStringLiteral("r%1").arg(++n);
        co_await release->wait();
        co_return QStringList{name};
    };
    auto first = refresh.start(QStringLiteral("u1"), action, false);
    auto second = refresh.start(QStringLiteral("u1"), action, false);
    auto third = refresh.start(QStringLiteral("u1"), action, true);
    EXPECT_EQ(second, third);  // one shared follow-up
    auto other = refresh.start(QStringLiteral("u2"), action, false);  // another key: not coalesced
    ASSERT_EQ(calls.size(), 2u);
    calls[0].first->complete(Unit{});
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_TRUE(calls[2].second);  // the follow-up runs full
    calls[2].first->complete(Unit{});
    EXPECT_EQ(std::get<1>(first->result()), QStringList{"r1"});
    EXPECT_EQ(std::get<1>(second->result()), QStringList{"r3"});  // full: not merged
    calls[1].first->complete(Unit{});
    EXPECT_EQ(std::get<1>(other->result()), QStringList{"r2"});

    // Without force-full the follow-up's result is merged.
    auto a = refresh.start(QStringLiteral("u1"), action, false);
    auto b = refresh.start(QStringLiteral("u1"), action, false);
    calls[3].first->complete(Unit{});
    calls[4].first->complete(Unit{});
    EXPECT_EQ(std::get<1>(b->result()), (QStringList{"r4", "r5"}));
}

TEST(LastReadCoalescer, SendsTheHighestReadOnceAfterQuietAndAtMostEightSecondsAfterTheFirst) {
    korvtest::TestClock clock;
    QList<QPair<QString, QString>> sent;
    LastReadCoalescer<Json> coalescer([&](QString room, QString lastRead, QString) -> QCoro::Task<Json> {
        sent.append({room, lastRead});
        co_return Json::array({{{"ok", true}}});
    });
    auto r1 = startDetached(coalescer.submit(QStringLiteral("room"), QStringLiteral("120"), QString()));
    clock.advance(1s);
    auto r2 = startDetached(coalescer.submit(QStringLiteral("room"), QStringLiteral("118"), QString()));
    clock.advance(1s);
    auto r3 = startDetached(coalescer.submit(QStringLiteral("room"), QStringLiteral("125"), QString()));
    clock.advance(1999ms);
    EXPECT_TRUE(sent.isEmpty());
    clock.advance(1ms);
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].second, QStringLiteral("125"));
    EXPECT_EQ(std::get<1>(r1->result()), std::get<1>(r3->result()));
    EXPECT_TRUE(r2->isCompleted());

    // Reports every second keep postponing only until 6 s after the first.
    sent.clear();
    for (int i = 0; i < 10; ++i) {
        startDetached(coalescer.submit(QStringLiteral("busy"), QStringLiteral("m%1").arg(i), QString()));
        clock.advance(1s);
        if (!sent.isEmpty()) {
            EXPECT_EQ(i, 7);  // sent during the 8th second
            EXPECT_EQ(sent[0].second, QStringLiteral("m7"));  // not numbers: the last one wins
            break;
        }
    }
    EXPECT_EQ(sent.size(), 1);
}
