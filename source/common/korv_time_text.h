#pragma once
// Date-time texts of the server and of stored records. Instants are
// korv::TimePoint (UTC based, microseconds); a text without a zone is the
// device's local time.
#include <optional>
#include <string_view>

#include <QString>

#include "common/korv_clock.h"

namespace korv {

// A parsed date-time text: the instant and whether the text carried a zone
// ("Z" or an offset). Records that echo a date as they read it keep the flag.
struct DateTimeText {
    TimePoint instant;
    bool isUtc = false;
};

// Reads a date, optionally followed by a time and a zone:
//   [+-]YYYY[YY] [-] MM [-] DD [ (T|blank) HH [[:]MM [[:]SS [(.|,)fraction]]] [blank] [Z|z|(+|-)HH[[:]MM]] ]
// The fraction is read to the microsecond. Out-of-range fields give none.
std::optional<DateTimeText> parseDateTimeText(std::string_view text);
std::optional<DateTimeText> parseDateTimeText(QStringView text);
inline std::optional<TimePoint> parseDateTime(std::string_view text) {
    auto p = parseDateTimeText(text);
    return p ? std::optional<TimePoint>(p->instant) : std::nullopt;
}
inline std::optional<TimePoint> parseDateTime(QStringView text) {
    auto p = parseDateTimeText(text);
    return p ? std::optional<TimePoint>(p->instant) : std::nullopt;
}

// "2024-03-05 07:08:09.010Z": UTC, a blank before the time, milliseconds, and
// three more digits only when the microseconds are not zero.
QString formatUtcText(TimePoint t);
// The same form for UTC (with "Z") or for the local wall time (without "Z").
QString formatPlainDateTime(TimePoint t, bool utc);
// As formatPlainDateTime with "T" in place of the blank.
QString formatIsoDateTime(TimePoint t, bool utc);

// The instant with its fraction of a second dropped.
TimePoint truncateToSeconds(TimePoint t);
// Offset of the local zone from UTC at that instant, in minutes.
int localUtcOffsetMinutes(TimePoint t);

}  // namespace korv
