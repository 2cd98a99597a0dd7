// Reset of the main database (storage upgrade at cold start, sign-out) and the
// diagnostic listing printed at every cold start.
#include "common/debug_log.h"
#include "lib_data/korv_sqlite_db.h"
#include "lib_data/korv_sqlite_db_p.h"
#include "lib_data/korv_sqlite_schema.h"
#include "lib_data/localization/korv_localization.h"
#include "lib_data/sqlite/sqlite_database.h"
#include "library_statusManager/korv_interface_provider.h"

using korv::sqlite::Database;
using korv::sqlite::Statement;
using namespace korv_db_detail;
using namespace korv_schema;

void KorvDatabaseHelper::showResetProgress(const QString& key) {
    auto& provider = KORV_INTERFACE_PROVIDER::instance();
    const QString text = korv_localization::getLocalizedLabel(key);
    if (provider.isStorageUpgrading()) provider.setProcessingLabel(text, true);
}

QCoro::Task<void> KorvDatabaseHelper::deleteAllTableRecords(QString table) {
    if (providerIsSubWindow()) co_return;
    Database* db = connection();
    if (!db || !korv_schema::isKnownTable(table) || !db->tableExists(table)) co_return;
    try {
        const int n = db->execute(QStringLiteral("DELETE FROM ") + table);
        qaivDebugLOCALDB(QStringLiteral("deleteAllTableRecords() [DELETE FROM ") + table + QStringLiteral("] ---> ") +
                         QString::number(n) + QStringLiteral(" rows deleted"));
    } catch (const std::exception& e) {
        qaivDebugLOCALDB(QStringLiteral("ERROR deleteAllTableRecords() [DELETE FROM ") + table +
                         QStringLiteral("] ---> failed: ") + errorText(e));
    }
}

QCoro::Task<void> KorvDatabaseHelper::dropTables(bool excludeLoginInfo) {
    qaivDebugLOCALDB(QStringLiteral("dropTables()"));
    Database* db = connection();
    if (!db) co_return;
    auto drop = [db](const QStringList& statements) {
        try {
            for (const QString& sql : statements) db->exec(sql);
        } catch (const std::exception& e) {
            qaivDebugLOCALDB(errorText(e));
        }
    };
    auto dropTable = [](const QString& table) { return QStringLiteral("DROP TABLE IF EXISTS ") + table; };
    if (!excludeLoginInfo) drop({dropTable(kUser)});
    for (const QString& table : {kNavigation, kBadge, kRoom, kMessagePool, kBoxPool, kBoxResponsePool}) {
        drop({dropTable(table)});
    }
    drop({QStringLiteral("DROP TRIGGER IF EXISTS update_modifyDate"), dropTable(kUserPool)});
    for (const QString& table : {kSchedulePool, kEmotionPool, kInterestGroupPool, kChatTranslationPool}) {
        drop({dropTable(table)});
    }
}

QCoro::Task<void> KorvDatabaseHelper::resetDatabase(bool excludeLoginInfo) {
    auto clear = [this](const QString& table, const char* label) -> QCoro::Task<void> {
        try {
            co_await deleteAllTableRecords(table);
        } catch (const std::exception&) {
            qaivDebugLOCALDB(QStringLiteral("[error] ") + QString::fromLatin1(label) + QStringLiteral(" delete: ") +
                             table);
        }
    };

    showResetProgress(QStringLiteral("db_cleanup_existing"));
    if (!excludeLoginInfo) co_await clear(kUser, "tableLoginUser");
    co_await clear(kNavigation, "tableNavi");
    co_await clear(kBadge, "tableBadge");

    showResetProgress(QStringLiteral("db_cleanup_rooms"));
    co_await clear(kRoom, "tableRoom");
    co_await clear(kMessagePool, "tableMessage");

    showResetProgress(QStringLiteral("db_cleanup_notifications"));
    co_await clear(kBoxPool, "tableBox");
    co_await clear(kBoxResponsePool, "tableBox");

    showResetProgress(QStringLiteral("db_cleanup_users"));
    co_await clear(kUserPool, "tableUserPool");
    co_await clear(kSchedulePool, "tableKorvSchedule");
    // Reminder settings belong to the account: kept with the signed-in user,
    // gone before the next account could read them.
    if (!excludeLoginInfo) co_await clear(kSchedulePersonal, "tableSchedulePersonal");

    showResetProgress(QStringLiteral("db_cleanup_groups"));
    co_await clear(kGroupPool, "tableGroup");
    co_await clear(kInterestGroupPool, "tableInterestGroup");
    co_await clear(kChatEventPool, "tableChatEventPool");
    co_await clear(kChatTranslationPool, "tableChatTranslation");
    // Unsent messages belong to the account that wrote them: a reset that keeps
    // the signed-in user keeps them, any other one drops them before the next
    // account could send them.
    if (!excludeLoginInfo) co_await clear(kChatOutbox, "tableChatOutbox");

    showResetProgress(QStringLiteral("db_rebuild_tables"));
    // A new instance id makes every sync cursor start over.
    _instanceId.reset();
    try {
        if (Database* db = connection()) db->exec("DROP TABLE IF EXISTS korv_local_meta");
    } catch (const std::exception& e) {
        qaivDebugLOCALDB(QStringLiteral("[error] ") + kLocalMeta + QStringLiteral(" drop: ") + errorText(e));
    }

    co_await dropTables(excludeLoginInfo);

    if (Database* db = connection()) {
        onCreateDB(*db, kSchemaVersion);
        co_await initNewTables(kCheckAll);
        showResetProgress(QStringLiteral("db_upgrade_done"));
    }
}

QCoro::Task<void> KorvDatabaseHelper::printDatabaseInfo() {
    Database* db = connection();
    if (!db) co_return;
    try {
        const QString separator = QStringLiteral("- ").repeated(35);
        qaivDebugLOCALDB(separator);
        qaivDebugLOCALDB(QStringLiteral("📌 Database Version: ") + QString::number(db->userVersion()));
        Statement tables =
            db->prepare("SELECT name FROM sqlite_master WHERE type='table' AND name NOT LIKE 'sqlite_%';");
        QStringList names;
        while (tables.step()) names << tables.text(0);
        for (const QString& name : names) {
            Statement count = db->prepare(QStringLiteral("SELECT COUNT(*) FROM ") + korv::sqlite::quoteIdentifier(name));
            const qint64 n = count.step() ? count.int64(0) : 0;
            const qsizetype dots = std::clamp<qsizetype>(38 - name.size(), 1, 38);
            qaivDebugLOCALDB(QStringLiteral("📂 ") + name + QLatin1Char(' ') + QString(dots, QChar(0x00B7)) +
                             QLatin1Char(' ') + QStringLiteral("%1").arg(n, 6) + QStringLiteral("개"));
        }
        qaivDebugLOCALDB(separator);
    } catch (const std::exception& e) {
        qaivDebugLOCALDB(QStringLiteral("printDatabaseInfo(): ") + errorText(e));
    }
}
