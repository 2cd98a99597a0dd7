#pragma once
// The student-record database "korvani_edr.db": eight key/data tables whose
// data column is stored AES-256-CTR encrypted (PKCS#7 padded, random IV per
// value, Base64 of IV + ciphertext). Keys stay in plain text.
#include <memory>
#include <vector>

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include "common/korv_json_fwd.h"

namespace korv::sqlite {
class Database;
}

class EdrDatabaseHelper {
public:
    using Rows = std::vector<korv::Json>;

    static constexpr int kVersion = 1;
    static inline const QString kFileName = QStringLiteral("korvani_edr.db");
    static constexpr int kBatchChunkRows = 1000;

    // The process-wide helper: the application support directory and the key
    // of the settings.
    static EdrDatabaseHelper& instance();

    // A helper over its own directory with the key as Base64 text.
    EdrDatabaseHelper(QString directory, QString keyBase64);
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

    QString databasePath() const;
    // Opens on first use; an open failure reaches the caller.
    QCoro::Task<korv::sqlite::Database*> database();
    korv::sqlite::Database& openDB();
    void onCreateDB(korv::sqlite::Database& db, int version);

    // Writes rows (key column and "data") in chunks of 1000, each chunk in one
    // transaction; a row whose key exists is updated, and of two rows with one
    // key the later wins. Errors reach the caller; earlier chunks stay written.
    QCoro::Task<void> insertBatchInChunks(QString table, QString keyColumn, Rows rows, QString callerLabel);
    void insertBatch(const QString& table, const QString& keyColumn, const Rows& rows, korv::sqlite::Database& db);
    // Every row with "data" decrypted (a value that does not decrypt is
    // returned as stored). A failing query reaches the caller.
    QCoro::Task<Rows> queryAllRows(QString table, QString orderBy);
    QCoro::Task<void> deleteAllTableRecords(QString table);
    QCoro::Task<bool> doesTableExist(QString table);
    // Empties, drops and recreates the tables; never fails.
    QCoro::Task<void> resetDatabase();

    QString _encryptData(const QString& text) const;
    // Throws std::runtime_error when the value does not decrypt.
    QString _decryptData(const QString& stored) const;

    // The cipher itself, for a given key and IV.
    static QString encryptWithIv(const QString& text, const QByteArray& key, const QByteArray& iv);
    static QString decryptWithKey(const QString& stored, const QByteArray& key);
    static QByteArray aes256Ctr(const QByteArray& key, const QByteArray& iv, const QByteArray& data);

private:
    QByteArray key() const;

    QString _directory;
    QString _keyBase64;
    mutable QByteArray _key;
    std::unique_ptr<korv::sqlite::Database> _db;
    bool _needsEdrStorageUpgrade = false;
};
