#pragma once
// The main local database "travon.db": connection and modes, schema and
// upgrades, JSON-per-row operations, named table operations, the chat outbox,
// reset and diagnostics. Only the main window touches it; a sub-window blocks
// every access.
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include "common/korv_json_fwd.h"

namespace korv::sqlite {
class Database;
}

// Raised by `database` in a sub-window.
class KorvDatabaseStateError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Named options of KorvDatabaseHelper::insertBatchInChunks.
struct KorvChunkOptions {
    bool enableUpdate = true;
    // Shows "<message> (<percent>%)" on the processing overlay after each chunk.
    bool isLoginTime = false;
    QString message;
    // The local-data epoch the rows belong to (the epoch at the call when
    // none): once it moves, no further chunk is written.
    std::optional<qint64> epoch;
};

class KorvDatabaseHelper {
public:
    using Row = korv::Json;
    using Rows = std::vector<korv::Json>;

    static constexpr int kSchemaVersion = 261011;
    static inline const QString kFileName = QStringLiteral("travon.db");
    static inline const QString kCheckAll = QStringLiteral("CHECK_ALL");
    static constexpr int kBatchChunkRows = 1000;
    static constexpr int kOutboxUnsentLimit = 50;

    // The process-wide helper over the application support directory.
    static KorvDatabaseHelper& instance();

    // A helper over its own directory (tests, tools). The legacy directory is
    // where an older build kept the file; empty: no move.
    explicit KorvDatabaseHelper(QString directory, QString legacyDirectory = QString());
    ~KorvDatabaseHelper();
    KorvDatabaseHelper(const KorvDatabaseHelper&) = delete;
    KorvDatabaseHelper& operator=(const KorvDatabaseHelper&) = delete;

    // ---- connection and modes
    // The open connection; throws KorvDatabaseStateError in a sub-window and
    // the open error when the file cannot be opened.
    QCoro::Task<korv::sqlite::Database*> database();
    // The open connection, or nullptr in a sub-window; open errors reach the caller.
    QCoro::Task<korv::sqlite::Database*> safeDatabase();
    korv::sqlite::Database& openDB();
    static QString getSafeStoragePath();
    QString databasePath() const;
    void _migrateAndCleanOldDB(const QString& targetPath);
    void _onDowngradeDB(korv::sqlite::Database& db, int oldVersion, int newVersion);

    // Blocks every access of the process-wide helper for the rest of the run.
    static void setSubWindowMode();
    // Blocks this helper; a connection opened before is no longer handed out.
    void blockAccess();
    bool isBlocked() const { return _blocked; }

    QCoro::Task<std::optional<QString>> localDbInstanceId();
    static std::optional<QString> readOrMintLocalDbInstanceId(korv::sqlite::Database& db);
    QCoro::Task<bool> doesTableExist(QString table);

    // Per-run flags of the on-demand initialisers.
    bool naviTableReady() const { return _naviTableReady; }
    bool badgeTableReady() const { return _badgeTableReady; }
    bool userPoolTableReady() const { return _userPoolTableReady; }

    // ---- schema and upgrades
    void onCreateDB(korv::sqlite::Database& db, int version);
    void _onUpgradeDB(korv::sqlite::Database& db, int oldVersion, int newVersion);
    void _upgradeToVersionForResetDB();
    QCoro::Task<void> initNewTables(QString table);
    QCoro::Task<void> initializeNaviTable();
    QCoro::Task<void> initializeBadgeTable();
    QCoro::Task<void> initializeUserPoolTable();
    void addNewColumn(korv::sqlite::Database& db);
    QCoro::Task<void> initializeEdrMainPoolTable();
    QCoro::Task<void> initializeEdrTabPoolTable();
    QCoro::Task<void> initializeEdrSectionPoolTable();
    QCoro::Task<void> initializeEdrActivityPoolTable();
    QCoro::Task<void> initializeEdrActivityContentPoolTable();
    QCoro::Task<void> initializeEdrFinalPoolTable();
    QCoro::Task<void> initializeEdrPermissionPoolTable();
    QCoro::Task<void> initializeEdrUserPoolTable();
    QCoro::Task<void> ensureLoginStatusColumn();
    QCoro::Task<void> ensureDataLoadCompleteColumn();
    // The school stores' tables (meal, timetable, calendar) with their indexes.
    QCoro::Task<bool> ensureSchoolTables();

    // ---- generic row operations (rows are JSON objects of column to value)
    using ChunkOptions = KorvChunkOptions;
    // Inserts or updates one row; the row id of a new row, the rows changed by
    // an update, 0 when nothing was written, -1 on failure.
    QCoro::Task<qint64> insert(QString table, QString code, Row row);
    // True when every row was stored; a row that cannot be stored is skipped
    // and logged and the others are written.
    QCoro::Task<bool> upsertBatchRawSQL(QString description, Rows rows, QString table, QString uniqueColumn);
    QCoro::Task<bool> insertBatchRawSQL(QString table, QString uniqueColumn, Rows rows, korv::sqlite::Database* db,
                                        bool enableUpdate, bool updateCase);
    QCoro::Task<bool> insertBatchInChunks(QString table, QString uniqueColumn, Rows rows, QString callerDescription,
                                          bool updateCase, ChunkOptions options = {});
    // One value as an SQL literal, for log lines; statements bind their values.
    static QString formatValue(const korv::Json& value);
    QCoro::Task<void> deleteRecord(QString table, QString column, korv::Json value);
    // A code as its key column stores it: a number when it is one, else its text.
    static korv::Json storedKeyOf(const QString& code);
    // The order expression is one or more "<column> [ASC|DESC]" of the table.
    QCoro::Task<Rows> queryAllRows(QString table, QString orderBy);

    // ---- named table operations
    QCoro::Task<qint64> recordGroup(QString groupCode, QString data);
    QCoro::Task<Rows> loadAllGroups();
    QCoro::Task<int> deleteGroup(QString groupCode);
    QCoro::Task<qint64> recordInterestGroup(QString groupCode, QString data);
    QCoro::Task<Rows> loadAllInterestGroups();
    QCoro::Task<int> deleteInterestGroup(QString groupCode);
    // Rows of korv_userpool ("usercode" = group code + "/" + user code,
    // "data"), each updating the row of its key or inserting it, all in one
    // transaction. False when nothing could be written.
    QCoro::Task<bool> recordUserPoolRows(Rows rows);
    // The korv_userpool row of that key, or none.
    QCoro::Task<std::optional<Row>> loadUserPoolRow(QString key);

    QCoro::Task<std::optional<Row>> loadRoom(QString roomCode);
    // The room's newest stored message row, or none; throws when the
    // database cannot be read (none in a sub-window).
    QCoro::Task<std::optional<Row>> loadNewestMessageRow(QString roomCode);
    // The stored message with that code; throws without a local database.
    QCoro::Task<std::optional<Row>> loadMessageRow(QString msgCode);
    QCoro::Task<QSet<QString>> getAllRoomCodes();
    QCoro::Task<QHash<QString, QString>> getRoomToGroupMapping();
    QCoro::Task<Rows> getMaxMsgCodePerRoom();
    QCoro::Task<void> deleteRoomAndMessages(QStringList roomCodes);
    QCoro::Task<Rows> searchMessagesGlobal(QString excludedRoomCode, QStringList keywords);

    QCoro::Task<qint64> recordChatTranslation(QString key, QString data);
    QCoro::Task<std::optional<Row>> loadChatTranslation(QString key);
    QCoro::Task<QHash<QString, QString>> loadChatTranslationBatch(QStringList keys);
    QCoro::Task<int> deleteChatTranslationKey(QString key);
    QCoro::Task<int> deleteChatTranslationsForMsg(QString msgCode);

    QCoro::Task<QString> getNaviCode();
    QCoro::Task<void> setNaviCode(QString roomCode);
    QCoro::Task<void> setNaviCodeForBackground(QString roomCode);
    QCoro::Task<int> getBadgeCount();
    QCoro::Task<void> setBadgeCount(int count);
    QCoro::Task<int> updateUser(Row row);
    QCoro::Task<void> updateLoginStatus(QString userCode);
    QCoro::Task<void> updateDataLoadComplete(QString userCode);

    // ---- chat outbox
    QCoro::Task<qint64> upsertChatOutbox(Row row);
    QCoro::Task<int> updateChatOutboxState(QString clientMsgId, int attemptCount, std::optional<QString> lastError,
                                           QString state, qint64 updatedAt);
    // The same without touching the attempt count (a send settled by its answer).
    QCoro::Task<int> settleChatOutboxState(QString clientMsgId, std::optional<QString> lastError, QString state,
                                           qint64 updatedAt);
    QCoro::Task<std::optional<Row>> loadChatOutboxByKey(QString clientMsgId);
    QCoro::Task<std::optional<Row>> loadChatOutboxByTempCode(QString tempCode, QString roomCode);
    // Oldest first, at most 50; with a room code only that room's rows, so
    // the limit applies after the room filter.
    QCoro::Task<Rows> loadChatOutboxUnsent(QString userCode, bool includeFailed,
                                           std::optional<QString> roomCode = std::nullopt);
    QCoro::Task<int> deleteChatOutbox(QString clientMsgId);
    // Rows of the state created (or last changed) before the time.
    QCoro::Task<int> deleteChatOutboxOlderThan(QString state, qint64 time);
    QCoro::Task<int> deleteChatOutboxUpdatedBefore(QString state, qint64 time);

    // ---- reset and diagnostics
    QCoro::Task<void> resetDatabase(bool excludeLoginInfo = false);
    QCoro::Task<void> deleteAllTableRecords(QString table);
    QCoro::Task<void> dropTables(bool excludeLoginInfo);
    QCoro::Task<void> printDatabaseInfo();

private:
    // nullptr when blocked; opens on first use (open errors propagate).
    korv::sqlite::Database* connection();
    bool _ensureChatOutboxTable(korv::sqlite::Database& db);
    QCoro::Task<int> deleteChatOutboxByAge(const char* operation, const char* sql, QString state, qint64 time);
    QCoro::Task<int> setChatOutboxState(const char* operation, QString clientMsgId, std::optional<int> attemptCount,
                                        std::optional<QString> lastError, QString state, qint64 updatedAt);
    void runCreateHookIfMissing(korv::sqlite::Database& db, const QString& table);
    QCoro::Task<void> initializeLegacyEdrTable(QString table, QString keyColumn, QString initialiserName);
    QCoro::Task<qint64> recordKeyed(QString table, QString keyColumn, QString key, QString data,
                                    QString errorLabel);
    QCoro::Task<Rows> loadAllKeyed(QString table, QString label);
    QCoro::Task<int> deleteKeyed(QString table, QString keyColumn, QString key, QString label, bool testTable);
    QCoro::Task<void> writeNaviCode(QString roomCode);
    void showResetProgress(const QString& key);

    QString _directory;
    QString _legacyDirectory;
    std::unique_ptr<korv::sqlite::Database> _db;
    bool _blocked = false;
    bool _naviTableReady = false;
    bool _badgeTableReady = false;
    bool _userPoolTableReady = false;
    std::optional<QString> _instanceId;
};
