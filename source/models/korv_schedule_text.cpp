#include "models/korv_schedule_text.h"

#include <QDateTime>
#include <QLocale>
#include <QStringList>

#include "lib_data/localization/korv_localization.h"
#include "models/korv_schedule.h"

namespace korv_schedule_text {

using korv_localization::getLocalizedLabel;
using korv_localization::getLocalizedLabelWithParams;

QDateTime local(korv::TimePoint t) {
    using namespace std::chrono;
    return QDateTime::fromMSecsSinceEpoch(duration_cast<milliseconds>(t.time_since_epoch()).count());
}

enum class Kind { date, hour, minute };

// The tables hold ICU patterns; Qt writes the am/pm marker as "AP".
QString qtPattern(const QString& icu) {
    QString out;
    for (qsizetype i = 0; i < icu.size(); ++i) {
        if (icu[i] == QLatin1Char('a')) {
            out += QStringLiteral("AP");
            while (i + 1 < icu.size() && icu[i + 1] == QLatin1Char('a')) ++i;
        } else {
            out += icu[i];
        }
    }
    return out;
}

QString format(const QDateTime& t, Kind kind, bool withYear) {
    static const char* const kWithYear[] = {"date_format_ymd_pattern", "schedule_fmt_ymd_h", "schedule_fmt_ymd_hm"};
    static const char* const kNoYear[] = {"schedule_fmt_md", "schedule_fmt_md_h", "schedule_fmt_md_hm"};
    const char* key = (withYear ? kWithYear : kNoYear)[int(kind)];
    const QLocale locale(korv_localization::currentLangCode());
    return locale.toString(t, qtPattern(getLocalizedLabel(QString::fromLatin1(key))));
}

QString twoDigits(qint64 m) { return QString::number(m).rightJustified(2, QLatin1Char(' ')); }

}  // namespace korv_schedule_text

namespace kst = korv_schedule_text;

QString formatScheduleSubtitle(const KorvSchedule& schedule, korv::TimePoint now) {
    using kst::Kind;
    const int currentYear = kst::local(now).date().year();
    const QDateTime start = kst::local(schedule.start());
    const std::optional<QDateTime> end =
        schedule.end() ? std::optional<QDateTime>(kst::local(*schedule.end())) : std::nullopt;
    const bool startYear = start.date().year() != currentYear;
    const bool endYear = end && end->date().year() != currentYear;
    const bool sameDay = end && end->date() == start.date();
    const bool endsAt2359 = end && end->time().hour() == 23 && end->time().minute() == 59;
    const auto timedKind = [](const QDateTime& t) {
        if (t.time().hour() == 0) return Kind::date;
        return t.time().minute() == 0 ? Kind::hour : Kind::minute;
    };
    if (schedule.allDay()) {
        if (!end || sameDay) {
            const bool midnight = start.time().hour() == 0 && start.time().minute() == 0;
            return kst::format(start, midnight ? Kind::date : Kind::hour, startYear);
        }
        const Kind startKind = start.time().hour() == 0 ? Kind::date : Kind::hour;
        const Kind endKind = endsAt2359 || end->time().hour() == 0 ? Kind::date : Kind::hour;
        return kst::format(start, startKind, startYear) + QStringLiteral(" ~ ") + kst::format(*end, endKind, endYear);
    }
    const QString startPart = kst::format(start, timedKind(start), startYear);
    if (!end) return startPart;
    const Kind endKind = endsAt2359 ? Kind::date : timedKind(*end);
    return startPart + QStringLiteral(" ~ ") + kst::format(*end, endKind, endYear);
}

QString formatRelativeDuration(korv::Micros d) {
    using namespace std::chrono;
    const qint64 minutesTotal = duration_cast<minutes>(d).count();
    if (minutesTotal == 0) return kst::getLocalizedLabel(QStringLiteral("just_now"));
    const qint64 hoursTotal = duration_cast<hours>(d).count();
    const qint64 days = hoursTotal / 24;
    const qint64 hoursPart = hoursTotal - 24 * days;
    const qint64 minutesPart = minutesTotal - 60 * hoursTotal;
    QStringList parts;
    const auto add = [&parts](const char* key, qint64 n) {
        if (n > 0) parts << kst::getLocalizedLabelWithParams(QString::fromLatin1(key), {{QStringLiteral("n"), QString::number(n)}});
    };
    add("schedule_duration_days", days);
    add("schedule_duration_hours", hoursPart);
    add("schedule_duration_minutes", minutesPart);
    return kst::getLocalizedLabelWithParams(QStringLiteral("schedule_duration_suffix"),
                                            {{QStringLiteral("duration"), parts.join(QLatin1Char(' '))},
                                             {QStringLiteral("suffix"), kst::getLocalizedLabel(QStringLiteral("time_ago_suffix"))}});
}

std::optional<ScheduleTag> buildScheduleTag(const KorvSchedule& s, korv::TimePoint now) {
    using namespace std::chrono;
    using kst::getLocalizedLabel;
    using kst::getLocalizedLabelWithParams;
    const auto label = [](const char* key) { return getLocalizedLabel(QString::fromLatin1(key)); };
    if (s.checkPastSchedule(now)) {
        const korv::Micros e = s.durationPassedSinceCompletion(now);
        if (duration_cast<hours>(e).count() / 24 > 5) return std::nullopt;
        return ScheduleTag{getLocalizedLabelWithParams(QStringLiteral("schedule_tag_ended_ago"),
                                                       {{QStringLiteral("duration"), formatRelativeDuration(e)}}),
                           ScheduleTagTone::ended};
    }
    if (s._checkIsTodaySchedule(now)) {
        if (s.start() > now) {
            const korv::Micros r = s.start() - now;
            const qint64 h = duration_cast<hours>(r).count();
            const qint64 m = duration_cast<minutes>(r).count() % 60;
            if (h >= 12) return ScheduleTag{label("schedule_today"), ScheduleTagTone::calm};
            QString text;
            if (h >= 1 && m >= 1) {
                text = getLocalizedLabelWithParams(QStringLiteral("schedule_time_hours_minutes_before"),
                                                   {{QStringLiteral("h"), QString::number(h)}, {QStringLiteral("m"), kst::twoDigits(m)}});
            } else if (h >= 1) {
                text = getLocalizedLabelWithParams(QStringLiteral("schedule_time_hours_before"), {{QStringLiteral("h"), QString::number(h)}});
            } else if (m >= 1) {
                text = getLocalizedLabelWithParams(QStringLiteral("schedule_time_minutes_before"), {{QStringLiteral("m"), QString::number(m)}});
            } else {
                text = label("now");
            }
            return ScheduleTag{text, ScheduleTagTone::imminent};
        }
        const auto end = s.end();
        if (end && *end > now && duration_cast<hours>(*end - now).count() < 24) {
            const korv::Micros r = *end - now;
            const qint64 h = duration_cast<hours>(r).count();
            const qint64 m = duration_cast<minutes>(r).count() % 60;
            if (h >= 12) return ScheduleTag{label("in_progress"), ScheduleTagTone::urgent};
            QString left;
            if (h >= 1 && m >= 1) {
                left = getLocalizedLabelWithParams(QStringLiteral("schedule_time_hours_minutes_left"),
                                                   {{QStringLiteral("h"), QString::number(h)}, {QStringLiteral("m"), kst::twoDigits(m)}});
            } else if (h >= 1) {
                left = getLocalizedLabelWithParams(QStringLiteral("schedule_time_hours_left"), {{QStringLiteral("h"), QString::number(h)}});
            } else if (m >= 1) {
                left = getLocalizedLabelWithParams(QStringLiteral("schedule_time_minutes_left"), {{QStringLiteral("m"), QString::number(m)}});
            } else {
                left = label("ended");
            }
            return ScheduleTag{label("in_progress") + QLatin1Char(' ') + left, ScheduleTagTone::urgent};
        }
        return ScheduleTag{label("schedule_today"), ScheduleTagTone::calm};
    }
    if (!s._checkIsUpcomingSchedule(now)) {
        const auto d = s.daysUntilEnd(now);
        if (!d) return ScheduleTag{label("end_today"), ScheduleTagTone::urgent};
        const QString text = *d == 1 ? label("end_tomorrow")
                                     : label("in_progress_simple") + QStringLiteral(" (D-") + QString::number(*d) + QLatin1Char(')');
        return ScheduleTag{text, *d >= 3 ? ScheduleTagTone::calm : ScheduleTagTone::urgent};
    }
    const auto d = s.daysUntilStart(now);
    if (!d) return std::nullopt;
    QString text;
    if (*d >= 2) {
        text = QStringLiteral("D-") + QString::number(*d);
    } else {
        text = s.end() ? label("start_tomorrow") : label("tomorrow");
    }
    return ScheduleTag{text, *d >= 3 ? ScheduleTagTone::calm : ScheduleTagTone::imminent};
}

QColor scheduleTagColor(ScheduleTagTone tone) {
    switch (tone) {
        case ScheduleTagTone::ended: return QColor::fromRgba(0xFF616161);
        case ScheduleTagTone::imminent: return QColor::fromRgba(0xFFFF4081);
        case ScheduleTagTone::urgent: return QColor::fromRgba(0xFFFF0000);
        case ScheduleTagTone::calm: break;
    }
    return QColor::fromRgba(0xFF1E88E5);
}

qint64 scheduleDistanceMinutes(const KorvSchedule& s, korv::TimePoint now) {
    using namespace std::chrono;
    const auto minutesTo = [now](korv::TimePoint t) {
        const qint64 m = duration_cast<minutes>(t - now).count();
        return m < 0 ? -m : m;
    };
    qint64 d = minutesTo(s.start());
    if (const auto end = s.end()) d = std::min(d, minutesTo(*end));
    return d;
}
