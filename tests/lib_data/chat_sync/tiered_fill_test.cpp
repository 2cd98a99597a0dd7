#include <gtest/gtest.h>

#include "lib_data/chat_sync/room_paging.h"
#include "lib_data/chat_sync/tiered_fill.h"
#include "models/chat_message.h"
#include "support/gtest_qt.h"
#include "support/task_runner.h"
#include "support/test_clock.h"

namespace {

using namespace std::chrono_literals;
using korv::Json;

const ChatSyncScope kFillScope{QStringLiteral("u7"), QStringLiteral("db1"), 3};

TEST(TieredFillPlanTest, RecentRoomsGetMoreAndComeFirst) {
    const korv::TimePoint now{std::chrono::seconds(1700000000)};
    const struct {
        std::optional<korv::TimePoint> at;
        int count;
    } cases[] = {{now - std::chrono::days(7), 20},        {now - std::chrono::days(7) - 1us, 10},
                 {now - std::chrono::days(15), 10},       {now - std::chrono::days(15) - 1us, 0},
                 {now + std::chrono::hours(1), 20},       {std::nullopt, 0}};
    for (const auto& c : cases) EXPECT_EQ(tieredFillCountFor(c.at, now), c.count);

    const QList<TieredFillTask> plan = planTieredFill(
        {{"c", now - std::chrono::days(10)}, {"a", now - std::chrono::days(1)}, {"x", std::nullopt},
         {"b", now - std::chrono::days(3)}, {"old", now - std::chrono::days(30)}},
        now);
    EXPECT_EQ(plan, (QList<TieredFillTask>{{"a", 20}, {"b", 20}, {"c", 10}}));
}

class TieredFillRunnerTest : public ::testing::Test {
protected:
    TieredFillRunnerTest()
        : runner(kv, [this] { return scope; },
                 [this](QString room, int count, TieredFillRunner::StillValid valid) -> QCoro::Task<bool> {
                     fetched << room + QLatin1Char('/') + QString::number(count);
                     if (onFetch) onFetch();
                     co_return !failing.contains(room) && valid();
                 },
                 [this] { return parallel; }, [this](const QString& line) { log << line; }) {}

    void plan(const QStringList& rooms) {
        RoomActivity activity;
        int i = 0;
        for (const QString& r : rooms) activity.append({r, clock.now() - std::chrono::hours(++i)});
        korvtest::runTask(runner.createPlan(kFillScope, activity));
    }

    korvtest::TestClock clock;
    InMemoryChatSyncKeyValue kv;
    std::optional<ChatSyncScope> scope = kFillScope;
    int parallel = 2;
    QSet<QString> failing;
    std::function<void()> onFetch;
    QStringList fetched;
    QStringList log;
    TieredFillRunner runner;
};

TEST_F(TieredFillRunnerTest, FillsInBatchesAndRemovesThePlanWhenDone) {
    plan({"a", "b", "c"});
    EXPECT_TRUE(log.contains(QStringLiteral("2차 채우기 계획 3방(7일 이내 3 · 15일 이내 0)")));
    korvtest::runTask(runner.resume());
    EXPECT_EQ(fetched, (QStringList{"a/20", "b/20", "c/20"}));
    EXPECT_FALSE(kv.read(kLoginFillKey));
    EXPECT_EQ(log.last(), QStringLiteral("2차 채우기 완료"));
}

TEST_F(TieredFillRunnerTest, AFailedRoomPausesTheFillForSixtySeconds) {
    parallel = 1;
    failing = {QStringLiteral("b")};
    plan({"a", "b", "c"});
    korvtest::runTask(runner.resume());
    EXPECT_EQ(fetched, (QStringList{"a/20", "b/20"}));
    EXPECT_EQ(runner.planFor(kFillScope)->pending(), (QList<TieredFillTask>{{"b", 20}, {"c", 20}}));

    failing.clear();
    clock.advance(59s);
    korvtest::runTask(runner.resume());
    EXPECT_EQ(fetched.size(), 2);
    clock.advance(1s);
    korvtest::runTask(runner.resume());
    EXPECT_EQ(fetched, (QStringList{"a/20", "b/20", "b/20", "c/20"}));
    EXPECT_FALSE(runner.planFor(kFillScope));
}

TEST_F(TieredFillRunnerTest, SignOutDuringAFetchWritesNothing) {
    plan({"a", "b"});
    onFetch = [this] { scope.reset(); };
    korvtest::runTask(runner.resume());
    scope = kFillScope;
    EXPECT_EQ(runner.planFor(kFillScope)->done, QSet<QString>{});
    EXPECT_TRUE(log.last().startsWith(QStringLiteral("2차 채우기 중단")));
    ChatSyncScope other = kFillScope;
    other.user = QStringLiteral("u8");
    EXPECT_FALSE(runner.planFor(other));
}

std::shared_ptr<ChatMessage> m(const QString& code) {
    auto x = std::make_shared<ChatMessage>(ChatMessage::fromJson(Json{{"code", 0}, {"roomcode", "r"}}));
    x->msgcode = code;
    return x;
}

TEST(RoomPagingTest, SortedInsertionAndSmallHelpers) {
    QList<std::shared_ptr<ChatMessage>> target{m("1"), m("4"), m("6"), m("temporary_code_a")};
    insertSortedByCode(target, {m("5"), m("3")}, [](const ChatMessage& x) { return isTemporaryMessageCode(x.msgcode); });
    QStringList codes;
    for (const auto& x : target) codes << x->msgcode;
    EXPECT_EQ(codes, (QStringList{"temporary_code_a", "1", "3", "4", "5", "6"}));

    EXPECT_EQ(holeAfterNewestPage(true, {"150", "160"}, 100), (RoomHole{100, 150}));
    EXPECT_FALSE(holeAfterNewestPage(true, {"90", "120"}, 100));
    EXPECT_FALSE(holeAfterNewestPage(false, {"150"}, 100));
    EXPECT_EQ(firstIndexBelowCode(target, 4), 1);

    const korv::TimePoint t0{std::chrono::seconds(100)};
    EXPECT_TRUE(olderLoadBackingOff(t0, t0 + 2900ms));
    EXPECT_FALSE(olderLoadBackingOff(t0, t0 + 3s));
    EXPECT_EQ(countVisibleRoomMessages({m("5"), m("5"), m("temporary_code_x"), m("y"), m("7")}, {}, {}, {}), 2);
}

TEST(RoomPagingTest, CompleteRoomsFollowTheirUserAndDatabase) {
    InMemoryChatSyncKeyValue kv;
    RoomCompleteStore store(kv);
    korvtest::runTask(store.mark(kFillScope, QStringLiteral("r1")));
    const QString saved = *kv.read(kRoomCompleteKey);
    korvtest::runTask(store.mark(kFillScope, QStringLiteral("r1")));
    EXPECT_EQ(*kv.read(kRoomCompleteKey), saved);
    ChatSyncScope other = kFillScope;
    other.db = QStringLiteral("db2");
    EXPECT_FALSE(store.isComplete(other, QStringLiteral("r1")));
    RoomCompleteStore reread(kv);
    EXPECT_FALSE(reread.isComplete(other, QStringLiteral("r1")));
    RoomCompleteStore again(kv);
    korvtest::runTask(kv.write(kRoomCompleteKey, saved));
    EXPECT_TRUE(again.isComplete(kFillScope, QStringLiteral("r1")));
}

}  // namespace
