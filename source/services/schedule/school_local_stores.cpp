#include "services/schedule/school_local_stores.h"

#include <QStringList>

#include "common/debug_log.h"
#include "lib_data/box_sync/local_data_epoch.h"
#include "lib_data/korv_sqlite_db.h"
#include "lib_data/korv_sqlite_schema.h"
#include "lib_data/sqlite/sqlite_database.h"
#include "library_statusManager/korv_interface_provider.h"
#include "models/json_read.h"

namespace school_store_detail {

namespace jr = korv::json;

// The scope is the school when both codes are given, else the group. The
// condition texts are fixed; the codes are always bound.
struct Scope {
    QString niceSc;
    QString niceSd;
    QString groupCode;

    bool isSchool() const { return !niceSc.isEmpty() && !niceSd.isEmpty(); }
    const char* condition() const { return isSchool() ? "nice_sc=? AND nice_sd=?" : "group_code=?"; }
    QString id() const { return isSchool() ? niceSc + QLatin1Char('/') + niceSd : QStringLiteral("g:") + groupCode; }
    int bind(korv::sqlite::Statement& s) const {
        if (isSchool()) {
            s.bind(1, niceSc);
            s.bind(2, niceSd);
            return 3;
        }
        s.bind(1, groupCode);
        return 2;
    }
};

QCoro::Task<korv::sqlite::Database*> database() {
    KorvDatabaseHelper* helper = KORV_INTERFACE_PROVIDER::instance().databaseHelper();
    if (!helper) co_return nullptr;
    co_return co_await helper->safeDatabase();
}

QString textOf(const korv::Json& row, std::string_view key) { return jr::textForm(jr::member(row, key), QString()); }

QString stateOf(const korv::Json& row) { return jr::textForm(jr::member(row, "state"), QStringLiteral("Y")); }

void ensure(korv::sqlite::Database& db, const QString& table) {
    korv::sqlite::Transaction tx(db);
    db.exec(korv_schema::createTableSql(table));
    for (const QString& sql : korv_schema::createIndexSql(table)) db.exec(sql);
    tx.commit();
}

// Empties one of the store's own tables (a fixed name), when it exists.
bool emptyTable(korv::sqlite::Database& db, const QString& table) {
    korv::sqlite::Statement exists = db.prepare(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type='table' AND name=?"));
    exists.bind(1, table);
    if (!exists.step()) return false;
    db.exec(QStringLiteral("DELETE FROM ") + table);
    return true;
}

QList<korv::Json> decodeData(korv::sqlite::Statement& s) {
    QList<korv::Json> out;
    while (s.step()) {
        if (s.isNull(0)) continue;
        const std::string_view text = s.textView(0);
        if (text.empty()) continue;
        korv::Json decoded = korv::Json::parse(text, nullptr, false);
        if (decoded.is_object()) out << std::move(decoded);
    }
    return out;
}

const char* const kMealUpsert =
    "INSERT INTO korv_school_meal (meal_code, nice_sc, nice_sd, group_code, mlsv_ymd, mmeal_sc, modifydate, state, "
    "data) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT(meal_code) DO UPDATE SET nice_sc=excluded.nice_sc, "
    "nice_sd=excluded.nice_sd, group_code=excluded.group_code, mlsv_ymd=excluded.mlsv_ymd, "
    "mmeal_sc=excluded.mmeal_sc, modifydate=excluded.modifydate, state=excluded.state, data=excluded.data";

const char* const kTimetableUpsert =
    "INSERT INTO korv_school_timetable (nk_hash, nice_sc, nice_sd, group_code, school_year, sem, all_ti_ymd, grade, "
    "class_n, dept, per, modifydate, state, data) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) "
    "ON CONFLICT(nk_hash) DO UPDATE SET nice_sc=excluded.nice_sc, nice_sd=excluded.nice_sd, "
    "group_code=excluded.group_code, school_year=excluded.school_year, sem=excluded.sem, "
    "all_ti_ymd=excluded.all_ti_ymd, grade=excluded.grade, class_n=excluded.class_n, dept=excluded.dept, "
    "per=excluded.per, modifydate=excluded.modifydate, state=excluded.state, data=excluded.data";

// Upserts the articles that carry a meal code; how many rows were written.
int upsertMeals(korv::sqlite::Database& db, const Scope& scope, const QList<korv::Json>& articles) {
    korv::sqlite::Statement s = db.prepare(kMealUpsert);
    int written = 0;
    for (const korv::Json& a : articles) {
        const QString code = textOf(a, "mealcode");
        if (code.isEmpty()) continue;
        const QStringList parts = code.split(QLatin1Char('.'));
        const bool full = parts.size() >= 4;
        const QString group = scope.groupCode.isEmpty() ? textOf(a, "groupcode") : scope.groupCode;
        s.reset();
        s.clearBindings();
        s.bindAll(code, scope.niceSc, scope.niceSd, group, full ? parts.last() : QString(),
                  full ? parts[parts.size() - 2] : QString(), textOf(a, "modifydate"), stateOf(a), a.dump());
        s.run();
        ++written;
    }
    return written;
}

int upsertTimetable(korv::sqlite::Database& db, const Scope& scope, const QList<korv::Json>& rows) {
    korv::sqlite::Statement s = db.prepare(kTimetableUpsert);
    for (const korv::Json& r : rows) {
        const QString group = scope.groupCode.isEmpty() ? textOf(r, "groupcode") : scope.groupCode;
        s.reset();
        s.clearBindings();
        s.bindAll(SchoolTimetableLocalStore::_nkHash(scope.niceSc, scope.niceSd, r), scope.niceSc, scope.niceSd,
                  group, textOf(r, "school_year"), textOf(r, "sem"), textOf(r, "all_ti_ymd"), textOf(r, "grade"),
                  textOf(r, "class_n"), textOf(r, "dept"), textOf(r, "per"), textOf(r, "modifydate"), stateOf(r),
                  r.dump());
        s.run();
    }
    return int(rows.size());
}

}  // namespace school_store_detail

namespace ssd_school = school_store_detail;

QCoro::Task<std::shared_ptr<void>> SchoolStoreWriteQueue::enter() {
    auto previous = _tail;
    auto mine = korv::Completer<korv::Unit>::create();
    _tail = mine;
    std::shared_ptr<void> token(nullptr, [mine](void*) { mine->complete(korv::Unit{}); });
    if (previous) co_await previous->wait();
    co_return token;
}

// ---------------------------------------------------------------- meals

SchoolMealLocalStore& SchoolMealLocalStore::instance() {
    static SchoolMealLocalStore store;
    return store;
}

bool SchoolMealLocalStore::_ensureTable(korv::sqlite::Database& db) {
    if (!_tableReady.isEmpty() && _tableReady == db.path()) return true;
    ssd_school::ensure(db, korv_schema::kSchoolMeal);
    _tableReady = db.path();
    return true;
}

QCoro::Task<bool> SchoolMealLocalStore::persistDayFull(QString niceSc, QString niceSd, QString groupCode, QString day,
                                                       QList<korv::Json> articles) {
    const LocalDataFence fence;
    const ssd_school::Scope scope{niceSc, niceSd, groupCode};
    const std::shared_ptr<void> turn = co_await _writes.enter();
    int written = 0;
    try {
        korv::sqlite::Database* db = co_await ssd_school::database();
        if (!db || fence.stale()) co_return false;
        _ensureTable(*db);
        korv::sqlite::Transaction tx(*db);
        korv::sqlite::Statement del = db->prepare(QStringLiteral("DELETE FROM korv_school_meal WHERE ") +
                                                  QString::fromLatin1(scope.condition()) + QStringLiteral(" AND mlsv_ymd=?"));
        del.bind(scope.bind(del), day);
        del.run();
        written = ssd_school::upsertMeals(*db, scope, articles);
        tx.commit();
    } catch (const std::exception& e) {
        qaivDebugSCHOOL(QStringLiteral("[MealStore] persist 실패 ") + scope.id() + QStringLiteral(" day ") + day +
                        QStringLiteral(": ") + QString::fromUtf8(e.what()));
        co_return false;
    }
    qaivDebugSCHOOL(QStringLiteral("[MealStore] persist ") + scope.id() + QStringLiteral(" day ") + day +
                    QStringLiteral(" rows=") + QString::number(articles.size()) + QStringLiteral(" upsert=") +
                    QString::number(written));
    co_return true;
}

QCoro::Task<QList<korv::Json>> SchoolMealLocalStore::readDay(QString niceSc, QString niceSd, QString groupCode,
                                                             QString day) {
    const ssd_school::Scope scope{niceSc, niceSd, groupCode};
    korv::sqlite::Database* db = co_await ssd_school::database();
    if (!db) co_return QList<korv::Json>{};
    _ensureTable(*db);
    korv::sqlite::Statement s = db->prepare(QStringLiteral("SELECT data FROM korv_school_meal WHERE ") +
                                            QString::fromLatin1(scope.condition()) +
                                            QStringLiteral(" AND state != 'D' AND mlsv_ymd=? ORDER BY mmeal_sc"));
    s.bind(scope.bind(s), day);
    co_return ssd_school::decodeData(s);
}

QCoro::Task<void> SchoolMealLocalStore::flushForLogout() {
    const std::shared_ptr<void> turn = co_await _writes.enter();
    try {
        korv::sqlite::Database* db = co_await ssd_school::database();
        if (!db) co_return;
        _tableReady.clear();
        if (!ssd_school::emptyTable(*db, QStringLiteral("korv_school_meal"))) co_return;
        qaivDebugSCHOOL(QStringLiteral("[MealStore] flushForLogout: 캐시 제거 완료"));
    } catch (const std::exception& e) {
        qaivDebugSCHOOL(QStringLiteral("[MealStore] flushForLogout 스킵/실패: ") + QString::fromUtf8(e.what()));
    }
}

// ---------------------------------------------------------------- timetables

SchoolTimetableLocalStore& SchoolTimetableLocalStore::instance() {
    static SchoolTimetableLocalStore store;
    return store;
}

bool SchoolTimetableLocalStore::_ensureTable(korv::sqlite::Database& db) {
    if (!_tableReady.isEmpty() && _tableReady == db.path()) return true;
    ssd_school::ensure(db, korv_schema::kSchoolTimetable);
    _tableReady = db.path();
    return true;
}

QString SchoolTimetableLocalStore::_nkHash(const QString& niceSc, const QString& niceSd, const korv::Json& row) {
    if (const korv::Json* own = korv::json::member(row, "nk_hash"); own && own->is_string() && !own->get_ref<const std::string&>().empty()) {
        return korv::json::qstr(own->get_ref<const std::string&>());
    }
    QStringList parts{niceSc, niceSd};
    for (const char* key : {"school_year", "sem", "all_ti_ymd", "grade", "class_n", "dept", "per"}) {
        parts << ssd_school::textOf(row, key);
    }
    return parts.join(QLatin1Char('|'));
}

QCoro::Task<bool> SchoolTimetableLocalStore::persistWindowFull(QString niceSc, QString niceSd, QString groupCode,
                                                               QString from, QString to, QList<korv::Json> rows) {
    const LocalDataFence fence;
    const ssd_school::Scope scope{niceSc, niceSd, groupCode};
    const std::shared_ptr<void> turn = co_await _writes.enter();
    int written = 0;
    try {
        korv::sqlite::Database* db = co_await ssd_school::database();
        if (!db || fence.stale()) co_return false;
        _ensureTable(*db);
        korv::sqlite::Transaction tx(*db);
        korv::sqlite::Statement del =
            db->prepare(QStringLiteral("DELETE FROM korv_school_timetable WHERE ") + QString::fromLatin1(scope.condition()) +
                        QStringLiteral(" AND all_ti_ymd BETWEEN ? AND ?"));
        const int next = scope.bind(del);
        del.bind(next, from);
        del.bind(next + 1, to);
        del.run();
        written = ssd_school::upsertTimetable(*db, scope, rows);
        tx.commit();
    } catch (const std::exception& e) {
        qaivDebugSCHOOL(QStringLiteral("[TimetableStore] persistWindowFull 실패 ") + scope.id() + QLatin1Char(' ') + from +
                        QLatin1Char('-') + to + QStringLiteral(": ") + QString::fromUtf8(e.what()));
        co_return false;
    }
    qaivDebugSCHOOL(QStringLiteral("[TimetableStore] persistWindowFull ") + scope.id() + QLatin1Char(' ') + from +
                    QLatin1Char('-') + to + QStringLiteral(" rows=") + QString::number(rows.size()) +
                    QStringLiteral(" upsert=") + QString::number(written));
    co_return true;
}

QCoro::Task<bool> SchoolTimetableLocalStore::mergeRows(QString niceSc, QString niceSd, QString groupCode,
                                                       QList<korv::Json> rows) {
    if (rows.isEmpty()) co_return true;
    const LocalDataFence fence;
    const ssd_school::Scope scope{niceSc, niceSd, groupCode};
    const std::shared_ptr<void> turn = co_await _writes.enter();
    try {
        korv::sqlite::Database* db = co_await ssd_school::database();
        if (!db || fence.stale()) co_return false;
        _ensureTable(*db);
        korv::sqlite::Transaction tx(*db);
        ssd_school::upsertTimetable(*db, scope, rows);
        tx.commit();
    } catch (const std::exception& e) {
        qaivDebugSCHOOL(QStringLiteral("[TimetableStore] mergeRows 실패: ") + QString::fromUtf8(e.what()));
        co_return false;
    }
    qaivDebugSCHOOL(QStringLiteral("[TimetableStore] mergeRows ") + scope.id() + QStringLiteral(" rows=") +
                    QString::number(rows.size()));
    co_return true;
}

QCoro::Task<QString> SchoolTimetableLocalStore::maxModifyDate(QString niceSc, QString niceSd, QString groupCode,
                                                              QString from, QString to) {
    const ssd_school::Scope scope{niceSc, niceSd, groupCode};
    korv::sqlite::Database* db = co_await ssd_school::database();
    if (!db) co_return QString();
    _ensureTable(*db);
    korv::sqlite::Statement s =
        db->prepare(QStringLiteral("SELECT MAX(modifydate) AS mx FROM korv_school_timetable WHERE ") +
                    QString::fromLatin1(scope.condition()) + QStringLiteral(" AND all_ti_ymd BETWEEN ? AND ?"));
    const int next = scope.bind(s);
    s.bind(next, from);
    s.bind(next + 1, to);
    if (!s.step() || s.isNull(0)) co_return QString();
    co_return s.text(0);
}

QCoro::Task<QList<korv::Json>> SchoolTimetableLocalStore::readWindow(QString niceSc, QString niceSd, QString groupCode,
                                                                     QString from, QString to) {
    const ssd_school::Scope scope{niceSc, niceSd, groupCode};
    korv::sqlite::Database* db = co_await ssd_school::database();
    if (!db) co_return QList<korv::Json>{};
    _ensureTable(*db);
    // Periods by number: period 10 comes after period 2.
    korv::sqlite::Statement s = db->prepare(
        QStringLiteral("SELECT data FROM korv_school_timetable WHERE ") + QString::fromLatin1(scope.condition()) +
        QStringLiteral(" AND state != 'D' AND all_ti_ymd BETWEEN ? AND ? ORDER BY all_ti_ymd, CAST(per AS INTEGER), per"));
    const int next = scope.bind(s);
    s.bind(next, from);
    s.bind(next + 1, to);
    co_return ssd_school::decodeData(s);
}

QCoro::Task<void> SchoolTimetableLocalStore::flushForLogout() {
    const std::shared_ptr<void> turn = co_await _writes.enter();
    try {
        korv::sqlite::Database* db = co_await ssd_school::database();
        if (!db) co_return;
        _tableReady.clear();
        if (!ssd_school::emptyTable(*db, QStringLiteral("korv_school_timetable"))) co_return;
        qaivDebugSCHOOL(QStringLiteral("[TimetableStore] flushForLogout: 캐시 제거 완료"));
    } catch (const std::exception& e) {
        qaivDebugSCHOOL(QStringLiteral("[TimetableStore] flushForLogout 스킵/실패: ") + QString::fromUtf8(e.what()));
    }
}
