#pragma once
// A schedule for the desktop's calendar: an iCalendar file (RFC 5545: CRLF
// lines folded at 75 octets, escaped text) written into this user's private
// folder and opened with the program the desktop associates with it.
#include <optional>

#include <QString>
#include <qcoro/qcorotask.h>

#include "common/korv_clock.h"

namespace generateICSContent {

// One VEVENT; without an end the event lasts one hour; absent place and
// description are left out. UID and DTSTAMP come from now.
QString generateICSContent(const QString& title, korv::TimePoint start, std::optional<korv::TimePoint> end,
                           const std::optional<QString>& location, const std::optional<QString>& description,
                           korv::TimePoint now);
QString generateICSContent(const QString& title, korv::TimePoint start, std::optional<korv::TimePoint> end,
                           const std::optional<QString>& location, const std::optional<QString>& description);

// The owner-only folder the files go into (created on demand).
QString calendarExportFolder();
// Writes the text atomically to "schedule_event.ics" in the folder (the
// export folder when empty), off the UI thread, then hands the file to the
// file launcher. Throws std::runtime_error when the file could not be written
// (the launcher's own failure passes through as well).
QCoro::Task<void> saveAndOpenICS(QString content, QString folder = QString());

// "20240501T030000Z": the UTC time without fraction.
QString formatIcsUtc(korv::TimePoint t);
// TEXT value escaping: backslash, semicolon, comma, and line breaks as "\n".
QString escapeIcsText(const QString& text);
// A content line cut into lines of at most 75 octets (continuations start
// with one blank), never inside a UTF-8 sequence, each ended by CRLF.
QByteArray foldIcsLine(const QString& line);

}  // namespace generateICSContent
