#pragma once
// The texts every schedule view shows of one schedule: its date line, how
// long ago something happened, and the status tag of its card. Each call
// takes "now" (the injected clock's by default), so texts move with time.
#include <optional>

#include <QColor>
#include <QString>

#include "common/korv_clock.h"

class KorvSchedule;

enum class ScheduleTagTone { ended, imminent, urgent, calm };

struct ScheduleTag {
    QString text;
    ScheduleTagTone tone = ScheduleTagTone::calm;
    bool operator==(const ScheduleTag&) const = default;
};

// «3월 5일 오후 2시 ~ 3월 5일 오후 3시 30분»: the current language's patterns,
// filled in that language's locale.
QString formatScheduleSubtitle(const KorvSchedule& schedule, korv::TimePoint now);
inline QString formatScheduleSubtitle(const KorvSchedule& schedule) {
    return formatScheduleSubtitle(schedule, korv::nowMicros());
}
// «2일 3시간 전»; under a minute reads "just now". d must not be negative.
QString formatRelativeDuration(korv::Micros d);
// The card's corner tag (ended, starts in, in progress, ends today, D-n), or none.
std::optional<ScheduleTag> buildScheduleTag(const KorvSchedule& schedule, korv::TimePoint now);
inline std::optional<ScheduleTag> buildScheduleTag(const KorvSchedule& schedule) {
    return buildScheduleTag(schedule, korv::nowMicros());
}
QColor scheduleTagColor(ScheduleTagTone tone);
// Minutes from now to the nearer of start and end.
qint64 scheduleDistanceMinutes(const KorvSchedule& schedule, korv::TimePoint now);
