#include "services/schedule/school_repository.h"

#include <algorithm>

#include <QStringList>

#include "lib_data/http_helpers/http_helper.h"
#include "lib_data/localization/korv_localization.h"
#include "library_statusManager/korv_interface_provider.h"
#include "models/json_read.h"
#include "services/school_info/school_meta.h"

namespace school_repository_detail {

using korv_localization::getLocalizedLabel;
using korv_localization::getLocalizedLabelWithParams;
namespace jr = korv::json;

QString textOf(const korv::Json& row, std::string_view key) { return jr::textForm(jr::member(row, key), QString()); }

}  // namespace school_repository_detail

namespace srd = school_repository_detail;

QString mealTimeLabel(MealTime time) {
    switch (time) {
        case MealTime::breakfast: return srd::getLocalizedLabel(QStringLiteral("meal_breakfast"));
        case MealTime::dinner: return srd::getLocalizedLabel(QStringLiteral("meal_dinner"));
        case MealTime::lunch: break;
    }
    return srd::getLocalizedLabel(QStringLiteral("meal_lunch"));
}

QString MealServing::toCompact() const {
    const QString label = mealTimeLabel(mealTime);
    if (items.isEmpty()) return srd::getLocalizedLabelWithParams(QStringLiteral("meal_no_menu"), {{QStringLiteral("time"), label}});
    QStringList names;
    for (qsizetype i = 0; i < items.size() && i < 8; ++i) names << items[i].name;
    QString out = label + QStringLiteral(": ") + names.join(QStringLiteral(", "));
    if (items.size() > 8) {
        out += srd::getLocalizedLabelWithParams(QStringLiteral("and_n_more_suffix"),
                                                {{QStringLiteral("count"), QString::number(items.size() - 8)}});
    }
    if (!calories.trimmed().isEmpty()) out += QStringLiteral(" · ") + calories;
    return out;
}

QString MealDay::displayDate() const {
    if (date.size() != 8) return date;
    return date.left(4) + QLatin1Char('-') + date.mid(4, 2) + QLatin1Char('-') + date.mid(6, 2);
}

QString MealDay::toCompact() const {
    if (servings.isEmpty()) {
        return srd::getLocalizedLabelWithParams(QStringLiteral("meal_no_info"), {{QStringLiteral("date"), displayDate()}});
    }
    QStringList parts;
    for (MealTime t : {MealTime::breakfast, MealTime::lunch, MealTime::dinner}) {
        for (const MealServing& s : servings) {
            if (s.mealTime == t) parts << s.toCompact();
        }
    }
    return displayDate() + QLatin1Char(' ') + parts.join(QStringLiteral(" / "));
}

QString DayTimetable::toCompact() const {
    const QMap<QString, QString> head{{QStringLiteral("weekday"), weekday},
                                      {QStringLiteral("grade"), QString::number(grade)},
                                      {QStringLiteral("classNo"), QString::number(classNo)}};
    if (periods.isEmpty()) return srd::getLocalizedLabelWithParams(QStringLiteral("timetable_no_data"), head);
    QStringList parts;
    for (qsizetype i = 0; i < periods.size() && i < 5; ++i) {
        parts << srd::getLocalizedLabelWithParams(QStringLiteral("timetable_period_subject"),
                                                  {{QStringLiteral("per"), QString::number(periods[i].per)},
                                                   {QStringLiteral("subject"), periods[i].subject}});
    }
    QMap<QString, QString> params = head;
    params.insert(QStringLiteral("parts"), parts.join(QStringLiteral(", ")));
    params.insert(QStringLiteral("tail"), periods.size() > 5 ? srd::getLocalizedLabelWithParams(
                                                                   QStringLiteral("timetable_and_more_periods"),
                                                                   {{QStringLiteral("count"), QString::number(periods.size() - 5)}})
                                                             : QString());
    return srd::getLocalizedLabelWithParams(QStringLiteral("timetable_summary"), params);
}

SchoolRepository& SchoolRepository::instance() {
    static SchoolRepository repository;
    return repository;
}

QString SchoolRepository::_ymd(QDate date) {
    return QString::number(date.year()).rightJustified(4, QLatin1Char('0')) +
           QString::number(date.month()).rightJustified(2, QLatin1Char('0')) +
           QString::number(date.day()).rightJustified(2, QLatin1Char('0'));
}

QString SchoolRepository::_weekday(QDate date) {
    static const char* const kKeys[] = {"weekday_mon", "weekday_tue", "weekday_wed", "weekday_thu",
                                        "weekday_fri", "weekday_sat", "weekday_sun"};
    return srd::getLocalizedLabel(QString::fromLatin1(kKeys[date.dayOfWeek() - 1]));
}

QCoro::Task<std::optional<MealDay>> SchoolRepository::getMealDay(QDate date) {
    const User me = KORV_INTERFACE_PROVIDER::instance().loginUserInfo();
    if (me.groupCode.isEmpty()) co_return std::nullopt;
    const QString ymd = _ymd(date);
    co_await SchoolInfoRepositoryImpl::ensureMetaLoaded();
    const std::optional<SchoolMeta> meta = SchoolInfoRepositoryImpl::tryFindMetaSync(me.groupCode);
    SchoolCodes codes;
    if (meta) codes = SchoolCodes{meta->niceSc.value_or(QString()), meta->niceSd.value_or(QString())};
    QList<korv::Json> rows;
    if (fetchMeals) {
        rows = co_await fetchMeals(me.userCode, me.groupCode, ymd, codes.niceSc, codes.niceSd);
    } else {
        HttpHelper client;
        rows = co_await client.getMealArticles(me.userCode, me.groupCode, ymd, codes.niceSc, codes.niceSd);
    }
    MealDay day{ymd, {}};
    for (const korv::Json& row : rows) {
        const QStringList parts = srd::textOf(row, "mealcode").split(QLatin1Char('.'));
        if (parts.size() < 4 || parts[3] != ymd) continue;
        MealTime time;
        if (parts[2] == QLatin1String("1")) {
            time = MealTime::breakfast;
        } else if (parts[2] == QLatin1String("2")) {
            time = MealTime::lunch;
        } else if (parts[2] == QLatin1String("3")) {
            time = MealTime::dinner;
        } else {
            continue;
        }
        MealServing serving{time, {}, srd::textOf(row, "override_cal")};
        if (const korv::Json* menu = srd::jr::member(row, "override_menu"); menu && menu->is_object()) {
            for (auto it = menu->begin(); it != menu->end(); ++it) serving.items << MenuItem::fromEntry(QString::fromStdString(it.key()));
        }
        const auto held = std::find_if(day.servings.begin(), day.servings.end(),
                                       [time](const MealServing& s) { return s.mealTime == time; });
        if (held != day.servings.end()) {
            *held = serving;
        } else {
            day.servings << serving;
        }
    }
    co_return day;
}

QCoro::Task<std::optional<DayTimetable>> SchoolRepository::getDayTimetable(QDate date, std::optional<korv::Json> grade,
                                                                           std::optional<korv::Json> classNo) {
    const User me = KORV_INTERFACE_PROVIDER::instance().loginUserInfo();
    const QString gradeText = grade ? srd::jr::textForm(*grade) : me.userGrade;
    const QString classText = classNo ? srd::jr::textForm(*classNo) : me.userClass;
    bool gradeOk = false;
    bool classOk = false;
    const int g = gradeText.toInt(&gradeOk);
    const int c = classText.toInt(&classOk);
    if (!gradeOk || !classOk || me.groupCode.isEmpty()) co_return std::nullopt;
    QList<korv::Json> rows;
    if (fetchTimetables) {
        rows = co_await fetchTimetables(me.groupCode, me.userType, gradeText, classText);
    } else {
        HttpHelper client;
        rows = co_await client.getTimetablesByClassInfo(me.groupCode, me.userType, gradeText, classText);
    }
    const QString ymd = _ymd(date);
    DayTimetable day{_weekday(date), {}, g, c};
    for (const korv::Json& row : rows) {
        if (srd::textOf(row, "all_ti_ymd") != ymd) continue;
        bool ok = false;
        const int per = srd::textOf(row, "per").toInt(&ok);
        if (!ok) continue;
        day.periods << Period{per, srd::textOf(row, "subject")};
    }
    std::stable_sort(day.periods.begin(), day.periods.end(), [](const Period& a, const Period& b) { return a.per < b.per; });
    co_return day;
}
