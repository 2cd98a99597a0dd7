#pragma once
// Loading the record pools from the encrypted local tables and bringing them
// up to date from the server by modification time.
//
// A load fills an empty pool from its table: a row that does not decrypt or
// parse is skipped and logged (table and key), and that kind's next fetch
// asks for everything. A sync loads, fetches what changed since the newest
// record the pool holds for parents it already has (parents seen for the
// first time are fetched in full), writes every returned row to the table
// and merges the returned records into the pool, notifying once. A failed
// fetch changes nothing; a returned record that does not parse fails the
// sync. Work begun before a logout writes nothing after it.
#include <QList>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include "models/edr/edr_records.h"
#include "models/user.h"

QCoro::Task<void> initEdrMainPoolFromLocalDB();
QCoro::Task<void> initEdrTabPoolFromLocalDB(QString edrCode);
QCoro::Task<void> initEdrSectionPoolFromLocalDB(QStringList tabCodes);
QCoro::Task<void> initEdrActivityPoolFromLocalDB(QStringList sectionCodes);
QCoro::Task<void> initEdrActivityContentPoolFromLocalDB(QStringList activityCodes);
QCoro::Task<void> initEdrFinalPoolFromLocalDB(QString edrCode);
QCoro::Task<void> initEdrUserPoolFromLocalDB(QString edrCode);
QCoro::Task<void> initEdrPermissionPoolFromLocalDB();

QCoro::Task<QList<EdrMain>> updateEdrMainPool(bool isLoginTime = false);
QCoro::Task<QList<EdrTab>> updateEdrTabPool(QString edrCode, QString description = QString());
QCoro::Task<QList<EdrSection>> updateEdrSectionPool(QStringList tabCodes, QString description = QString());
QCoro::Task<QList<EdrActivity>> updateEdrActivityPool(QStringList sectionCodes, QString description = QString());
QCoro::Task<QList<EdrActivityContent>> updateEdrActivityContentPool(QStringList activityCodes,
                                                                    QString description = QString());
QCoro::Task<QList<EdrFinal>> updateEdrFinalPool(QString edrCode, QString description = QString());
QCoro::Task<QList<EdrUser>> updateEdrUserPool(QString edrCode, QString description = QString());
QCoro::Task<QList<EdrPermission>> updateEdrPermissionPool(QString userCode, bool isLoginTime = false,
                                                          QString description = QString());

// How opening a document ended; problem says which stage failed (codes and
// statuses only).
struct EdrOpenResult {
    bool ok = true;
    QString problem;
};
// Opening a document: the current code is set, then tabs, finals and users
// together, then sections, activities and contents in turn (each only when
// the stage before left records); the data is marked ready last, with the
// enter time. A stage whose fetch fails, or a record or table that does not
// read, ends it with a failure: the document stays set, not ready, and the
// list screen shows its error. Closing is closeEdrDocumentPools().
QCoro::Task<EdrOpenResult> openEdrDocument(QString edrCode);

// The user the members of the current group name, when a student; none for a
// teacher or someone outside the group.
std::optional<User> mapEdrUserToUser(const EdrUser& user);
// The display text of an instant (local time, the user's language).
QString dateToString(korv::TimePoint t);

class EdrDatabaseHelper;
// The record database the syncs use; null means the process-wide one (tests
// give each test its own file).
EdrDatabaseHelper*& edrSyncDatabase();

// The kinds whose next fetch asks for everything (a local row was unreadable).
bool edrKindNeedsFullFetch(const QString& table);
void resetEdrSyncStateForTesting();
