// A day's meals and a class's lessons from scripted server rows, and the one
// line each renders in English.
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryFile>

#include "lib_data/localization/korv_localization.h"
#include "library_statusManager/korv_interface_provider.h"
#include "models/user.h"
#include "services/schedule/school_repository.h"
#include "services/school_info/school_meta.h"
#include "support/task_runner.h"

using korv::Json;
using korvtest::runTask;

namespace {

Json meal(const char* code, QStringList dishes, const char* calories = nullptr) {
    Json menu = Json::object();
    for (const QString& d : dishes) menu[d.toStdString()] = "";
    Json row{{"mealcode", code}, {"override_menu", menu}};
    if (calories) row["override_cal"] = calories;
    return row;
}

QStringList dishes(int n) {
    QStringList out;
    for (int i = 1; i <= n; ++i) out << QStringLiteral("d%1").arg(i);
    return out;
}

Json lesson(const char* day, Json per, const char* subject) {
    return Json{{"all_ti_ymd", day}, {"per", std::move(per)}, {"subject", subject}};
}

class SchoolRepositoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        korv_localization::applyForcedLanguage(QStringLiteral("en"));
        User me;
        me.userCode = QStringLiteral("7");
        me.groupCode = QStringLiteral("100");
        me.userGrade = QStringLiteral("3");
        me.userClass = QStringLiteral("2");
        me.userType = QStringLiteral("1");
        KORV_INTERFACE_PROVIDER::instance().setLoginUserInfo(me);
        ASSERT_TRUE(seed.open());
        seed.write(R"({"schools":[{"groupCode":"100","niceSc":"B10","niceSd":7010}]})");
        seed.close();
        SchoolMetaLoader::instance().setSeedPath(seed.fileName());
        repo.fetchMeals = [this](QString, QString, QString ymd, QString sc, QString) -> QCoro::Task<QList<Json>> {
            askedDay = ymd;
            askedSchool = sc;
            co_return mealRows;
        };
        repo.fetchTimetables = [this](QString, QString, QString grade, QString) -> QCoro::Task<QList<Json>> {
            askedGrade = grade;
            co_return lessonRows;
        };
    }
    void TearDown() override {
        SchoolMetaLoader::instance().reset();
        KORV_INTERFACE_PROVIDER::instance().setLoginUserInfo(User());
        korv_localization::applyForcedLanguage(std::nullopt);
    }

    QTemporaryFile seed{QDir::tempPath() + QStringLiteral("/seed-XXXXXX.json")};
    SchoolRepository repo;
    QList<Json> mealRows;
    QList<Json> lessonRows;
    QString askedDay, askedSchool, askedGrade;
};

}  // namespace

TEST_F(SchoolRepositoryTest, MealDaysKeepOneServingPerTimeAndRenderBreakfastFirst) {
    mealRows = {meal("a.b.3.20250305", {QStringLiteral("stew")}),
                meal("a.b.2.20250305", {QStringLiteral("old")}, "1 Kcal"),
                meal("a.b.2.20250305", dishes(10), "650.2 Kcal"),  // a later lunch row wins
                meal("a.b.20250305", {QStringLiteral("three parts")}),
                meal("a.b.4.20250305", {QStringLiteral("fourth time")}),
                meal("a.b.1.20250306", {QStringLiteral("other day")}),
                Json{{"mealcode", "a.b.1.20250305"}, {"override_menu", "not a map"}, {"override_cal", "  "}}};
    const auto day = runTask(repo.getMealDay(QDate(2025, 3, 5)));
    ASSERT_TRUE(day);
    EXPECT_EQ(askedDay, QStringLiteral("20250305"));
    EXPECT_EQ(askedSchool, QStringLiteral("B10"));
    EXPECT_EQ(day->toCompact(), QStringLiteral("2025-03-05 Breakfast: No menu / Lunch: d1, d2, d3, d4, d5, d6, d7, d8 +2 · "
                                               "650.2 Kcal / Dinner: stew"));
    EXPECT_EQ((MealServing{MealTime::dinner, {MenuItem{"a"}}, QStringLiteral(" ")}).toCompact(), QStringLiteral("Dinner: a"));
    MealServing eight{MealTime::lunch, {}, QString()};
    for (const QString& d : dishes(8)) eight.items << MenuItem::fromEntry(d);
    EXPECT_EQ(eight.toCompact(), QStringLiteral("Lunch: d1, d2, d3, d4, d5, d6, d7, d8"));

    mealRows.clear();
    EXPECT_EQ(runTask(repo.getMealDay(QDate(2025, 3, 5)))->toCompact(), QStringLiteral("2025-03-05 — No meal info"));
    User none;
    none.groupCode.clear();
    KORV_INTERFACE_PROVIDER::instance().setLoginUserInfo(none);
    EXPECT_FALSE(runTask(repo.getMealDay(QDate(2025, 3, 5))));
}

TEST_F(SchoolRepositoryTest, TimetablesSortPeriodsAndCompareDays) {
    lessonRows = {lesson("20250305", "3", "Art"),   lesson("20250305", 1, "Math"), lesson("20250305", "x", "skipped"),
                  lesson("20250306", "1", "other"), lesson("20250305", "2", "Music"), lesson("20250305", "4", "PE"),
                  lesson("20250305", "5", "Korean"), lesson("20250305", "6", "Club")};
    const auto wed = runTask(repo.getDayTimetable(QDate(2025, 3, 5), Json(3)));
    ASSERT_TRUE(wed);
    EXPECT_EQ(askedGrade, QStringLiteral("3"));
    EXPECT_EQ(wed->toCompact(), QStringLiteral("Wed (3-2): Period 1 Math, Period 2 Music, Period 3 Art, Period 4 PE, "
                                               "Period 5 Korean +1 more periods"));
    EXPECT_FALSE(runTask(repo.getDayTimetable(QDate(2025, 3, 5), Json("3a"))));

    lessonRows.clear();
    const auto empty = runTask(repo.getDayTimetable(QDate(2025, 3, 5)));
    EXPECT_EQ(empty->toCompact(), QStringLiteral("Wed (3-2): No timetable"));
    DayTimetable a{QString(), {{1, QStringLiteral("Math")}}, 3, 2};
    DayTimetable b{QString(), {{1, QStringLiteral("Art")}}, 3, 2};
    EXPECT_FALSE(a.isSameAs(b));
    EXPECT_FALSE(a.isSameAs(*empty));
    EXPECT_TRUE(empty->isSameAs(DayTimetable{}));
    EXPECT_TRUE(a.isSameAs(a));
}
