// The school meal and timetable stores on a real SQLite file: scopes shared by
// the groups of one school, tombstones, the watermark, ordered reads, a
// replace that fails after its delete, the sub-window and the logout flush.
#include <gtest/gtest.h>

#include "lib_data/korv_sqlite_db.h"
#include "lib_data/sqlite/sqlite_database.h"
#include "library_statusManager/korv_interface_provider.h"
#include "platform/async.h"
#include "services/schedule/school_local_stores.h"
#include "support/task_runner.h"
#include "support/temp_dir.h"

using korv::Json;
using korvtest::runTask;

namespace {

Json meal(const char* code, const char* menu, const char* state = nullptr) {
    Json a{{"mealcode", code}, {"override_menu", Json{{menu, ""}}}, {"modifydate", "20250301"}};
    if (state) a["state"] = state;
    return a;
}

Json lesson(const char* day, const char* per, const char* subject, const char* modified = "1",
            const char* state = nullptr) {
    Json r{{"school_year", "2025"}, {"sem", "1"}, {"all_ti_ymd", day}, {"grade", "3"}, {"class_n", "2"},
           {"dept", ""},            {"per", per},  {"subject", subject}, {"modifydate", modified}};
    if (state) r["state"] = state;
    return r;
}

QStringList field(const QList<Json>& rows, const char* key) {
    QStringList out;
    for (const Json& r : rows) {
        if (r.contains("override_menu")) {
            out << QString::fromStdString(r["override_menu"].begin().key());
        } else {
            out << QString::fromStdString(r[key].get<std::string>());
        }
    }
    return out;
}

}  // namespace

class SchoolStores : public ::testing::Test {
protected:
    void SetUp() override { provider().setDatabaseHelper(&helper); }
    void TearDown() override {
        provider().setSubWindow(false);
        provider().setDatabaseHelper(nullptr);
    }
    static KORV_INTERFACE_PROVIDER& provider() { return KORV_INTERFACE_PROVIDER::instance(); }
    static SchoolMealLocalStore& meals() { return SchoolMealLocalStore::instance(); }
    static SchoolTimetableLocalStore& timetables() { return SchoolTimetableLocalStore::instance(); }
    qint64 count(const char* table) {
        auto s = helper.openDB().prepare(QStringLiteral("SELECT COUNT(*) FROM ") + QString::fromLatin1(table));
        return s.step() ? s.int64(0) : -1;
    }

    korvtest::TempDir dir;
    KorvDatabaseHelper helper{dir.file(QStringLiteral("app"))};
    const QString sc = QStringLiteral("B10");
    const QString sd = QStringLiteral("7010");
};

TEST_F(SchoolStores, MealDaysAreSharedBySchoolAndHideTombstonesAndCodelessArticles) {
    ASSERT_TRUE(runTask(meals().persistDayFull(sc, sd, QStringLiteral("100"), QStringLiteral("20250305"),
                                               {meal("B10.7010.3.20250305", "dinner"), meal("B10.7010.1.20250305", "toast"),
                                                meal("B10.7010.2.20250305", "gone", "D"), meal("B10.7010.20250305", "short"),
                                                Json{{"override_menu", Json::object()}}})));
    EXPECT_EQ(count("korv_school_meal"), 4);  // the article without a code is not stored
    // Group 200 of the same school reads what group 100 stored, breakfast first.
    const auto day = runTask(meals().readDay(sc, sd, QStringLiteral("200"), QStringLiteral("20250305")));
    EXPECT_EQ(field(day, "override_menu"), (QStringList{"toast", "dinner"}));
    EXPECT_EQ(day[0]["override_menu"].type(), Json::value_t::object);
    // One school code missing: the group's scope, which holds nothing.
    EXPECT_TRUE(runTask(meals().readDay(sc, QString(), QStringLiteral("200"), QStringLiteral("20250305"))).isEmpty());

    // An empty list clears the day.
    ASSERT_TRUE(runTask(meals().persistDayFull(sc, sd, QStringLiteral("100"), QStringLiteral("20250305"), {})));
    EXPECT_TRUE(runTask(meals().readDay(sc, sd, QStringLiteral("100"), QStringLiteral("20250305"))).isEmpty());
}

TEST_F(SchoolStores, WritesStartedTogetherRunInTheOrderTheyWereAsked) {
    const QString day = QStringLiteral("20250305");
    auto first = korv::startDetached(meals().persistDayFull(sc, sd, QString(), day, {meal("a.b.2.20250305", "first")}));
    auto second = korv::startDetached(meals().persistDayFull(sc, sd, QString(), day, {meal("a.b.3.20250305", "second")}));
    EXPECT_TRUE(runTask(first->wait()));
    EXPECT_TRUE(runTask(second->wait()));
    EXPECT_EQ(field(runTask(meals().readDay(sc, sd, QString(), day)), "override_menu"), (QStringList{"second"}));
}

TEST_F(SchoolStores, AReplaceThatFailsAfterItsDeleteKeepsTheOldRows) {
    ASSERT_TRUE(runTask(meals().persistDayFull(sc, sd, QString(), QStringLiteral("20250305"), {meal("a.b.2.20250305", "rice")})));
    ASSERT_TRUE(runTask(timetables().persistWindowFull(sc, sd, QString(), QStringLiteral("20250303"), QStringLiteral("20250309"),
                                                       {lesson("20250305", "1", "Math")})));
    helper.openDB().exec("CREATE TRIGGER test_abort_meal BEFORE INSERT ON korv_school_meal WHEN NEW.meal_code = 'boom' "
                         "BEGIN SELECT RAISE(ABORT, 'refused by test'); END");
    helper.openDB().exec("CREATE TRIGGER test_abort_tt BEFORE INSERT ON korv_school_timetable WHEN NEW.per = '9' "
                         "BEGIN SELECT RAISE(ABORT, 'refused by test'); END");

    EXPECT_FALSE(runTask(meals().persistDayFull(sc, sd, QString(), QStringLiteral("20250305"),
                                                {meal("a.b.1.20250305", "new"), meal("boom", "x")})));
    EXPECT_EQ(field(runTask(meals().readDay(sc, sd, QString(), QStringLiteral("20250305"))), "override_menu"),
              (QStringList{"rice"}));
    EXPECT_FALSE(runTask(timetables().persistWindowFull(sc, sd, QString(), QStringLiteral("20250303"), QStringLiteral("20250309"),
                                                        {lesson("20250305", "2", "Art"), lesson("20250305", "9", "x")})));
    EXPECT_FALSE(runTask(timetables().mergeRows(sc, sd, QString(), {lesson("20250305", "9", "x")})));
    EXPECT_EQ(field(runTask(timetables().readWindow(sc, sd, QString(), QStringLiteral("20250303"), QStringLiteral("20250309"))),
                    "subject"),
              (QStringList{"Math"}));
}

TEST_F(SchoolStores, TimetablesMergeByNaturalKeyOrderPeriodsByNumberAndKeepTheWatermark) {
    const QString from = QStringLiteral("20250303");
    const QString to = QStringLiteral("20250309");
    EXPECT_EQ(runTask(timetables().maxModifyDate(sc, sd, QString(), from, to)), QString());
    ASSERT_TRUE(runTask(timetables().persistWindowFull(
        sc, sd, QStringLiteral("100"), from, to,
        {lesson("20250305", "10", "Club"), lesson("20250305", "2", "Math"), lesson("20250304", "1", "Art"),
         lesson("20250305", "2", "Math again")})));  // same nine key fields: one row
    EXPECT_EQ(count("korv_school_timetable"), 3);
    EXPECT_EQ(field(runTask(timetables().readWindow(sc, sd, QStringLiteral("200"), from, to)), "subject"),
              (QStringList{"Art", "Math again", "Club"}));

    // A changed lesson updates in place; a tombstone hides one and still moves the watermark.
    ASSERT_TRUE(runTask(timetables().mergeRows(sc, sd, QStringLiteral("100"),
                                               {lesson("20250305", "2", "Music", "2"), lesson("20250304", "1", "Art", "3", "D")})));
    EXPECT_EQ(field(runTask(timetables().readWindow(sc, sd, QStringLiteral("100"), from, to)), "subject"),
              (QStringList{"Music", "Club"}));
    EXPECT_EQ(runTask(timetables().maxModifyDate(sc, sd, QStringLiteral("100"), from, to)), QStringLiteral("3"));
    EXPECT_EQ(SchoolTimetableLocalStore::_nkHash(QString(), QString(), lesson("20250305", "2", "x")),
              QStringLiteral("||2025|1|20250305|3|2||2"));
    EXPECT_EQ(SchoolTimetableLocalStore::_nkHash(sc, sd, Json{{"nk_hash", "own"}}), QStringLiteral("own"));
}

TEST_F(SchoolStores, SubWindowsTouchNothingAndTheLogoutFlushEmptiesBothTables) {
    ASSERT_TRUE(runTask(meals().persistDayFull(sc, sd, QString(), QStringLiteral("20250305"), {meal("a.b.2.20250305", "rice")})));
    ASSERT_TRUE(runTask(timetables().mergeRows(sc, sd, QString(), {lesson("20250305", "1", "Math")})));

    provider().setSubWindow(true);
    EXPECT_FALSE(runTask(meals().persistDayFull(sc, sd, QString(), QStringLiteral("20250305"), {})));
    EXPECT_TRUE(runTask(meals().readDay(sc, sd, QString(), QStringLiteral("20250305"))).isEmpty());
    EXPECT_EQ(runTask(timetables().maxModifyDate(sc, sd, QString(), QStringLiteral("20250301"), QStringLiteral("20250331"))),
              QString());
    provider().setSubWindow(false);
    EXPECT_EQ(count("korv_school_meal"), 1);

    runTask(timetables().flushForLogout());
    runTask(meals().flushForLogout());
    EXPECT_EQ(count("korv_school_meal"), 0);
    EXPECT_EQ(count("korv_school_timetable"), 0);
    auto index = helper.openDB().prepare("SELECT COUNT(*) FROM sqlite_master WHERE type='index' AND name LIKE 'idx_s%'");
    ASSERT_TRUE(index.step());
    EXPECT_EQ(index.int64(0), 3);
}
