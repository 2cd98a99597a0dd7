#include "lib_data/sqlite/sqlite_database.h"

#include <atomic>
#include <unordered_map>

#include <QDir>
#include <QFileInfo>
#include <sqlite3.h>

#include "common/debug_log.h"
#include "platform/net_errors.h"

namespace korv::sqlite {

namespace {

QString errorText(sqlite3* db, int rc) {
    if (db) return QString::fromUtf8(sqlite3_errmsg(db));
    return QString::fromUtf8(sqlite3_errstr(rc));
}

[[noreturn]] void raise(sqlite3* db, int rc, const QString& sql = QString()) {
    const int extended = db ? sqlite3_extended_errcode(db) : rc;
    throw Error(rc & 0xff, extended, errorText(db, rc), sql);
}

std::string describe(int code, const QString& message, const QString& sql) {
    QString text = message + QStringLiteral(" (code ") + QString::number(code) + QLatin1Char(')');
    if (!sql.isEmpty()) text += QStringLiteral(" in: ") + sql.left(200);
    return text.toStdString();
}

}  // namespace

Error::Error(int code, int extendedCode, const QString& message, const QString& sql)
    : std::runtime_error(describe(extendedCode, message, sql)),
      _code(code),
      _extendedCode(extendedCode),
      _message(message),
      _sql(sql) {}

bool Error::isBusy() const { return _code == SQLITE_BUSY || _code == SQLITE_LOCKED; }
bool Error::isConstraint() const { return _code == SQLITE_CONSTRAINT; }

// ---------------------------------------------------------------- Statement

// Idle compiled statements of one connection by SQL text. Shared with the
// statements out of it, so one that outlives close() is finalized, not kept.
struct StatementCache {
    std::unordered_map<std::string, sqlite3_stmt*> idle;
    bool closed = false;

    void finalizeAll() {
        for (auto& [sql, stmt] : idle) sqlite3_finalize(stmt);
        idle.clear();
    }
};

Statement::Statement(Statement&& other) noexcept
    : _db(std::exchange(other._db, nullptr)),
      _stmt(std::exchange(other._stmt, nullptr)),
      _cache(std::move(other._cache)),
      _cacheKey(std::move(other._cacheKey)) {}

Statement& Statement::operator=(Statement&& other) noexcept {
    if (this != &other) {
        release();
        _db = std::exchange(other._db, nullptr);
        _stmt = std::exchange(other._stmt, nullptr);
        _cache = std::move(other._cache);
        _cacheKey = std::move(other._cacheKey);
    }
    return *this;
}

Statement::~Statement() { release(); }

void Statement::release() {
    sqlite3_stmt* stmt = std::exchange(_stmt, nullptr);
    std::shared_ptr<StatementCache> cache = std::move(_cache);
    if (!stmt) return;
    if (cache && !cache->closed) {
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
        // A second copy of the same text (both were out at once) is not kept.
        if (cache->idle.emplace(std::move(_cacheKey), stmt).second) return;
    }
    sqlite3_finalize(stmt);
}

QString Statement::sql() const { return _stmt ? QString::fromUtf8(sqlite3_sql(_stmt)) : QString(); }

int Statement::parameterCount() const { return sqlite3_bind_parameter_count(_stmt); }

void Statement::check(int rc) const {
    if (rc != SQLITE_OK) raise(_db, rc, sql());
}

Statement& Statement::bind(int index, std::nullptr_t) {
    check(sqlite3_bind_null(_stmt, index));
    return *this;
}

Statement& Statement::bindInt64(int index, std::int64_t value) {
    check(sqlite3_bind_int64(_stmt, index, value));
    return *this;
}

Statement& Statement::bind(int index, double value) {
    check(sqlite3_bind_double(_stmt, index, value));
    return *this;
}

Statement& Statement::bind(int index, std::string_view utf8) {
    check(sqlite3_bind_text64(_stmt, index, utf8.data(), utf8.size(), SQLITE_TRANSIENT, SQLITE_UTF8));
    return *this;
}

Statement& Statement::bind(int index, const QString& text) {
    if (text.isNull()) return bind(index, std::string_view("", 0));
    const QByteArray utf8 = text.toUtf8();
    return bind(index, std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())));
}

Statement& Statement::bind(int index, const QByteArray& utf8) {
    return bind(index, std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())));
}

Statement& Statement::bind(int index, const Blob& blob) {
    check(sqlite3_bind_blob64(_stmt, index, blob.bytes.constData(), static_cast<sqlite3_uint64>(blob.bytes.size()),
                              SQLITE_TRANSIENT));
    return *this;
}

bool Statement::step() {
    const int rc = sqlite3_step(_stmt);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    // Leave the statement reusable; the step's error is what the caller sees.
    const int extended = sqlite3_extended_errcode(_db);
    const QString message = errorText(_db, rc);
    sqlite3_reset(_stmt);
    throw Error(rc & 0xff, extended, message, sql());
}

void Statement::run() {
    while (step()) {
    }
}

void Statement::reset() { sqlite3_reset(_stmt); }

void Statement::clearBindings() { sqlite3_clear_bindings(_stmt); }

int Statement::columnCount() const { return sqlite3_column_count(_stmt); }

QString Statement::columnName(int column) const {
    return QString::fromUtf8(sqlite3_column_name(_stmt, column));
}

const char* Statement::columnNameUtf8(int column) const { return sqlite3_column_name(_stmt, column); }

ColumnType Statement::columnType(int column) const {
    return static_cast<ColumnType>(sqlite3_column_type(_stmt, column));
}

std::int64_t Statement::int64(int column) const { return sqlite3_column_int64(_stmt, column); }

double Statement::real(int column) const { return sqlite3_column_double(_stmt, column); }

std::string_view Statement::textView(int column) const {
    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(_stmt, column));
    if (!data) return {};
    return std::string_view(data, static_cast<size_t>(sqlite3_column_bytes(_stmt, column)));
}

QString Statement::text(int column) const {
    const std::string_view v = textView(column);
    return QString::fromUtf8(v.data(), static_cast<qsizetype>(v.size()));
}

QByteArray Statement::blob(int column) const {
    const void* data = sqlite3_column_blob(_stmt, column);
    const int size = sqlite3_column_bytes(_stmt, column);
    return data ? QByteArray(static_cast<const char*>(data), size) : QByteArray();
}

// ---------------------------------------------------------------- Database

Database::Database(Database&& other) noexcept
    : _db(std::exchange(other._db, nullptr)), _path(std::move(other._path)), _cache(std::move(other._cache)) {}

Database& Database::operator=(Database&& other) noexcept {
    if (this != &other) {
        close();
        _db = std::exchange(other._db, nullptr);
        _path = std::move(other._path);
        _cache = std::move(other._cache);
    }
    return *this;
}

Database::~Database() { close(); }

void Database::close() {
    if (_cache) {
        _cache->finalizeAll();
        _cache->closed = true;
        _cache.reset();
    }
    if (_db) {
        sqlite3_close_v2(_db);
        _db = nullptr;
    }
}

Database Database::open(const QString& path, const OpenOptions& options) {
    if (options.create && !options.readOnly) QDir().mkpath(QFileInfo(path).absolutePath());
    int flags = options.readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE;
    if (options.create && !options.readOnly) flags |= SQLITE_OPEN_CREATE;
    flags |= SQLITE_OPEN_NOMUTEX;
    sqlite3* handle = nullptr;
    const QByteArray file = path.toUtf8();
    const int rc = sqlite3_open_v2(file.constData(), &handle, flags, nullptr);
    if (rc != SQLITE_OK) {
        const QString message = errorText(handle, rc);
        const int extended = handle ? sqlite3_extended_errcode(handle) : rc;
        sqlite3_close_v2(handle);
        throw Error(rc & 0xff, extended, message + QStringLiteral(": ") + path);
    }
    sqlite3_extended_result_codes(handle, 1);
    Database db;
    db._db = handle;
    db._path = path;

    // The pragmas answer a row (journal_mode its mode in effect); a failure
    // leaves a usable connection.
    auto pragma = [&](const char* sql) {
        QString answer;
        try {
            Statement stmt = db.prepare(sql);
            if (stmt.step() && stmt.columnCount() > 0) answer = stmt.text(0);
            stmt.run();
        } catch (const Error& e) {
            if (options.onSetupError) options.onSetupError(e.message());
        }
        return answer;
    };
    if (options.wal && !options.readOnly) {
        const bool walInEffect = pragma("PRAGMA journal_mode=WAL").compare(QLatin1String("wal"), Qt::CaseInsensitive) == 0;
        if (walInEffect && options.walNormalSync) pragma("PRAGMA synchronous=NORMAL");
    }
    if (options.busyTimeoutMs > 0) {
        const std::string sql = "PRAGMA busy_timeout=" + std::to_string(options.busyTimeoutMs);
        pragma(sql.c_str());
    }
    return db;
}

Statement Database::prepare(std::string_view sql) {
    if (!_db) throw Error(SQLITE_MISUSE, SQLITE_MISUSE, QStringLiteral("database is not open"));
    sqlite3_stmt* stmt = nullptr;
    const int rc = sqlite3_prepare_v3(_db, sql.data(), static_cast<int>(sql.size()), 0, &stmt, nullptr);
    if (rc != SQLITE_OK) raise(_db, rc, QString::fromUtf8(sql.data(), static_cast<qsizetype>(sql.size())));
    return Statement(_db, stmt);
}

Statement Database::prepare(const QString& sql) {
    const QByteArray utf8 = sql.toUtf8();
    return prepare(std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())));
}

Statement Database::prepareCached(std::string_view sql) {
    if (!_db) throw Error(SQLITE_MISUSE, SQLITE_MISUSE, QStringLiteral("database is not open"));
    if (!_cache) _cache = std::make_shared<StatementCache>();
    std::string key(sql);
    sqlite3_stmt* stmt = nullptr;
    if (const auto it = _cache->idle.find(key); it != _cache->idle.end()) {
        stmt = it->second;
        _cache->idle.erase(it);
    } else {
        const int rc = sqlite3_prepare_v3(_db, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT,
                                          &stmt, nullptr);
        if (rc != SQLITE_OK) raise(_db, rc, QString::fromUtf8(sql.data(), static_cast<qsizetype>(sql.size())));
    }
    Statement out(_db, stmt);
    out._cache = _cache;
    out._cacheKey = std::move(key);
    return out;
}

Statement Database::prepareCached(const QString& sql) {
    const QByteArray utf8 = sql.toUtf8();
    return prepareCached(std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())));
}

void Database::exec(std::string_view sql) {
    if (!_db) throw Error(SQLITE_MISUSE, SQLITE_MISUSE, QStringLiteral("database is not open"));
    const std::string text(sql);
    char* message = nullptr;
    const int rc = sqlite3_exec(_db, text.c_str(), nullptr, nullptr, &message);
    if (rc != SQLITE_OK) {
        const QString error = message ? QString::fromUtf8(message) : errorText(_db, rc);
        sqlite3_free(message);
        throw Error(rc & 0xff, sqlite3_extended_errcode(_db), error, QString::fromStdString(text));
    }
}

void Database::exec(const QString& sql) {
    const QByteArray utf8 = sql.toUtf8();
    exec(std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())));
}

int Database::changes() const { return sqlite3_changes(_db); }

std::int64_t Database::lastInsertRowId() const { return sqlite3_last_insert_rowid(_db); }

bool Database::inTransaction() const { return _db && sqlite3_get_autocommit(_db) == 0; }

int Database::userVersion() {
    Statement stmt = prepare("PRAGMA user_version");
    return stmt.step() ? stmt.int32(0) : 0;
}

void Database::setUserVersion(int version) {
    // Pragmas take no parameters; the value is an integer from the code.
    exec("PRAGMA user_version = " + std::to_string(version));
}

bool Database::tableExists(const QString& name) {
    Statement stmt = prepareCached("SELECT name FROM sqlite_master WHERE type='table' AND name=?");
    stmt.bind(1, name);
    return stmt.step();
}

QString Database::lastErrorMessage() const { return _db ? QString::fromUtf8(sqlite3_errmsg(_db)) : QString(); }

// ---------------------------------------------------------------- Transaction

Transaction::Transaction(Database& db, Mode mode) : _db(db) {
    if (db.inTransaction()) {
        static std::atomic<unsigned> counter{0};
        _savepoint = "korv_sp_" + std::to_string(++counter);
        db.exec("SAVEPOINT " + _savepoint);
    } else {
        db.exec(mode == Mode::Immediate ? "BEGIN IMMEDIATE" : "BEGIN");
    }
    _active = true;
}

Transaction::~Transaction() {
    if (!_active) return;
    try {
        rollback();
    } catch (...) {
        // The connection rolls back on its own when the statement fails; a
        // destructor must not throw, so the failure is only noted.
        qaivDebugLOCALDB(QStringLiteral("트랜잭션 되돌리기 실패(연결이 스스로 되돌림): ") +
                         korv::errorText(std::current_exception()));
    }
}

void Transaction::commit() {
    if (!_active) return;
    _db.exec(_savepoint.empty() ? std::string("COMMIT") : "RELEASE " + _savepoint);
    _active = false;
}

void Transaction::rollback() {
    if (!_active) return;
    _active = false;
    if (_savepoint.empty()) {
        // SQLite may already have rolled back after some errors.
        if (_db.inTransaction()) _db.exec("ROLLBACK");
    } else {
        _db.exec("ROLLBACK TO " + _savepoint + "; RELEASE " + _savepoint);
    }
}

// ---------------------------------------------------------------- identifiers

QString quoteIdentifier(const QString& name) {
    QString out = name;
    out.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + out + QLatin1Char('"');
}

bool isPlainIdentifier(const QString& name) {
    if (name.isEmpty()) return false;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar c = name.at(i);
        const bool letter = (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
                            (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || c == QLatin1Char('_');
        const bool digit = c >= QLatin1Char('0') && c <= QLatin1Char('9');
        if (!(letter || (digit && i > 0))) return false;
    }
    return true;
}

}  // namespace korv::sqlite
