#pragma once
// Per query key, the newest modification time up to which the schedule pool
// is known to be complete. A read asks only for what changed since (less one
// second); the coverage survives restarts as a preference text that is taken
// back only for the same account, rooms and groups, and stored rows.
#include <map>
#include <optional>

#include <QList>
#include <QString>

#include "common/korv_clock.h"

class ScheduleSyncCoverage {
public:
    // 1970-01-01 00:00 UTC: a read from here reads everything.
    static korv::TimePoint bootstrap() { return korv::TimePoint{}; }

    void clear() { _queries.clear(); }
    bool isEmpty() const { return _queries.empty(); }
    std::optional<korv::TimePoint> confirmed(const QString& key) const;
    // The confirmed time less one second, never before the bootstrap instant.
    korv::TimePoint since(const QString& key) const;
    // Stores the newest of the times when every time is present and the
    // newest lies after the held one; false otherwise (an empty list too).
    bool confirm(const QString& key, const QList<std::optional<korv::TimePoint>>& times);
    void forget(const QString& key) { _queries.erase(key); }
    // Clears, then takes the text only for version 1 with the same account,
    // membership and witness while the local cache is valid, and only when
    // every query time is a date-time not before the bootstrap instant.
    bool restore(const std::optional<QString>& text, const QString& account, bool localCacheValid,
                 const QString& witness, const QString& membership);
    QString encode(const QString& account, const QString& witness, const QString& membership) const;

private:
    std::map<QString, korv::TimePoint> _queries;
};

// Whether a record that arrives may replace the stored one of the same id:
// yes without a stored time, no when only the incoming time is absent, else
// unless the incoming time is strictly older (equal times replace).
bool scheduleRecordMayReplace(std::optional<korv::TimePoint> stored, std::optional<korv::TimePoint> incoming);
