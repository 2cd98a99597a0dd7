// Connection, modes, instance id, schema creation and upgrades of the main database.
#include "lib_data/korv_sqlite_db.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStandardPaths>

#include "common/debug_log.h"
#include "common/korv_clock.h"
#include "lib_data/korv_sqlite_db_p.h"
#include "lib_data/korv_sqlite_schema.h"
#include "lib_data/sqlite/sqlite_database.h"
#include "library_statusManager/korv_interface_provider.h"

using korv::sqlite::Database;
using korv::sqlite::Statement;
using korv::sqlite::Transaction;
using namespace korv_schema;

namespace korv_db_detail {

QString errorText(const std::exception& e) { return QString::fromUtf8(e.what()); }

bool providerIsSubWindow() { return KORV_INTERFACE_PROVIDER::instance().isSubWindow(); }

bool runGuarded(Database& db, const QString& sql, const std::function<void(const QString&)>& onError) {
    try {
        db.exec(sql);
        return true;
    } catch (const std::exception& e) {
        onError(errorText(e));
        return false;
    }
}

QStringList tableColumns(Database& db, const QString& table) {
    QStringList names;
    Statement stmt = db.prepare(QStringLiteral("PRAGMA table_info(") + korv::sqlite::quoteIdentifier(table) +
                                QLatin1Char(')'));
    while (stmt.step()) names << stmt.text(1);
    return names;
}

}  // namespace korv_db_detail

using namespace korv_db_detail;

namespace {

void logCreateError(const QString& table, const QString& error) {
    qaivDebugLOCALDB(table + QStringLiteral(" CREATE TABLE ERROR: ") + error);
}

bool createGuarded(Database& db, const QString& table) {
    return runGuarded(db, createTableSql(table), [&](const QString& e) { logCreateError(table, e); });
}

bool triggerExists(Database& db) {
    Statement stmt =
        db.prepare("SELECT name FROM sqlite_master WHERE type='trigger' AND name='update_modifyDate'");
    return stmt.step();
}

}  // namespace

// ------------------------------------------------------------------ instance

KorvDatabaseHelper& KorvDatabaseHelper::instance() {
    // No older location on this platform: the C library has no default folder.
    static auto* helper = new KorvDatabaseHelper(getSafeStoragePath());
    return *helper;
}

KorvDatabaseHelper::KorvDatabaseHelper(QString directory, QString legacyDirectory)
    : _directory(std::move(directory)), _legacyDirectory(std::move(legacyDirectory)) {}

KorvDatabaseHelper::~KorvDatabaseHelper() = default;

QString KorvDatabaseHelper::getSafeStoragePath() {
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

QString KorvDatabaseHelper::databasePath() const { return QDir(_directory).filePath(kFileName); }

void KorvDatabaseHelper::setSubWindowMode() {
    instance().blockAccess();
    qaivDebugPrint(QStringLiteral("[SQLITE] 서브윈도우 모드 설정 — DB 접근 차단"));
}

void KorvDatabaseHelper::blockAccess() { _blocked = true; }

Database* KorvDatabaseHelper::connection() {
    if (_blocked) return nullptr;
    if (!_db) openDB();
    return _db.get();
}

QCoro::Task<Database*> KorvDatabaseHelper::database() {
    if (_blocked) throw KorvDatabaseStateError("[SQLITE] 서브윈도우에서는 DB 접근이 차단됩니다.");
    co_return connection();
}

QCoro::Task<Database*> KorvDatabaseHelper::safeDatabase() { co_return connection(); }

Database& KorvDatabaseHelper::openDB() {
    if (_db) return *_db;
    const QString target = databasePath();
    _migrateAndCleanOldDB(target);

    korv::sqlite::OpenOptions options;
    // Sends and saves commit without a disk sync each; WAL keeps them across a kill.
    options.walNormalSync = true;
    options.onSetupError = [](const QString& error) {
        qaivDebugLOCALDB(QStringLiteral("PRAGMA 설정 실패 (WAL/busy_timeout): ") + error);
    };
    auto db = std::make_unique<Database>(Database::open(target, options));

    // Schema hooks and the version stamp commit together.
    Transaction tx(*db);
    const int version = db->userVersion();
    if (version == 0) {
        onCreateDB(*db, kSchemaVersion);
    } else if (version < kSchemaVersion) {
        _onUpgradeDB(*db, version, kSchemaVersion);
    } else if (version > kSchemaVersion) {
        _onDowngradeDB(*db, version, kSchemaVersion);
    }
    if (version != kSchemaVersion) db->setUserVersion(kSchemaVersion);
    tx.commit();

    _db = std::move(db);
    return *_db;
}

void KorvDatabaseHelper::_migrateAndCleanOldDB(const QString& targetPath) {
    if (_legacyDirectory.isEmpty()) return;
    const QString source = QDir(_legacyDirectory).filePath(kFileName);
    if (!QFileInfo::exists(source)) return;
    if (!QFileInfo::exists(targetPath)) {
        QDir().mkpath(QFileInfo(targetPath).absolutePath());
        if (!QFile::copy(source, targetPath)) {
            throw std::runtime_error("travon.db copy from the older location failed: " + source.toStdString());
        }
    }
    if (!QFile::remove(source)) {
        throw std::runtime_error("travon.db at the older location could not be deleted: " + source.toStdString());
    }
}

void KorvDatabaseHelper::_onDowngradeDB(Database&, int oldVersion, int newVersion) {
    qaivDebugLOCALDB(QStringLiteral("KorvDatabaseHelper._onDowngradeDB: <") +
                     QString::fromLatin1(newVersion < oldVersion ? "true" : "false") + QStringLiteral("> ver: ") +
                     QString::number(newVersion) + QStringLiteral(" oldVersion: ") + QString::number(oldVersion));
}

// ------------------------------------------------------------------ instance id

std::optional<QString> KorvDatabaseHelper::readOrMintLocalDbInstanceId(Database& db) {
    db.exec(createTableSql(kLocalMeta));
    const auto micros = korv::nowMicros().time_since_epoch().count();
    const QString fresh = QString::number(micros) + QLatin1Char('-') +
                          QString::number(QRandomGenerator::system()->generate());
    db.execute("INSERT OR IGNORE INTO korv_local_meta (key, value) VALUES (?, ?)", "db_instance_id", fresh);
    Statement stmt = db.prepare("SELECT value FROM korv_local_meta WHERE key = ?");
    stmt.bind(1, "db_instance_id");
    if (!stmt.step() || stmt.columnType(0) != korv::sqlite::ColumnType::Text) return std::nullopt;
    const QString value = stmt.text(0);
    if (value.isEmpty()) return std::nullopt;
    return value;
}

QCoro::Task<std::optional<QString>> KorvDatabaseHelper::localDbInstanceId() {
    if (_instanceId) {
        // A copy: co_return of a member would move the cached id out.
        std::optional<QString> cached = _instanceId;
        co_return cached;
    }
    Database* db = connection();
    if (!db) co_return std::nullopt;
    try {
        auto id = readOrMintLocalDbInstanceId(*db);
        if (id) _instanceId = id;
        co_return id;
    } catch (const std::exception& e) {
        qaivDebugLOCALDB(QStringLiteral("[error] localDbInstanceId: ") + errorText(e));
    }
    co_return std::nullopt;
}

QCoro::Task<bool> KorvDatabaseHelper::doesTableExist(QString table) {
    Database* db = connection();
    if (!db) co_return false;
    co_return db->tableExists(table);
}

// ------------------------------------------------------------------ create hook

void KorvDatabaseHelper::onCreateDB(Database& db, int) {
    if (createGuarded(db, kNavigation)) {
        runGuarded(db, QStringLiteral("INSERT OR IGNORE INTO korv_navigation (id, roomcode) VALUES (0,'undefined')"),
                   [](const QString& e) { logCreateError(kNavigation, e); });
    }
    if (createGuarded(db, kBadge)) {
        runGuarded(db, QStringLiteral("INSERT OR IGNORE INTO korv_badge (id, count) VALUES (0,0)"),
                   [](const QString& e) { logCreateError(kBadge, e); });
    }
    for (const QString& table : {kRoom, kUser, kMessagePool, kBoxPool, kBoxResponsePool, kUserPool}) {
        createGuarded(db, table);
    }
    try {
        if (db.tableExists(kUserPool) && !triggerExists(db)) db.exec(createUserPoolTriggerSql());
    } catch (const std::exception& e) {
        const QString error = errorText(e);
        if (!error.contains(QLatin1String("already exists"))) {
            qaivDebugLOCALDB(kUserPool + QStringLiteral(" CREATE TRIGGER WARNING: ") + error);
        }
    }
    for (const QString& table : {kSchedulePool, kSchedulePersonal, kChatEventPool, kEmotionPool, kGroupPool,
                                 kInterestGroupPool, kChatTranslationPool}) {
        createGuarded(db, table);
    }
    try {
        db.exec(createTableSql(kChatOutbox));
        for (const QString& sql : createIndexSql(kChatOutbox)) db.exec(sql);
    } catch (const std::exception& e) {
        logCreateError(kChatOutbox, errorText(e));
    }
}

// ------------------------------------------------------------------ upgrade hook

void KorvDatabaseHelper::_upgradeToVersionForResetDB() {
    KORV_INTERFACE_PROVIDER::instance().setNeedsStorageUpgrade(true);
}

void KorvDatabaseHelper::_onUpgradeDB(Database& db, int oldVersion, int newVersion) {
    if (oldVersion >= newVersion) return;
    qaivDebugLOCALDB(QStringLiteral("KorvDatabaseHelper._onUpgradeDB: ver: ") + QString::number(newVersion) +
                     QStringLiteral(" oldVersion: ") + QString::number(oldVersion));

    auto createTables = [&db](const QStringList& tables) {
        for (const QString& table : tables) {
            db.exec(createTableSql(table));
            for (const QString& sql : createIndexSql(table)) db.exec(sql);
        }
    };
    auto reset = [this] { _upgradeToVersionForResetDB(); };
    struct Step {
        int version;
        const char* log;
        std::function<void()> action;
    };
    const std::vector<Step> steps{
        {241001, "마이그레이션 적용: v241001 (Box 테이블)", [&] { createTables({kBoxPool, kBoxResponsePool}); }},
        {251001, "마이그레이션 적용: v251001 (DB 리셋)", reset},
        {261002, "마이그레이션 적용: v261002 (DB 리셋)", reset},
        {261003, "마이그레이션 적용: v261003 (UTC 통일 DB 리셋)", reset},
        {261004, "마이그레이션 적용: v261004 (채팅 동기화 DB 리셋)", reset},
        {261005, "마이그레이션 적용: v261005 (스케줄 개인화 테이블)", [&] { createTables({kSchedulePersonal}); }},
        {261006, "마이그레이션 적용: v261006 (관심그룹 테이블)", [&] { createTables({kInterestGroupPool}); }},
        {261007, "마이그레이션 적용: v261007 (TEST DB 리셋)", reset},
        {261008, "마이그레이션 적용: v261008 (EDR 독립 DB 분리 — 전체 리셋)", reset},
        {261009, "마이그레이션 적용: v261009 (RCV 박스 타입 정규화)",
         [&] {
             db.exec("UPDATE korv_boxpool SET type = 'BOXMESSAGE' WHERE type = 'RCV_BOXMESSAGE'");
             db.exec("UPDATE korv_boxpool SET type = 'FORM_BOXMESSAGE' WHERE type = 'RCV_FORM_BOXMESSAGE'");
         }},
        {261010, "마이그레이션 적용: v261010 (채팅 번역 캐시 테이블)", [&] { createTables({kChatTranslationPool}); }},
        {261011, "마이그레이션 적용: v261011 (채팅 전송 아웃박스 테이블)", [&] { createTables({kChatOutbox}); }},
    };
    for (const Step& step : steps) {
        if (step.version <= oldVersion || step.version > newVersion) continue;
        qaivDebugLOCALDB(QString::fromUtf8(step.log));
        try {
            step.action();
        } catch (const std::exception& e) {
            qaivDebugLOCALDB(QLatin1Char('v') + QString::number(step.version) + QStringLiteral(" 마이그레이션 오류: ") +
                             errorText(e));
        }
    }
}

// ------------------------------------------------------------------ on-demand initialisers

QCoro::Task<void> KorvDatabaseHelper::initNewTables(QString table) {
    try {
        const bool all = table == kCheckAll;
        if (all || (table == kNavigation && !_naviTableReady)) co_await initializeNaviTable();
        if (all || (table == kBadge && !_badgeTableReady)) co_await initializeBadgeTable();
        if (all || (table == kUserPool && !_userPoolTableReady)) co_await initializeUserPoolTable();
    } catch (const std::exception& e) {
        qaivDebugPrint(QStringLiteral("initNewtables(): ") + errorText(e));
    }
}

QCoro::Task<void> KorvDatabaseHelper::initializeNaviTable() {
    if (providerIsSubWindow()) co_return;
    Database* db = connection();
    if (!db) co_return;
    Transaction tx(*db);
    if (!db->tableExists(kNavigation)) {
        try {
            db->exec(createTableStrictSql(kNavigation));
            db->exec("INSERT INTO korv_navigation (id, roomcode) VALUES (0, 'undefined')");
            _naviTableReady = true;
        } catch (const std::exception& e) {
            _naviTableReady = false;
            qaivDebugPrint(QStringLiteral("CREATE TABLE ERROR: ") + errorText(e));
        }
    } else {
        _naviTableReady = true;
    }
    tx.commit();
}

QCoro::Task<void> KorvDatabaseHelper::initializeBadgeTable() {
    if (providerIsSubWindow()) co_return;
    Database* db = connection();
    if (!db) co_return;
    try {
        Transaction tx(*db);
        addNewColumn(*db);
        if (!db->tableExists(kBadge)) {
            try {
                db->exec(createTableStrictSql(kBadge));
                db->exec("INSERT INTO korv_badge (id, count) VALUES (0, 0)");
                _badgeTableReady = true;
            } catch (const std::exception& e) {
                _badgeTableReady = false;
                qaivDebugLOCALDB(QStringLiteral("CREATE TABLE ERROR: ") + errorText(e));
            }
        } else {
            _badgeTableReady = true;
        }
        tx.commit();
    } catch (const std::exception& e) {
        qaivDebugLOCALDB(QStringLiteral("initializeBadgeTable(): ") + errorText(e));
    }
}

void KorvDatabaseHelper::addNewColumn(Database& db) {
    if (providerIsSubWindow()) return;
    try {
        const QStringList columns = tableColumns(db, kRoom);
        // A missing table gets the column when it is created.
        if (columns.isEmpty() || columns.contains(QStringLiteral("state"))) return;
        // A NOT NULL column needs a default on a table that may hold rows.
        db.exec("ALTER TABLE korv_room ADD COLUMN state TEXT NOT NULL DEFAULT ''");
    } catch (const std::exception& e) {
        qaivDebugLOCALDB(QStringLiteral("addRoomStateColumn(): ") + errorText(e));
    }
}

QCoro::Task<void> KorvDatabaseHelper::initializeUserPoolTable() {
    Database* db = connection();
    if (!db) co_return;
    try {
        Transaction tx(*db);
        if (!db->tableExists(kUserPool)) {
            try {
                db->exec(createTableStrictSql(kUserPool));
                qaivDebugLOCALDB(QStringLiteral("------ CREATE TABLE korv_userpool"));
                _userPoolTableReady = true;
            } catch (const std::exception& e) {
                _userPoolTableReady = false;
                logCreateError(kUserPool, errorText(e));
            }
        } else {
            _userPoolTableReady = true;
        }
        if (_userPoolTableReady) {
            try {
                db->exec("DROP TRIGGER IF EXISTS update_modifyDate");
                db->exec(createUserPoolTriggerSql());
                qaivDebugLOCALDB(QStringLiteral("------ CREATE TRIGGER update_modifyDate for korv_userpool"));
            } catch (const std::exception& e) {
                qaivDebugLOCALDB(kUserPool + QStringLiteral(" CREATE TRIGGER ERROR: ") + errorText(e));
            }
        }
        tx.commit();
    } catch (const std::exception& e) {
        qaivDebugLOCALDB(QStringLiteral("initializeUserPoolTable(): ") + errorText(e));
    }
}

QCoro::Task<void> KorvDatabaseHelper::initializeLegacyEdrTable(QString table, QString keyColumn,
                                                               QString initialiserName) {
    if (providerIsSubWindow()) co_return;
    Database* db = connection();
    if (!db) co_return;
    try {
        Transaction tx(*db);
        if (!db->tableExists(table)) {
            try {
                db->exec(QStringLiteral("CREATE TABLE ") + table + QStringLiteral(" (") + keyColumn +
                         QStringLiteral(" TEXT PRIMARY KEY, data TEXT NOT NULL)"));
            } catch (const std::exception& e) {
                qaivDebugLOCALDB(QStringLiteral("CREATE TABLE ERROR [") + table + QStringLiteral("]: ") +
                                 errorText(e));
            }
        }
        tx.commit();
    } catch (const std::exception& e) {
        qaivDebugLOCALDB(initialiserName + QStringLiteral("(): ") + errorText(e));
    }
}

#define KORV_LEGACY_EDR_INITIALISER(fn, index)                                                          \
    QCoro::Task<void> KorvDatabaseHelper::fn() {                                                       \
        const auto& t = legacyEdrTables()[index];                                                      \
        return initializeLegacyEdrTable(QString::fromLatin1(t.table), QString::fromLatin1(t.keyColumn), \
                                        QString::fromLatin1(t.initialiser));                           \
    }
KORV_LEGACY_EDR_INITIALISER(initializeEdrMainPoolTable, 0)
KORV_LEGACY_EDR_INITIALISER(initializeEdrTabPoolTable, 1)
KORV_LEGACY_EDR_INITIALISER(initializeEdrSectionPoolTable, 2)
KORV_LEGACY_EDR_INITIALISER(initializeEdrActivityPoolTable, 3)
KORV_LEGACY_EDR_INITIALISER(initializeEdrActivityContentPoolTable, 4)
KORV_LEGACY_EDR_INITIALISER(initializeEdrFinalPoolTable, 5)
KORV_LEGACY_EDR_INITIALISER(initializeEdrPermissionPoolTable, 6)
KORV_LEGACY_EDR_INITIALISER(initializeEdrUserPoolTable, 7)
#undef KORV_LEGACY_EDR_INITIALISER

QCoro::Task<bool> KorvDatabaseHelper::ensureSchoolTables() {
    Database* db = connection();
    if (!db) co_return false;
    try {
        Transaction tx(*db);
        for (const QString& table : {kSchoolMeal, kSchoolTimetable, kSchoolSchedule}) {
            db->exec(createTableSql(table));
            for (const QString& sql : createIndexSql(table)) db->exec(sql);
        }
        tx.commit();
        co_return true;
    } catch (const std::exception& e) {
        qaivDebugLOCALDB(QStringLiteral("ensureSchoolTables(): ") + errorText(e));
    }
    co_return false;
}

// ------------------------------------------------------------------ column migrations of korv_user

QCoro::Task<void> KorvDatabaseHelper::ensureLoginStatusColumn() {
    Database* db = connection();
    if (!db) co_return;
    try {
        if (!tableColumns(*db, kUser).contains(QStringLiteral("login_status"))) {
            db->exec("ALTER TABLE korv_user ADD COLUMN login_status TEXT NOT NULL DEFAULT 'confirmed'");
            qaivDebugLOCALDB(QStringLiteral("korv_user: login_status 컬럼 추가 완료"));
        }
    } catch (const std::exception& e) {
        qaivDebugLOCALDB(QStringLiteral("ensureLoginStatusColumn(): ") + errorText(e));
    }
}

QCoro::Task<void> KorvDatabaseHelper::ensureDataLoadCompleteColumn() {
    Database* db = connection();
    if (!db) co_return;
    try {
        if (!tableColumns(*db, kUser).contains(QStringLiteral("data_load_complete"))) {
            Transaction tx(*db);
            db->exec("ALTER TABLE korv_user ADD COLUMN data_load_complete INTEGER NOT NULL DEFAULT 0");
            db->exec("UPDATE korv_user SET data_load_complete = 1 WHERE login_status = 'confirmed'");
            tx.commit();
            qaivDebugLOCALDB(
                QStringLiteral("korv_user: data_load_complete 컬럼 추가 및 기존 confirmed 사용자 마이그레이션 완료"));
        }
    } catch (const std::exception& e) {
        qaivDebugLOCALDB(QStringLiteral("ensureDataLoadCompleteColumn(): ") + errorText(e));
    }
}
