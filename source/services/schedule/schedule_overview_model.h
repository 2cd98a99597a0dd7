#pragma once
// The logic behind the schedule overview: which schedules it takes (scope by
// group and room, important or all), how it splits them into the ending-soon,
// today and upcoming sections, their order, the rows on screen and the row
// to jump to. No widgets; every list is rebuilt from the inputs, the view
// flags and one reading of the clock.
#include <functional>
#include <memory>
#include <optional>

#include <QList>
#include <QSet>
#include <QString>

#include "common/korv_clock.h"
#include "models/korv_schedule.h"

namespace schedule_overview_scope {

// The schedules that pass the scope filter, in input order: deleted ones
// never; with room codes only those whose room is among them; with the
// current-room flag and a room code only that room's.
QList<KorvSchedule> scopeScheduleOverview(const QList<KorvSchedule>& schedules,
                                          const std::optional<QSet<QString>>& roomCodes,
                                          const std::optional<QString>& roomCode, bool currentRoomOnly);

}  // namespace schedule_overview_scope

class KorvChatData;

namespace schedule_overview_scope {
// The chat room a "CHAT" schedule belongs to (by its origin code), or none;
// the room list is refreshed first when asked.
std::shared_ptr<KorvChatData> _getChatDriver(const KorvSchedule& schedule, bool update = true);
}  // namespace schedule_overview_scope

// What the overview was opened with.
struct ScheduleOverviewInputs {
    QList<KorvSchedule> majorSchedules;
    QList<KorvSchedule> allSchedules;
    std::optional<QString> currentRoomCode;
    std::optional<QString> scopeGroupCode;
    bool openedFromChatRoom = false;  // the opener's bar is the chat room's
    std::optional<qint64> focusScheduleId;
    bool isShowAll = false;
    bool isShowPasted = false;
};

class ScheduleOverviewModel {
public:
    // Room codes of a group's rooms, and a room's important schedules; the
    // defaults read the room and schedule providers.
    using GroupRooms = std::function<QSet<QString>(const QString& groupCode)>;
    using RoomMajor = std::function<QList<KorvSchedule>(const QString& roomCode)>;

    explicit ScheduleOverviewModel(ScheduleOverviewInputs inputs, GroupRooms groupRooms = {}, RoomMajor roomMajor = {});

    // ---- view flags
    bool isShowAll = false;
    bool isShowPasted = false;
    bool isCurrentRoomOnly = true;
    bool isShowEndingSoon = true;
    bool isShowToday = true;
    bool isShowUpcoming = true;

    // Recomputes every derived list for this moment.
    void rebuild(korv::TimePoint now);

    // ---- derived lists (valid after rebuild)
    const QList<KorvSchedule>& scheduleList() const { return _scheduleList; }
    const QList<KorvSchedule>& pastSchedules() const { return _past; }
    const QList<KorvSchedule>& endingSoonSchedules() const { return _endingSoon; }
    const QList<KorvSchedule>& todaySchedules() const { return _today; }
    const QList<KorvSchedule>& upcomingSchedules() const { return _upcoming; }
    const QList<KorvSchedule>& sortedSchedules() const { return _sorted; }
    // The switch between important and all schedules is offered only when
    // the important ones are fewer.
    bool offersShowAllSwitch() const { return _majorScopedCount < _allScopedCount; }

    std::optional<QSet<QString>> _availableRoomCodes() const;
    bool _hasCurrentRoom() const { return _inputs.openedFromChatRoom && _inputs.currentRoomCode.has_value(); }

    // Comparators: negative, zero or positive.
    static int compareSchedulesByClosestTime(const KorvSchedule& a, const KorvSchedule& b, korv::TimePoint now);
    static int compareByPassedTime(const KorvSchedule& a, const KorvSchedule& b, korv::TimePoint now);
    static int compareSchedules2(const KorvSchedule& a, const KorvSchedule& b);
    // Row indexes or -1.
    static int findClosestIndex(const QList<KorvSchedule>& rows, korv::TimePoint now);
    static int findClosestTodayIndex(const QList<KorvSchedule>& rows, korv::TimePoint now);
    // The row to show first when the overview opens, or -1.
    int jumpTarget(korv::TimePoint now) const;

private:
    ScheduleOverviewInputs _inputs;
    GroupRooms _groupRooms;
    RoomMajor _roomMajor;
    QList<KorvSchedule> _scheduleList, _past, _endingSoon, _today, _upcoming, _sorted;
    qsizetype _majorScopedCount = 0;
    qsizetype _allScopedCount = 0;
};
