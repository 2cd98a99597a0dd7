#pragma once
// The board's own SQLite file "korvani_board.db": one connection per process,
// shared by every helper instance, created at schema version 14 or brought up
// to it step by step, and deleted by the logout flush.
#include <QString>
#include <qcoro/qcorotask.h>

namespace korv::sqlite {
class Database;
}

class BoardDatabaseHelper {
public:
    static constexpr int kVersion = 14;
    static inline const QString kFileName = QStringLiteral("korvani_board.db");

    // The folder of the file: the safe storage folder unless a test set another.
    static QString storageDirectory();
    // Tests point the file elsewhere; an empty text restores the default.
    // Closes an open connection first.
    static void setStorageDirectory(const QString& directory);
    static QString databasePath();

    // The open connection, opening (creating or upgrading) it on first use.
    // A failed open leaves no connection behind and reaches the caller.
    QCoro::Task<korv::sqlite::Database*> database();
    // The same without waiting (the open is a local file operation).
    korv::sqlite::Database& openNow();
    static bool isOpen();

    // Closes the connection (when open) and deletes the file; the next use
    // creates a new file. Close and delete failures reach the caller.
    QCoro::Task<void> resetDatabase();

    // The schema steps, public for the upgrade tests.
    static void createTables(korv::sqlite::Database& db);
    static void upgradeDatabase(korv::sqlite::Database& db, int oldVersion, int newVersion);
};
