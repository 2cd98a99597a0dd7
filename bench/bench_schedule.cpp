// Schedule data, each measured against its baseline in the same run:
// - the overview's rebuild over 300 rooms with 50,000 schedules against the
//   same rebuild with 5,000 (goal: the ratio stays within 15x);
// - persisting a timetable week of every class of a school through the store
//   against raw SQLite upserts of the same rows in one transaction (goal: the
//   store reaches at least 0.4 of the raw rate).
#include <chrono>

#include <benchmark/benchmark.h>

#include <QDateTime>

#include "lib_data/korv_sqlite_db.h"
#include "lib_data/sqlite/sqlite_database.h"
#include "library_statusManager/korv_interface_provider.h"
#include "services/schedule/schedule_overview_model.h"
#include "services/schedule/school_local_stores.h"
#include "support/task_runner.h"
#include "support/temp_dir.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

constexpr int kRooms = 300;

// Schedules spread over the rooms and over a year around now, some with an end.
QList<KorvSchedule> schedules(int count) {
    QList<KorvSchedule> out;
    out.reserve(count);
    const QDateTime base = QDateTime::currentDateTime().addDays(-180);
    for (int i = 0; i < count; ++i) {
        const QDateTime start = base.addSecs(qint64(i) * (365LL * 86400 / count));
        korv::Json map{{"id", i + 1},
                       {"title", "schedule " + std::to_string(i)},
                       {"paren_type", "CHAT"},
                       {"origin_code", 1000 + i % kRooms},
                       {"parent_code", 50000 + i},
                       {"start", start.toString(Qt::ISODate).toStdString()}};
        if (i % 3 == 0) map["end"] = start.addSecs(3 * 3600).toString(Qt::ISODate).toStdString();
        out << KorvSchedule::fromJson(map);
    }
    return out;
}

double rebuildSeconds(const QList<KorvSchedule>& all) {
    ScheduleOverviewInputs in;
    in.allSchedules = all;
    in.scopeGroupCode = QStringLiteral("100");
    in.isShowAll = true;
    QSet<QString> rooms;
    for (int r = 0; r < kRooms; ++r) rooms.insert(QString::number(1000 + r));
    ScheduleOverviewModel model(
        in, [rooms](const QString&) { return rooms; }, [](const QString&) { return QList<KorvSchedule>(); });
    const auto start = Clock::now();
    model.rebuild(korv::nowMicros());
    const double elapsed = seconds(start, Clock::now());
    benchmark::DoNotOptimize(model.sortedSchedules().size());
    return elapsed;
}

void BM_OverviewRebuild50kVs5k(benchmark::State& state) {
    const QList<KorvSchedule> small = schedules(5000);
    const QList<KorvSchedule> large = schedules(50000);
    double smallTotal = 0;
    double largeTotal = 0;
    for (auto _ : state) {
        smallTotal += rebuildSeconds(small);
        const double elapsed = rebuildSeconds(large);
        largeTotal += elapsed;
        state.SetIterationTime(elapsed);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["ms_5k"] = smallTotal * 1000 / n;
    state.counters["ms_50k"] = largeTotal * 1000 / n;
    state.counters["ratio_50k_vs_5k"] = largeTotal / smallTotal;
}
BENCHMARK(BM_OverviewRebuild50kVs5k)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// Six grades of ten classes, five days of seven periods.
QList<korv::Json> timetableWeek() {
    QList<korv::Json> rows;
    for (int grade = 1; grade <= 6; ++grade) {
        for (int cls = 1; cls <= 10; ++cls) {
            for (int day = 3; day <= 7; ++day) {
                for (int per = 1; per <= 7; ++per) {
                    rows << korv::Json{{"school_year", "2025"}, {"sem", "1"},
                                       {"all_ti_ymd", "2025030" + std::to_string(day)},
                                       {"grade", std::to_string(grade)}, {"class_n", std::to_string(cls)},
                                       {"dept", ""}, {"per", std::to_string(per)}, {"subject", "과목"},
                                       {"modifydate", "2025-03-01 08:00:00"}, {"state", "Y"}};
                }
            }
        }
    }
    return rows;
}

void BM_TimetableWeekPersistVsRawUpsert(benchmark::State& state) {
    const QList<korv::Json> rows = timetableWeek();
    const QString sc = QStringLiteral("B10");
    const QString sd = QStringLiteral("7010");
    double rawTotal = 0;
    double storeTotal = 0;
    for (auto _ : state) {
        korvtest::TempDir dir;
        {
            KorvDatabaseHelper raw(dir.file("raw"));
            korv::sqlite::Database& db = raw.openDB();
            korvtest::runTask(raw.ensureSchoolTables());
            const auto start = Clock::now();
            korv::sqlite::Transaction tx(db);
            korv::sqlite::Statement s = db.prepare(
                "INSERT INTO korv_school_timetable (nk_hash, nice_sc, nice_sd, group_code, school_year, sem, all_ti_ymd, "
                "grade, class_n, dept, per, modifydate, state, data) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?) "
                "ON CONFLICT(nk_hash) DO UPDATE SET data=excluded.data");
            for (const korv::Json& r : rows) {
                s.reset();
                s.bindAll(SchoolTimetableLocalStore::_nkHash(sc, sd, r), sc, sd, QString(), r["school_year"].get<std::string>(),
                          r["sem"].get<std::string>(), r["all_ti_ymd"].get<std::string>(), r["grade"].get<std::string>(),
                          r["class_n"].get<std::string>(), r["dept"].get<std::string>(), r["per"].get<std::string>(),
                          r["modifydate"].get<std::string>(), r["state"].get<std::string>(), r.dump());
                s.run();
            }
            tx.commit();
            rawTotal += seconds(start, Clock::now());
        }
        KorvDatabaseHelper helper(dir.file("store"));
        helper.openDB();
        KORV_INTERFACE_PROVIDER::instance().setDatabaseHelper(&helper);
        const auto start = Clock::now();
        const bool ok = korvtest::runTask(SchoolTimetableLocalStore::instance().persistWindowFull(
            sc, sd, QString(), QStringLiteral("20250303"), QStringLiteral("20250309"), rows));
        const double elapsed = seconds(start, Clock::now());
        KORV_INTERFACE_PROVIDER::instance().setDatabaseHelper(nullptr);
        if (!ok) state.SkipWithError("store write failed");
        storeTotal += elapsed;
        state.SetIterationTime(elapsed);
    }
    state.counters["rows"] = rows.size();
    state.counters["store_vs_raw_rate"] = rawTotal / storeTotal;
}
BENCHMARK(BM_TimetableWeekPersistVsRawUpsert)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
