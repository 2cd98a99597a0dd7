#include "common/date_labels.h"

#include <stdexcept>

#include <QHash>
#include <QRegularExpression>
#include <QWidget>

#include "common/korv_clock.h"
#include "lib_data/localization/korv_localization.h"
#include "utils/navigator_key.h"

using korv_localization::getLocalizedLabel;

namespace {

QString pad2(int v) {
    return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0'));
}

QDateTime nowLocal() {
    const auto micros = korv::nowMicros().time_since_epoch().count();
    return QDateTime::fromMSecsSinceEpoch(micros / 1000, Qt::UTC).toLocalTime();
}

QString periodLabel(int hour) {
    return getLocalizedLabel(hour < 12 ? QStringLiteral("am") : QStringLiteral("pm"));
}

// ---- parsing --------------------------------------------------------------

struct ParsedDate {
    QDate date;
    QTime time;
    std::optional<int> offsetSeconds;
};

// ISO 8601 style texts as the server and the app write them: "2026-03-02",
// "2026-03-02 15:04:05", "20260302T150405.123456Z", "...+09:00".
std::optional<ParsedDate> parseDateText(const QString& text) {
    static const QRegularExpression re(
        QStringLiteral(R"(^\s*([+-]?\d{4,6})-?(\d{2})-?(\d{2}))"
                       R"((?:[T ](\d{1,2})(?::?(\d{2})(?::?(\d{2})(?:[.,](\d+))?)?)?)?)"
                       R"(\s*([Zz]|[+-]\d{2}(?::?\d{2})?)?\s*$)"));
    const QRegularExpressionMatch m = re.match(text);
    if (!m.hasMatch()) return std::nullopt;
    ParsedDate out;
    out.date = QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    QString fraction = m.captured(7);
    const int ms =
        fraction.isEmpty() ? 0 : fraction.left(3).leftJustified(3, QLatin1Char('0')).toInt();
    out.time = QTime(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt(), ms);
    if (!out.date.isValid() || !out.time.isValid()) return std::nullopt;
    const QString zone = m.captured(8);
    if (!zone.isEmpty()) {
        if (zone.compare(QLatin1String("Z"), Qt::CaseInsensitive) == 0) {
            out.offsetSeconds = 0;
        } else {
            const int sign = zone.startsWith(QLatin1Char('-')) ? -1 : 1;
            const QString digits = zone.mid(1).remove(QLatin1Char(':'));
            const int hours = digits.left(2).toInt();
            const int minutes = digits.size() > 2 ? digits.mid(2, 2).toInt() : 0;
            out.offsetSeconds = sign * (hours * 3600 + minutes * 60);
        }
    }
    return out;
}

// A text without offset is taken in the given time zone (UTC or local time).
std::optional<QDateTime> parseDateTime(const QString& text, Qt::TimeSpec noOffsetSpec) {
    const std::optional<ParsedDate> p = parseDateText(text);
    if (!p) return std::nullopt;
    if (p->offsetSeconds)
        return QDateTime(p->date, p->time, Qt::OffsetFromUTC, *p->offsetSeconds).toUTC();
    QDateTime dt(p->date, p->time, noOffsetSpec);
    if (!dt.isValid()) return std::nullopt;
    return dt;
}

// ---- locale data ----------------------------------------------------------

const QHash<QString, LocalDateTimePatterns>& patternRows() {
    static const QHash<QString, LocalDateTimePatterns> rows{
        {QStringLiteral("KR"),
         {QStringLiteral("yyyy년 M월 d일"), QStringLiteral("M월 d일"),
          QStringLiteral("aa h시 m분")}},
        {QStringLiteral("VN"),
         {QStringLiteral("d/M/yyyy"), QStringLiteral("d/M"), QStringLiteral("HH:mm")}},
        {QStringLiteral("FR"),
         {QStringLiteral("d/M/yyyy"), QStringLiteral("d/M"), QStringLiteral("HH:mm")}},
        {QStringLiteral("MN"),
         {QStringLiteral("yyyy-M-d"), QStringLiteral("M-d"), QStringLiteral("HH:mm")}},
        {QStringLiteral("TH"),
         {QStringLiteral("d MMM yyyy"), QStringLiteral("d MMM"), QStringLiteral("HH:mm")}},
        {QStringLiteral("GB"),
         {QStringLiteral("d MMM yyyy"), QStringLiteral("d MMM"), QStringLiteral("HH:mm")}},
        {QStringLiteral("US"),
         {QStringLiteral("MMM d, yyyy"), QStringLiteral("MMM d"), QStringLiteral("hh:mm a")}},
        {QStringLiteral("JP"),
         {QStringLiteral("yyyy年M月d日"), QStringLiteral("M月d日"), QStringLiteral("HH:mm")}},
    };
    return rows;
}

// Countries without a row that use the locale's own skeleton forms.
bool isSkeletonCountry(const QString& c) {
    return c == QLatin1String("RU") || c == QLatin1String("KH") || c == QLatin1String("UZ");
}

std::optional<QString> countryOfLanguage(const QString& lang) {
    static const QHash<QString, QString> table{
        {QStringLiteral("ko"), QStringLiteral("KR")}, {QStringLiteral("vi"), QStringLiteral("VN")},
        {QStringLiteral("mn"), QStringLiteral("MN")}, {QStringLiteral("en"), QStringLiteral("US")},
        {QStringLiteral("ja"), QStringLiteral("JP")}, {QStringLiteral("ru"), QStringLiteral("RU")},
        {QStringLiteral("km"), QStringLiteral("KH")}, {QStringLiteral("uz"), QStringLiteral("UZ")},
    };
    const auto it = table.constFind(lang);
    if (it == table.cend()) return std::nullopt;
    return *it;
}

// Deprecated region subtags and their preferred values (IANA subtag registry).
QString canonicalRegion(const QString& region) {
    static const QHash<QString, QString> table{
        {QStringLiteral("BU"), QStringLiteral("MM")}, {QStringLiteral("DD"), QStringLiteral("DE")},
        {QStringLiteral("FX"), QStringLiteral("FR")}, {QStringLiteral("TP"), QStringLiteral("TL")},
        {QStringLiteral("YD"), QStringLiteral("YE")}, {QStringLiteral("ZR"), QStringLiteral("CD")},
    };
    return table.value(region, region);
}

bool hasLocaleData(const QString& lang) {
    if (lang.isEmpty()) return false;
    const QLocale::Language language = QLocale(lang).language();
    return language != QLocale::C && language != QLocale::AnyLanguage;
}

enum class Skeleton { j, jm, MMMd, yMMMd };

// The locale's preferred hour, hour-and-minute, month-and-day and
// year-month-day forms.
QString skeletonPattern(const QString& lang, Skeleton s) {
    struct Forms {
        const char* j;
        const char* jm;
        const char* MMMd;
        const char* yMMMd;
    };
    static const QHash<QString, Forms> forms{
        {QStringLiteral("en"), {"h a", "h:mm a", "MMM d", "MMM d, y"}},
        {QStringLiteral("ko"), {"a h시", "a h:mm", "MMM d일", "y년 MMM d일"}},
        {QStringLiteral("ja"), {"H時", "H:mm", "M月d日", "y年M月d日"}},
        {QStringLiteral("vi"), {"HH", "HH:mm", "d MMM", "d MMM, y"}},
        {QStringLiteral("km"), {"h a", "h:mm a", "d MMM", "d MMM y"}},
        {QStringLiteral("uz"), {"HH", "HH:mm", "d-MMM", "d-MMM, y"}},
        {QStringLiteral("mn"), {"HH 'ц'", "HH:mm", "MMM'ын' d", "y 'оны' MMM'ын' d"}},
        {QStringLiteral("ru"), {"HH", "HH:mm", "d MMM", "d MMM y 'г'."}},
    };
    Forms f{"HH", "HH:mm", "d MMM", "d MMM y"};
    if (auto it = forms.constFind(lang); it != forms.cend()) {
        f = *it;
    } else if (QLocale(lang)
                   .timeFormat(QLocale::ShortFormat)
                   .contains(QLatin1Char('A'), Qt::CaseInsensitive)) {
        f.j = "h a";
        f.jm = "h:mm a";
    }
    switch (s) {
        case Skeleton::j:
            return QString::fromUtf8(f.j);
        case Skeleton::jm:
            return QString::fromUtf8(f.jm);
        case Skeleton::MMMd:
            return QString::fromUtf8(f.MMMd);
        case Skeleton::yMMMd:
            return QString::fromUtf8(f.yMMMd);
    }
    return {};
}

korv_localization::LocaleValue localeValueOf(const QLocale& locale) {
    const QString name = locale.name();
    const qsizetype sep = name.indexOf(QLatin1Char('_'));
    if (sep < 0) return {name, QString()};
    return {name.left(sep), name.mid(sep + 1)};
}

QString formatField(QChar letter, int count, const QDateTime& dt, const QLocale& locale) {
    const QDate d = dt.date();
    const QTime t = dt.time();
    auto num = [count](int v) { return QStringLiteral("%1").arg(v, count, 10, QLatin1Char('0')); };
    switch (letter.unicode()) {
        case 'y':
            if (count == 2) return pad2(d.year() % 100);
            return num(d.year());
        case 'M':
        case 'L':
            if (count >= 4) return locale.monthName(d.month(), QLocale::LongFormat);
            if (count == 3) return locale.monthName(d.month(), QLocale::ShortFormat);
            return num(d.month());
        case 'd':
            return num(d.day());
        case 'E':
            return locale.dayName(d.dayOfWeek(),
                                  count >= 4 ? QLocale::LongFormat : QLocale::ShortFormat);
        case 'H':
            return num(t.hour());
        case 'h':
            return num(t.hour() % 12 == 0 ? 12 : t.hour() % 12);
        case 'K':
            return num(t.hour() % 12);
        case 'k':
            return num(t.hour() == 0 ? 24 : t.hour());
        case 'm':
            return num(t.minute());
        case 's':
            return num(t.second());
        case 'S':
            return QStringLiteral("%1")
                .arg(t.msec(), 3, 10, QLatin1Char('0'))
                .left(count)
                .leftJustified(count, QLatin1Char('0'));
        case 'a':
            return t.hour() < 12 ? locale.amText() : locale.pmText();
        default:
            return QString(count, letter);
    }
}

}  // namespace

const LocalDateTimePatterns* localDateTimePatterns(const QString& country) {
    const auto& rows = patternRows();
    const auto it = rows.constFind(country);
    return it == rows.cend() ? nullptr : &*it;
}

namespace detail {

QString DateFormatter::format(const QDateTime& time) const {
    QString out;
    const qsizetype n = pattern.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = pattern.at(i);
        if (c == QLatin1Char('\'')) {
            if (i + 1 < n && pattern.at(i + 1) == QLatin1Char('\'')) {
                out += c;
                i += 2;
                continue;
            }
            qsizetype j = i + 1;
            while (j < n) {
                if (pattern.at(j) == QLatin1Char('\'')) {
                    if (j + 1 < n && pattern.at(j + 1) == QLatin1Char('\'')) {
                        out += QLatin1Char('\'');
                        j += 2;
                        continue;
                    }
                    break;
                }
                out += pattern.at(j++);
            }
            i = j + 1;
            continue;
        }
        if ((c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
            (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))) {
            qsizetype j = i;
            while (j < n && pattern.at(j) == c) ++j;
            out += formatField(c, static_cast<int>(j - i), time, locale);
            i = j;
            continue;
        }
        out += c;
        ++i;
    }
    return out;
}

QString _formatWithLocalizedPeriod(const DateFormatter& formatter, const QDateTime& time) {
    QString text = formatter.format(time);
    text.replace(QLatin1String("AM"), getLocalizedLabel(QStringLiteral("am")));
    text.replace(QLatin1String("PM"), getLocalizedLabel(QStringLiteral("pm")));
    return text.trimmed();
}

QString _cleanupSeparators(const QString& pattern) {
    static const QRegularExpression manySpaces(QStringLiteral(R"(\s{2,})"));
    static const QRegularExpression separator(QStringLiteral(R"(\s*([,./-])\s*)"));
    static const QRegularExpression leading(QStringLiteral(R"(^[,./-]\s*)"));
    static const QRegularExpression trailing(QStringLiteral(R"(\s*[,./-]$)"));
    static const QRegularExpression spaces(QStringLiteral(R"(\s+)"));
    QString p = pattern;
    p.replace(manySpaces, QStringLiteral(" "));
    p.replace(separator, QStringLiteral(" \\1 "));
    p = p.trimmed();
    p.replace(leading, QString());
    p.replace(trailing, QString());
    p.replace(spaces, QStringLiteral(" "));
    return p.trimmed();
}

QString _removeTokenWithSeparator(const QString& pattern, const QString& token) {
    const QRegularExpression re(QStringLiteral(R"((\s*[,./-]?\s*)?()") +
                                QRegularExpression::escape(token) +
                                QStringLiteral(R"()(\s*[년월일]?)(\s*[,./-]?\s*)?)"));
    QString p = pattern;
    p.replace(re, QStringLiteral(" "));
    return _cleanupSeparators(p);
}

QDateTime _parseToUtc(const QString& text) {
    const std::optional<QDateTime> dt = parseDateTime(text, Qt::UTC);
    if (!dt) throw std::invalid_argument("invalid date text: " + text.toStdString());
    return dt->toUTC();
}

QString _formatLocalDateTime(const QDateTime& localIn, bool compact,
                             const std::optional<QString>& defaultFormat) {
    using namespace korv_localization;
    const QDateTime dt = localIn.toLocalTime();
    if (!cachedLocale()) {
        if (QWidget* context = navigatorKey().currentContext())
            setCachedLocale(localeValueOf(context->locale()));
    }
    const QString lang = currentLangCode();
    const QDateTime now = nowLocal();

    std::optional<QString> country;
    if (!forcedLanguageCode()) {
        if (const auto locale = cachedLocale(); locale && !locale->countryCode.isEmpty()) {
            country = canonicalRegion(locale->countryCode.toUpper());
        }
    }

    bool sameYear = false, today = false, onTheHour = false;
    if (compact) {
        sameYear = dt.date().year() == now.date().year();
        today = sameYear && dt.date().month() == now.date().month() &&
                dt.date().day() == now.date().day();
        onTheHour = dt.time().minute() == 0;
    }

    const bool hasRow = country && localDateTimePatterns(*country);
    if (!hasRow && !(country && isSkeletonCountry(*country))) country = countryOfLanguage(lang);

    std::optional<QString> format = defaultFormat;
    if (compact && hasRow) format.reset();

    if (!format) {
        const bool useEnglish = !country || !hasLocaleData(lang);
        const LocalDateTimePatterns* row =
            localDateTimePatterns(useEnglish ? QStringLiteral("US") : *country);
        if (row) {
            QString pattern = row->timeOfDay;
            if (onTheHour) {
                static const QRegularExpression minutes(QStringLiteral(":mm| m분"));
                const QRegularExpressionMatch m = minutes.match(pattern);
                if (m.hasMatch()) pattern.remove(m.capturedStart(), m.capturedLength());
            }
            if (!today)
                pattern = (sameYear ? row->dateWithoutYear : row->dateWithYear) + QLatin1Char(' ') +
                          pattern;
            const DateFormatter f{pattern,
                                  useEnglish ? QLocale(QStringLiteral("en")) : QLocale(lang)};
            return useEnglish ? f.format(dt) : _formatWithLocalizedPeriod(f, dt);
        }
        const QString time = skeletonPattern(lang, onTheHour ? Skeleton::j : Skeleton::jm);
        const QString pattern =
            today ? time
                  : skeletonPattern(lang, sameYear ? Skeleton::MMMd : Skeleton::yMMMd) +
                        QLatin1Char(' ') + time;
        return DateFormatter{pattern, QLocale(lang)}.format(dt);
    }

    QString pattern = *format;
    if (compact) pattern.replace(QLatin1String("mm"), QLatin1String("m"));
    if (onTheHour) {
        pattern = _removeTokenWithSeparator(pattern, QStringLiteral("m"));
        pattern = _removeTokenWithSeparator(pattern, QStringLiteral("mm"));
    }
    if (sameYear) pattern = _removeTokenWithSeparator(pattern, QStringLiteral("yyyy"));
    if (today) {
        for (const char* token : {"M", "MM", "d", "dd"}) {
            pattern =
                _cleanupSeparators(_removeTokenWithSeparator(pattern, QString::fromLatin1(token)));
        }
    }
    const DateFormatter f{pattern,
                          hasLocaleData(lang) ? QLocale(lang) : QLocale(QStringLiteral("en"))};
    return _formatWithLocalizedPeriod(f, dt);
}

}  // namespace detail

QString korvChatTimeFormat(const QDateTime& timeIn, const std::optional<QDateTime>& previous) {
    const QDateTime time = timeIn.toLocalTime();
    if (previous) {
        // The whole minute must match: the same minute field an hour or a day
        // apart is a different minute.
        const QDateTime prev = previous->toLocalTime();
        if (prev.date() == time.date() && prev.time().hour() == time.time().hour() &&
            prev.time().minute() == time.time().minute()) {
            return QStringLiteral("pass");
        }
    }
    const int h = time.time().hour();
    const int shown = h % 12 == 0 ? 12 : h % 12;
    return periodLabel(h) + QLatin1Char(' ') + QString::number(shown) + QLatin1Char(':') +
           pad2(time.time().minute());
}

QString korvChatListTimeFormat(const QDateTime& timeIn) {
    const QDateTime time = timeIn.toLocalTime();
    const QDateTime now = nowLocal();
    const QDate d = time.date();
    if (d.year() != now.date().year()) {
        return QString::number(d.year()) + QStringLiteral(". ") + pad2(d.month()) +
               QStringLiteral(". ") + pad2(d.day());
    }
    if (d.month() == now.date().month() && d.day() == now.date().day()) {
        const int h = time.time().hour();
        return periodLabel(h) + QLatin1Char(' ') + pad2(h % 12 == 0 ? 12 : h % 12) +
               QLatin1Char(':') + pad2(time.time().minute());
    }
    if (time > now.addSecs(-86400)) return getLocalizedLabel(QStringLiteral("yesterday"));
    return pad2(d.month()) + QStringLiteral(". ") + pad2(d.day());
}

QString korvChatDateFormat(const QDateTime& timeIn) {
    const QDateTime time = timeIn.toLocalTime();
    const QString pattern = time.date().year() == nowLocal().date().year()
                                ? QStringLiteral("MM월 dd일")
                                : QStringLiteral("yyyy년 MM월 dd일");
    return detail::DateFormatter{pattern, QLocale(QLocale::Korean, QLocale::SouthKorea)}.format(
        time);
}

QString getRelativeTimeString(const QString& dateText) {
    try {
        const QDateTime time = detail::_parseToUtc(dateText).toLocalTime();
        const qint64 seconds = time.secsTo(nowLocal());
        const qint64 minutes = seconds / 60;
        const qint64 hours = seconds / 3600;
        const qint64 days = seconds / 86400;
        if (minutes < 1) return getLocalizedLabel(QStringLiteral("just_now_2"));
        if (minutes < 60)
            return QString::number(minutes) + getLocalizedLabel(QStringLiteral("min_ago"));
        if (hours < 24) return QString::number(hours) + getLocalizedLabel(QStringLiteral("hr_ago"));
        if (days == 1) return getLocalizedLabel(QStringLiteral("yesterday_2"));
        if (days >= 7) return getLocalTimeFormatString(dateText, QStringLiteral("M/d"));
        return QString::number(days) + getLocalizedLabel(QStringLiteral("days_ago"));
    } catch (const std::exception&) {
        return QString();
    }
}

QString getLocalTimeFormatString(const std::optional<QString>& dateText,
                                 const std::optional<QString>& defaultFormat) {
    if (!dateText) return kInvalidDateFormat;
    try {
        return detail::_formatLocalDateTime(detail::_parseToUtc(*dateText).toLocalTime(), true,
                                            defaultFormat);
    } catch (const std::exception&) {
        return kInvalidDateFormat;
    }
}

QString getLocalTimeFormatStringForAdmin(const QString& dateText) {
    const std::optional<QDateTime> dt = parseDateTime(dateText, Qt::LocalTime);
    if (!dt) return kInvalidDateFormat;
    return detail::_formatLocalDateTime(dt->toLocalTime(), false, std::nullopt);
}

QDateTime GetDateTimeFromString(const QString& dateText) {
    const std::optional<QDateTime> dt = parseDateTime(dateText, Qt::LocalTime);
    return dt ? dt->toLocalTime() : nowLocal();
}

int expiredRemainTime_Detail(const QDateTime& start) {
    const qint64 minutes = start.msecsTo(nowLocal()) / 60000;
    return static_cast<int>(60 - minutes);
}

QString getFileNameTimeStamp() {
    const QDateTime now = nowLocal();
    const QDate d = now.date();
    const QTime t = now.time();
    return QString::number(d.year()) + pad2(d.month()) + pad2(d.day()) + QLatin1Char('_') +
           pad2(t.hour()) + pad2(t.minute()) + pad2(t.second());
}
