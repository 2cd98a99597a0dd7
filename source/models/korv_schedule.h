#pragma once
// A schedule found in a message or entered by the user, hung on a chat
// message ("CHAT") or a room ("ROOM"). One record for the server, the local
// table and the preference of unconfirmed schedules: fromJson/toJson are the
// only reader and writer of its JSON form.
//
// Times are instants; start and end are meant as the device's local time,
// updatedAt keeps whether it was read with a zone. The date predicates read
// "now" from the injected clock unless a time is given.
#include <chrono>
#include <optional>

#include <QString>

#include "common/korv_clock.h"
#include "common/korv_json.h"
#include "common/korv_time_text.h"

// Where in the message text the schedule was found, in UTF-16 units (end exclusive).
struct KorvScheduleTextRange {
    int start = 0;
    int end = 0;
    bool operator==(const KorvScheduleTextRange&) const = default;
};

// What the desktop's calendar receives for a schedule.
struct KorvScheduleEvent {
    QString title;
    QString description;
    QString location;
    korv::TimePoint start;
    korv::TimePoint end;
    bool allDay = false;
};

class KorvSchedule {
public:
    KorvSchedule() = default;

    // Throws korv::RecordParseError when "start" is missing, null or not a
    // date-time, or when "end" or "paren_type" holds a value that is not a text.
    static KorvSchedule fromJson(const korv::Json& map);
    // Keys in a fixed order; absent values are null, "textrange" is left out.
    korv::Json toJson() const;
    static std::optional<KorvScheduleTextRange> _parseTextRange(const korv::Json& map);
    // Same local calendar date.
    static bool isSameDay(korv::TimePoint a, korv::TimePoint b);

    // ---- fields
    std::optional<qint64> id() const { return _id; }
    const QString& userCode() const { return _userCode; }
    // The parent type's text, empty when absent.
    QString parentType() const { return _parentType.value_or(QString()); }
    const std::optional<QString>& parentTypeOrNone() const { return _parentType; }
    std::optional<qint64> parentCode() const { return _parentCode; }
    const std::optional<QString>& groupCode() const { return _groupCode; }
    std::optional<qint64> originCode() const { return _originCode; }
    const QString& title() const { return _title; }
    korv::TimePoint start() const { return _start; }
    std::optional<korv::TimePoint> end() const { return _end; }
    const std::optional<QString>& location() const { return _location; }
    const std::optional<QString>& description() const { return _description; }
    bool allDay() const { return _allday; }
    bool isDeleted() const { return _isDeleted; }
    const std::optional<KorvScheduleTextRange>& textRange() const { return _textRange; }
    std::optional<korv::TimePoint> updatedAt() const;
    const std::optional<korv::DateTimeText>& updatedAtText() const { return _updatedAt; }

    void setId(std::optional<qint64> v) { _id = v; }
    void setUserCode(const QString& v) { _userCode = v; }
    void setParent(std::optional<QString> type, std::optional<qint64> code, std::optional<qint64> origin,
                   std::optional<QString> group);
    void setTitle(const QString& v) { _title = v; }
    void setStart(korv::TimePoint v) { _start = v; }
    void setEnd(std::optional<korv::TimePoint> v) { _end = v; }
    void setLocation(std::optional<QString> v) { _location = std::move(v); }
    void setDescription(std::optional<QString> v) { _description = std::move(v); }
    void setAllDay(bool v) { _allday = v; }
    void setDeleted(bool v) { _isDeleted = v; }
    void setTextRange(std::optional<KorvScheduleTextRange> v) { _textRange = v; }
    void setUpdatedAt(std::optional<korv::DateTimeText> v) { _updatedAt = v; }

    // The pool's in-place update: takes every field of the incoming record
    // but the extraction range, which marks this device's copy of the message.
    void takeOver(const KorvSchedule& incoming);
    // Copies every field of the other record (the range too), not the past memory.
    void setData(const KorvSchedule& other);
    // An independent record read back from toJson (past memory afresh).
    KorvSchedule copy() const;
    // Field equality; the past memory is not compared.
    bool operator==(const KorvSchedule& other) const;

    // ---- date predicates
    // Over: the end (the start without an end) is not after now, except for a
    // schedule of today without an end starting at 00:00 or 00:01. A true
    // answer is remembered for the life of this object.
    bool checkPastSchedule(korv::TimePoint now) const;
    bool checkPastSchedule() const { return checkPastSchedule(korv::nowMicros()); }
    bool isPastSchedule() const { return checkPastSchedule(); }
    // Starts today and, with an end, the end is after now.
    bool _checkIsTodaySchedule(korv::TimePoint now) const;
    // The end's (else the start's) date is today and the schedule is over.
    bool _checkIsTodayTerminatedSchedule(korv::TimePoint now) const;
    // With an end: started before now and ends after now; without: starts today or later.
    bool _isOngoingOnToday(korv::TimePoint now) const;
    bool _checkIsUpcomingSchedule(korv::TimePoint now) const { return _start > now; }
    // Whole days from today to the start's (end's) date; none below 1.
    std::optional<int> daysUntilStart(korv::TimePoint now) const;
    std::optional<int> daysUntilEnd(korv::TimePoint now) const;
    // Now minus the end (the start without one); zero while that is ahead.
    korv::Micros durationPassedSinceCompletion(korv::TimePoint now) const;

    KorvScheduleEvent toEvent() const;
    // Title, empty line, date line, place and description lines, in the current language.
    QString toShareMessage(korv::TimePoint now) const;
    QString toShareMessage() const { return toShareMessage(korv::nowMicros()); }

private:
    std::optional<qint64> _id;
    QString _userCode;
    std::optional<QString> _parentType;
    std::optional<qint64> _parentCode;
    std::optional<QString> _groupCode;
    std::optional<qint64> _originCode;
    QString _title;
    korv::TimePoint _start{};
    std::optional<korv::TimePoint> _end;
    std::optional<QString> _location;
    std::optional<QString> _description;
    bool _allday = false;
    bool _isDeleted = false;
    std::optional<KorvScheduleTextRange> _textRange;
    std::optional<korv::DateTimeText> _updatedAt;
    mutable bool _isPastCached = false;
};
