#pragma once
// Date and time labels of the screens, and the parsing of server date texts.
// Every function reads "now" from korv::Clock and the language from the
// localization core; none keeps state of its own.
#include <optional>

#include <QDateTime>
#include <QLocale>
#include <QString>

// Time under a chat bubble, or "pass" when it repeats the previous bubble's minute.
QString korvChatTimeFormat(const QDateTime& time,
                           const std::optional<QDateTime>& previous = std::nullopt);
// Time or date of a room's last message in the chat list.
QString korvChatListTimeFormat(const QDateTime& time);
// Day separator of a chat.
QString korvChatDateFormat(const QDateTime& time);
// "5분 전" style label of a server date text; "" when the text does not parse.
QString getRelativeTimeString(const QString& dateText);
// Compact locale-aware label; a text without offset counts as UTC.
QString getLocalTimeFormatString(const std::optional<QString>& dateText,
                                 const std::optional<QString>& defaultFormat = std::nullopt);
// Full locale-aware label of the admin pages; a text without offset counts as local time.
QString getLocalTimeFormatStringForAdmin(const QString& dateText);
// Lenient parse to local time; the current time when the text does not parse.
QDateTime GetDateTimeFromString(const QString& dateText);
// Minutes left of an hour's validity that began at start (negative once it passed).
int expiredRemainTime_Detail(const QDateTime& start);
// "20260302_153005" for the local current time.
QString getFileNameTimeStamp();

inline const QString kInvalidDateFormat = QStringLiteral("Invalid date format");

// Fixed date and time patterns per two-letter country code.
struct LocalDateTimePatterns {
    QString dateWithYear;
    QString dateWithoutYear;
    QString timeOfDay;
};
// The row of the country, or nullptr when it has none.
const LocalDateTimePatterns* localDateTimePatterns(const QString& country);

namespace detail {

// A date pattern in the usual pattern letters (y M d H h m s a, 'quoted'
// text) and the locale whose month names and period markers it uses.
struct DateFormatter {
    QString pattern;
    QLocale locale;
    QString format(const QDateTime& time) const;
};

QString _formatLocalDateTime(const QDateTime& local, bool compact,
                             const std::optional<QString>& defaultFormat);
QString _formatWithLocalizedPeriod(const DateFormatter& formatter, const QDateTime& time);
QString _removeTokenWithSeparator(const QString& pattern, const QString& token);
QString _cleanupSeparators(const QString& pattern);
// Throws std::invalid_argument on a text that does not parse.
QDateTime _parseToUtc(const QString& text);

}  // namespace detail
