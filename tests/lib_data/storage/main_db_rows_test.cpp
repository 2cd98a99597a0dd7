#include "storage_fixture.h"

using korv::Json;
using korv::sqlite::Statement;
using namespace storagetest;

namespace {

class MainDbRowsTest : public MainDbTest {};

TEST_F(MainDbRowsTest, ChunkedUpsertSkipsTheBadRowAndWritesTheRest) {
    KorvDatabaseHelper::Rows rows;
    for (int i = 1; i <= 2500; ++i) rows.push_back(messageRow(std::to_string(i), "r" + std::to_string(i % 3)));
    // A message still under its temporary code cannot go into the integer key.
    rows[1200] = messageRow("temporary_code_abc", "r1");

    QStringList progress;
    auto& provider = KORV_INTERFACE_PROVIDER::instance();
    QObject receiver;
    QObject::connect(&provider, &KORV_INTERFACE_PROVIDER::changed, &receiver,
                     [&] { progress << provider.processingLabel(); });
    LogCapture log;
    const bool ok = run(helper->insertBatchInChunks("korv_messagepool", "msgcode", rows, "test", false,
                                                    {.isLoginTime = true, .message = "저장 중"}));
    EXPECT_FALSE(ok) << "a skipped row is not reported as success";
    EXPECT_EQ(count("korv_messagepool"), 2499);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM korv_messagepool WHERE msgcode IN (1200, 1202)"), "2");
    EXPECT_EQ(progress, (QStringList{"저장 중 (40%)", "저장 중 (80%)", "저장 중 (100%)"}));
    EXPECT_EQ(log.count("@1 insertBatchRawSQL()"), 3);
    EXPECT_EQ(log.count("temporary_code_abc"), 1);
    EXPECT_EQ(log.count("ALL_DONE 2500 records"), 1);

    // The same rows again, all good: every row is updated in place.
    rows[1200] = messageRow("1201", "r9", "changed");
    EXPECT_TRUE(run(helper->insertBatchInChunks("korv_messagepool", "msgcode", rows, "test", false)));
    EXPECT_EQ(count("korv_messagepool"), 2500);
    EXPECT_EQ(scalar("SELECT roomcode FROM korv_messagepool WHERE msgcode = 1201"), "r9");
}

TEST_F(MainDbRowsTest, ValuesAreStoredExactlyAsGiven) {
    const std::string tricky = "it's \"x\"'); DROP TABLE korv_room; -- 한글 \\ %_";
    KorvDatabaseHelper::Rows rows{
        Json{{"roomcode", 1}, {"type", tricky}, {"lastread", nullptr}, {"data", "{}"}, {"state", "N"}},
    };
    // NULL into a NOT NULL column: the row is refused, nothing else is.
    EXPECT_FALSE(run(helper->upsertBatchRawSQL("t", rows, "korv_room", "roomcode")));
    rows[0]["lastread"] = "0";
    rows.push_back(Json{{"roomcode", "2"}, {"type", "G"}, {"lastread", "5"}, {"data", "{}"}, {"state", "N"}});
    EXPECT_TRUE(run(helper->upsertBatchRawSQL("t", rows, "korv_room", "roomcode")));
    EXPECT_EQ(scalar("SELECT type FROM korv_room WHERE roomcode = 1"), QString::fromStdString(tricky));
    EXPECT_EQ(scalar("SELECT typeof(roomcode) FROM korv_room WHERE roomcode = 2"), "integer");

    // An upsert of an existing key replaces every column given.
    rows = {Json{{"roomcode", 2}, {"type", "P"}, {"lastread", "9"}, {"data", R"({"a":1})"}, {"state", "Y"}}};
    EXPECT_TRUE(run(helper->upsertBatchRawSQL("t", rows, "korv_room", "roomcode")));
    EXPECT_EQ(scalar("SELECT type || lastread || data || state FROM korv_room WHERE roomcode = 2"), R"(P9{"a":1}Y)");

    db().exec("CREATE TABLE IF NOT EXISTS korv_school_meal (meal_code TEXT PRIMARY KEY, data TEXT)");
    EXPECT_TRUE(run(helper->upsertBatchRawSQL("t", {Json{{"meal_code", "m"}, {"data", nullptr}}}, "korv_school_meal",
                                              "meal_code")));
    EXPECT_EQ(scalar("SELECT typeof(data) FROM korv_school_meal"), "null");
    EXPECT_EQ(count("korv_room"), 2);
}

TEST_F(MainDbRowsTest, NamesFromDataNeverReachTheStatement) {
    const Json good = messageRow(1, "r");
    struct Case {
        const char* name;
        QString table;
        Json row;
        QString unique;
    };
    Json badColumn = good;
    badColumn["data) VALUES (1,1,1,1); DROP TABLE korv_room; --"] = "x";
    const std::vector<Case> cases{
        {"unknown table", "korv_room; DROP TABLE korv_user", good, "msgcode"},
        {"sqlite table", "sqlite_master", good, "msgcode"},
        {"column from data", "korv_messagepool", badColumn, "msgcode"},
        {"unique column", "korv_messagepool", good, "msgcode) DO NOTHING; --"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(run(helper->upsertBatchRawSQL("t", {c.row}, c.table, c.unique)));
        EXPECT_FALSE(run(helper->insertBatchInChunks(c.table, c.unique, {c.row}, "t", true)));
    }
    EXPECT_EQ(run(helper->insert("korv_room; DROP TABLE korv_user", "1", good)), -1);
    run(helper->deleteRecord("korv_messagepool", "msgcode = msgcode OR 1", 1));
    EXPECT_TRUE(run(helper->queryAllRows("korv_messagepool", "msgcode; DROP TABLE korv_room")).empty());
    EXPECT_TRUE(db().tableExists("korv_room"));
    EXPECT_TRUE(db().tableExists("korv_user"));
}

TEST_F(MainDbRowsTest, BatchEdgeCases) {
    // Empty lists are done at once.
    EXPECT_TRUE(run(helper->upsertBatchRawSQL("t", {}, "korv_room", "roomcode")));
    EXPECT_TRUE(run(helper->insertBatchInChunks("korv_room", "roomcode", {}, "t", false)));
    EXPECT_TRUE(run(helper->insertBatchRawSQL("korv_room", "roomcode", {}, nullptr, false, false)));

    // Without the update clause a duplicate key is skipped, the rest written.
    KorvDatabaseHelper::Rows rows{messageRow(1, "a"), messageRow(1, "b"), messageRow(2, "c")};
    EXPECT_FALSE(run(helper->insertBatchRawSQL("korv_messagepool", "msgcode", rows, &db(), false, false)));
    EXPECT_EQ(scalar("SELECT group_concat(roomcode) FROM korv_messagepool"), "a,c");

    // Rows must have the first row's columns in its order.
    rows = {messageRow(3, "a"), Json{{"roomcode", "x"}, {"msgcode", 4}, {"type", "T"}, {"data", "{}"}}};
    EXPECT_FALSE(run(helper->insertBatchRawSQL("korv_messagepool", "msgcode", rows, &db(), true, false)));
    EXPECT_EQ(count("korv_messagepool"), 3);

    // A sub-window writes nothing and says so.
    helper->blockAccess();
    EXPECT_FALSE(run(helper->upsertBatchRawSQL("t", {messageRow(5, "a")}, "korv_messagepool", "msgcode")));
    EXPECT_FALSE(run(helper->insertBatchInChunks("korv_messagepool", "msgcode", {messageRow(5, "a")}, "t", true)));
    EXPECT_TRUE(run(helper->queryAllRows("korv_messagepool", "")).empty());
}

TEST_F(MainDbRowsTest, SingleRowInsertDeleteAndQuery) {
    // Messages are not written through the single-row path, and it says so.
    EXPECT_EQ(run(helper->insert("korv_messagepool", "1", messageRow(1, "r"))), 0);
    EXPECT_EQ(count("korv_messagepool"), 0);

    const qint64 id = run(helper->insert("korv_user", "u2", Json{{"usercode", "u2"}, {"data", "{}"}}));
    EXPECT_GT(id, 0);
    run(helper->insert("korv_user", "u1", Json{{"usercode", "u1"}, {"data", "{}"}}));
    EXPECT_EQ(run(helper->insert("korv_user", "u1", Json{{"usercode", "u1"}, {"data", R"({"n":1})"}})), 1);
    EXPECT_EQ(count("korv_user"), 2);

    auto rows = run(helper->queryAllRows("korv_user", "usercode ASC"));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0]["usercode"], "u1");
    EXPECT_EQ(rows[0]["data"], R"({"n":1})");
    EXPECT_EQ(rows[0]["data_load_complete"], 0);
    EXPECT_EQ(run(helper->queryAllRows("korv_user", "usercode desc"))[0]["usercode"], "u2");

    run(helper->deleteRecord("korv_user", "usercode", "u1"));
    EXPECT_EQ(count("korv_user"), 1);
    EXPECT_EQ(KorvDatabaseHelper::formatValue("it's"), "'it''s'");
    EXPECT_EQ(KorvDatabaseHelper::formatValue(nullptr), "NULL");
    EXPECT_EQ(KorvDatabaseHelper::formatValue(12), "12");
}

}  // namespace
