#pragma once
// The student-record database "korvani_edr.db": eight key/data tables whose
// data column is stored encrypted; keys stay in plain text.
//
// A value is "v2:" + Base64 of a random 12-byte nonce, the AES-256-GCM
// ciphertext and its 16-byte tag, with the table and the row key as
// associated data: a value read with another key, altered on disk or moved to
// another row is an error, never text. Values of the earlier format (Base64
// of a 16-byte IV and AES-256-CTR of the PKCS#7-padded text, no prefix) are
// rewritten in this format once, when the database is first used.
//
// The key: a deployment's own key from the settings when it has one, else a
// key made for this installation (32 random bytes) and kept in the secret
// store. Until the key is known the records are neither read nor written; a
// secret store that fails, or keeps values only for this run, leaves them so
// for the run (logged, and given to every caller as EdrKeyUnavailable). A key
// is never kept in a file.
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include "common/korv_json_fwd.h"

namespace korv {
class SecretStore;
template <class T>
class Completer;
namespace sqlite {
class Database;
}
}  // namespace korv

// No key for the records in this run.
class EdrKeyUnavailable : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A stored value that does not decrypt: wrong key, altered or moved.
class EdrValueError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class EdrDatabaseHelper {
public:
    using Rows = std::vector<korv::Json>;

    static constexpr int kVersion = 1;
    static inline const QString kFileName = QStringLiteral("korvani_edr.db");
    static constexpr int kBatchChunkRows = 1000;
    // The secret store entry of the installation's key.
    static inline const QString kSecretKeyName = QStringLiteral("edr_database_key");
    static inline const QString kValuePrefix = QStringLiteral("v2:");

    // The process-wide helper: the application support directory, the
    // process's secret store and the deployment key of the settings.
    static EdrDatabaseHelper& instance();

    // A helper over its own directory; an empty deployment key means the
    // installation's key from the secret store.
    EdrDatabaseHelper(QString directory, std::shared_ptr<korv::SecretStore> secrets, QString deploymentKeyBase64 = {});
    ~EdrDatabaseHelper();
    EdrDatabaseHelper(const EdrDatabaseHelper&) = delete;
    EdrDatabaseHelper& operator=(const EdrDatabaseHelper&) = delete;

    // The eight tables and their key columns, in creation order.
    static const QStringList& tables();
    static QString keyColumnOf(const QString& table);

    // Set when the file on disk was written by a newer version; the cold
    // start resets the database and clears it.
    bool needsEdrStorageUpgrade() const { return _needsEdrStorageUpgrade; }
    void setNeedsEdrStorageUpgrade(bool on) { _needsEdrStorageUpgrade = on; }

    // Finds or makes the key without blocking (the secret store answers
    // asynchronously); concurrent calls share one attempt, and a failed
    // attempt is tried again on the next call. True when the key is known.
    // The start-up of the main window starts it early; the first read or
    // write awaits it anyway.
    QCoro::Task<bool> prepareKey();
    // prepareKey started without waiting (for the start-up).
    void startPreparingKey();
    // Why the records are closed, after a failed prepareKey.
    std::optional<QString> keyProblem() const { return _keyProblem; }

    QString databasePath() const;
    // The open database with the key known and earlier values carried over.
    // Throws EdrKeyUnavailable without a key; an open failure reaches the caller.
    QCoro::Task<korv::sqlite::Database*> database();
    // The file alone (for emptying it, which needs no key).
    korv::sqlite::Database& openDB();
    void onCreateDB(korv::sqlite::Database& db, int version);

    // Writes rows (key column and "data") in chunks of 1000, each chunk in one
    // transaction; a row whose key exists is updated, and of two rows with one
    // key the later wins. Errors reach the caller; earlier chunks stay written.
    QCoro::Task<void> insertBatchInChunks(QString table, QString keyColumn, Rows rows, QString callerLabel);
    // Needs the key (after database()).
    void insertBatch(const QString& table, const QString& keyColumn, const Rows& rows, korv::sqlite::Database& db);
    // Every row with "data" decrypted. A value that does not decrypt fails the
    // read with EdrValueError; a failing query reaches the caller.
    QCoro::Task<Rows> queryAllRows(QString table, QString orderBy);
    // The same, but a row whose value does not decrypt is left out (logged
    // with its table and key) and named in unreadableKeys.
    struct ReadableRows {
        Rows rows;
        QStringList unreadableKeys;
    };
    QCoro::Task<ReadableRows> queryReadableRows(QString table, QString orderBy);
    QCoro::Task<void> deleteAllTableRecords(QString table);
    QCoro::Task<bool> doesTableExist(QString table);
    // Empties, drops and recreates the tables (with or without a key); never fails.
    QCoro::Task<void> resetDatabase();

    // The value of one row; binding names the row (table and key). Need the key.
    QString _encryptData(const QString& text, const QString& binding = {}) const;
    // Throws EdrValueError when the value does not decrypt.
    QString _decryptData(const QString& stored, const QString& binding = {}) const;

    // The cipher itself, for a given key and nonce.
    static QString sealValue(const QString& text, const QByteArray& key, const QByteArray& nonce,
                             const QString& binding);
    static QString openValue(const QString& stored, const QByteArray& key, const QString& binding);
    // The earlier format, for carrying old values over.
    static QString legacyEncryptWithIv(const QString& text, const QByteArray& key, const QByteArray& iv);
    static QString legacyDecrypt(const QString& stored, const QByteArray& key);
    static QByteArray aes256Ctr(const QByteArray& key, const QByteArray& iv, const QByteArray& data);
    // The key every installation shared before keys were made per
    // installation: only read, to carry files written with it over.
    static QByteArray legacyDefaultKey();

private:
    QCoro::Task<QByteArray> resolveKey();
    const QByteArray& key() const;
    void carryOverEarlierValues(korv::sqlite::Database& db);
    Rows selectRows(korv::sqlite::Database& db, const QString& table, const QString& orderBy);

    QString _directory;
    std::shared_ptr<korv::SecretStore> _secrets;
    QString _deploymentKey;
    QByteArray _key;
    std::optional<QString> _keyProblem;
    std::shared_ptr<korv::Completer<bool>> _keyFlight;
    bool _carriedOver = false;
    std::unique_ptr<korv::sqlite::Database> _db;
    bool _needsEdrStorageUpgrade = false;
};
