#include "common/korv_time_text.h"
#include "common/local_time_zone.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace korv {

namespace {

using namespace std::chrono;

struct Cursor {
    std::string_view s;
    std::size_t pos = 0;
    bool atEnd() const { return pos >= s.size(); }
    char peek(std::size_t ahead = 0) const { return pos + ahead < s.size() ? s[pos + ahead] : '\0'; }
    static bool isDigit(char c) { return c >= '0' && c <= '9'; }
    bool digits(std::size_t n, int& out) {
        if (pos + n > s.size()) return false;
        int v = 0;
        for (std::size_t i = 0; i < n; ++i) {
            const char c = s[pos + i];
            if (!isDigit(c)) return false;
            v = v * 10 + (c - '0');
        }
        pos += n;
        out = v;
        return true;
    }
    bool twoDigitsAhead() const { return isDigit(peek()) && isDigit(peek(1)); }
};

struct Fields {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    int micros = 0;
    bool hasZone = false;
    int zoneMinutes = 0;
};

bool parseWithYearLength(std::string_view text, std::size_t yearLen, Fields& f) {
    Cursor c{text};
    int sign = 1;
    if (c.peek() == '+' || c.peek() == '-') {
        sign = c.peek() == '-' ? -1 : 1;
        ++c.pos;
    }
    if (!c.digits(yearLen, f.year)) return false;
    f.year *= sign;
    if (c.peek() == '-') ++c.pos;
    if (!c.digits(2, f.month)) return false;
    if (c.peek() == '-') ++c.pos;
    if (!c.digits(2, f.day)) return false;
    if (!c.atEnd()) {
        if (c.peek() != ' ' && c.peek() != 'T') return false;
        ++c.pos;
        if (!c.digits(2, f.hour)) return false;
        auto colonDigits = [&c](int& out) {
            const std::size_t save = c.pos;
            if (c.peek() == ':') ++c.pos;
            if (c.twoDigitsAhead()) return c.digits(2, out);
            c.pos = save;
            return false;
        };
        if (colonDigits(f.minute) && colonDigits(f.second)) {
            if (c.peek() == '.' || c.peek() == ',') {
                ++c.pos;
                if (!Cursor::isDigit(c.peek())) return false;
                int count = 0;
                while (Cursor::isDigit(c.peek())) {
                    if (count < 6) f.micros = f.micros * 10 + (c.peek() - '0');
                    ++count;
                    ++c.pos;
                }
                for (; count < 6; ++count) f.micros *= 10;
            }
        }
        if (!c.atEnd()) {
            if (c.peek() == ' ') ++c.pos;
            if (c.peek() == 'Z' || c.peek() == 'z') {
                ++c.pos;
                f.hasZone = true;
            } else if (c.peek() == '+' || c.peek() == '-') {
                const int zsign = c.peek() == '-' ? -1 : 1;
                ++c.pos;
                int zh = 0, zm = 0;
                if (!c.digits(2, zh)) return false;
                const std::size_t save = c.pos;
                if (c.peek() == ':') ++c.pos;
                if (c.twoDigitsAhead()) {
                    c.digits(2, zm);
                } else {
                    c.pos = save;
                }
                if (zh > 23 || zm > 59) return false;
                f.hasZone = true;
                f.zoneMinutes = zsign * (zh * 60 + zm);
            } else {
                return false;
            }
        }
        if (!c.atEnd()) return false;
    }
    return true;
}

bool validFields(const Fields& f) {
    if (f.month < 1 || f.month > 12 || f.day < 1) return false;
    const year_month_day ymd{year{f.year}, month{static_cast<unsigned>(f.month)}, day{static_cast<unsigned>(f.day)}};
    if (!ymd.ok()) return false;
    return f.hour <= 23 && f.minute <= 59 && f.second <= 59;
}

TimePoint utcInstant(const Fields& f) {
    const sys_days d{year{f.year} / month{static_cast<unsigned>(f.month)} / day{static_cast<unsigned>(f.day)}};
    return time_point_cast<Micros>(d) + hours{f.hour} + minutes{f.minute} + seconds{f.second} + Micros{f.micros};
}

TimePoint localInstant(const Fields& f) {
    std::tm tm{};
    tm.tm_year = f.year - 1900;
    tm.tm_mon = f.month - 1;
    tm.tm_mday = f.day;
    tm.tm_hour = f.hour;
    tm.tm_min = f.minute;
    tm.tm_sec = f.second;
    tm.tm_isdst = -1;
    const std::time_t secs = std::mktime(&tm);
    return TimePoint{seconds{secs}} + Micros{f.micros};
}

struct Broken {
    int year, month, day, hour, minute, second, micros;
};

Broken breakUtc(TimePoint t) {
    const auto day = floor<days>(t);
    const year_month_day ymd{day};
    const auto inDay = t - day;
    const auto h = duration_cast<hours>(inDay);
    const auto m = duration_cast<minutes>(inDay - h);
    const auto s = duration_cast<seconds>(inDay - h - m);
    const auto us = inDay - h - m - s;
    return {static_cast<int>(ymd.year()), static_cast<int>(static_cast<unsigned>(ymd.month())),
            static_cast<int>(static_cast<unsigned>(ymd.day())), static_cast<int>(h.count()),
            static_cast<int>(m.count()), static_cast<int>(s.count()), static_cast<int>(us.count())};
}

Broken breakLocal(TimePoint t) {
    const auto secs = floor<seconds>(t);
    const std::time_t tt = secs.time_since_epoch().count();
    std::tm tm{};
    tzset();
    localtime_r(&tt, &tm);
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
            static_cast<int>((t - secs).count())};
}

QString format(const Broken& b, char sep, bool utc) {
    char buf[64];
    int n;
    const int ms = b.micros / 1000;
    const int us = b.micros % 1000;
    const char* yearFmt = (b.year >= 0 && b.year <= 9999) ? "%04d" : "%+07d";
    char yearText[16];
    std::snprintf(yearText, sizeof yearText, yearFmt, b.year);
    if (us != 0) {
        n = std::snprintf(buf, sizeof buf, "%s-%02d-%02d%c%02d:%02d:%02d.%03d%03d%s", yearText, b.month, b.day, sep,
                          b.hour, b.minute, b.second, ms, us, utc ? "Z" : "");
    } else {
        n = std::snprintf(buf, sizeof buf, "%s-%02d-%02d%c%02d:%02d:%02d.%03d%s", yearText, b.month, b.day, sep,
                          b.hour, b.minute, b.second, ms, utc ? "Z" : "");
    }
    return QString::fromLatin1(buf, n);
}

}  // namespace

std::optional<DateTimeText> parseDateTimeText(std::string_view text) {
    for (std::size_t yearLen = 6; yearLen >= 4; --yearLen) {
        Fields f;
        if (!parseWithYearLength(text, yearLen, f)) continue;
        if (!validFields(f)) continue;
        if (f.hasZone) return DateTimeText{utcInstant(f) - minutes{f.zoneMinutes}, true};
        return DateTimeText{localInstant(f), false};
    }
    return std::nullopt;
}

std::optional<DateTimeText> parseDateTimeText(QStringView text) {
    // Date texts are ASCII; anything else cannot parse.
    char buf[64];
    if (text.size() >= static_cast<qsizetype>(sizeof buf)) return std::nullopt;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c > 0x7f) return std::nullopt;
        buf[i] = static_cast<char>(c);
    }
    return parseDateTimeText(std::string_view(buf, static_cast<std::size_t>(text.size())));
}

QString formatUtcText(TimePoint t) { return format(breakUtc(t), ' ', true); }

QString formatPlainDateTime(TimePoint t, bool utc) {
    return utc ? format(breakUtc(t), ' ', true) : format(breakLocal(t), ' ', false);
}

QString formatIsoDateTime(TimePoint t, bool utc) {
    return utc ? format(breakUtc(t), 'T', true) : format(breakLocal(t), 'T', false);
}

TimePoint truncateToSeconds(TimePoint t) { return time_point_cast<Micros>(floor<seconds>(t)); }

int localUtcOffsetMinutes(TimePoint t) {
    const std::time_t tt = floor<seconds>(t).time_since_epoch().count();
    std::tm tm{};
    tzset();
    localtime_r(&tt, &tm);
    return static_cast<int>(tm.tm_gmtoff / 60);
}

void settleLocalTimeZone() {
    if (std::getenv("TZ") == nullptr) setenv("TZ", ":/etc/localtime", 0);
    tzset();
}

}  // namespace korv
