#pragma once
// A schedule found in a message or entered by the user. The record keeps its
// JSON map; the members the chat records touch are read out of it.
#include <optional>

#include <QString>

#include "common/korv_clock.h"
#include "common/korv_json.h"

class KorvSchedule {
public:
    // Throws korv::RecordParseError for a map without "start".
    static KorvSchedule fromJson(const korv::Json& map);
    korv::Json toJson() const { return _map; }

    std::optional<qint64> id() const;          // the server's identity of the schedule
    // "CHAT" (a chat message), "ROOM" or "GROUP"; stored under "paren_type",
    // "parent_type" is read as well.
    QString parentType() const;
    std::optional<qint64> parentCode() const;  // the message code
    std::optional<qint64> originCode() const;  // the room code
    bool isDeleted() const;
    std::optional<korv::TimePoint> updatedAt() const;
    // The newer-record rule: true when the held time is absent, false when
    // the incoming one is, else unless the incoming time is before the held.
    static bool mayReplace(std::optional<korv::TimePoint> held, std::optional<korv::TimePoint> incoming);
    // Takes over the incoming record's server fields, a key the incoming
    // record lacks included; the extraction range ("textrange") stays.
    void takeOver(const KorvSchedule& incoming);
    bool operator==(const KorvSchedule& other) const { return _map == other._map; }

    // ---- what a chat bubble shows of it
    QString title() const;
    // "start" and "end" as date-time texts (local time without a zone).
    std::optional<korv::TimePoint> start() const;
    std::optional<korv::TimePoint> end() const;
    bool allDay() const;
    std::optional<QString> location() const;
    // The end (the start without an end) is not after now; a schedule of
    // today without an end that starts in the day's first two minutes is
    // an all-day note and not past.
    bool checkPastSchedule(korv::TimePoint now) const;
    // The start's local date is today and, with an end, the end lies after now.
    bool isTodaySchedule(korv::TimePoint now) const;
    // The end's (else the start's) local date is today and the schedule is past.
    bool isTodayTerminatedSchedule(korv::TimePoint now) const;
    bool isUpcomingSchedule(korv::TimePoint now) const;
    // With an end: started before now and ends after now; without: starts
    // today or later.
    bool isOngoingOnToday(korv::TimePoint now) const;

private:
    korv::Json _map = korv::Json::object();
};
