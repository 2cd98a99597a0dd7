#include <QFile>
#include <QRegularExpression>

#include "lib_data/korv_sqlite_schema.h"
#include "storage_fixture.h"

using korv::sqlite::Database;
using korv::sqlite::Statement;
using namespace storagetest;

namespace {

// Tables with their columns, named indexes, unique constraints and triggers,
// one line each, sorted.
QStringList schemaOf(Database& db) {
    QStringList lines;
    QStringList tables;
    Statement list = db.prepare("SELECT name FROM sqlite_master WHERE type='table' AND name NOT LIKE 'sqlite_%'");
    while (list.step()) tables << list.text(0);
    for (const QString& table : tables) {
        QStringList columns;
        Statement info = db.prepare(QStringLiteral("PRAGMA table_info(") + table + QLatin1Char(')'));
        while (info.step()) {
            QString c = info.text(1) + QLatin1Char(' ') + info.text(2);
            if (info.int32(3)) c += QStringLiteral(" NOT NULL");
            if (!info.isNull(4)) c += QStringLiteral(" DEFAULT ") + info.text(4);
            if (info.int32(5)) c += QStringLiteral(" PK");
            columns << c;
        }
        lines << table + QLatin1Char('(') + columns.join(QStringLiteral(", ")) + QLatin1Char(')');
        Statement indexes = db.prepare(QStringLiteral("PRAGMA index_list(") + table + QLatin1Char(')'));
        while (indexes.step()) {
            const QString origin = indexes.text(3);
            if (origin == QLatin1String("pk")) continue;
            QStringList cols;
            Statement idx = db.prepare(QStringLiteral("PRAGMA index_info(") + indexes.text(1) + QLatin1Char(')'));
            while (idx.step()) cols << idx.text(2);
            const QString name = origin == QLatin1String("u") ? QStringLiteral("unique") : indexes.text(1);
            lines << name + QStringLiteral(" ON ") + table + QLatin1Char('(') + cols.join(QStringLiteral(", ")) +
                         QLatin1Char(')');
        }
    }
    Statement triggers = db.prepare("SELECT name, tbl_name FROM sqlite_master WHERE type='trigger'");
    while (triggers.step()) lines << QStringLiteral("trigger ") + triggers.text(0) + QStringLiteral(" ON ") + triggers.text(1);
    lines.sort();
    return lines;
}

// What the cold start does with the main database before anything else.
void coldStart(KorvDatabaseHelper& helper) {
    auto& provider = KORV_INTERFACE_PROVIDER::instance();
    run(helper.initNewTables(KorvDatabaseHelper::kCheckAll));
    if (provider.needsStorageUpgrade()) {
        provider.setStorageUpgrading(true);
        run(helper.resetDatabase(true));
        provider.setStorageUpgrading(false);
        provider.setNeedsStorageUpgrade(false);
    }
    run(helper.ensureLoginStatusColumn());
    run(helper.ensureDataLoadCompleteColumn());
}

// A file as an older build left it at the given schema version.
void writeOldFile(const QString& path, int version) {
    Database db = Database::open(path);
    auto create = [&](const QString& table) { db.exec(korv_schema::createTableSql(table)); };
    create(korv_schema::kNavigation);
    db.exec("INSERT INTO korv_navigation VALUES (0, 'undefined')");
    create(korv_schema::kBadge);
    db.exec("INSERT INTO korv_badge VALUES (0, 0)");
    create(korv_schema::kMessagePool);
    create(korv_schema::kUserPool);
    db.exec("CREATE TABLE korv_user (usercode TEXT NOT NULL, data TEXT NOT NULL)");
    db.exec("INSERT INTO korv_user VALUES ('u1', '{}')");
    if (version >= 261008) {
        for (const QString& t : {korv_schema::kRoom, korv_schema::kSchedulePool, korv_schema::kChatEventPool,
                                 korv_schema::kEmotionPool, korv_schema::kGroupPool}) {
            create(t);
        }
    } else {
        db.exec("CREATE TABLE korv_room (roomcode INTEGER PRIMARY KEY, type TEXT NOT NULL, lastread TEXT NOT NULL, "
                "data TEXT NOT NULL)");
        db.exec("INSERT INTO korv_room VALUES (1, 'G', '0', '{}')");
    }
    if (version >= 241001) {
        create(korv_schema::kBoxPool);
        create(korv_schema::kBoxResponsePool);
        db.exec("INSERT INTO korv_boxpool VALUES (1, 'g', 'u', 'RCV_BOXMESSAGE', '{}'), "
                "(2, 'g', 'u', 'RCV_FORM_BOXMESSAGE', '{}'), (3, 'g', 'u', 'OTHER', '{}')");
    }
    if (version >= 261005) create(korv_schema::kSchedulePersonal);
    if (version >= 261006) create(korv_schema::kInterestGroupPool);
    if (version >= 261010) create(korv_schema::kChatTranslationPool);
    db.setUserVersion(version);
}

class MainDbSchemaTest : public MainDbTest {};

TEST_F(MainDbSchemaTest, FreshFileHasExactlyTheListedSchema) {
    const QStringList expected{
        "idx_chat_outbox_state ON korv_chat_outbox(usercode, state, created_at)",
        "idx_chat_outbox_tempcode ON korv_chat_outbox(tempcode, roomcode)",
        "korv_badge(id INTEGER PK, count INTEGER NOT NULL)",
        "korv_boxpool(boxcode INTEGER PK, groupcode TEXT NOT NULL, usercode TEXT NOT NULL, type TEXT NOT NULL, "
        "data TEXT NOT NULL)",
        "korv_boxresponsepool(responsecode INTEGER PK, boxcode INTEGER NOT NULL, groupcode TEXT NOT NULL, "
        "usercode TEXT NOT NULL, data TEXT NOT NULL)",
        "korv_chat_outbox(client_msg_id TEXT PK, tempcode TEXT NOT NULL, usercode TEXT NOT NULL, roomcode TEXT NOT "
        "NULL, groupcode TEXT NOT NULL, payload TEXT NOT NULL, state TEXT NOT NULL, attempt_count INTEGER NOT NULL "
        "DEFAULT 0, last_error TEXT, created_at INTEGER NOT NULL, updated_at INTEGER NOT NULL)",
        "korv_chateventpool(code TEXT PK, data TEXT NOT NULL, updated_at DATETIME DEFAULT CURRENT_TIMESTAMP)",
        "korv_chattranslationpool(transkey TEXT PK, data TEXT NOT NULL, modifydate DATETIME DEFAULT CURRENT_TIMESTAMP)",
        "korv_emotionpool(code INTEGER PK, data TEXT NOT NULL, modifydate DATETIME DEFAULT CURRENT_TIMESTAMP)",
        "korv_grouppool(groupcode TEXT PK, data TEXT NOT NULL, modifydate DATETIME DEFAULT CURRENT_TIMESTAMP)",
        "korv_interestgrouppool(groupcode TEXT PK, data TEXT NOT NULL, modifydate DATETIME DEFAULT CURRENT_TIMESTAMP)",
        "korv_messagepool(msgcode INTEGER PK, roomcode TEXT NOT NULL, type TEXT NOT NULL, data TEXT NOT NULL)",
        "korv_navigation(id INTEGER PK, roomcode TEXT NOT NULL)",
        "korv_room(roomcode INTEGER PK, type TEXT NOT NULL, lastread TEXT NOT NULL, data TEXT NOT NULL, "
        "state TEXT NOT NULL)",
        "korv_schedule_personal(id INTEGER PK, schedule_id INTEGER NOT NULL, reminder_enabled INTEGER DEFAULT 1, "
        "reminder_offsets TEXT DEFAULT '[]', memo TEXT DEFAULT '', created_at TEXT NOT NULL, updated_at TEXT NOT NULL)",
        "korv_schedulepool(code INTEGER PK, data TEXT NOT NULL, modifydate DATETIME DEFAULT CURRENT_TIMESTAMP)",
        "korv_user(usercode TEXT NOT NULL, data TEXT NOT NULL, login_status TEXT NOT NULL DEFAULT 'confirmed', "
        "data_load_complete INTEGER NOT NULL DEFAULT 0)",
        "korv_userpool(usercode TEXT NOT NULL, data TEXT NOT NULL, insertDate DATETIME DEFAULT CURRENT_TIMESTAMP, "
        "modifyDate DATETIME DEFAULT CURRENT_TIMESTAMP)",
        "trigger update_modifyDate ON korv_userpool",
        "unique ON korv_schedule_personal(schedule_id)",
    };
    EXPECT_EQ(schemaOf(db()), expected);
    EXPECT_EQ(db().userVersion(), 261011);
    EXPECT_EQ(scalar("SELECT roomcode FROM korv_navigation WHERE id = 0"), "undefined");
    EXPECT_EQ(scalar("SELECT count FROM korv_badge WHERE id = 0"), "0");
    EXPECT_TRUE(scalar("SELECT sql FROM sqlite_master WHERE name = 'korv_schedule_personal'").contains("AUTOINCREMENT"));

    // The create hook on a complete file changes nothing and logs nothing.
    LogCapture log;
    helper->onCreateDB(db(), KorvDatabaseHelper::kSchemaVersion);
    EXPECT_EQ(log.lines, QStringList{});
    EXPECT_EQ(schemaOf(db()), expected);
}

TEST_F(MainDbSchemaTest, EveryOlderVersionEndsWithTheFreshSchema) {
    KorvDatabaseHelper fresh(dir.file("fresh"));
    coldStart(fresh);
    const QStringList reference = schemaOf(fresh.openDB());

    for (int version : {240901, 241001, 251001, 261002, 261004, 261005, 261006, 261007, 261008, 261009, 261010}) {
        SCOPED_TRACE(version);
        korvtest::TempDir folder;
        writeOldFile(folder.file("travon.db"), version);
        KorvDatabaseHelper old(folder.path());
        LogCapture log;
        old.openDB();
        // Storage resets are only requested by the upgrade, never run inside it.
        EXPECT_EQ(KORV_INTERFACE_PROVIDER::instance().needsStorageUpgrade(), version < 261008);
        EXPECT_EQ(log.count("마이그레이션 적용: v261011"), 1);
        coldStart(old);
        EXPECT_EQ(schemaOf(old.openDB()), reference);
        EXPECT_EQ(old.openDB().userVersion(), 261011);

        Statement user = old.openDB().prepare("SELECT usercode, login_status, data_load_complete FROM korv_user");
        ASSERT_TRUE(user.step()) << "the signed-in user survives the storage reset";
        EXPECT_EQ(user.text(0), "u1");
        EXPECT_EQ(user.text(1), "confirmed");
        EXPECT_EQ(user.int32(2), 1);
    }
}

TEST_F(MainDbSchemaTest, UpgradeStepsRunInOrderAndOnlyAboveTheOldVersion) {
    struct Case {
        int from;
        QStringList steps;
        bool reset;
    };
    const std::vector<Case> cases{
        {261005, {"261006", "261007", "261008", "261009", "261010", "261011"}, true},
        {261010, {"261011"}, false},
        {240000, {"241001", "251001", "261002", "261003", "261004", "261005", "261006", "261007", "261008", "261009",
                  "261010", "261011"},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from);
        KORV_INTERFACE_PROVIDER::instance().setNeedsStorageUpgrade(false);
        korvtest::TempDir folder;
        writeOldFile(folder.file("travon.db"), c.from);
        KorvDatabaseHelper old(folder.path());
        LogCapture log;
        old.openDB();
        QStringList applied;
        for (const QString& line : log.matching("마이그레이션 적용: v")) {
            applied << line.section(QStringLiteral("마이그레이션 적용: v"), 1).left(6);
        }
        EXPECT_EQ(applied, c.steps);
        EXPECT_EQ(KORV_INTERFACE_PROVIDER::instance().needsStorageUpgrade(), c.reset);
        EXPECT_EQ(log.count("마이그레이션 오류"), 0);
        // Box types are normalised once the step ran.
        if (c.from < 261009 && c.from >= 241001) {
            Statement types = old.openDB().prepare("SELECT group_concat(type) FROM (SELECT type FROM korv_boxpool ORDER BY boxcode)");
            ASSERT_TRUE(types.step());
            EXPECT_EQ(types.text(0), "BOXMESSAGE,FORM_BOXMESSAGE,OTHER");
        }
    }
}

TEST_F(MainDbSchemaTest, OlderLocationIsMovedOnceAndNewerFilesOpenUntouched) {
    korvtest::TempDir legacy;
    {
        // Only at the older location: copied, deleted there, then upgraded here.
        writeOldFile(legacy.file("travon.db"), 261010);
        KorvDatabaseHelper moved(dir.file("a"), legacy.path());
        EXPECT_TRUE(moved.openDB().tableExists("korv_chat_outbox"));
        EXPECT_FALSE(QFile::exists(legacy.file("travon.db")));
        EXPECT_EQ(moved.openDB().userVersion(), 261011);
        moved.openDB().exec("INSERT INTO korv_messagepool VALUES (5, 'r', 'T', '{}')");
    }
    {
        // At both: the older one is discarded unread.
        writeOldFile(legacy.file("travon.db"), 261010);
        KorvDatabaseHelper both(dir.file("a"), legacy.path());
        Statement kept = both.openDB().prepare("SELECT msgcode FROM korv_messagepool");
        ASSERT_TRUE(kept.step());
        EXPECT_EQ(kept.int32(0), 5);
        EXPECT_FALSE(QFile::exists(legacy.file("travon.db")));
    }
    {
        // Written by a newer build: opens, the downgrade is only logged, rows stay.
        Database newer = Database::open(dir.file("b/travon.db"));
        newer.exec(korv_schema::createTableSql(korv_schema::kMessagePool));
        newer.exec("INSERT INTO korv_messagepool VALUES (7, 'r', 'T', '{}')");
        newer.setUserVersion(270000);
        newer.close();
        LogCapture log;
        KorvDatabaseHelper helper2(dir.file("b"));
        Statement rows = helper2.openDB().prepare("SELECT msgcode FROM korv_messagepool");
        ASSERT_TRUE(rows.step());
        EXPECT_EQ(rows.int32(0), 7);
        EXPECT_EQ(log.count("_onDowngradeDB: <true> ver: 261011 oldVersion: 270000"), 1);
    }
}

TEST_F(MainDbSchemaTest, SubWindowModeBlocksEveryAccess) {
    helper->blockAccess();
    try {
        run(helper->database());
        FAIL() << "database handed out in a sub-window";
    } catch (const KorvDatabaseStateError& e) {
        EXPECT_EQ(QString::fromUtf8(e.what()), "[SQLITE] 서브윈도우에서는 DB 접근이 차단됩니다.");
    }
    EXPECT_EQ(run(helper->safeDatabase()), nullptr);
    EXPECT_FALSE(run(helper->doesTableExist("korv_room")));
    EXPECT_EQ(run(helper->localDbInstanceId()), std::nullopt);
    EXPECT_FALSE(QFile::exists(helper->databasePath()));
}

TEST_F(MainDbSchemaTest, InstanceIdIsStableUntilReset) {
    const auto first = run(helper->localDbInstanceId());
    ASSERT_TRUE(first);
    EXPECT_TRUE(QRegularExpression("^\\d{16,}-\\d+$").match(*first).hasMatch()) << first->toStdString();
    EXPECT_EQ(run(helper->localDbInstanceId()), first);
    EXPECT_EQ(run(helper->localDbInstanceId()), first);
    // A second helper on the same file reads the stored id.
    KorvDatabaseHelper again(dir.file("app"));
    EXPECT_EQ(run(again.localDbInstanceId()), first);

    run(helper->resetDatabase());
    const auto second = run(helper->localDbInstanceId());
    ASSERT_TRUE(second);
    EXPECT_NE(*second, *first);
}

TEST_F(MainDbSchemaTest, OnDemandInitialisersRunOncePerRunUnlessCheckAll) {
    run(helper->initNewTables("korv_badge"));
    EXPECT_TRUE(helper->badgeTableReady());
    db().exec("DROP TABLE korv_badge");
    run(helper->initNewTables("korv_badge"));
    EXPECT_FALSE(db().tableExists("korv_badge"));
    run(helper->initNewTables(KorvDatabaseHelper::kCheckAll));
    EXPECT_TRUE(db().tableExists("korv_badge"));
    EXPECT_EQ(scalar("SELECT count FROM korv_badge WHERE id = 0"), "0");

    // The badge pass also gives an old room table its state column.
    db().exec("DROP TABLE korv_room");
    db().exec("CREATE TABLE korv_room (roomcode INTEGER PRIMARY KEY, type TEXT NOT NULL, lastread TEXT NOT NULL, "
              "data TEXT NOT NULL)");
    db().exec("INSERT INTO korv_room VALUES (1, 'G', '0', '{}')");
    run(helper->initializeBadgeTable());
    EXPECT_EQ(scalar("SELECT state FROM korv_room WHERE roomcode = 1"), "");

    // The user-pool pass rebuilds a missing trigger.
    db().exec("DROP TRIGGER update_modifyDate");
    run(helper->initNewTables(KorvDatabaseHelper::kCheckAll));
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM sqlite_master WHERE type='trigger'"), "1");
}

TEST_F(MainDbSchemaTest, UserTableColumnMigrations) {
    db().exec("DROP TABLE korv_user");
    db().exec("CREATE TABLE korv_user (usercode TEXT NOT NULL, data TEXT NOT NULL)");
    db().exec("INSERT INTO korv_user VALUES ('a', '{}')");
    run(helper->ensureLoginStatusColumn());
    db().exec("INSERT INTO korv_user (usercode, data, login_status) VALUES ('b', '{}', 'pending')");
    run(helper->ensureDataLoadCompleteColumn());
    EXPECT_EQ(scalar("SELECT group_concat(usercode || ':' || login_status || ':' || data_load_complete) "
                     "FROM (SELECT * FROM korv_user ORDER BY usercode)"),
              "a:confirmed:1,b:pending:0");
    // Running them again changes nothing.
    LogCapture log;
    run(helper->ensureLoginStatusColumn());
    run(helper->ensureDataLoadCompleteColumn());
    EXPECT_EQ(log.lines, QStringList{});
}

TEST_F(MainDbSchemaTest, UserPoolUpdateRefreshesModifyDate) {
    db().exec("INSERT INTO korv_userpool (usercode, data, modifyDate) VALUES ('g/u', '{}', '2000-01-01 00:00:00')");
    db().exec("UPDATE korv_userpool SET data = '{\"a\":1}' WHERE usercode = 'g/u'");
    EXPECT_NE(scalar("SELECT modifyDate FROM korv_userpool"), "2000-01-01 00:00:00");
}

TEST_F(MainDbSchemaTest, LegacyAndSchoolTablesAreCreatedOnRequest) {
    run(helper->initializeEdrFinalPoolTable());
    EXPECT_EQ(scalar("SELECT sql FROM sqlite_master WHERE name = 'korv_edrfinalpool'"),
              "CREATE TABLE korv_edrfinalpool (edrfinalcode TEXT PRIMARY KEY, data TEXT NOT NULL)");
    EXPECT_TRUE(run(helper->ensureSchoolTables()));
    for (const char* index : {"idx_sml_nice_ymd", "idx_stt_nice_ymd", "idx_stt_group_ymd", "idx_raz_nice_ymd"}) {
        EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE name = '") + index + "'"), "1");
    }
}

}  // namespace
