// Generic JSON-row operations of the main database. Every value is bound;
// table and column names are checked against the schema before they reach
// SQL text.
#include <chrono>

#include "common/korv_clock.h"

#include "common/debug_log.h"
#include "common/korv_json.h"
#include "lib_data/box_sync/local_data_epoch.h"
#include "lib_data/korv_sqlite_db.h"
#include "lib_data/korv_sqlite_db_p.h"
#include "lib_data/korv_sqlite_schema.h"
#include "lib_data/sqlite/sqlite_database.h"
#include "lib_data/sqlite/sqlite_json.h"
#include "library_statusManager/korv_interface_provider.h"

using korv::Json;
using korv::sqlite::Database;
using korv::sqlite::Statement;
using korv::sqlite::Transaction;
using korv::sqlite::isPlainIdentifier;
using korv::sqlite::quoteIdentifier;
using namespace korv_db_detail;

namespace korv_db_detail {

// Column names of a row in its key order; empty when one is not a plain identifier.
QStringList rowColumns(const Json& row) {
    QStringList columns;
    if (!row.is_object()) return columns;
    for (auto it = row.begin(); it != row.end(); ++it) {
        const QString name = QString::fromStdString(it.key());
        if (!isPlainIdentifier(name)) return {};
        columns << name;
    }
    return columns;
}

// Turns "col [ASC|DESC], ..." into quoted SQL when every column belongs to the
// table; nullopt otherwise. Empty input gives an empty clause.
std::optional<QString> orderClause(Database& db, const QString& table, const QString& expression) {
    if (expression.trimmed().isEmpty()) return QString();
    const QStringList columns = tableColumns(db, table);
    QStringList parts;
    for (const QString& part : expression.split(QLatin1Char(','))) {
        const QStringList words = part.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (words.isEmpty() || words.size() > 2) return std::nullopt;
        QString column;
        for (const QString& c : columns) {
            if (c.compare(words[0], Qt::CaseInsensitive) == 0) column = c;
        }
        if (column.isEmpty()) return std::nullopt;
        QString direction = QStringLiteral("ASC");
        if (words.size() == 2) {
            direction = words[1].toUpper();
            if (direction != QLatin1String("ASC") && direction != QLatin1String("DESC")) return std::nullopt;
        }
        parts << quoteIdentifier(column) + QLatin1Char(' ') + direction;
    }
    return parts.join(QStringLiteral(", "));
}

std::vector<Json> readAll(Statement& stmt) {
    std::vector<Json> rows;
    while (stmt.step()) rows.push_back(korv::sqlite::readRow(stmt));
    return rows;
}

std::optional<Json> firstRow(Statement& stmt) {
    if (!stmt.step()) return std::nullopt;
    return korv::sqlite::readRow(stmt);
}

// Writes rows through one prepared insert (with or without the conflict
// update). A row that cannot be stored is skipped and reported; the others
// are written.
class BatchWriter {
public:
    BatchWriter(Database& db, const QString& table, const QStringList& columns, const QString& uniqueColumn,
                bool update)
        : _columns(columns) {
        QStringList quoted;
        QStringList marks;
        QStringList sets;
        for (const QString& c : columns) {
            quoted << quoteIdentifier(c);
            marks << QStringLiteral("?");
            sets << quoteIdentifier(c) + QStringLiteral(" = excluded.") + quoteIdentifier(c);
        }
        QString sql = QStringLiteral("INSERT INTO ") + quoteIdentifier(table) + QStringLiteral(" (") +
                      quoted.join(QStringLiteral(", ")) + QStringLiteral(") VALUES (") +
                      marks.join(QStringLiteral(", ")) + QLatin1Char(')');
        if (update) {
            sql += QStringLiteral(" ON CONFLICT(") + quoteIdentifier(uniqueColumn) +
                   QStringLiteral(") DO UPDATE SET ") + sets.join(QStringLiteral(", "));
        }
        _stmt = db.prepare(sql);
        for (const QString& c : columns) _keys.push_back(c.toStdString());
    }

    // Empty on success, else why the row was not stored.
    QString write(const Json& row) {
        if (!row.is_object() || row.size() != _keys.size()) return QStringLiteral("row columns differ from the first row");
        int index = 0;
        for (auto it = row.begin(); it != row.end(); ++it, ++index) {
            if (it.key() != _keys[static_cast<size_t>(index)]) {
                return QStringLiteral("row columns differ from the first row");
            }
            korv::sqlite::bindJson(_stmt, index + 1, it.value());
        }
        try {
            _stmt.run();
            _stmt.reset();
            return QString();
        } catch (const std::exception& e) {
            return errorText(e);
        }
    }

private:
    QStringList _columns;
    std::vector<std::string> _keys;
    Statement _stmt;
};

struct BatchOutcome {
    int written = 0;
    int skipped = 0;
    QString error;  // a failure of the whole batch
    bool ok() const { return error.isEmpty() && skipped == 0 && written > 0; }
};

QString rowKeyText(const Json& row, const QString& uniqueColumn) {
    auto it = row.is_object() ? row.find(uniqueColumn.toStdString()) : row.end();
    if (it == row.end()) return QStringLiteral("?");
    return it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString::fromStdString(it->dump());
}

// Writes rows[begin, end) in one transaction (a savepoint inside an open one).
BatchOutcome writeBatch(Database& db, BatchWriter& writer, const std::vector<Json>& rows, size_t begin, size_t end,
                        const QString& uniqueColumn, const std::function<void(const QString&)>& logSkip) {
    BatchOutcome outcome;
    try {
        Transaction tx(db);
        for (size_t i = begin; i < end; ++i) {
            const QString why = writer.write(rows[i]);
            if (why.isEmpty()) {
                ++outcome.written;
            } else {
                ++outcome.skipped;
                logSkip(QStringLiteral("skipped row ") + uniqueColumn + QLatin1Char('=') +
                        rowKeyText(rows[i], uniqueColumn) + QStringLiteral(": ") + why);
            }
        }
        tx.commit();
    } catch (const std::exception& e) {
        outcome.error = errorText(e);
        outcome.written = 0;
    }
    return outcome;
}

// Checks the names a batch puts into SQL text; empty when they are fine.
QString checkBatchNames(const QString& table, const QStringList& columns, const QString& uniqueColumn) {
    if (!korv_schema::isKnownTable(table)) return QStringLiteral("unknown table");
    if (columns.isEmpty()) return QStringLiteral("invalid column names");
    if (!isPlainIdentifier(uniqueColumn)) return QStringLiteral("invalid unique column");
    return QString();
}

}  // namespace korv_db_detail

namespace {

const QString& keyColumnOf(const QString& table) {
    static const QHash<QString, QString> keys{
        {korv_schema::kUser, QStringLiteral("usercode")},     {korv_schema::kUserPool, QStringLiteral("usercode")},
        {korv_schema::kRoom, QStringLiteral("roomcode")},     {korv_schema::kBoxPool, QStringLiteral("boxcode")},
        {korv_schema::kBoxResponsePool, QStringLiteral("responsecode")},
    };
    static const QString none;
    auto it = keys.constFind(table);
    return it == keys.cend() ? none : *it;
}

}  // namespace

QString KorvDatabaseHelper::formatValue(const Json& value) {
    if (value.is_null()) return QStringLiteral("NULL");
    if (value.is_string()) {
        QString text = QString::fromStdString(value.get<std::string>());
        text.replace(QLatin1Char('\''), QStringLiteral("''"));
        return QLatin1Char('\'') + text + QLatin1Char('\'');
    }
    return QString::fromStdString(value.dump());
}

QCoro::Task<qint64> KorvDatabaseHelper::insert(QString table, QString code, Row row) {
    if (table == korv_schema::kMessagePool) {
        // Messages go through the batch writes; nothing is written here.
        qaivDebugLOCALDB(QStringLiteral("PASSED: insert korv_messagepool debug_route:login screen after longed in (1)"));
        co_return 0;
    }
    Database* db = connection();
    if (!db) co_return 0;
    const QStringList columns = rowColumns(row);
    if (!korv_schema::isKnownTable(table) || columns.isEmpty()) {
        qaivDebugLOCALDB(QStringLiteral("Error in insert transaction: invalid table or columns for ") + table);
        co_return -1;
    }
    qint64 result = -1;
    try {
        Transaction tx(*db);
        const QString& keyColumn = keyColumnOf(table);
        bool found = false;
        if (!keyColumn.isEmpty()) {
            auto key = row.find(keyColumn.toStdString());
            if (key != row.end()) {
                Statement probe = db->prepare(QStringLiteral("SELECT 1 FROM ") + table + QStringLiteral(" WHERE ") +
                                              keyColumn + QStringLiteral(" = ? LIMIT 1"));
                korv::sqlite::bindJson(probe, 1, *key);
                found = probe.step();
            }
        }
        if (found) {
            QStringList sets;
            for (const QString& c : columns) sets << quoteIdentifier(c) + QStringLiteral(" = ?");
            Statement stmt = db->prepare(QStringLiteral("UPDATE ") + table + QStringLiteral(" SET ") +
                                         sets.join(QStringLiteral(", ")) + QStringLiteral(" WHERE ") + keyColumn +
                                         QStringLiteral(" = ?"));
            int index = 0;
            for (auto it = row.begin(); it != row.end(); ++it) korv::sqlite::bindJson(stmt, ++index, it.value());
            stmt.bind(++index, code);
            stmt.run();
            result = db->changes();
        } else {
            BatchWriter writer(*db, table, columns, QString(), false);
            const QString why = writer.write(row);
            if (!why.isEmpty()) throw std::runtime_error(why.toStdString());
            result = db->lastInsertRowId();
        }
        tx.commit();
    } catch (const std::exception& e) {
        qaivDebugLOCALDB(QStringLiteral("Error in insert transaction: ") + errorText(e));
        result = -1;
    }
    co_return result;
}

QCoro::Task<bool> KorvDatabaseHelper::upsertBatchRawSQL(QString description, Rows rows, QString table,
                                                        QString uniqueColumn) {
    if (rows.empty()) co_return true;
    Database* db = connection();
    if (!db) co_return false;
    auto header = [&] {
        return QStringLiteral("ERROR: upsertBatchRawSQL() isUpdate: true table: ") + table +
               QStringLiteral(" uniqueColumn: ") + uniqueColumn + QStringLiteral(" rows.length: ") +
               QString::number(rows.size()) + QStringLiteral("\n message: ");
    };
    const QStringList columns = rowColumns(rows.front());
    if (const QString bad = checkBatchNames(table, columns, uniqueColumn); !bad.isEmpty()) {
        qaivDebugLOCALDB(header() + bad, description);
        co_return false;
    }
    try {
        BatchWriter writer(*db, table, columns, uniqueColumn, true);
        const BatchOutcome outcome =
            writeBatch(*db, writer, rows, 0, rows.size(), uniqueColumn,
                       [&](const QString& why) { qaivDebugLOCALDB(header() + why, description); });
        if (!outcome.error.isEmpty()) qaivDebugLOCALDB(header() + outcome.error, description);
        co_return outcome.ok();
    } catch (const std::exception& e) {
        qaivDebugLOCALDB(header() + errorText(e), description);
    }
    co_return false;
}

QCoro::Task<bool> KorvDatabaseHelper::insertBatchRawSQL(QString table, QString uniqueColumn, Rows rows,
                                                        Database* db, bool enableUpdate, bool updateCase) {
    if (rows.empty()) co_return true;
    if (!db) co_return false;
    auto header = [&] {
        return QStringLiteral("ERROR: insertBatchRawSQL() enableUpdate: ") +
               QString::fromLatin1(enableUpdate ? "true" : "false") + QStringLiteral(" updateCase:") +
               QString::fromLatin1(updateCase ? "true" : "false") + QStringLiteral(" table: ") + table +
               QStringLiteral(" uniqueColumn: ") + uniqueColumn + QStringLiteral(" rows.length: ") +
               QString::number(rows.size()) + QStringLiteral("\n message:");
    };
    const QStringList columns = rowColumns(rows.front());
    if (const QString bad = checkBatchNames(table, columns, uniqueColumn); !bad.isEmpty()) {
        qaivDebugLOCALDB(header() + bad);
        co_return false;
    }
    try {
        BatchWriter writer(*db, table, columns, uniqueColumn, enableUpdate || updateCase);
        const BatchOutcome outcome = writeBatch(*db, writer, rows, 0, rows.size(), uniqueColumn,
                                                [&](const QString& why) { qaivDebugLOCALDB(header() + why); });
        if (!outcome.error.isEmpty()) qaivDebugLOCALDB(header() + outcome.error);
        co_return outcome.ok();
    } catch (const std::exception& e) {
        qaivDebugLOCALDB(header() + errorText(e));
    }
    co_return false;
}

QCoro::Task<bool> KorvDatabaseHelper::insertBatchInChunks(QString table, QString uniqueColumn, Rows rows,
                                                          QString callerDescription, bool updateCase,
                                                          ChunkOptions options) {
    if (rows.empty()) co_return true;
    Database* db = connection();
    if (!db) co_return false;
    const bool update = options.enableUpdate || updateCase;
    auto header = [&](size_t count) {
        return QStringLiteral("ERROR: insertBatchRawSQL() enableUpdate: ") +
               QString::fromLatin1(options.enableUpdate ? "true" : "false") + QStringLiteral(" updateCase:") +
               QString::fromLatin1(updateCase ? "true" : "false") + QStringLiteral(" table: ") + table +
               QStringLiteral(" uniqueColumn: ") + uniqueColumn + QStringLiteral(" rows.length: ") +
               QString::number(count) + QStringLiteral("\n message:");
    };
    const QStringList columns = rowColumns(rows.front());
    if (const QString bad = checkBatchNames(table, columns, uniqueColumn); !bad.isEmpty()) {
        qaivDebugLOCALDB(header(rows.size()) + bad);
        co_return false;
    }
    std::optional<BatchWriter> writer;
    try {
        writer.emplace(*db, table, columns, uniqueColumn, update);
    } catch (const std::exception& e) {
        qaivDebugLOCALDB(header(rows.size()) + errorText(e));
        co_return false;
    }

    bool allStored = true;
    const size_t total = rows.size();
    // Without progress to show nothing else runs between the chunks, so they
    // share one transaction (each chunk a savepoint) and one commit. With
    // progress the loop yields to the event loop, and each chunk commits on
    // its own so no other write lands inside an open transaction.
    std::optional<Transaction> outer;
    if (!options.isLoginTime) {
        try {
            outer.emplace(*db);
        } catch (const std::exception& e) {
            qaivDebugLOCALDB(header(total) + errorText(e));
            co_return false;
        }
    }
    const LocalDataFence fence(options.epoch.value_or(localDataEpoch()));
    for (size_t begin = 0; begin < total; begin += kBatchChunkRows) {
        const size_t end = std::min(total, begin + static_cast<size_t>(kBatchChunkRows));
        if (fence.stale()) {
            // A logout flush ran between the chunks: these rows belong to the
            // account that left.
            qaivDebugLOCALDB(QStringLiteral("insertBatchInChunks: local data flushed, ") +
                             QString::number(total - begin) + QStringLiteral(" rows of ") + table +
                             QStringLiteral(" not written (") + callerDescription + QLatin1Char(')'));
            allStored = false;
            break;
        }
        qaivDebugLOCALDB(QStringLiteral("@1 insertBatchRawSQL()"));
        const BatchOutcome outcome = writeBatch(*db, *writer, rows, begin, end, uniqueColumn, [&](const QString& why) {
            qaivDebugLOCALDB(header(end - begin) + why);
        });
        if (!outcome.error.isEmpty()) qaivDebugLOCALDB(header(end - begin) + outcome.error);
        if (!outcome.ok()) allStored = false;
        if (options.isLoginTime) {
            const int percent = static_cast<int>(end * 100 / total);
            KORV_INTERFACE_PROVIDER::instance().setProcessingLabel(
                options.message + QStringLiteral(" (") + QString::number(percent) + QStringLiteral("%)"), true);
            // Let the overlay paint the new progress before the next chunk.
            if (end < total) co_await korv::yieldToEventLoop(korv::processContext());
        }
    }
    if (outer) {
        try {
            outer->commit();
        } catch (const std::exception& e) {
            qaivDebugLOCALDB(header(total) + errorText(e));
            allStored = false;
        }
    }
    qaivDebugLOCALDB(QStringLiteral("insertBatchInChunks: ALL_DONE ") + QString::number(total) +
                     QStringLiteral(" records"));
    co_return allStored;
}

QCoro::Task<void> KorvDatabaseHelper::deleteRecord(QString table, QString column, Json value) {
    Database* db = connection();
    if (!db) co_return;
    if (!korv_schema::isKnownTable(table) || !isPlainIdentifier(column)) {
        qaivDebugLOCALDB(QStringLiteral("deleteRecord 실패: invalid table or column ") + table);
        co_return;
    }
    try {
        Transaction tx(*db);
        Statement stmt = db->prepare(QStringLiteral("DELETE FROM ") + table + QStringLiteral(" WHERE ") +
                                     quoteIdentifier(column) + QStringLiteral(" = ?"));
        korv::sqlite::bindJson(stmt, 1, value);
        stmt.run();
        tx.commit();
    } catch (const std::exception& e) {
        qaivDebugLOCALDB(QStringLiteral("deleteRecord 실패: ") + errorText(e));
    }
}

Json KorvDatabaseHelper::storedKeyOf(const QString& code) {
    bool ok = false;
    const qint64 numeric = code.toLongLong(&ok);
    return ok ? Json(numeric) : Json(code.toStdString());
}

QCoro::Task<KorvDatabaseHelper::Rows> KorvDatabaseHelper::queryAllRows(QString table, QString orderBy) {
    Database* db = connection();
    if (!db) co_return Rows{};
    try {
        if (!korv_schema::isKnownTable(table)) throw std::runtime_error("unknown table " + table.toStdString());
        const std::optional<QString> order = orderClause(*db, table, orderBy);
        if (!order) throw std::runtime_error("invalid order expression: " + orderBy.toStdString());
        QString sql = QStringLiteral("SELECT * FROM ") + table;
        if (!order->isEmpty()) sql += QStringLiteral(" ORDER BY ") + *order;
        Statement stmt = db->prepare(sql);
        co_return readAll(stmt);
    } catch (const std::exception& e) {
        qaivDebugLOCALDB(QStringLiteral("ERROR queryAllRows() failed: ") + errorText(e));
    }
    co_return Rows{};
}
