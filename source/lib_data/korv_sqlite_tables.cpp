// Named operations on particular tables of the main database: groups,
// followed groups, rooms and messages, translations, navigation, badge, user.
#include <stdexcept>
#include <chrono>
#include <limits>

#include "common/debug_log.h"
#include "common/korv_clock.h"
#include "common/korv_json.h"
#include "lib_data/korv_sqlite_db.h"
#include "lib_data/korv_sqlite_db_p.h"
#include "lib_data/korv_sqlite_schema.h"
#include "lib_data/sqlite/sqlite_database.h"
#include "lib_data/sqlite/sqlite_json.h"
#include "library_statusManager/korv_interface_provider.h"
#include "services/multi_window/window_scope_registry.h"

using korv::Json;
using korv::sqlite::Database;
using korv::sqlite::Statement;
using korv::sqlite::Transaction;
using namespace korv_db_detail;
using namespace korv_schema;

namespace korv_db_detail {

QString escapeLike(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (c == QLatin1Char('\\') || c == QLatin1Char('%') || c == QLatin1Char('_')) out += QLatin1Char('\\');
        out += c;
    }
    return out;
}

}  // namespace korv_db_detail

namespace {

QString placeholders(qsizetype count) {
    QStringList marks;
    marks.reserve(count);
    for (qsizetype i = 0; i < count; ++i) marks << QStringLiteral("?");
    return marks.join(QLatin1Char(','));
}

QString textOf(const Statement& stmt, int column) {
    if (stmt.columnType(column) == korv::sqlite::ColumnType::Integer) return QString::number(stmt.int64(column));
    return stmt.text(column);
}


}  // namespace

void KorvDatabaseHelper::runCreateHookIfMissing(Database& db, const QString& table) {
    if (!db.tableExists(table)) onCreateDB(db, kSchemaVersion);
}

// ------------------------------------------------------------------ groups, followed groups

QCoro::Task<qint64> KorvDatabaseHelper::recordKeyed(QString table, QString keyColumn, QString key, QString data,
                                                    QString errorLabel) {
    Database* db = connection();
    if (!db) co_return 0;
    try {
        runCreateHookIfMissing(*db, table);
        db->execute(QStringLiteral("INSERT OR REPLACE INTO ") + table + QStringLiteral(" (") + keyColumn +
                        QStringLiteral(", data, modifydate) VALUES (?, ?, CURRENT_TIMESTAMP)"),
                    key, data);
        co_return db->lastInsertRowId();
    } catch (const std::exception& e) {
        qaivDebugLOCALDB(errorLabel + key + QStringLiteral(" error: ") + errorText(e));
    }
    co_return -1;
}

QCoro::Task<KorvDatabaseHelper::Rows> KorvDatabaseHelper::loadAllKeyed(QString table, QString label) {
    Database* db = connection();
    if (!db) co_return Rows{};
    try {
        if (!db->tableExists(table)) {
            onCreateDB(*db, kSchemaVersion);
            co_return Rows{};
        }
        Statement stmt = db->prepare(QStringLiteral("SELECT * FROM ") + table + QStringLiteral(" ORDER BY modifydate DESC"));
        Rows rows = readAll(stmt);
        qaivDebugLOCALDB(label + QStringLiteral("() count: ") + QString::number(rows.size()));
        co_return rows;
    } catch (const std::exception& e) {
        qaivDebugLOCALDB(QStringLiteral("ERROR ") + label + QStringLiteral("() error: ") + errorText(e));
    }
    co_return Rows{};
}

QCoro::Task<int> KorvDatabaseHelper::deleteKeyed(QString table, QString keyColumn, QString key, QString label,
                                                 bool testTable) {
    Database* db = connection();
    if (!db) co_return 0;
    try {
        if (testTable && !db->tableExists(table)) co_return 0;
        const int n = db->execute(QStringLiteral("DELETE FROM ") + table + QStringLiteral(" WHERE ") + keyColumn +
                                      QStringLiteral(" = ?"),
                                  key);
        if (!label.isEmpty()) {
            qaivDebugLOCALDB(label + QStringLiteral("() groupCode: ") + key + QStringLiteral(" result: ") +
                             QString::number(n));
        }
        co_return n;
    } catch (const std::exception& e) {
        const QString name = label.isEmpty() ? QStringLiteral("deleteChatTranslationKey") : label;
        const QString keyName = label.isEmpty() ? QStringLiteral("key") : QStringLiteral("groupCode");
        qaivDebugLOCALDB(QStringLiteral("ERROR ") + name + QStringLiteral("() ") + keyName + QStringLiteral(": ") + key +
                         QStringLiteral(" error: ") + errorText(e));
    }
    co_return -1;
}

QCoro::Task<qint64> KorvDatabaseHelper::recordGroup(QString groupCode, QString data) {
    return recordKeyed(kGroupPool, QStringLiteral("groupcode"), std::move(groupCode), std::move(data),
                       QStringLiteral("ERROR recordGroup() groupCode: "));
}

QCoro::Task<KorvDatabaseHelper::Rows> KorvDatabaseHelper::loadAllGroups() {
    return loadAllKeyed(kGroupPool, QStringLiteral("loadAllGroups"));
}

QCoro::Task<int> KorvDatabaseHelper::deleteGroup(QString groupCode) {
    return deleteKeyed(kGroupPool, QStringLiteral("groupcode"), std::move(groupCode), QStringLiteral("deleteGroup"),
                       false);
}

QCoro::Task<qint64> KorvDatabaseHelper::recordInterestGroup(QString groupCode, QString data) {
    return recordKeyed(kInterestGroupPool, QStringLiteral("groupcode"), std::move(groupCode), std::move(data),
                       QStringLiteral("ERROR recordInterestGroup() groupCode: "));
}

QCoro::Task<KorvDatabaseHelper::Rows> KorvDatabaseHelper::loadAllInterestGroups() {
    return loadAllKeyed(kInterestGroupPool, QStringLiteral("loadAllInterestGroups"));
}

QCoro::Task<int> KorvDatabaseHelper::deleteInterestGroup(QString groupCode) {
    return deleteKeyed(kInterestGroupPool, QStringLiteral("groupcode"), std::move(groupCode),
                       QStringLiteral("deleteInterestGroup"), false);
}

// ------------------------------------------------------------------ user pool

QCoro::Task<bool> KorvDatabaseHelper::recordUserPoolRows(Rows rows) {
    if (rows.empty()) co_return true;
    Database* db = connection();
    if (!db) co_return false;
    try {
        if (!db->tableExists(kUserPool)) onCreateDB(*db, kSchemaVersion);
        // The key column is not unique: update first (its trigger stamps
        // modifyDate), insert only what no row held.
        Transaction tx(*db);
        Statement update = db->prepare(QStringLiteral("UPDATE korv_userpool SET data = ? WHERE usercode = ?"));
        Statement insert = db->prepare(QStringLiteral("INSERT INTO korv_userpool (usercode, data) VALUES (?, ?)"));
        for (const Row& row : rows) {
            const auto key = row.find("usercode");
            const auto data = row.find("data");
            if (key == row.end() || !key->is_string() || data == row.end() || !data->is_string()) {
                qaivDebugLOCALDB(QStringLiteral("recordUserPoolRows() skipped a row without key or data"));
                continue;
            }
            const std::string& k = key->get_ref<const std::string&>();
            const std::string& d = data->get_ref<const std::string&>();
            update.reset();
            update.bind(1, d);
            update.bind(2, k);
            update.run();
            if (db->changes() > 0) continue;
            insert.reset();
            insert.bind(1, k);
            insert.bind(2, d);
            insert.run();
        }
        tx.commit();
        co_return true;
    } catch (const std::exception& e) {
        qaivDebugLOCALDB(QStringLiteral("ERROR recordUserPoolRows() rows: ") + QString::number(rows.size()) +
                         QStringLiteral(" error: ") + errorText(e));
    }
    co_return false;
}

QCoro::Task<std::optional<KorvDatabaseHelper::Row>> KorvDatabaseHelper::loadUserPoolRow(QString key) {
    Database* db = connection();
    if (!db) co_return std::nullopt;
    if (!db->tableExists(kUserPool)) co_return std::nullopt;
    Statement stmt = db->prepare(QStringLiteral("SELECT * FROM korv_userpool WHERE usercode = ? LIMIT 1"));
    stmt.bind(1, key);
    Rows rows = readAll(stmt);
    if (rows.empty()) co_return std::nullopt;
    co_return std::move(rows.front());
}

// ------------------------------------------------------------------ rooms and messages

QCoro::Task<std::optional<KorvDatabaseHelper::Row>> KorvDatabaseHelper::loadRoom(QString roomCode) {
    Database* db = connection();
    if (!db) co_return std::nullopt;
    try {
        Statement stmt = db->prepare("SELECT * FROM korv_room WHERE roomcode = ? LIMIT 1");
        stmt.bind(1, roomCode);
        co_return firstRow(stmt);
    } catch (const std::exception& e) {
        qaivDebugLOCALDB(QStringLiteral("ERROR loadRoom() roomCode: ") + roomCode + QStringLiteral(" error: ") +
                         errorText(e));
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<KorvDatabaseHelper::Row>> KorvDatabaseHelper::loadNewestMessageRow(QString roomCode) {
    Database* db = connection();
    if (!db) throw std::runtime_error("no local database in this window");
    // The message code is the table's integer key: the highest is the newest.
    Statement stmt = db->prepare("SELECT * FROM korv_messagepool WHERE roomcode = ? ORDER BY msgcode DESC LIMIT 1");
    stmt.bind(1, roomCode);
    co_return firstRow(stmt);
}

QCoro::Task<std::optional<KorvDatabaseHelper::Row>> KorvDatabaseHelper::loadMessageRow(QString msgCode) {
    Database* db = connection();
    if (!db) throw std::runtime_error("no local database in this window");
    Statement stmt = db->prepare("SELECT * FROM korv_messagepool WHERE msgcode = ? LIMIT 1");
    stmt.bind(1, msgCode);
    co_return firstRow(stmt);
}

QCoro::Task<QSet<QString>> KorvDatabaseHelper::getAllRoomCodes() {
    QSet<QString> codes;
    Database* db = connection();
    if (!db) co_return codes;
    try {
        Statement stmt = db->prepare("SELECT roomcode FROM korv_room");
        while (stmt.step()) {
            if (stmt.isNull(0)) continue;
            const QString code = textOf(stmt, 0);
            if (!code.isEmpty()) codes.insert(code);
        }
    } catch (const std::exception& e) {
        qaivDebugLOCALDB(QStringLiteral("ERROR getAllRoomCodes() failed: ") + errorText(e));
        codes.clear();
    }
    co_return codes;
}

QCoro::Task<QHash<QString, QString>> KorvDatabaseHelper::getRoomToGroupMapping() {
    QHash<QString, QString> mapping;
    Database* db = connection();
    if (!db) co_return mapping;
    try {
        Statement stmt = db->prepare("SELECT roomcode, data FROM korv_room");
        while (stmt.step()) {
            const QString room = textOf(stmt, 0);
            const std::string_view data = stmt.textView(1);
            if (data.empty()) continue;
            const Json json = Json::parse(data, nullptr, false);
            if (!json.is_object()) continue;
            auto group = json.find("groupcode");
            if (group == json.end() || group->is_null()) continue;
            const QString code = group->is_string() ? QString::fromStdString(group->get<std::string>())
                                                    : QString::fromStdString(group->dump());
            if (!code.isEmpty()) mapping.insert(room, code);
        }
    } catch (const std::exception& e) {
        qaivDebugLOCALDB(QStringLiteral("ERROR getRoomToGroupMapping() failed: ") + errorText(e));
        mapping.clear();
    }
    co_return mapping;
}

QCoro::Task<KorvDatabaseHelper::Rows> KorvDatabaseHelper::getMaxMsgCodePerRoom() {
    Database* db = connection();
    if (!db) co_return Rows{};
    try {
        Statement stmt =
            db->prepare("SELECT roomcode, MAX(msgcode) as max_msgcode FROM korv_messagepool GROUP BY roomcode");
        co_return readAll(stmt);
    } catch (const std::exception& e) {
        qaivDebugLOCALDB(QStringLiteral("ERROR getMaxMsgCodePerRoom() failed: ") + errorText(e));
    }
    co_return Rows{};
}

QCoro::Task<void> KorvDatabaseHelper::deleteRoomAndMessages(QStringList roomCodes) {
    if (roomCodes.isEmpty()) co_return;
    for (const QString& room : roomCodes) {
        WindowScopeMatch match;
        match.room = room;
        co_await WindowScopeRegistry::invalidate(match, WindowCloseReason::roomDeleted);
    }
    Database* db = connection();
    if (!db) co_return;

    // A delete that fails (a lock held beyond the busy time-out) is retried twice.
    auto deleteWithRetry = [this, &roomCodes](QString table, QString label) -> QCoro::Task<int> {
        for (int attempt = 1; attempt <= 3; ++attempt) {
            try {
                Database* conn = connection();
                if (!conn) co_return 0;
                Statement stmt = conn->prepare(QStringLiteral("DELETE FROM ") + table +
                                               QStringLiteral(" WHERE roomcode IN (") +
                                               placeholders(roomCodes.size()) + QLatin1Char(')'));
                int index = 0;
                for (const QString& room : roomCodes) stmt.bind(++index, room);
                stmt.run();
                co_return conn->changes();
            } catch (const std::exception& e) {
                qaivDebugLOCALDB(QStringLiteral("ERROR deleteRoomAndMessages() ") + label + QStringLiteral(" (") +
                                 QString::number(attempt) + QStringLiteral("/3): ") + errorText(e));
            }
            if (attempt < 3) co_await korv::sleepFor(korv::processContext(), std::chrono::milliseconds(100));
        }
        co_return 0;
    };
    const int messages = co_await deleteWithRetry(kMessagePool, QStringLiteral("messages"));
    const int rooms = co_await deleteWithRetry(kRoom, QStringLiteral("rooms"));
    qaivDebugLOCALDB(QStringLiteral("deleteRoomAndMessages() roomCodes: [") + roomCodes.join(QStringLiteral(", ")) +
                     QStringLiteral("] msgs: ") + QString::number(messages) + QStringLiteral(", rooms: ") +
                     QString::number(rooms));
}

QCoro::Task<KorvDatabaseHelper::Rows> KorvDatabaseHelper::searchMessagesGlobal(QString excludedRoomCode,
                                                                              QStringList keywords) {
    Database* db = connection();
    if (!db || keywords.isEmpty()) co_return Rows{};
    try {
        QStringList conditions;
        for (qsizetype i = 0; i < keywords.size(); ++i) conditions << QStringLiteral("data LIKE ? ESCAPE '\\'");
        QString sql = QStringLiteral("SELECT * FROM korv_messagepool WHERE (") + conditions.join(QStringLiteral(" OR ")) +
                      QLatin1Char(')');
        const bool exclude = !excludedRoomCode.isEmpty();
        if (exclude) sql += QStringLiteral(" AND roomcode != ?");
        sql += QStringLiteral(" ORDER BY msgcode DESC LIMIT 50");
        Statement stmt = db->prepare(sql);
        int index = 0;
        for (const QString& keyword : keywords) {
            stmt.bind(++index, QLatin1Char('%') + escapeLike(keyword) + QLatin1Char('%'));
        }
        if (exclude) stmt.bind(++index, excludedRoomCode);
        co_return readAll(stmt);
    } catch (const std::exception& e) {
        qaivDebugLOCALDB(QStringLiteral("ERROR searchMessagesGlobal() failed: ") + errorText(e));
    }
    co_return Rows{};
}

// ------------------------------------------------------------------ translations

QCoro::Task<qint64> KorvDatabaseHelper::recordChatTranslation(QString key, QString data) {
    return recordKeyed(kChatTranslationPool, QStringLiteral("transkey"), std::move(key), std::move(data),
                       QStringLiteral("ERROR recordChatTranslation() key: "));
}

QCoro::Task<std::optional<KorvDatabaseHelper::Row>> KorvDatabaseHelper::loadChatTranslation(QString key) {
    Database* db = connection();
    if (!db) co_return std::nullopt;
    try {
        if (!db->tableExists(kChatTranslationPool)) co_return std::nullopt;
        Statement stmt = db->prepare("SELECT * FROM korv_chattranslationpool WHERE transkey = ?");
        stmt.bind(1, key);
        co_return firstRow(stmt);
    } catch (const std::exception& e) {
        qaivDebugLOCALDB(QStringLiteral("ERROR loadChatTranslation() key: ") + key + QStringLiteral(" error: ") +
                         errorText(e));
    }
    co_return std::nullopt;
}

QCoro::Task<QHash<QString, QString>> KorvDatabaseHelper::loadChatTranslationBatch(QStringList keys) {
    QHash<QString, QString> result;
    Database* db = connection();
    if (!db || keys.isEmpty()) co_return result;
    try {
        if (!db->tableExists(kChatTranslationPool)) co_return result;
        constexpr qsizetype kChunk = 300;
        for (qsizetype begin = 0; begin < keys.size(); begin += kChunk) {
            const qsizetype count = std::min(kChunk, keys.size() - begin);
            Statement stmt = db->prepare(QStringLiteral("SELECT transkey, data FROM korv_chattranslationpool "
                                                        "WHERE transkey IN (") +
                                         placeholders(count) + QLatin1Char(')'));
            for (qsizetype i = 0; i < count; ++i) stmt.bind(static_cast<int>(i + 1), keys.at(begin + i));
            while (stmt.step()) {
                if (stmt.isNull(0) || stmt.isNull(1)) continue;
                result.insert(stmt.text(0), stmt.text(1));
            }
        }
    } catch (const std::exception& e) {
        qaivDebugLOCALDB(QStringLiteral("ERROR loadChatTranslationBatch() error: ") + errorText(e));
        result.clear();
    }
    co_return result;
}

QCoro::Task<int> KorvDatabaseHelper::deleteChatTranslationKey(QString key) {
    return deleteKeyed(kChatTranslationPool, QStringLiteral("transkey"), std::move(key), QString(), true);
}

QCoro::Task<int> KorvDatabaseHelper::deleteChatTranslationsForMsg(QString msgCode) {
    Database* db = connection();
    if (!db) co_return 0;
    try {
        if (!db->tableExists(kChatTranslationPool)) co_return 0;
        co_return db->execute("DELETE FROM korv_chattranslationpool WHERE transkey LIKE ? ESCAPE '\\'",
                              escapeLike(msgCode) + QStringLiteral("|%"));
    } catch (const std::exception& e) {
        qaivDebugLOCALDB(QStringLiteral("ERROR deleteChatTranslationsForMsg() msgCode: ") + msgCode +
                         QStringLiteral(" error: ") + errorText(e));
    }
    co_return -1;
}

// ------------------------------------------------------------------ navigation, badge, user

QCoro::Task<QString> KorvDatabaseHelper::getNaviCode() {
    if (providerIsSubWindow()) co_return QString();
    co_await initNewTables(kNavigation);
    Database* db = connection();
    if (!db) co_return QString();
    try {
        Statement stmt = db->prepare("SELECT roomcode FROM korv_navigation WHERE id = ?");
        stmt.bind(1, 0);
        if (!stmt.step() || stmt.isNull(0)) co_return QString();
        co_return textOf(stmt, 0);
    } catch (const std::exception& e) {
        qaivDebugLOCALDB(QStringLiteral("getNaviCode(): ") + errorText(e));
    }
    co_return QString();
}

QCoro::Task<void> KorvDatabaseHelper::writeNaviCode(QString roomCode) {
    co_await initNewTables(kNavigation);
    Database* db = connection();
    if (!db) co_return;
    try {
        Transaction tx(*db);
        // An upsert, so a table left without its row (an interrupted reset)
        // still keeps the value.
        db->execute("INSERT INTO korv_navigation (id, roomcode) VALUES (?, ?) "
                    "ON CONFLICT(id) DO UPDATE SET roomcode = excluded.roomcode",
                    0, roomCode);
        tx.commit();
        qaivDebugPrint(QStringLiteral("setNaviCode() recored()"));
    } catch (const std::exception& e) {
        qaivDebugLOCALDB(QStringLiteral("setNaviCode(): ") + errorText(e));
    }
}

QCoro::Task<void> KorvDatabaseHelper::setNaviCode(QString roomCode) {
    if (providerIsSubWindow()) co_return;
    co_await writeNaviCode(std::move(roomCode));
}

QCoro::Task<void> KorvDatabaseHelper::setNaviCodeForBackground(QString roomCode) {
    co_await writeNaviCode(std::move(roomCode));
}

QCoro::Task<int> KorvDatabaseHelper::getBadgeCount() {
    Database* db = connection();
    if (!db) co_return 0;
    try {
        Statement stmt = db->prepare("SELECT count FROM korv_badge WHERE id = ?");
        stmt.bind(1, 0);
        if (!stmt.step() || stmt.isNull(0)) co_return -1;
        bool ok = false;
        const qint64 value = textOf(stmt, 0).trimmed().toLongLong(&ok);
        if (!ok || value < 0) co_return 0;
        co_return static_cast<int>(std::min<qint64>(value, std::numeric_limits<int>::max()));
    } catch (const std::exception& e) {
        qaivDebugLOCALDB(QStringLiteral("getBadgeCount(): ") + errorText(e));
    }
    co_return -1;
}

QCoro::Task<void> KorvDatabaseHelper::setBadgeCount(int count) {
    if (providerIsSubWindow()) co_return;
    Database* db = connection();
    if (!db) co_return;
    try {
        Transaction tx(*db);
        db->execute("INSERT INTO korv_badge (id, count) VALUES (?, ?) "
                    "ON CONFLICT(id) DO UPDATE SET count = excluded.count",
                    0, QString::number(count));
        tx.commit();
    } catch (const std::exception& e) {
        qaivDebugLOCALDB(QStringLiteral("setBadgeCount(): ") + errorText(e));
    }
}

QCoro::Task<int> KorvDatabaseHelper::updateUser(Row row) {
    Database* db = connection();
    if (!db) co_return 0;
    try {
        auto code = row.is_object() ? row.find("usercode") : row.end();
        if (code == row.end() || !code->is_string()) throw std::runtime_error("usercode must be a text");
        QStringList sets;
        for (auto it = row.begin(); it != row.end(); ++it) {
            const QString column = QString::fromStdString(it.key());
            if (!korv::sqlite::isPlainIdentifier(column)) throw std::runtime_error("invalid column name");
            sets << korv::sqlite::quoteIdentifier(column) + QStringLiteral(" = ?");
        }
        Transaction tx(*db);
        Statement stmt = db->prepare(QStringLiteral("UPDATE korv_user SET ") + sets.join(QStringLiteral(", ")) +
                                     QStringLiteral(" WHERE usercode = ?"));
        int index = 0;
        for (auto it = row.begin(); it != row.end(); ++it) korv::sqlite::bindJson(stmt, ++index, it.value());
        korv::sqlite::bindJson(stmt, ++index, *code);
        stmt.run();
        const int changed = db->changes();
        tx.commit();
        co_return changed;
    } catch (const std::exception& e) {
        qaivDebugLOCALDB(QStringLiteral("Database updateUser failed: ") + errorText(e));
    }
    co_return -1;
}

QCoro::Task<void> KorvDatabaseHelper::updateLoginStatus(QString userCode) {
    Database* db = connection();
    if (!db) co_return;
    try {
        db->execute("UPDATE korv_user SET login_status = ? WHERE usercode = ?", "confirmed", userCode);
        qaivDebugLOCALDB(kUser + QStringLiteral(": userCode=") + userCode + QStringLiteral(" login_status → confirmed"));
    } catch (const std::exception& e) {
        qaivDebugLOCALDB(QStringLiteral("updateLoginStatus(): ") + errorText(e));
    }
}

QCoro::Task<void> KorvDatabaseHelper::updateDataLoadComplete(QString userCode) {
    Database* db = connection();
    if (!db) co_return;
    try {
        db->execute("UPDATE korv_user SET data_load_complete = ? WHERE usercode = ?", 1, userCode);
        qaivDebugLOCALDB(kUser + QStringLiteral(": userCode=") + userCode +
                         QStringLiteral(" data_load_complete → 1"));
    } catch (const std::exception& e) {
        qaivDebugLOCALDB(QStringLiteral("updateDataLoadComplete(): ") + errorText(e));
    }
}
