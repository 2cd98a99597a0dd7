// The chat outbox table: storage under the outbox service. Each operation
// creates or tests the table itself, so a failed creation does not stop sends.
#include "common/debug_log.h"
#include "common/korv_json.h"
#include "lib_data/korv_sqlite_db.h"
#include "lib_data/korv_sqlite_db_p.h"
#include "lib_data/korv_sqlite_schema.h"
#include "lib_data/sqlite/sqlite_database.h"
#include "lib_data/sqlite/sqlite_json.h"

using korv::Json;
using korv::sqlite::Database;
using korv::sqlite::Statement;
using namespace korv_db_detail;
using namespace korv_schema;

namespace {

const QStringList& outboxColumns() {
    static const QStringList columns{
        QStringLiteral("client_msg_id"), QStringLiteral("tempcode"),      QStringLiteral("usercode"),
        QStringLiteral("roomcode"),      QStringLiteral("groupcode"),     QStringLiteral("payload"),
        QStringLiteral("state"),         QStringLiteral("attempt_count"), QStringLiteral("last_error"),
        QStringLiteral("created_at"),    QStringLiteral("updated_at")};
    return columns;
}

void logError(const char* operation, const std::exception& e) {
    qaivDebugLOCALDB(QStringLiteral("ERROR ") + QString::fromLatin1(operation) + QStringLiteral("(): ") + errorText(e));
}

// The statement failed because the table is not there (never created, or
// dropped by a reset): the send paths then create it or find nothing, without
// asking the schema before every statement.
bool outboxTableMissing(const korv::sqlite::Error& e) {
    return e.message().startsWith(QLatin1String("no such table"));
}


}  // namespace

bool KorvDatabaseHelper::_ensureChatOutboxTable(Database& db) {
    try {
        if (db.tableExists(kChatOutbox)) return true;
        db.exec(createTableSql(kChatOutbox));
        for (const QString& sql : createIndexSql(kChatOutbox)) db.exec(sql);
        return true;
    } catch (const std::exception& e) {
        logError("_ensureChatOutboxTable", e);
        return false;
    }
}

QCoro::Task<qint64> KorvDatabaseHelper::upsertChatOutbox(Row row) {
    Database* db = connection();
    if (!db) co_return 0;
    try {
        if (!row.is_object() || row.empty()) throw std::runtime_error("row is not a map");
        QStringList columns;
        QStringList marks;
        for (auto it = row.begin(); it != row.end(); ++it) {
            const QString column = QString::fromStdString(it.key());
            if (!outboxColumns().contains(column)) throw std::runtime_error("unknown column " + it.key());
            columns << column;
            marks << QStringLiteral("?");
        }
        const QString sql = QStringLiteral("INSERT OR REPLACE INTO korv_chat_outbox (") +
                            columns.join(QStringLiteral(", ")) + QStringLiteral(") VALUES (") +
                            marks.join(QStringLiteral(", ")) + QLatin1Char(')');
        const auto write = [&] {
            Statement stmt = db->prepareCached(sql);
            int index = 0;
            for (auto it = row.begin(); it != row.end(); ++it) korv::sqlite::bindJson(stmt, ++index, it.value());
            stmt.run();
        };
        try {
            write();
        } catch (const korv::sqlite::Error& e) {
            if (!outboxTableMissing(e)) throw;
            if (!_ensureChatOutboxTable(*db)) co_return -1;
            write();
        }
        co_return db->lastInsertRowId();
    } catch (const std::exception& e) {
        logError("upsertChatOutbox", e);
    }
    co_return -1;
}

QCoro::Task<int> KorvDatabaseHelper::updateChatOutboxState(QString clientMsgId, int attemptCount,
                                                           std::optional<QString> lastError, QString state,
                                                           qint64 updatedAt) {
    return setChatOutboxState("updateChatOutboxState", clientMsgId, attemptCount, lastError, state, updatedAt);
}

QCoro::Task<int> KorvDatabaseHelper::settleChatOutboxState(QString clientMsgId, std::optional<QString> lastError,
                                                           QString state, qint64 updatedAt) {
    return setChatOutboxState("settleChatOutboxState", clientMsgId, std::nullopt, lastError, state, updatedAt);
}

QCoro::Task<int> KorvDatabaseHelper::setChatOutboxState(const char* operation, QString clientMsgId,
                                                        std::optional<int> attemptCount,
                                                        std::optional<QString> lastError, QString state,
                                                        qint64 updatedAt) {
    Database* db = connection();
    if (!db) co_return 0;
    try {
        Statement stmt = db->prepareCached(
            attemptCount ? "UPDATE korv_chat_outbox SET state = ?, last_error = ?, updated_at = ?, attempt_count = ? "
                           "WHERE client_msg_id = ?"
                         : "UPDATE korv_chat_outbox SET state = ?, last_error = ?, updated_at = ? "
                           "WHERE client_msg_id = ?");
        int index = 0;
        stmt.bind(++index, state);
        if (lastError) {
            stmt.bind(++index, *lastError);
        } else {
            stmt.bind(++index, nullptr);
        }
        stmt.bind(++index, updatedAt);
        if (attemptCount) stmt.bind(++index, *attemptCount);
        stmt.bind(++index, clientMsgId);
        stmt.run();
        co_return db->changes();
    } catch (const korv::sqlite::Error& e) {
        if (outboxTableMissing(e)) co_return 0;
        logError(operation, e);
    } catch (const std::exception& e) {
        logError(operation, e);
    }
    co_return -1;
}

QCoro::Task<std::optional<KorvDatabaseHelper::Row>> KorvDatabaseHelper::loadChatOutboxByKey(QString clientMsgId) {
    Database* db = connection();
    if (!db) co_return std::nullopt;
    try {
        Statement stmt = db->prepareCached("SELECT * FROM korv_chat_outbox WHERE client_msg_id = ?");
        stmt.bind(1, clientMsgId);
        co_return firstRow(stmt);
    } catch (const korv::sqlite::Error& e) {
        if (outboxTableMissing(e)) co_return std::nullopt;
        logError("loadChatOutboxByKey", e);
    } catch (const std::exception& e) {
        logError("loadChatOutboxByKey", e);
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<KorvDatabaseHelper::Row>> KorvDatabaseHelper::loadChatOutboxByTempCode(QString tempCode,
                                                                                               QString roomCode) {
    Database* db = connection();
    if (!db) co_return std::nullopt;
    try {
        Statement stmt = db->prepareCached(
            "SELECT * FROM korv_chat_outbox WHERE tempcode = ? AND roomcode = ? ORDER BY created_at DESC LIMIT 1");
        stmt.bindAll(tempCode, roomCode);
        co_return firstRow(stmt);
    } catch (const korv::sqlite::Error& e) {
        if (outboxTableMissing(e)) co_return std::nullopt;
        logError("loadChatOutboxByTempCode", e);
    } catch (const std::exception& e) {
        logError("loadChatOutboxByTempCode", e);
    }
    co_return std::nullopt;
}

QCoro::Task<KorvDatabaseHelper::Rows> KorvDatabaseHelper::loadChatOutboxUnsent(QString userCode, bool includeFailed,
                                                                              std::optional<QString> roomCode) {
    Database* db = connection();
    if (!db) co_return Rows{};
    try {
        if (!db->tableExists(kChatOutbox)) co_return Rows{};
        QStringList states{QStringLiteral("pending"), QStringLiteral("sending")};
        if (includeFailed) states << QStringLiteral("failed");
        QStringList marks;
        for (qsizetype i = 0; i < states.size(); ++i) marks << QStringLiteral("?");
        // The room filter runs before the limit: another room's old rows
        // must not use up the 50.
        Statement stmt = db->prepare(QStringLiteral("SELECT * FROM korv_chat_outbox WHERE usercode = ? AND state IN (") +
                                     marks.join(QStringLiteral(", ")) + QLatin1Char(')') +
                                     (roomCode ? QStringLiteral(" AND roomcode = ?") : QString()) +
                                     QStringLiteral(" ORDER BY created_at ASC LIMIT ?"));
        int index = 0;
        stmt.bind(++index, userCode);
        for (const QString& state : states) stmt.bind(++index, state);
        if (roomCode) stmt.bind(++index, *roomCode);
        stmt.bind(++index, kOutboxUnsentLimit);
        co_return readAll(stmt);
    } catch (const std::exception& e) {
        logError("loadChatOutboxUnsent", e);
    }
    co_return Rows{};
}

QCoro::Task<int> KorvDatabaseHelper::deleteChatOutbox(QString clientMsgId) {
    Database* db = connection();
    if (!db) co_return 0;
    try {
        if (!db->tableExists(kChatOutbox)) co_return 0;
        co_return db->execute("DELETE FROM korv_chat_outbox WHERE client_msg_id = ?", clientMsgId);
    } catch (const std::exception& e) {
        logError("deleteChatOutbox", e);
    }
    co_return -1;
}

QCoro::Task<int> KorvDatabaseHelper::deleteChatOutboxByAge(const char* operation, const char* sql, QString state,
                                                           qint64 time) {
    Database* db = connection();
    if (!db) co_return 0;
    try {
        if (!db->tableExists(kChatOutbox)) co_return 0;
        co_return db->execute(QString::fromLatin1(sql), state, time);
    } catch (const std::exception& e) {
        logError(operation, e);
    }
    co_return -1;
}

QCoro::Task<int> KorvDatabaseHelper::deleteChatOutboxOlderThan(QString state, qint64 time) {
    return deleteChatOutboxByAge("deleteChatOutboxOlderThan",
                                 "DELETE FROM korv_chat_outbox WHERE state = ? AND created_at < ?", state, time);
}

QCoro::Task<int> KorvDatabaseHelper::deleteChatOutboxUpdatedBefore(QString state, qint64 time) {
    return deleteChatOutboxByAge("deleteChatOutboxUpdatedBefore",
                                 "DELETE FROM korv_chat_outbox WHERE state = ? AND updated_at < ?", state, time);
}
