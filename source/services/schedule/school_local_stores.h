#pragma once
// The school meal articles and class timetable rows the school life screen
// fetched, kept in the main database so the screen reads them offline and
// fetches timetables incrementally. Each row keeps the server's record whole
// as JSON; rows whose state is "D" stay as tombstones and are never read.
//
// A scope is the school when both school codes are given (groups of one
// school share its rows), else the group. A replace (delete of the day or
// window, then the new rows) is one transaction; a store's writes run one
// after another; a write that fails keeps the old rows and answers false.
// Without a database (a sub-window) writes do nothing and reads are empty.
#include <memory>

#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

#include "common/korv_json.h"
#include "platform/async.h"

namespace korv::sqlite {
class Database;
}

// Runs a store's writes one after another.
class SchoolStoreWriteQueue {
public:
    // Waits until every earlier write is done; the returned token marks this
    // write done when destroyed.
    QCoro::Task<std::shared_ptr<void>> enter();

private:
    std::shared_ptr<korv::Completer<korv::Unit>> _tail;
};

class SchoolMealLocalStore {
public:
    static SchoolMealLocalStore& instance();

    // Replaces the scope's articles of the day (yyyymmdd) with the given
    // ones; an empty list clears the day. False when nothing was changed.
    QCoro::Task<bool> persistDayFull(QString niceSc, QString niceSd, QString groupCode, QString day,
                                     QList<korv::Json> articles);
    // The scope's live articles of the day, breakfast to dinner.
    QCoro::Task<QList<korv::Json>> readDay(QString niceSc, QString niceSd, QString groupCode, QString day);
    QCoro::Task<void> flushForLogout();

private:
    bool _ensureTable(korv::sqlite::Database& db);
    QString _tableReady;  // the database file the table was made in
    SchoolStoreWriteQueue _writes;
};

class SchoolTimetableLocalStore {
public:
    static SchoolTimetableLocalStore& instance();

    // Replaces the scope's rows of the window (from..to, yyyymmdd, both included).
    QCoro::Task<bool> persistWindowFull(QString niceSc, QString niceSd, QString groupCode, QString from, QString to,
                                        QList<korv::Json> rows);
    // Inserts or updates rows by their natural key; deletes nothing.
    QCoro::Task<bool> mergeRows(QString niceSc, QString niceSd, QString groupCode, QList<korv::Json> rows);
    // The newest "modifydate" of the window, tombstones included; empty when none.
    QCoro::Task<QString> maxModifyDate(QString niceSc, QString niceSd, QString groupCode, QString from, QString to);
    // The scope's live rows of the window by day, then by period number.
    QCoro::Task<QList<korv::Json>> readWindow(QString niceSc, QString niceSd, QString groupCode, QString from,
                                              QString to);
    QCoro::Task<void> flushForLogout();

    // The row's own "nk_hash", else its nine key fields joined with "|".
    static QString _nkHash(const QString& niceSc, const QString& niceSd, const korv::Json& row);

private:
    bool _ensureTable(korv::sqlite::Database& db);
    QString _tableReady;
    SchoolStoreWriteQueue _writes;
};
