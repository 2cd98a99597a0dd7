#include "lib_data/localization/korv_localization.h"
#include "services/multi_window/window_scope_registry.h"
#include "storage_fixture.h"

using korv::Json;
using korv::sqlite::Statement;
using namespace storagetest;

namespace {

class MainDbTablesTest : public MainDbTest {
protected:
    void insertMessage(int code, const std::string& room, const std::string& text) {
        ASSERT_TRUE(run(helper->upsertBatchRawSQL("t", {messageRow(code, room, text)}, "korv_messagepool", "msgcode")));
    }
};

TEST_F(MainDbTablesTest, NavigationAndBadge) {
    EXPECT_EQ(run(helper->getNaviCode()), "undefined");
    run(helper->setNaviCode("R7"));
    EXPECT_EQ(run(helper->getNaviCode()), "R7");
    // A table left without its row (an interrupted reset) still takes the value.
    db().exec("DELETE FROM korv_navigation");
    run(helper->setNaviCodeForBackground("R8"));
    EXPECT_EQ(run(helper->getNaviCode()), "R8");

    EXPECT_EQ(run(helper->getBadgeCount()), 0);
    run(helper->setBadgeCount(12));
    EXPECT_EQ(run(helper->getBadgeCount()), 12);
    for (const char* stored : {"-3", "'abc'"}) {
        db().exec(QStringLiteral("UPDATE korv_badge SET count = ") + stored);
        EXPECT_EQ(run(helper->getBadgeCount()), 0) << stored;
    }
    db().exec("DELETE FROM korv_badge");
    EXPECT_EQ(run(helper->getBadgeCount()), -1);

    KORV_INTERFACE_PROVIDER::instance().setSubWindow(true);
    EXPECT_EQ(run(helper->getNaviCode()), "");
    run(helper->setNaviCode("R9"));
    run(helper->setBadgeCount(3));
    KORV_INTERFACE_PROVIDER::instance().setSubWindow(false);
    EXPECT_EQ(run(helper->getNaviCode()), "R8");
    EXPECT_EQ(run(helper->getBadgeCount()), -1);
}

TEST_F(MainDbTablesTest, GroupTablesAreRebuiltWhenMissing) {
    db().exec("DROP TABLE korv_grouppool");
    db().exec("DROP TABLE korv_emotionpool");
    EXPECT_TRUE(run(helper->loadAllGroups()).empty());
    EXPECT_TRUE(db().tableExists("korv_grouppool"));

    db().exec("DROP TABLE korv_grouppool");
    EXPECT_GT(run(helper->recordGroup("G1", R"({"groupcode":"G1"})")), 0);
    EXPECT_TRUE(db().tableExists("korv_emotionpool")) << "the create hook rebuilt every missing table";
    run(helper->recordGroup("G2", "{}"));
    run(helper->recordGroup("G1", R"({"v":2})"));
    db().exec("UPDATE korv_grouppool SET modifydate = '2000-01-01' WHERE groupcode = 'G2'");
    auto groups = run(helper->loadAllGroups());
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0]["groupcode"], "G1");
    EXPECT_EQ(groups[0]["data"], R"({"v":2})");
    EXPECT_EQ(run(helper->deleteGroup("G2")), 1);
    EXPECT_EQ(run(helper->deleteGroup("G2")), 0);

    db().exec("DROP TABLE korv_interestgrouppool");
    EXPECT_GT(run(helper->recordInterestGroup("I1", "{}")), 0);
    EXPECT_EQ(run(helper->loadAllInterestGroups()).size(), 1u);
    EXPECT_EQ(run(helper->deleteInterestGroup("I1")), 1);
}

TEST_F(MainDbTablesTest, TranslationsByKeyPrefixAndInChunks) {
    for (const char* key : {"123|en", "123|ko", "1234|en", "1_3|en", "153|en"}) {
        run(helper->recordChatTranslation(key, QStringLiteral("t-") + key));
    }
    ASSERT_TRUE(run(helper->loadChatTranslation("123|ko")));
    EXPECT_EQ((*run(helper->loadChatTranslation("123|ko")))["data"], "t-123|ko");
    EXPECT_EQ(run(helper->loadChatTranslation("nope")), std::nullopt);

    // The code is matched literally: "1_3" is no wildcard for "153".
    EXPECT_EQ(run(helper->deleteChatTranslationsForMsg("1_3")), 1);
    EXPECT_EQ(run(helper->deleteChatTranslationsForMsg("123")), 2);
    EXPECT_TRUE(run(helper->loadChatTranslation("1234|en")));
    EXPECT_TRUE(run(helper->loadChatTranslation("153|en")));
    EXPECT_EQ(run(helper->deleteChatTranslationKey("153|en")), 1);

    QStringList keys;
    for (int i = 0; i < 700; ++i) {
        keys << QString::number(i) + QStringLiteral("|en");
        if (i % 100 == 99) run(helper->recordChatTranslation(keys.last(), QString::number(i)));
    }
    keys << "1234|en";
    const auto found = run(helper->loadChatTranslationBatch(keys));
    EXPECT_EQ(found.size(), 8);
    EXPECT_EQ(found.value("699|en"), "699");
    EXPECT_EQ(found.value("1234|en"), "t-1234|en");

    db().exec("DROP TABLE korv_chattranslationpool");
    EXPECT_TRUE(run(helper->loadChatTranslationBatch(keys)).isEmpty());
    EXPECT_EQ(run(helper->deleteChatTranslationKey("x")), 0);
}

TEST_F(MainDbTablesTest, RoomLookups) {
    KorvDatabaseHelper::Rows rooms;
    auto room = [](int code, const std::string& data) {
        return Json{{"roomcode", code}, {"type", "G"}, {"lastread", "0"}, {"data", data}, {"state", "N"}};
    };
    rooms = {room(1, R"({"groupcode":"G1"})"), room(2, R"({"groupcode":""})"), room(3, "not json"),
             room(4, R"({"groupcode":77})"), room(5, R"([1,2])")};
    ASSERT_TRUE(run(helper->upsertBatchRawSQL("t", rooms, "korv_room", "roomcode")));
    const auto mapping = run(helper->getRoomToGroupMapping());
    EXPECT_EQ(mapping, (QHash<QString, QString>{{"1", "G1"}, {"4", "77"}}));
    EXPECT_EQ(run(helper->getAllRoomCodes()), (QSet<QString>{"1", "2", "3", "4", "5"}));
    ASSERT_TRUE(run(helper->loadRoom("3")));
    EXPECT_EQ((*run(helper->loadRoom("3")))["data"], "not json");
    EXPECT_EQ(run(helper->loadRoom("9")), std::nullopt);

    insertMessage(10, "1", "a");
    insertMessage(30, "1", "b");
    insertMessage(20, "2", "c");
    const auto max = run(helper->getMaxMsgCodePerRoom());
    ASSERT_EQ(max.size(), 2u);
    EXPECT_EQ(max[0]["roomcode"], "1");
    EXPECT_EQ(max[0]["max_msgcode"], 30);
}

TEST_F(MainDbTablesTest, SearchAcrossRoomsMatchesKeywordsLiterally) {
    for (int i = 1; i <= 80; ++i) insertMessage(i, i % 2 ? "R1" : "R2", i % 3 ? "exam day" : "nothing");
    insertMessage(100, "R3", "school trip");
    insertMessage(101, "R3", "100% sure");
    insertMessage(102, "R3", "1000 sure");

    auto rows = run(helper->searchMessagesGlobal("", {"exam", "TRIP"}));
    ASSERT_EQ(rows.size(), 50u);
    EXPECT_EQ(rows[0]["msgcode"], 100);
    EXPECT_EQ(rows[1]["msgcode"], 80);

    rows = run(helper->searchMessagesGlobal("R1", {"exam"}));
    for (const auto& row : rows) EXPECT_EQ(row["roomcode"], "R2");
    EXPECT_EQ(rows.size(), 27u);

    rows = run(helper->searchMessagesGlobal("", {"0%"}));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["msgcode"], 101);
    EXPECT_TRUE(run(helper->searchMessagesGlobal("", {})).empty());
}

TEST_F(MainDbTablesTest, DeletingRoomsClosesTheirWindowsFirstAndRetriesFailedDeletes) {
    for (int room : {1, 2, 3}) {
        run(helper->upsertBatchRawSQL(
            "t", {Json{{"roomcode", room}, {"type", "G"}, {"lastread", "0"}, {"data", "{}"}, {"state", "N"}}},
            "korv_room", "roomcode"));
        insertMessage(room * 10, std::to_string(room), "x");
    }
    qint64 messagesWhenClosed = -1;
    QStringList closed;
    WindowScopeRegistry::IssueOptions closeSecond;
    closeSecond.onInvalidate = [&](int id, WindowCloseReason reason) -> QCoro::Task<void> {
        messagesWhenClosed = count("korv_messagepool");
        closed << QString::number(id) + QLatin1Char(':') + windowCloseReasonName(reason);
        co_return;
    };
    WindowScopeRegistry::attach(
        WindowScopeRegistry::issue("m2", "media_viewer", WindowScope{.account = "7", .room = "2"}, closeSecond), 2);
    const auto other = WindowScopeRegistry::issue("m3", "media_viewer", WindowScope{.account = "7", .room = "3"});
    WindowScopeRegistry::attach(other, 3);

    run(helper->deleteRoomAndMessages({"1", "2"}));
    EXPECT_EQ(closed, QStringList{"2:roomDeleted"});
    EXPECT_EQ(messagesWhenClosed, 3);
    EXPECT_EQ(scalar("SELECT group_concat(roomcode) FROM korv_room"), "3");
    EXPECT_EQ(scalar("SELECT group_concat(roomcode) FROM korv_messagepool"), "3");
    WindowScopeRegistry::discard(other);

    // A delete that keeps failing is tried three times, then counted as 0.
    db().exec("CREATE TRIGGER refuse BEFORE DELETE ON korv_messagepool BEGIN SELECT RAISE(ABORT, 'locked'); END");
    LogCapture log;
    run(helper->deleteRoomAndMessages({"3"}));
    EXPECT_EQ(log.count("ERROR deleteRoomAndMessages() messages ("), 3);
    EXPECT_EQ(log.count("msgs: 0, rooms: 1"), 1);
}

TEST_F(MainDbTablesTest, UserRowUpdates) {
    run(helper->insert("korv_user", "u1", Json{{"usercode", "u1"}, {"data", "{}"}, {"login_status", "pending"}}));
    EXPECT_EQ(run(helper->updateUser(Json{{"usercode", "u1"}, {"data", R"({"name":"김"})"}})), 1);
    EXPECT_EQ(run(helper->updateUser(Json{{"usercode", 5}, {"data", "{}"}})), -1);
    run(helper->updateLoginStatus("u1"));
    run(helper->updateDataLoadComplete("u1"));
    EXPECT_EQ(scalar("SELECT data || login_status || data_load_complete FROM korv_user"), R"({"name":"김"}confirmed1)");
}

// ------------------------------------------------------------------ outbox

Json outboxRow(const std::string& id, const std::string& user, const std::string& state, qint64 created,
               const std::string& temp = "temporary_code_1", const std::string& room = "R1") {
    return Json{{"client_msg_id", id}, {"tempcode", temp},       {"usercode", user},   {"roomcode", room},
                {"groupcode", "G1"},   {"payload", "{}"},       {"state", state},     {"attempt_count", 0},
                {"last_error", nullptr}, {"created_at", created}, {"updated_at", created}};
}

TEST_F(MainDbTablesTest, OutboxCreatesItsTableAndReplacesById) {
    db().exec("DROP TABLE korv_chat_outbox");
    EXPECT_GT(run(helper->upsertChatOutbox(outboxRow("c1", "u1", "pending", 1))), 0);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM sqlite_master WHERE name LIKE 'idx_chat_outbox_%'"), "2");
    run(helper->upsertChatOutbox(outboxRow("c1", "u1", "sending", 2)));
    EXPECT_EQ(count("korv_chat_outbox"), 1);
    EXPECT_EQ((*run(helper->loadChatOutboxByKey("c1")))["state"], "sending");

    EXPECT_EQ(run(helper->updateChatOutboxState("c1", 2, QString("timeout"), "failed", 9)), 1);
    auto row = *run(helper->loadChatOutboxByKey("c1"));
    EXPECT_EQ(row["attempt_count"], 2);
    EXPECT_EQ(row["last_error"], "timeout");
    EXPECT_EQ(row["updated_at"], 9);
    run(helper->updateChatOutboxState("c1", 3, std::nullopt, "pending", 10));
    EXPECT_TRUE((*run(helper->loadChatOutboxByKey("c1")))["last_error"].is_null());

    Json unknown = outboxRow("c2", "u1", "pending", 1);
    unknown["payload) VALUES (1); --"] = 1;
    EXPECT_EQ(run(helper->upsertChatOutbox(unknown)), -1);
}

TEST_F(MainDbTablesTest, OutboxUnsentListIsOldestFirstAndCapped) {
    for (int i = 0; i < 60; ++i) {
        run(helper->upsertChatOutbox(outboxRow("p" + std::to_string(i), "u1", i % 2 ? "pending" : "sending", 1000 - i)));
    }
    run(helper->upsertChatOutbox(outboxRow("f", "u1", "failed", 1)));
    run(helper->upsertChatOutbox(outboxRow("s", "u1", "sent", 1)));
    run(helper->upsertChatOutbox(outboxRow("o", "u2", "pending", 1)));

    auto rows = run(helper->loadChatOutboxUnsent("u1", false));
    ASSERT_EQ(rows.size(), 50u);
    EXPECT_EQ(rows.front()["client_msg_id"], "p59");
    EXPECT_EQ(rows.back()["created_at"], 990);
    rows = run(helper->loadChatOutboxUnsent("u1", true));
    EXPECT_EQ(rows.front()["client_msg_id"], "f");
    for (const auto& r : rows) EXPECT_NE(r["state"], "sent");

    run(helper->upsertChatOutbox(outboxRow("t1", "u1", "pending", 5, "temporary_code_9", "R2")));
    run(helper->upsertChatOutbox(outboxRow("t2", "u1", "pending", 6, "temporary_code_9", "R2")));
    EXPECT_EQ((*run(helper->loadChatOutboxByTempCode("temporary_code_9", "R2")))["client_msg_id"], "t2");
    EXPECT_EQ(run(helper->loadChatOutboxByTempCode("temporary_code_9", "R1")), std::nullopt);

    run(helper->upsertChatOutbox(outboxRow("s2", "u1", "sent", 100)));
    EXPECT_EQ(run(helper->deleteChatOutboxOlderThan("sent", 50)), 1);
    EXPECT_TRUE(run(helper->loadChatOutboxByKey("s2")));
    EXPECT_EQ(run(helper->deleteChatOutbox("s2")), 1);
}

TEST_F(MainDbTablesTest, OutboxInSubWindowTouchesNothing) {
    helper->blockAccess();
    EXPECT_EQ(run(helper->upsertChatOutbox(outboxRow("c1", "u1", "pending", 1))), 0);
    EXPECT_EQ(run(helper->updateChatOutboxState("c1", 1, std::nullopt, "sent", 1)), 0);
    EXPECT_EQ(run(helper->loadChatOutboxByKey("c1")), std::nullopt);
    EXPECT_EQ(run(helper->loadChatOutboxByTempCode("t", "r")), std::nullopt);
    EXPECT_TRUE(run(helper->loadChatOutboxUnsent("u1", true)).empty());
    EXPECT_EQ(run(helper->deleteChatOutbox("c1")), 0);
    EXPECT_EQ(run(helper->deleteChatOutboxOlderThan("sent", 1)), 0);
    EXPECT_FALSE(QFile::exists(helper->databasePath()));
}

// ------------------------------------------------------------------ reset and diagnostics

TEST_F(MainDbTablesTest, ResetClearsInOrderAndRebuilds) {
    run(helper->insert("korv_user", "u1", Json{{"usercode", "u1"}, {"data", "{}"}}));
    insertMessage(1, "r", "x");
    run(helper->recordGroup("G", "{}"));
    db().exec("INSERT INTO korv_chateventpool (code, data) VALUES ('e', '{}')");
    db().exec("INSERT INTO korv_emotionpool (code, data) VALUES (1, '{}')");
    db().exec("INSERT INTO korv_schedule_personal (schedule_id, created_at, updated_at) VALUES (1, 'a', 'b')");
    run(helper->upsertChatOutbox(outboxRow("c1", "u1", "pending", 1)));
    run(helper->setNaviCode("R1"));

    auto& provider = KORV_INTERFACE_PROVIDER::instance();
    QStringList shown;
    QObject receiver;
    QObject::connect(&provider, &KORV_INTERFACE_PROVIDER::changed, &receiver, [&] {
        if (!shown.contains(provider.processingLabel())) shown << provider.processingLabel();
    });
    provider.setStorageUpgrading(true);
    shown.clear();
    run(helper->resetDatabase(true));
    provider.setStorageUpgrading(false);
    QStringList expected;
    for (const char* key : {"db_cleanup_existing", "db_cleanup_rooms", "db_cleanup_notifications", "db_cleanup_users",
                            "db_cleanup_groups", "db_rebuild_tables", "db_upgrade_done"}) {
        expected << korv_localization::getLocalizedLabel(key);
    }
    EXPECT_EQ(shown.mid(0, 7), expected);

    EXPECT_EQ(count("korv_user"), 1);
    EXPECT_EQ(count("korv_messagepool"), 0);
    EXPECT_EQ(count("korv_grouppool"), 0);
    EXPECT_EQ(count("korv_chateventpool"), 0);
    EXPECT_EQ(count("korv_emotionpool"), 0);
    EXPECT_EQ(count("korv_schedule_personal"), 1);
    EXPECT_EQ(count("korv_chat_outbox"), 1);
    EXPECT_EQ(run(helper->getNaviCode()), "undefined");
    EXPECT_FALSE(db().tableExists("korv_local_meta"));

    // At sign-out everything goes, without progress texts.
    shown.clear();
    run(helper->resetDatabase());
    EXPECT_EQ(count("korv_user"), 0);
    EXPECT_EQ(count("korv_schedule_personal"), 0);
    EXPECT_TRUE(shown.isEmpty());
}

TEST_F(MainDbTablesTest, DatabaseInfoListsEveryTableWithPaddedCounts) {
    const QString longName = QString(40, QLatin1Char('t'));
    db().exec(QStringLiteral("CREATE TABLE ") + longName + QStringLiteral(" (x)"));
    insertMessage(1, "r", "x");
    LogCapture log;
    run(helper->printDatabaseInfo());
    EXPECT_EQ(log.count("📌 Database Version: 261011"), 1);
    EXPECT_EQ(log.count(QStringLiteral("- ").repeated(35)), 2);
    EXPECT_EQ(log.count(QStringLiteral("[DEBUG_LOCAL_DB] 📂 korv_room ") + QString(29, QChar(0x00B7)) +
                        QStringLiteral("      0개")),
              1);
    EXPECT_EQ(log.count(QStringLiteral("📂 korv_messagepool ") + QString(22, QChar(0x00B7)) + QStringLiteral("      1개")),
              1);
    EXPECT_EQ(log.count(QStringLiteral("📂 ") + longName + QStringLiteral(" ") + QChar(0x00B7) + QStringLiteral(" ")), 1);
}

}  // namespace
