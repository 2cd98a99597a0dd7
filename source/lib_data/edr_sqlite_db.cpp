#include "lib_data/edr_sqlite_db.h"

#include <stdexcept>

#include <QDir>
#include <QStandardPaths>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include "common/debug_log.h"
#include "common/korv_json.h"
#include "lib_data/korv_sqlite_db.h"
#include "lib_data/sqlite/sqlite_database.h"
#include "lib_data/sqlite/sqlite_json.h"
#include "platform/app_settings.h"

using korv::Json;
using korv::sqlite::Database;
using korv::sqlite::Statement;
using korv::sqlite::Transaction;
using korv::sqlite::quoteIdentifier;

namespace {

constexpr int kIvSize = 16;
constexpr int kBlockSize = 16;
constexpr int kKeySize = 32;

QString errorText(const std::exception& e) { return QString::fromUtf8(e.what()); }

void log(const QString& line) { qaivDebugPrint(line); }

const QStringList& keyColumns() {
    static const QStringList keys{
        QStringLiteral("edrcode"),         QStringLiteral("edrtabcode"),           QStringLiteral("edrsectioncode"),
        QStringLiteral("edractivitycode"), QStringLiteral("edractivitycontentcode"), QStringLiteral("edrfinalcode"),
        QStringLiteral("edrpermissioncode"), QStringLiteral("edrusercode")};
    return keys;
}

void requireTable(const QString& table) {
    if (!EdrDatabaseHelper::tables().contains(table)) {
        throw std::invalid_argument("unknown student-record table: " + table.toStdString());
    }
}

// "col [ASC|DESC]" of the table's two columns only.
QString edrOrderClause(const QString& table, const QString& expression) {
    const QString text = expression.simplified();
    if (text.isEmpty()) return QString();
    const QStringList words = text.split(QLatin1Char(' '));
    const QString column = words.value(0);
    const bool known = column == EdrDatabaseHelper::keyColumnOf(table) || column == QLatin1String("data");
    const QString direction = words.size() > 1 ? words[1].toUpper() : QStringLiteral("ASC");
    if (!known || words.size() > 2 || (direction != QLatin1String("ASC") && direction != QLatin1String("DESC"))) {
        throw std::invalid_argument("invalid order expression: " + expression.toStdString());
    }
    return quoteIdentifier(column) + QLatin1Char(' ') + direction;
}

QString textForm(const Json& value) {
    return value.is_string() ? QString::fromStdString(value.get<std::string>()) : QString::fromStdString(value.dump());
}

}  // namespace

EdrDatabaseHelper& EdrDatabaseHelper::instance() {
    static auto* helper = new EdrDatabaseHelper(KorvDatabaseHelper::getSafeStoragePath(),
                                                korv::AppSettings::instance().text(korv::AppSettings::kEdrDatabaseKey));
    return *helper;
}

EdrDatabaseHelper::EdrDatabaseHelper(QString directory, QString keyBase64)
    : _directory(std::move(directory)), _keyBase64(std::move(keyBase64)) {}

EdrDatabaseHelper::~EdrDatabaseHelper() = default;

const QStringList& EdrDatabaseHelper::tables() {
    static const QStringList names{
        QStringLiteral("korv_edrmainpool"),       QStringLiteral("korv_edrtabpool"),
        QStringLiteral("korv_edrsectionpool"),    QStringLiteral("korv_edractivitypool"),
        QStringLiteral("korv_edractivitycontentpool"), QStringLiteral("korv_edrfinalpool"),
        QStringLiteral("korv_edrpermissionpool"), QStringLiteral("korv_edruserpool")};
    return names;
}

QString EdrDatabaseHelper::keyColumnOf(const QString& table) {
    const qsizetype index = tables().indexOf(table);
    return index < 0 ? QString() : keyColumns().at(index);
}

QString EdrDatabaseHelper::databasePath() const { return QDir(_directory).filePath(kFileName); }

QByteArray EdrDatabaseHelper::key() const {
    if (_key.isEmpty()) {
        auto decoded = QByteArray::fromBase64Encoding(_keyBase64.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded || decoded.decoded.size() != kKeySize) {
            throw std::runtime_error("student-record database key is not 32 bytes of Base64");
        }
        _key = decoded.decoded;
    }
    return _key;
}

// ------------------------------------------------------------------ cipher

QByteArray EdrDatabaseHelper::aes256Ctr(const QByteArray& key, const QByteArray& iv, const QByteArray& data) {
    if (key.size() != kKeySize || iv.size() != kIvSize) throw std::invalid_argument("AES-256-CTR key or IV size");
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    QByteArray out(data.size() + kBlockSize, Qt::Uninitialized);
    int len = 0;
    int total = 0;
    const auto* k = reinterpret_cast<const unsigned char*>(key.constData());
    const auto* v = reinterpret_cast<const unsigned char*>(iv.constData());
    auto* o = reinterpret_cast<unsigned char*>(out.data());
    if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_ctr(), nullptr, k, v) != 1 ||
        EVP_EncryptUpdate(ctx.get(), o, &len, reinterpret_cast<const unsigned char*>(data.constData()),
                          static_cast<int>(data.size())) != 1) {
        throw std::runtime_error("AES-256-CTR failed");
    }
    total = len;
    if (EVP_EncryptFinal_ex(ctx.get(), o + total, &len) != 1) throw std::runtime_error("AES-256-CTR failed");
    total += len;
    out.truncate(total);
    return out;
}

QString EdrDatabaseHelper::encryptWithIv(const QString& text, const QByteArray& key, const QByteArray& iv) {
    QByteArray plain = text.toUtf8();
    const int pad = kBlockSize - static_cast<int>(plain.size() % kBlockSize);
    plain.append(QByteArray(pad, static_cast<char>(pad)));
    return QString::fromLatin1((iv + aes256Ctr(key, iv, plain)).toBase64());
}

QString EdrDatabaseHelper::decryptWithKey(const QString& stored, const QByteArray& key) {
    auto decoded = QByteArray::fromBase64Encoding(stored.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) throw std::runtime_error("not Base64");
    const QByteArray& bytes = decoded.decoded;
    if (bytes.size() < kIvSize + kBlockSize || (bytes.size() - kIvSize) % kBlockSize != 0) {
        throw std::runtime_error("ciphertext too short or not whole blocks");
    }
    QByteArray plain = aes256Ctr(key, bytes.left(kIvSize), bytes.mid(kIvSize));
    const int pad = static_cast<unsigned char>(plain.back());
    if (pad < 1 || pad > kBlockSize) throw std::runtime_error("bad padding");
    for (int i = 1; i <= pad; ++i) {
        if (static_cast<unsigned char>(plain.at(plain.size() - i)) != pad) throw std::runtime_error("bad padding");
    }
    plain.chop(pad);
    return QString::fromUtf8(plain);
}

QString EdrDatabaseHelper::_encryptData(const QString& text) const {
    QByteArray iv(kIvSize, Qt::Uninitialized);
    if (RAND_bytes(reinterpret_cast<unsigned char*>(iv.data()), kIvSize) != 1) {
        throw std::runtime_error("no random bytes for the IV");
    }
    return encryptWithIv(text, key(), iv);
}

QString EdrDatabaseHelper::_decryptData(const QString& stored) const { return decryptWithKey(stored, key()); }

// ------------------------------------------------------------------ connection

QCoro::Task<Database*> EdrDatabaseHelper::database() { co_return &openDB(); }

Database& EdrDatabaseHelper::openDB() {
    if (_db) return *_db;
    const QString path = databasePath();
    log(QStringLiteral("[EDR_DB] openDB path: ") + path);
    korv::sqlite::OpenOptions options;
    options.onSetupError = [](const QString& error) { log(QStringLiteral("[EDR_DB] PRAGMA 설정 실패: ") + error); };
    auto db = std::make_unique<Database>(Database::open(path, options));

    Transaction tx(*db);
    const int version = db->userVersion();
    if (version == 0) {
        onCreateDB(*db, kVersion);
    } else if (version < kVersion) {
        log(QStringLiteral("[EDR_DB] _onUpgradeDB: v") + QString::number(version) + QStringLiteral(" → v") +
            QString::number(kVersion));
    } else if (version > kVersion) {
        log(QStringLiteral("[EDR_DB] _onDowngradeDB: v") + QString::number(version) + QStringLiteral(" → v") +
            QString::number(kVersion));
        _needsEdrStorageUpgrade = true;
    }
    if (version != kVersion) db->setUserVersion(kVersion);
    tx.commit();

    if (!db->tableExists(tables().first())) {
        log(QStringLiteral("[EDR_DB] 테이블 누락 감지 — onCreateDB 재실행"));
        onCreateDB(*db, kVersion);
    }
    _db = std::move(db);
    return *_db;
}

void EdrDatabaseHelper::onCreateDB(Database& db, int version) {
    log(QStringLiteral("[EDR_DB] onCreateDB v") + QString::number(version) + QStringLiteral(" — 8개 EDR 테이블 생성"));
    for (const QString& table : tables()) {
        try {
            db.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS ") + table + QStringLiteral(" (") + keyColumnOf(table) +
                    QStringLiteral(" TEXT PRIMARY KEY, data TEXT NOT NULL)"));
        } catch (const std::exception& e) {
            log(QStringLiteral("[EDR_DB] CREATE TABLE ERROR [") + table + QStringLiteral("]: ") + errorText(e));
        }
    }
}

QCoro::Task<bool> EdrDatabaseHelper::doesTableExist(QString table) {
    Database* db = co_await database();
    co_return db->tableExists(table);
}

// ------------------------------------------------------------------ rows

void EdrDatabaseHelper::insertBatch(const QString& table, const QString& keyColumn, const Rows& rows, Database& db) {
    requireTable(table);
    if (keyColumn != keyColumnOf(table)) throw std::invalid_argument("wrong key column for " + table.toStdString());

    QStringList lastColumns;
    Statement stmt;
    Transaction tx(db);
    for (const Json& source : rows) {
        if (!source.is_object()) throw std::invalid_argument("row is not a map");
        QStringList columns;
        for (auto it = source.begin(); it != source.end(); ++it) {
            const QString column = QString::fromStdString(it.key());
            if (column != keyColumn && column != QLatin1String("data")) {
                throw std::invalid_argument("unknown column " + it.key() + " in " + table.toStdString());
            }
            columns << column;
        }
        if (!columns.contains(keyColumn)) throw std::invalid_argument("row without its key");
        if (columns != lastColumns) {
            QStringList quoted;
            QStringList marks;
            QStringList sets;
            for (const QString& c : columns) {
                quoted << quoteIdentifier(c);
                marks << QStringLiteral("?");
                sets << quoteIdentifier(c) + QStringLiteral(" = excluded.") + quoteIdentifier(c);
            }
            // Upsert per row: an existing key is updated in place, and a second
            // row of one key in the same batch overwrites the first.
            stmt = db.prepare(QStringLiteral("INSERT INTO ") + table + QStringLiteral(" (") +
                              quoted.join(QStringLiteral(", ")) + QStringLiteral(") VALUES (") +
                              marks.join(QStringLiteral(", ")) + QStringLiteral(") ON CONFLICT(") + keyColumn +
                              QStringLiteral(") DO UPDATE SET ") + sets.join(QStringLiteral(", ")));
            lastColumns = columns;
        }
        int index = 0;
        for (auto it = source.begin(); it != source.end(); ++it) {
            ++index;
            if (it.key() == "data" && !it.value().is_null()) {
                stmt.bind(index, _encryptData(textForm(it.value())));
            } else if (it.key() == "data") {
                stmt.bind(index, nullptr);
            } else {
                stmt.bind(index, textForm(it.value()));
            }
        }
        stmt.run();
        stmt.reset();
    }
    tx.commit();
}

QCoro::Task<void> EdrDatabaseHelper::insertBatchInChunks(QString table, QString keyColumn, Rows rows, QString) {
    if (rows.empty()) co_return;
    Database* db = co_await database();
    for (size_t begin = 0; begin < rows.size(); begin += kBatchChunkRows) {
        const size_t end = std::min(rows.size(), begin + static_cast<size_t>(kBatchChunkRows));
        const Rows chunk(rows.begin() + static_cast<std::ptrdiff_t>(begin),
                         rows.begin() + static_cast<std::ptrdiff_t>(end));
        insertBatch(table, keyColumn, chunk, *db);
    }
}

QCoro::Task<EdrDatabaseHelper::Rows> EdrDatabaseHelper::queryAllRows(QString table, QString orderBy) {
    Database* db = co_await database();
    Rows rows;
    try {
        requireTable(table);
        QString sql = QStringLiteral("SELECT * FROM ") + table;
        const QString order = edrOrderClause(table, orderBy);
        if (!order.isEmpty()) sql += QStringLiteral(" ORDER BY ") + order;
        Statement stmt = db->prepare(sql);
        while (stmt.step()) rows.push_back(korv::sqlite::readRow(stmt));
    } catch (const std::exception& e) {
        log(QStringLiteral("[EDR_DB] ERROR queryAllRows(") + table + QStringLiteral(") failed: ") + errorText(e));
        throw;
    }
    for (Json& row : rows) {
        auto data = row.find("data");
        if (data == row.end() || data->is_null()) continue;
        try {
            *data = _decryptData(textForm(*data)).toStdString();
        } catch (const std::exception& e) {
            log(QStringLiteral("[EDR_DB] decrypt fallback (") + table + QStringLiteral("): ") + errorText(e));
        }
    }
    co_return rows;
}

QCoro::Task<void> EdrDatabaseHelper::deleteAllTableRecords(QString table) {
    Database* db = co_await database();
    if (!tables().contains(table) || !db->tableExists(table)) co_return;
    try {
        const int n = db->execute(QStringLiteral("DELETE FROM ") + table);
        log(QStringLiteral("[EDR_DB] deleteAllTableRecords() [DELETE FROM ") + table + QStringLiteral("] → ") +
            QString::number(n) + QStringLiteral(" rows"));
    } catch (const std::exception& e) {
        log(QStringLiteral("[EDR_DB] ERROR deleteAllTableRecords() [") + table + QStringLiteral("] failed: ") +
            errorText(e));
    }
}

QCoro::Task<void> EdrDatabaseHelper::resetDatabase() {
    log(QStringLiteral("[EDR_DB] resetDatabase() — 전체 EDR 데이터 초기화"));
    for (const QString& table : tables()) {
        try {
            co_await deleteAllTableRecords(table);
        } catch (const std::exception& e) {
            log(QStringLiteral("[EDR_DB] [error] ") + table + QStringLiteral(" delete: ") + errorText(e));
        }
    }
    try {
        Database* db = co_await database();
        for (const QString& table : tables()) {
            try {
                db->exec(QStringLiteral("DROP TABLE IF EXISTS ") + table);
            } catch (const std::exception& e) {
                log(QStringLiteral("[EDR_DB] [error] DROP TABLE ") + table + QStringLiteral(": ") + errorText(e));
            }
        }
        onCreateDB(*db, kVersion);
    } catch (const std::exception& e) {
        log(QStringLiteral("[EDR_DB] resetDatabase DROP/recreate phase error: ") + errorText(e));
    }
}
