#pragma once
// What the school serves on a day and which lessons a class has, as small
// values that render themselves as one localized line each (the assistant's
// school tools quote them). Nothing is cached here.
#include <functional>
#include <optional>

#include <QDate>
#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

#include "common/korv_json.h"

enum class MealTime { breakfast, lunch, dinner };
QString mealTimeLabel(MealTime time);

struct MenuItem {
    QString name;
    static MenuItem fromEntry(const QString& key) { return MenuItem{key}; }
};

struct MealServing {
    MealTime mealTime = MealTime::lunch;
    QList<MenuItem> items;
    QString calories;
    QString toCompact() const;
};

struct MealDay {
    QString date;  // yyyymmdd
    QList<MealServing> servings;  // at most one per meal time, in arrival order

    bool isEmpty() const { return servings.isEmpty(); }
    QString displayDate() const;
    QString toCompact() const;
};

struct Period {
    int per = 0;
    QString subject;
    bool operator==(const Period&) const = default;
};

struct DayTimetable {
    QString weekday;
    QList<Period> periods;  // by period number
    int grade = 0;
    int classNo = 0;

    bool isEmpty() const { return periods.isEmpty(); }
    bool isSameAs(const DayTimetable& other) const { return periods == other.periods; }
    QString toCompact() const;
};

// The school codes (education office, school) of a group; empty when unknown.
struct SchoolCodes {
    QString niceSc;
    QString niceSd;
};

class SchoolRepository {
public:
    static SchoolRepository& instance();

    // None when the signed-in user has no current group.
    QCoro::Task<std::optional<MealDay>> getMealDay(QDate date);
    // Grade and class are taken in their text form (the user's own when
    // absent); none when either is not a whole number or there is no group.
    QCoro::Task<std::optional<DayTimetable>> getDayTimetable(QDate date, std::optional<korv::Json> grade = std::nullopt,
                                                             std::optional<korv::Json> classNo = std::nullopt);

    static QString _ymd(QDate date);
    static QString _weekday(QDate date);

    // The server reads; tests replace them (empty: the REST client).
    std::function<QCoro::Task<QList<korv::Json>>(QString userCode, QString groupCode, QString ymd, QString niceSc,
                                                 QString niceSd)>
        fetchMeals;
    std::function<QCoro::Task<QList<korv::Json>>(QString groupCode, QString userType, QString grade, QString classNo)>
        fetchTimetables;
};
