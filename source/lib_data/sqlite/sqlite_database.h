#pragma once
// RAII over the SQLite C API, shared by every local database: a connection,
// prepared statements with bound values, transactions and typed column reads.
// Values are always bound; SQL text never carries data.
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include <QByteArray>
#include <QString>

struct sqlite3;
struct sqlite3_stmt;

namespace korv::sqlite {

// A failed SQLite call: the library's message, its result codes and the
// statement it belonged to (SQL text only, never bound values).
class Error : public std::runtime_error {
public:
    Error(int code, int extendedCode, const QString& message, const QString& sql = QString());
    int code() const { return _code; }
    int extendedCode() const { return _extendedCode; }
    QString message() const { return _message; }
    QString sql() const { return _sql; }
    bool isBusy() const;
    bool isConstraint() const;

private:
    int _code;
    int _extendedCode;
    QString _message;
    QString _sql;
};

// Marks a byte array to be bound as a BLOB (plain QByteArray binds as text).
struct Blob {
    QByteArray bytes;
};

// Column storage classes, as sqlite3_column_type reports them.
enum class ColumnType { Integer = 1, Float = 2, Text = 3, Blob = 4, Null = 5 };

class Database;
struct StatementCache;

class Statement {
public:
    Statement() = default;
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&& other) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    ~Statement();

    bool isValid() const { return _stmt != nullptr; }
    QString sql() const;
    int parameterCount() const;

    // Parameters are numbered from 1, as in SQLite.
    Statement& bind(int index, std::nullptr_t);
    // Every integer type (bool as 0 or 1).
    template <class T>
        requires std::is_integral_v<T>
    Statement& bind(int index, T value) {
        return bindInt64(index, static_cast<std::int64_t>(value));
    }
    Statement& bindInt64(int index, std::int64_t value);
    Statement& bind(int index, double value);
    Statement& bind(int index, std::string_view utf8);
    Statement& bind(int index, const std::string& utf8) { return bind(index, std::string_view(utf8)); }
    Statement& bind(int index, const char* utf8) { return bind(index, std::string_view(utf8)); }
    Statement& bind(int index, const QString& text);
    Statement& bind(int index, const QByteArray& utf8);
    Statement& bind(int index, const Blob& blob);

    // Binds the arguments to parameters 1..n.
    template <class... Args>
    Statement& bindAll(Args&&... args) {
        int index = 0;
        (bind(++index, std::forward<Args>(args)), ...);
        return *this;
    }

    // Runs one step: true when a row is ready, false when the statement is done.
    bool step();
    // Steps to the end, for statements that return no rows.
    void run();
    void reset();
    void clearBindings();

    int columnCount() const;
    QString columnName(int column) const;
    const char* columnNameUtf8(int column) const;
    ColumnType columnType(int column) const;
    bool isNull(int column) const { return columnType(column) == ColumnType::Null; }
    std::int64_t int64(int column) const;
    int int32(int column) const { return static_cast<int>(int64(column)); }
    double real(int column) const;
    QString text(int column) const;
    // UTF-8 bytes, valid until the next step, reset or column call on this column.
    std::string_view textView(int column) const;
    QByteArray blob(int column) const;

    sqlite3_stmt* handle() const { return _stmt; }

private:
    friend class Database;
    Statement(sqlite3* db, sqlite3_stmt* stmt) : _db(db), _stmt(stmt) {}
    void check(int rc) const;
    // Finalizes the statement, or hands a cached one back to its cache.
    void release();

    sqlite3* _db = nullptr;
    sqlite3_stmt* _stmt = nullptr;
    // Set for a statement of prepareCached: where it goes back, under its SQL text.
    std::shared_ptr<StatementCache> _cache;
    std::string _cacheKey;
};

struct OpenOptions {
    bool readOnly = false;
    bool create = true;
    // "PRAGMA journal_mode=WAL" after opening.
    bool wal = true;
    // Once WAL is in effect, "PRAGMA synchronous=NORMAL": a commit no longer
    // waits for the disk, and committed rows still outlive a killed process
    // (a power loss may take the last ones back). Ignored without WAL.
    bool walNormalSync = false;
    // "PRAGMA busy_timeout=<ms>"; 0 leaves SQLite's default.
    int busyTimeoutMs = 5000;
    // Called with the error text when one of the pragmas fails; the
    // connection is still used. Unset: the failure is ignored.
    std::function<void(const QString&)> onSetupError;
};

class Database {
public:
    Database() = default;
    Database(Database&& other) noexcept;
    Database& operator=(Database&& other) noexcept;
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;
    ~Database();

    // Opens (and by default creates) the file; throws Error when it cannot.
    static Database open(const QString& path, const OpenOptions& options = {});

    bool isOpen() const { return _db != nullptr; }
    QString path() const { return _path; }
    void close();

    Statement prepare(std::string_view sql);
    Statement prepare(const char* sql) { return prepare(std::string_view(sql)); }
    Statement prepare(const QString& sql);
    // The same, reusing the compiled statement of an earlier call with the
    // same text once that one is gone (reset, bindings cleared): for
    // statements run again and again. Closing the database drops them.
    Statement prepareCached(std::string_view sql);
    Statement prepareCached(const char* sql) { return prepareCached(std::string_view(sql)); }
    Statement prepareCached(const QString& sql);

    // Runs SQL text without parameters; may hold several statements.
    void exec(std::string_view sql);
    void exec(const char* sql) { exec(std::string_view(sql)); }
    void exec(const QString& sql);

    // Runs one statement with bound arguments and returns the rows it changed.
    template <class Sql, class... Args>
    int execute(const Sql& sql, Args&&... args) {
        Statement stmt = prepare(sql);
        stmt.bindAll(std::forward<Args>(args)...);
        stmt.run();
        return changes();
    }

    int changes() const;
    std::int64_t lastInsertRowId() const;
    bool inTransaction() const;
    int userVersion();
    void setUserVersion(int version);
    bool tableExists(const QString& name);
    QString lastErrorMessage() const;

    sqlite3* handle() const { return _db; }

private:
    sqlite3* _db = nullptr;
    QString _path;
    std::shared_ptr<StatementCache> _cache;
};

// Commits on commit(); rolls back when it leaves scope without. Inside an open
// transaction it becomes a savepoint, so helpers can nest their own.
class Transaction {
public:
    enum class Mode { Deferred, Immediate };
    explicit Transaction(Database& db, Mode mode = Mode::Immediate);
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    ~Transaction();

    void commit();
    void rollback();
    bool isActive() const { return _active; }

private:
    Database& _db;
    std::string _savepoint;
    bool _active = false;
};

// Quotes an identifier for SQL text ("name", inner quotes doubled). Only for
// names that come from the code itself.
QString quoteIdentifier(const QString& name);
// True for plain identifiers: a letter or underscore, then letters, digits, underscores.
bool isPlainIdentifier(const QString& name);

}  // namespace korv::sqlite
