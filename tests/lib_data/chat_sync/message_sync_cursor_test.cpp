#include <gtest/gtest.h>

#include "lib_data/chat_sync/message_sync_cursor.h"
#include "support/gtest_qt.h"
#include "support/task_runner.h"

namespace {

using namespace std::chrono_literals;

const ChatSyncScope kScope{QStringLiteral("u7"), QStringLiteral("db1"), 3};

StoredSyncCursor seeded(const char* code, bool repair = false) {
    StoredSyncCursor c;
    c.user = kScope.user;
    c.db = kScope.db;
    c.state = SyncCursorState::seeded;
    c.code = QString::fromLatin1(code);
    c.repairPending = repair;
    return c;
}

TEST(SyncCursorMath, DerivationsFollowTheirRules) {
    QStringList codes;
    for (int i = 1; i <= 202; ++i) codes << QString::number(i * 10);
    const struct {
        QString got;
        const char* want;
    } cases[] = {
        {seedSyncCursorFromInit({"5000", "12"}), "0"},
        {seedSyncCursorFromInit({"5001", "x", "-9"}), "1"},
        {migrationSyncCursor(codes.mid(0, 201)), "10"},
        {migrationSyncCursor(codes), "20"},
        {migrationSyncCursor({"temporary_code_9", "0", "abc"}), "0"},
        {deriveSyncCursor({"100", "102", "101", "temporary_code_1", "0", "x"}, 0), "102"},
        {deriveSyncCursor({"100", "102", "101"}, 9), "100"},
        {deriveSyncCursor({"100", "102", "101"}, -2), "102"},
        {syncRequestCursor("100", 150), "0"},
        {syncRequestCursor("abc", 0), "0"},
        {syncRequestCursor("100", 50), "50"},
        {advanceSyncCursor("500", "400"), "500"},
        {advanceSyncCursor("x", "300"), "300"},
        {advanceSyncCursor("x", "y"), "0"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, QString::fromLatin1(c.want));

    // Rooms whose server newest lies above the local newest, within the local rows and below the cursor.
    const auto holes = migrationHoles(
        500, {{"a", 100}, {"b", 300}, {"c", 200}, {"d", 150}, {"e", 120}}, "250",
        {{"a", 400}, {"b", 450}, {"c", 600}, {"d", 151}, {"e", 130}, {"f", 90}});
    QList<QPair<QString, CodeGap>> want{{"a", {100, 251}}, {"e", {120, 130}}};
    EXPECT_EQ(holes, want);
}

TEST(SyncCursorDecision, RowsAreTriedInOrder) {
    const auto in = [] {
        PoolSyncInputs i;
        i.scoped = true;
        i.tieredInit = true;
        i.storeDurable = true;
        return i;
    };
    struct Case {
        const char* name;
        PoolSyncInputs inputs;
        PoolSyncKind kind;
        int limit;
        const char* req;
        bool migration = false;
        bool reacquire = false;
        bool unseeded = false;
        std::optional<QString> clamped;
    };
    std::vector<Case> cases;
    {
        auto i = in();
        i.isLaunchTime = i.isLoginTime = true;
        cases.push_back({"login", i, PoolSyncKind::allRoomsInit, 1, "0", false, false, true});
    }
    {
        auto i = in();
        i.poolCodes = QStringList{"5", "9"};
        i.storeDurable = false;
        cases.push_back({"migration waits for the store", i, PoolSyncKind::skip, 0, "0"});
        i.storeDurable = true;
        cases.push_back({"migration", i, PoolSyncKind::allRoomsInit, 1, "0", true});
        i.allRoomsInitAllowed = false;
        cases.push_back({"migration backing off", i, PoolSyncKind::skip, 0, "0"});
    }
    cases.push_back({"nothing stored", in(), PoolSyncKind::allRoomsInit, 1, "0", false, false, true});
    {
        auto i = in();
        i.stored = seeded("500");
        i.launchClamp = 0;
        cases.push_back({"reacquire", i, PoolSyncKind::allRoomsInit, 1, "0", false, true});
        i.allRoomsInitAllowed = false;
        cases.push_back({"reacquire backing off falls through", i, PoolSyncKind::incremental, 0, "500"});
        i.launchClamp = 300;
        i.gap = 50;
        cases.push_back({"clamped", i, PoolSyncKind::incremental, 0, "250", false, false, false, QStringLiteral("300")});
        i.launchClamp.reset();
        cases.push_back({"no clamp", i, PoolSyncKind::incremental, 0, "450"});
        i.incrementalAllowed = false;
        cases.push_back({"incremental backing off", i, PoolSyncKind::skip, 0, "0"});
    }
    {
        auto i = in();
        i.stored = seeded("500", true);
        cases.push_back({"repair", i, PoolSyncKind::allRoomsInit, 1, "0", true});
    }
    {
        PoolSyncInputs i;
        i.isLaunchTime = i.isLoginTime = true;
        cases.push_back({"legacy login", i, PoolSyncKind::allRoomsInit, 100, "0"});
        i.isLoginTime = false;
        cases.push_back({"legacy empty", i, PoolSyncKind::allRoomsInit, 20, "0"});
        i.legacyCursor = QStringLiteral("77");
        cases.push_back({"legacy incremental", i, PoolSyncKind::incremental, 0, "77"});
    }
    for (const Case& c : cases) {
        const PoolSyncDecision d = decidePoolSync(c.inputs);
        SCOPED_TRACE(c.name);
        EXPECT_EQ(d.kind, c.kind) << d.toString().toStdString();
        EXPECT_EQ(d.limit, c.limit);
        EXPECT_EQ(d.req, QString::fromLatin1(c.req));
        EXPECT_EQ(d.migration, c.migration);
        EXPECT_EQ(d.reacquire, c.reacquire);
        EXPECT_EQ(d.unseeded, c.unseeded);
        EXPECT_EQ(d.clampedTo, c.clamped);
    }
}

TEST(SyncCursorStore, SeededCursorOnlyMovesUpAndBelongsToOneUserAndDatabase) {
    InMemoryChatSyncKeyValue kv;
    MessageSyncCursorStore store(kv);
    EXPECT_TRUE(korvtest::runTask(store.write(kScope, kScope, SyncCursorState::seeded, "500")));
    korvtest::runTask(store.write(kScope, kScope, SyncCursorState::seeded, "400"));
    EXPECT_EQ(store.readFor(kScope)->code, QStringLiteral("500"));
    korvtest::runTask(store.write(kScope, kScope, SyncCursorState::seeded, "400", true, true));
    EXPECT_EQ(store.readFor(kScope)->code, QStringLiteral("400"));
    EXPECT_TRUE(store.readFor(kScope)->repairPending);
    EXPECT_EQ(*kv.read(kChatSyncCursorKey),
              QStringLiteral(R"({"user":"u7","db":"db1","state":"seeded","code":"400","repair":true})"));

    ChatSyncScope later = kScope;
    later.epoch = 4;
    EXPECT_FALSE(korvtest::runTask(store.write(kScope, later, SyncCursorState::seeded, "900")));
    EXPECT_EQ(store.readFor(later)->code, QStringLiteral("400"));  // the epoch is not stored
    ChatSyncScope otherDb = kScope;
    otherDb.db = QStringLiteral("db2");
    EXPECT_FALSE(store.readFor(otherDb));
    korvtest::runTask(kv.write(kChatSyncCursorKey, QStringLiteral(R"({"user":"u7","db":"db1","state":"odd","code":"1"})")));
    EXPECT_FALSE(store.readFor(kScope));
}

TEST(SyncCursorStore, BackOffsGrowWithFailuresAndClearOnSuccess) {
    InMemoryChatSyncKeyValue kv;
    MessageSyncCursorStore store(kv);
    const korv::TimePoint t0{std::chrono::seconds(1700000000)};
    EXPECT_FALSE(store.noteIncrementalSave(kScope, t0, false));
    EXPECT_FALSE(store.noteIncrementalSave(kScope, t0, false));
    EXPECT_TRUE(store.noteIncrementalSave(kScope, t0, false));
    EXPECT_FALSE(store.incrementalAllowed(kScope, t0 + 29s));
    EXPECT_TRUE(store.incrementalAllowed(kScope, t0 + 30s));
    EXPECT_TRUE(store.noteIncrementalSave(kScope, t0, false));
    EXPECT_FALSE(store.incrementalAllowed(kScope, t0 + 59s));
    EXPECT_FALSE(store.noteIncrementalSave(kScope, t0, true));
    EXPECT_TRUE(store.incrementalAllowed(kScope, t0));

    for (int i = 0; i < 5; ++i) store.noteAllRoomsResult(kScope, t0, false);
    EXPECT_FALSE(store.allRoomsInitAllowed(kScope, t0 + 299s));
    store.allowImmediateAllRoomsInit();
    EXPECT_FALSE(store.allRoomsInitAllowed(kScope, t0 + 9s));
    EXPECT_TRUE(store.allRoomsInitAllowed(kScope, t0 + 10s));

    EXPECT_TRUE(store.takeLaunchClamp(kScope));
    EXPECT_FALSE(store.takeLaunchClamp(kScope));
    ChatSyncScope next = kScope;
    next.epoch = 5;
    EXPECT_TRUE(store.takeLaunchClamp(next));
}

TEST(SyncCursorPass, OnePagePerPassAndTheCursorNeverMovesBack) {
    int calls = 0;
    std::function<QCoro::Task<SyncPage<int>>(QString)> fetch = [&](QString req) -> QCoro::Task<SyncPage<int>> {
        ++calls;
        EXPECT_EQ(req, QStringLiteral("90"));
        co_return SyncPage<int>{{1, 2}, true, QStringLiteral("80"), false};
    };
    const auto pass = korvtest::runTask(runIncrementalSyncPass<int>(QStringLiteral("100"), fetch, QStringLiteral("90")));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(pass.rows, (QList<int>{1, 2}));
    EXPECT_EQ(pass.cursor, QStringLiteral("100"));
    EXPECT_TRUE(pass.more);

    fetch = [](QString) -> QCoro::Task<SyncPage<int>> { co_return SyncPage<int>{{1}, true, QStringLiteral("120"), true}; };
    const auto failed = korvtest::runTask(runIncrementalSyncPass<int>(QStringLiteral("x"), fetch, QStringLiteral("0")));
    EXPECT_TRUE(failed.failed);
    EXPECT_FALSE(failed.more);
    EXPECT_TRUE(failed.rows.isEmpty());
    EXPECT_EQ(failed.cursor, QStringLiteral("0"));
}

}  // namespace
