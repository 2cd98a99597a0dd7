#include "lib_data/edr_sqlite_db.h"

#include <stdexcept>

#include <QDir>
#include <QStandardPaths>
#include <QStringDecoder>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include "common/debug_log.h"
#include "common/korv_json.h"
#include "lib_data/korv_sqlite_db.h"
#include "lib_data/sqlite/sqlite_database.h"
#include "lib_data/sqlite/sqlite_json.h"
#include "platform/app_settings.h"
#include "platform/async.h"
#include "platform/secret_store.h"

using korv::Json;
using korv::sqlite::Database;
using korv::sqlite::Statement;
using korv::sqlite::Transaction;
using korv::sqlite::quoteIdentifier;

namespace {

constexpr int kLegacyIvSize = 16;
constexpr int kBlockSize = 16;
constexpr int kKeySize = 32;
constexpr int kNonceSize = 12;
constexpr int kTagSize = 16;

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

QString errorText(const std::exception& e) { return QString::fromUtf8(e.what()); }

const unsigned char* bytes(const QByteArray& data) { return reinterpret_cast<const unsigned char*>(data.constData()); }

std::optional<QByteArray> decodeKey(const QString& base64) {
    auto decoded = QByteArray::fromBase64Encoding(base64.trimmed().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() != kKeySize) return std::nullopt;
    return decoded.decoded;
}

QString strictUtf8(const QByteArray& data) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString text = decoder.decode(data);
    if (decoder.hasError()) throw EdrValueError("not UTF-8");
    return text;
}

// AES-256-GCM either way: sealing fills tag, opening checks it and answers
// false when it does not match.
bool aes256Gcm(bool seal, const QByteArray& key, const QByteArray& nonce, const QByteArray& aad, const QByteArray& in,
               QByteArray& out, QByteArray& tag) {
    CipherContext ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    out.resize(in.size());
    auto* o = reinterpret_cast<unsigned char*>(out.data());
    const int enc = seal ? 1 : 0;
    int len = 0;
    if (!ctx || EVP_CipherInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr, enc) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceSize, nullptr) != 1 ||
        EVP_CipherInit_ex(ctx.get(), nullptr, nullptr, bytes(key), bytes(nonce), enc) != 1 ||
        EVP_CipherUpdate(ctx.get(), nullptr, &len, bytes(aad), static_cast<int>(aad.size())) != 1 ||
        EVP_CipherUpdate(ctx.get(), o, &len, bytes(in), static_cast<int>(in.size())) != 1 ||
        (!seal && EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagSize, tag.data()) != 1)) {
        throw std::runtime_error("AES-256-GCM failed");
    }
    int last = 0;
    if (EVP_CipherFinal_ex(ctx.get(), o + len, &last) != 1) {
        if (seal) throw std::runtime_error("AES-256-GCM failed");
        return false;
    }
    if (seal && EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagSize, tag.data()) != 1) {
        throw std::runtime_error("AES-256-GCM failed");
    }
    return true;
}

// The associated data of a row's value: a value copied to another row or
// table no longer authenticates.
QString bindingOf(const QString& table, const QString& rowKey) { return table + QChar(0x1f) + rowKey; }

void edrLog(const QString& line) { qaivDebugPrint(line); }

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
    // Lives for the whole process, so a key lookup in flight never outlives it.
    static auto* helper =
        new EdrDatabaseHelper(KorvDatabaseHelper::getSafeStoragePath(), korv::SecretStore::instance(),
                              korv::AppSettings::instance().text(korv::AppSettings::kEdrDatabaseKey));
    return *helper;
}

EdrDatabaseHelper::EdrDatabaseHelper(QString directory, std::shared_ptr<korv::SecretStore> secrets,
                                     QString deploymentKeyBase64)
    : _directory(std::move(directory)), _secrets(std::move(secrets)), _deploymentKey(std::move(deploymentKeyBase64)) {}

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

// ------------------------------------------------------------------ key

QByteArray EdrDatabaseHelper::legacyDefaultKey() {
    return QByteArray::fromBase64("CLjCsCEiX2YcoendurH0UDzYRhUmNxh1TtZE6+KqbT8=");
}

const QByteArray& EdrDatabaseHelper::key() const {
    if (_key.isEmpty()) throw EdrKeyUnavailable("the student-record key is not known");
    return _key;
}

QCoro::Task<bool> EdrDatabaseHelper::prepareKey() {
    if (!_key.isEmpty()) co_return true;
    if (auto running = _keyFlight) co_return co_await running->wait();
    auto flight = korv::Completer<bool>::create();
    _keyFlight = flight;
    bool ready = false;
    try {
        _key = co_await resolveKey();
        _keyProblem.reset();
        ready = true;
    } catch (const korv::SecretStoreError& e) {
        _keyProblem = QStringLiteral("secret store error ") + QString::number(e.code) + QStringLiteral(": ") + errorText(e);
    } catch (const std::exception& e) {
        _keyProblem = errorText(e);
    }
    if (!ready) edrLog(QStringLiteral("[EDR_DB] 키 없음 — 학생 기록을 읽거나 쓰지 않음: ") + *_keyProblem);
    _keyFlight.reset();
    flight->complete(ready);
    co_return ready;
}

void EdrDatabaseHelper::startPreparingKey() {
    korv::runDetached([](EdrDatabaseHelper* helper) -> QCoro::Task<void> { co_await helper->prepareKey(); }(this),
                      "EdrDatabaseHelper::prepareKey");
}

QCoro::Task<QByteArray> EdrDatabaseHelper::resolveKey() {
    if (!_deploymentKey.isEmpty()) {
        if (auto key = decodeKey(_deploymentKey)) co_return *key;
        // Never another key in its place: files written with it would be lost.
        throw EdrKeyUnavailable("the deployment key is not 32 bytes of Base64");
    }
    const std::shared_ptr<korv::SecretStore> store = _secrets;
    if (!store) throw EdrKeyUnavailable("no secret store");
    std::optional<QString> stored = co_await store->read(kSecretKeyName);
    // A store that forgets at exit would hand out a new key next run and
    // orphan everything written with this one.
    if (!store->isPersistent()) throw EdrKeyUnavailable("the secret store keeps nothing beyond this run");
    if (!stored) {
        QByteArray fresh(kKeySize, Qt::Uninitialized);
        if (RAND_bytes(reinterpret_cast<unsigned char*>(fresh.data()), kKeySize) != 1) {
            throw EdrKeyUnavailable("no random bytes for a key");
        }
        co_await store->write(kSecretKeyName, QString::fromLatin1(fresh.toBase64()));
        // Another window may have stored its own key at the same moment: the
        // stored one is the key of the installation.
        stored = co_await store->read(kSecretKeyName);
        if (!store->isPersistent() || !stored) throw EdrKeyUnavailable("the secret store did not keep the key");
        edrLog(QStringLiteral("[EDR_DB] 설치별 키 생성 — 보안 저장소에 보관"));
    }
    if (auto key = decodeKey(*stored)) co_return *key;
    throw EdrKeyUnavailable("the stored key is not 32 bytes of Base64");
}

// ------------------------------------------------------------------ cipher

QByteArray EdrDatabaseHelper::aes256Ctr(const QByteArray& key, const QByteArray& iv, const QByteArray& data) {
    if (key.size() != kKeySize || iv.size() != kLegacyIvSize) throw std::invalid_argument("AES-256-CTR key or IV size");
    CipherContext ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    QByteArray out(data.size() + kBlockSize, Qt::Uninitialized);
    int len = 0;
    int total = 0;
    auto* o = reinterpret_cast<unsigned char*>(out.data());
    if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_ctr(), nullptr, bytes(key), bytes(iv)) != 1 ||
        EVP_EncryptUpdate(ctx.get(), o, &len, bytes(data), static_cast<int>(data.size())) != 1) {
        throw std::runtime_error("AES-256-CTR failed");
    }
    total = len;
    if (EVP_EncryptFinal_ex(ctx.get(), o + total, &len) != 1) throw std::runtime_error("AES-256-CTR failed");
    total += len;
    out.truncate(total);
    return out;
}

QString EdrDatabaseHelper::legacyEncryptWithIv(const QString& text, const QByteArray& key, const QByteArray& iv) {
    QByteArray plain = text.toUtf8();
    const int pad = kBlockSize - static_cast<int>(plain.size() % kBlockSize);
    plain.append(QByteArray(pad, static_cast<char>(pad)));
    return QString::fromLatin1((iv + aes256Ctr(key, iv, plain)).toBase64());
}

QString EdrDatabaseHelper::legacyDecrypt(const QString& stored, const QByteArray& key) {
    auto decoded = QByteArray::fromBase64Encoding(stored.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) throw EdrValueError("not Base64");
    const QByteArray& data = decoded.decoded;
    if (data.size() < kLegacyIvSize + kBlockSize || (data.size() - kLegacyIvSize) % kBlockSize != 0) {
        throw EdrValueError("ciphertext too short or not whole blocks");
    }
    QByteArray plain = aes256Ctr(key, data.left(kLegacyIvSize), data.mid(kLegacyIvSize));
    const int pad = static_cast<unsigned char>(plain.back());
    if (pad < 1 || pad > kBlockSize) throw EdrValueError("bad padding");
    for (int i = 1; i <= pad; ++i) {
        if (static_cast<unsigned char>(plain.at(plain.size() - i)) != pad) throw EdrValueError("bad padding");
    }
    plain.chop(pad);
    // Nothing authenticates this format: text that is not UTF-8 came from
    // another key (about one value in 256 passes the padding check).
    return strictUtf8(plain);
}

QString EdrDatabaseHelper::sealValue(const QString& text, const QByteArray& key, const QByteArray& nonce,
                                     const QString& binding) {
    if (key.size() != kKeySize || nonce.size() != kNonceSize) throw std::invalid_argument("AES-256-GCM key or nonce size");
    QByteArray cipher;
    QByteArray tag(kTagSize, Qt::Uninitialized);
    aes256Gcm(true, key, nonce, binding.toUtf8(), text.toUtf8(), cipher, tag);
    return kValuePrefix + QString::fromLatin1((nonce + cipher + tag).toBase64());
}

QString EdrDatabaseHelper::openValue(const QString& stored, const QByteArray& key, const QString& binding) {
    if (key.size() != kKeySize) throw std::invalid_argument("AES-256-GCM key size");
    if (!stored.startsWith(kValuePrefix)) throw EdrValueError("not a sealed value");
    auto decoded = QByteArray::fromBase64Encoding(stored.mid(kValuePrefix.size()).toLatin1(),
                                                  QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() < kNonceSize + kTagSize) throw EdrValueError("malformed sealed value");
    const QByteArray& data = decoded.decoded;
    QByteArray tag = data.right(kTagSize);
    QByteArray plain;
    if (!aes256Gcm(false, key, data.left(kNonceSize), binding.toUtf8(),
                   data.mid(kNonceSize, data.size() - kNonceSize - kTagSize), plain, tag)) {
        throw EdrValueError("the value does not authenticate (another key, or altered)");
    }
    return QString::fromUtf8(plain);
}

QString EdrDatabaseHelper::_encryptData(const QString& text, const QString& binding) const {
    QByteArray nonce(kNonceSize, Qt::Uninitialized);
    if (RAND_bytes(reinterpret_cast<unsigned char*>(nonce.data()), kNonceSize) != 1) {
        throw std::runtime_error("no random bytes for the nonce");
    }
    return sealValue(text, key(), nonce, binding);
}

QString EdrDatabaseHelper::_decryptData(const QString& stored, const QString& binding) const {
    return openValue(stored, key(), binding);
}

// ------------------------------------------------------------------ connection

QCoro::Task<Database*> EdrDatabaseHelper::database() {
    if (!co_await prepareKey()) throw EdrKeyUnavailable(("student records closed: " + _keyProblem.value_or(QString())).toStdString());
    Database& db = openDB();
    if (!_carriedOver) {
        carryOverEarlierValues(db);
        _carriedOver = true;
    }
    co_return &db;
}

// Values of the earlier format (no prefix) were written with the deployment
// key when there was one, else with the key all installations shared. Each is
// read once and written back sealed under the current key, in one
// transaction. A value neither key opens stays as it is and fails its reads.
void EdrDatabaseHelper::carryOverEarlierValues(Database& db) {
    QList<QByteArray> candidates;
    if (auto deployment = decodeKey(_deploymentKey)) candidates << *deployment;
    candidates << legacyDefaultKey();
    int carried = 0;
    Transaction tx(db);
    for (const QString& table : tables()) {
        if (!db.tableExists(table)) continue;
        const QString keyColumn = keyColumnOf(table);
        std::vector<std::pair<QString, QString>> earlier;
        Statement read = db.prepare(QStringLiteral("SELECT ") + keyColumn + QStringLiteral(", data FROM ") + table +
                                    QStringLiteral(" WHERE substr(data, 1, ") + QString::number(kValuePrefix.size()) +
                                    QStringLiteral(") <> ?"));
        read.bind(1, kValuePrefix);
        while (read.step()) earlier.emplace_back(read.text(0), read.text(1));
        if (earlier.empty()) continue;
        Statement write = db.prepare(QStringLiteral("UPDATE ") + table + QStringLiteral(" SET data = ? WHERE ") +
                                     keyColumn + QStringLiteral(" = ?"));
        for (const auto& [rowKey, stored] : earlier) {
            std::optional<QString> plain;
            for (const QByteArray& candidate : candidates) {
                try {
                    plain = legacyDecrypt(stored, candidate);
                    break;
                } catch (const EdrValueError&) {
                    // the next candidate key
                }
            }
            if (!plain) {
                edrLog(QStringLiteral("[EDR_DB] 이전 형식 값 복호화 실패 (") + table + QStringLiteral(") ") + keyColumn +
                    QLatin1Char('=') + rowKey);
                continue;
            }
            write.bind(1, _encryptData(*plain, bindingOf(table, rowKey))).bind(2, rowKey);
            write.run();
            write.reset();
            ++carried;
        }
    }
    tx.commit();
    if (carried > 0) edrLog(QStringLiteral("[EDR_DB] 이전 형식 값 ") + QString::number(carried) + QStringLiteral("건 새 형식으로 재암호화"));
}

Database& EdrDatabaseHelper::openDB() {
    if (_db) return *_db;
    const QString path = databasePath();
    edrLog(QStringLiteral("[EDR_DB] openDB path: ") + path);
    korv::sqlite::OpenOptions options;
    options.onSetupError = [](const QString& error) { edrLog(QStringLiteral("[EDR_DB] PRAGMA 설정 실패: ") + error); };
    auto db = std::make_unique<Database>(Database::open(path, options));

    Transaction tx(*db);
    const int version = db->userVersion();
    if (version == 0) {
        onCreateDB(*db, kVersion);
    } else if (version < kVersion) {
        edrLog(QStringLiteral("[EDR_DB] _onUpgradeDB: v") + QString::number(version) + QStringLiteral(" → v") +
            QString::number(kVersion));
    } else if (version > kVersion) {
        edrLog(QStringLiteral("[EDR_DB] _onDowngradeDB: v") + QString::number(version) + QStringLiteral(" → v") +
            QString::number(kVersion));
        _needsEdrStorageUpgrade = true;
    }
    if (version != kVersion) db->setUserVersion(kVersion);
    tx.commit();

    if (!db->tableExists(tables().first())) {
        edrLog(QStringLiteral("[EDR_DB] 테이블 누락 감지 — onCreateDB 재실행"));
        onCreateDB(*db, kVersion);
    }
    _db = std::move(db);
    return *_db;
}

void EdrDatabaseHelper::onCreateDB(Database& db, int version) {
    edrLog(QStringLiteral("[EDR_DB] onCreateDB v") + QString::number(version) + QStringLiteral(" — 8개 EDR 테이블 생성"));
    for (const QString& table : tables()) {
        try {
            db.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS ") + table + QStringLiteral(" (") + keyColumnOf(table) +
                    QStringLiteral(" TEXT PRIMARY KEY, data TEXT NOT NULL)"));
        } catch (const std::exception& e) {
            edrLog(QStringLiteral("[EDR_DB] CREATE TABLE ERROR [") + table + QStringLiteral("]: ") + errorText(e));
        }
    }
}

QCoro::Task<bool> EdrDatabaseHelper::doesTableExist(QString table) { co_return openDB().tableExists(table); }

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
        const QString binding = bindingOf(table, textForm(source.at(keyColumn.toStdString())));
        int index = 0;
        for (auto it = source.begin(); it != source.end(); ++it) {
            ++index;
            if (it.key() == "data" && !it.value().is_null()) {
                stmt.bind(index, _encryptData(textForm(it.value()), binding));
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

EdrDatabaseHelper::Rows EdrDatabaseHelper::selectRows(Database& db, const QString& table, const QString& orderBy) {
    Rows rows;
    try {
        requireTable(table);
        QString sql = QStringLiteral("SELECT * FROM ") + table;
        const QString order = edrOrderClause(table, orderBy);
        if (!order.isEmpty()) sql += QStringLiteral(" ORDER BY ") + order;
        Statement stmt = db.prepare(sql);
        while (stmt.step()) rows.push_back(korv::sqlite::readRow(stmt));
    } catch (const std::exception& e) {
        edrLog(QStringLiteral("[EDR_DB] ERROR queryAllRows(") + table + QStringLiteral(") failed: ") + errorText(e));
        throw;
    }
    return rows;
}

QCoro::Task<EdrDatabaseHelper::Rows> EdrDatabaseHelper::queryAllRows(QString table, QString orderBy) {
    Database* db = co_await database();
    Rows rows = selectRows(*db, table, orderBy);
    const std::string keyColumn = keyColumnOf(table).toStdString();
    for (Json& row : rows) {
        auto data = row.find("data");
        if (data == row.end() || data->is_null()) continue;
        const QString rowKey = row.contains(keyColumn) ? textForm(row[keyColumn]) : QString();
        try {
            *data = _decryptData(textForm(*data), bindingOf(table, rowKey)).toStdString();
        } catch (const std::exception& e) {
            // Never the stored text in its place: the caller would take it for the record.
            edrLog(QStringLiteral("[EDR_DB] decrypt error (") + table + QStringLiteral(") ") +
                QString::fromStdString(keyColumn) + QLatin1Char('=') + rowKey + QStringLiteral(": ") + errorText(e));
            throw EdrValueError("student record " + table.toStdString() + "/" + rowKey.toStdString() +
                                " does not decrypt: " + e.what());
        }
    }
    co_return rows;
}

QCoro::Task<EdrDatabaseHelper::ReadableRows> EdrDatabaseHelper::queryReadableRows(QString table, QString orderBy) {
    Database* db = co_await database();
    ReadableRows out;
    Rows rows = selectRows(*db, table, orderBy);
    const std::string keyColumn = keyColumnOf(table).toStdString();
    out.rows.reserve(rows.size());
    for (Json& row : rows) {
        auto data = row.find("data");
        const QString rowKey = row.contains(keyColumn) ? textForm(row[keyColumn]) : QString();
        if (data == row.end() || data->is_null()) {
            out.unreadableKeys << rowKey;
            continue;
        }
        try {
            *data = _decryptData(textForm(*data), bindingOf(table, rowKey)).toStdString();
        } catch (const std::exception& e) {
            edrLog(QStringLiteral("[EDR_DB] decrypt error (") + table + QStringLiteral(") ") +
                QString::fromStdString(keyColumn) + QLatin1Char('=') + rowKey + QStringLiteral(": ") + errorText(e));
            out.unreadableKeys << rowKey;
            continue;
        }
        out.rows.push_back(std::move(row));
    }
    co_return out;
}

QCoro::Task<void> EdrDatabaseHelper::deleteAllTableRecords(QString table) {
    Database* db = &openDB();
    if (!tables().contains(table) || !db->tableExists(table)) co_return;
    try {
        const int n = db->execute(QStringLiteral("DELETE FROM ") + table);
        edrLog(QStringLiteral("[EDR_DB] deleteAllTableRecords() [DELETE FROM ") + table + QStringLiteral("] → ") +
            QString::number(n) + QStringLiteral(" rows"));
    } catch (const std::exception& e) {
        edrLog(QStringLiteral("[EDR_DB] ERROR deleteAllTableRecords() [") + table + QStringLiteral("] failed: ") +
            errorText(e));
    }
}

QCoro::Task<void> EdrDatabaseHelper::resetDatabase() {
    edrLog(QStringLiteral("[EDR_DB] resetDatabase() — 전체 EDR 데이터 초기화"));
    for (const QString& table : tables()) {
        try {
            co_await deleteAllTableRecords(table);
        } catch (const std::exception& e) {
            edrLog(QStringLiteral("[EDR_DB] [error] ") + table + QStringLiteral(" delete: ") + errorText(e));
        }
    }
    try {
        Database* db = &openDB();
        for (const QString& table : tables()) {
            try {
                db->exec(QStringLiteral("DROP TABLE IF EXISTS ") + table);
            } catch (const std::exception& e) {
                edrLog(QStringLiteral("[EDR_DB] [error] DROP TABLE ") + table + QStringLiteral(": ") + errorText(e));
            }
        }
        onCreateDB(*db, kVersion);
    } catch (const std::exception& e) {
        edrLog(QStringLiteral("[EDR_DB] resetDatabase DROP/recreate phase error: ") + errorText(e));
    }
}
