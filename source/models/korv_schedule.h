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
    QString parentType() const;              // "CHAT" for a schedule of a chat message
    std::optional<qint64> parentCode() const;  // the message code
    std::optional<qint64> originCode() const;  // the room code
    bool isDeleted() const;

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

private:
    korv::Json _map = korv::Json::object();
};
