#include <limits>

#include <gtest/gtest.h>

#include "common/korv_json.h"
#include "lib_data/sqlite/sqlite_database.h"
#include "lib_data/sqlite/sqlite_json.h"
#include "support/gtest_qt.h"
#include "support/temp_dir.h"

using namespace korv::sqlite;

namespace {

class SqliteDatabaseTest : public ::testing::Test {
protected:
    Database open(OpenOptions options = {}) { return Database::open(dir.file("db/test.db"), options); }
    korvtest::TempDir dir;
};

TEST_F(SqliteDatabaseTest, OpensWithWalAndBusyTimeout) {
    Database db = open();
    ASSERT_TRUE(db.isOpen());
    Statement mode = db.prepare("PRAGMA journal_mode");
    ASSERT_TRUE(mode.step());
    EXPECT_EQ(mode.text(0), "wal");
    Statement timeout = db.prepare("PRAGMA busy_timeout");
    ASSERT_TRUE(timeout.step());
    EXPECT_EQ(timeout.int32(0), 5000);
    EXPECT_EQ(db.userVersion(), 0);
    db.setUserVersion(261011);
    EXPECT_EQ(db.userVersion(), 261011);
}

TEST_F(SqliteDatabaseTest, BoundValuesRoundTripWithTypedReads) {
    Database db = open();
    db.exec("CREATE TABLE t (i INTEGER, r REAL, s TEXT, b BLOB, n TEXT)");
    const QString text = QStringLiteral("it's \"quoted\" 한글 🙂 '); DROP TABLE t;--");
    const QByteArray bytes("\x00\x01\xff", 3);
    db.execute("INSERT INTO t VALUES (?, ?, ?, ?, ?)", std::numeric_limits<qint64>::max(), 2.5, text, Blob{bytes},
               nullptr);
    Statement stmt = db.prepare("SELECT i, r, s, b, n FROM t");
    ASSERT_TRUE(stmt.step());
    EXPECT_EQ(stmt.int64(0), std::numeric_limits<qint64>::max());
    EXPECT_DOUBLE_EQ(stmt.real(1), 2.5);
    EXPECT_EQ(stmt.text(2), text);
    EXPECT_EQ(stmt.blob(3), bytes);
    EXPECT_EQ(stmt.columnType(3), ColumnType::Blob);
    EXPECT_TRUE(stmt.isNull(4));
    EXPECT_FALSE(stmt.step());

    stmt.reset();
    ASSERT_TRUE(stmt.step());
    const korv::Json row = readRow(stmt);
    std::vector<std::string> keys;
    for (const auto& item : row.items()) keys.push_back(item.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"i", "r", "s", "b", "n"}));
    EXPECT_EQ(row["i"].get<qint64>(), std::numeric_limits<qint64>::max());
    EXPECT_EQ(row["s"], text.toStdString());
    EXPECT_TRUE(row["n"].is_null());
}

TEST_F(SqliteDatabaseTest, JsonValuesBindAsTheirStorageClass) {
    Database db = open();
    db.exec("CREATE TABLE t (v)");
    const korv::Json values = korv::Json::parse(R"(["12", 12, 1.5, null, true, {"a":1}])");
    Statement insert = db.prepare("INSERT INTO t VALUES (?)");
    for (const auto& v : values) {
        bindJson(insert, 1, v);
        insert.run();
        insert.reset();
    }
    Statement read = db.prepare("SELECT typeof(v), v FROM t ORDER BY rowid");
    QStringList seen;
    while (read.step()) seen << read.text(0) + QLatin1Char(':') + read.text(1);
    EXPECT_EQ(seen, (QStringList{"text:12", "integer:12", "real:1.5", "null:", "integer:1", R"(text:{"a":1})"}));
}

TEST_F(SqliteDatabaseTest, TransactionsRollBackUnlessCommittedAndNest) {
    Database db = open();
    db.exec("CREATE TABLE t (v INTEGER)");
    {
        Transaction tx(db);
        db.execute("INSERT INTO t VALUES (?)", 1);
    }
    {
        Transaction outer(db);
        db.execute("INSERT INTO t VALUES (?)", 2);
        {
            Transaction inner(db);  // a savepoint
            db.execute("INSERT INTO t VALUES (?)", 3);
        }
        {
            Transaction inner(db);
            db.execute("INSERT INTO t VALUES (?)", 4);
            inner.commit();
        }
        outer.commit();
    }
    EXPECT_FALSE(db.inTransaction());
    Statement stmt = db.prepare("SELECT group_concat(v) FROM (SELECT v FROM t ORDER BY v)");
    ASSERT_TRUE(stmt.step());
    EXPECT_EQ(stmt.text(0), "2,4");
}

TEST_F(SqliteDatabaseTest, ErrorsCarryCodeMessageAndStatement) {
    Database db = open();
    db.exec("CREATE TABLE t (k TEXT PRIMARY KEY)");
    try {
        db.prepare("SELEC nonsense");
        FAIL() << "prepare accepted bad SQL";
    } catch (const Error& e) {
        EXPECT_TRUE(e.message().contains("syntax error"));
        EXPECT_EQ(e.sql(), "SELEC nonsense");
    }
    db.execute("INSERT INTO t VALUES (?)", "a");
    Statement insert = db.prepare("INSERT INTO t VALUES (?)");
    insert.bind(1, "a");
    try {
        insert.run();
        FAIL() << "duplicate key accepted";
    } catch (const Error& e) {
        EXPECT_TRUE(e.isConstraint());
    }
    // The statement stays usable after its failure.
    insert.bind(1, "b");
    EXPECT_NO_THROW(insert.run());

    EXPECT_THROW(Database::open(dir.file("missing/dir/x.db"), OpenOptions{.create = false}), Error);
}

TEST_F(SqliteDatabaseTest, LockedWriterWaitsThenReportsBusy) {
    Database a = open();
    a.exec("CREATE TABLE t (v INTEGER)");
    Database b = open(OpenOptions{.busyTimeoutMs = 50});
    Transaction hold(a);
    a.execute("INSERT INTO t VALUES (?)", 1);
    try {
        b.execute("INSERT INTO t VALUES (?)", 2);
        FAIL() << "second writer got the lock";
    } catch (const Error& e) {
        EXPECT_TRUE(e.isBusy());
    }
    // Readers go on during the write under WAL.
    Statement count = b.prepare("SELECT COUNT(*) FROM t");
    ASSERT_TRUE(count.step());
    EXPECT_EQ(count.int32(0), 0);
}

// The disk sync is relaxed only on a connection that asked for it and is in WAL.
TEST_F(SqliteDatabaseTest, NormalSyncOnlyWhereAskedAndInWal) {
    const auto synchronous = [](Database& db) {
        Statement s = db.prepare("PRAGMA synchronous");
        return s.step() ? s.int32(0) : -1;
    };
    Database asked = open(OpenOptions{.walNormalSync = true});
    EXPECT_EQ(synchronous(asked), 1);  // NORMAL
    Database plain = open();
    EXPECT_EQ(synchronous(plain), 2);  // FULL
    Database noWal = Database::open(dir.file("db/rollback.db"), OpenOptions{.wal = false, .walNormalSync = true});
    EXPECT_EQ(synchronous(noWal), 2);
}

TEST_F(SqliteDatabaseTest, CachedStatementsComeBackResetWithoutBindingsAndMayOutliveTheirDatabase) {
    Database db = open();
    db.exec("CREATE TABLE t (v INTEGER); INSERT INTO t VALUES (1), (2), (3)");
    {
        Statement rows = db.prepareCached("SELECT v FROM t WHERE v >= ? ORDER BY v");
        rows.bind(1, 2);
        ASSERT_TRUE(rows.step());
        EXPECT_EQ(rows.int32(0), 2);
        // Left mid-way: the next user starts over.
    }
    {
        Statement again = db.prepareCached("SELECT v FROM t WHERE v >= ? ORDER BY v");
        EXPECT_FALSE(again.step());  // the bound 2 is gone: NULL matches nothing
        again.reset();
        again.bind(1, 1);
        ASSERT_TRUE(again.step());
        EXPECT_EQ(again.int32(0), 1);

        // The same text twice at once: two statements, each with its own values.
        Statement second = db.prepareCached("SELECT v FROM t WHERE v >= ? ORDER BY v");
        second.bind(1, 3);
        ASSERT_TRUE(second.step());
        EXPECT_EQ(second.int32(0), 3);
        ASSERT_TRUE(again.step());
        EXPECT_EQ(again.int32(0), 2);
    }
    // A write through a cached statement holds no lock once it is gone.
    db.prepareCached("INSERT INTO t VALUES (?)").bind(1, 4).run();
    Database other = open(OpenOptions{.busyTimeoutMs = 50});
    EXPECT_EQ(other.execute("INSERT INTO t VALUES (?)", 5), 1);

    Statement outliving = db.prepareCached("SELECT COUNT(*) FROM t");
    ASSERT_TRUE(outliving.step());
    EXPECT_EQ(outliving.int32(0), 5);
    db.close();
}

TEST(SqliteIdentifierTest, OnlyPlainNamesPass) {
    EXPECT_TRUE(isPlainIdentifier("korv_room"));
    EXPECT_TRUE(isPlainIdentifier("_x1"));
    for (const char* bad : {"", "1abc", "a b", "a;b", "a\"b", "data) VALUES (1); --", "é"}) {
        EXPECT_FALSE(isPlainIdentifier(QString::fromUtf8(bad))) << bad;
    }
    EXPECT_EQ(quoteIdentifier("a\"b"), "\"a\"\"b\"");
}

}  // namespace
