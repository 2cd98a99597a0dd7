#include "services/schedule/schedule_overview_model.h"

#include <algorithm>

#include <QDateTime>

#include "library_statusManager/korv_interface_provider.h"
#include "library_statusManager/schedule_interface_provider.h"
#include "models/korv_chat_data.h"
#include "models/korv_schedule_text.h"

namespace schedule_overview_detail {

std::optional<QString> scopeKey(const KorvSchedule& s) {
    std::optional<qint64> key;
    if (s.parentType() == QLatin1String("CHAT")) key = s.originCode();
    if (s.parentType() == QLatin1String("ROOM")) key = s.parentCode();
    return key ? std::optional<QString>(QString::number(*key)) : std::nullopt;
}

QDateTime local(korv::TimePoint t) {
    using namespace std::chrono;
    return QDateTime::fromMSecsSinceEpoch(duration_cast<milliseconds>(t.time_since_epoch()).count());
}

korv::TimePoint todayStart(korv::TimePoint now) {
    return korv::TimePoint(std::chrono::milliseconds(QDateTime(local(now).date(), QTime(0, 0)).toMSecsSinceEpoch()));
}

qint64 wholeMinutes(korv::Micros d) { return std::chrono::duration_cast<std::chrono::minutes>(d).count(); }

template <class Cmp>
void sortBy(QList<KorvSchedule>& list, Cmp cmp) {
    std::stable_sort(list.begin(), list.end(), [&cmp](const KorvSchedule& a, const KorvSchedule& b) { return cmp(a, b) < 0; });
}

int sign(qint64 v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

QSet<QString> roomsOfGroup(const QString& groupCode) {
    QSet<QString> out;
    for (const auto& chat : KORV_INTERFACE_PROVIDER::instance().getChatDataByGroupCode(groupCode)) {
        if (!chat) continue;
        if (const auto room = chat->getRoomInfo()) out.insert(room->roomcode);
    }
    return out;
}

}  // namespace schedule_overview_detail

namespace sod = schedule_overview_detail;

namespace schedule_overview_scope {

QList<KorvSchedule> scopeScheduleOverview(const QList<KorvSchedule>& schedules,
                                          const std::optional<QSet<QString>>& roomCodes,
                                          const std::optional<QString>& roomCode, bool currentRoomOnly) {
    QList<KorvSchedule> out;
    for (const KorvSchedule& s : schedules) {
        if (s.isDeleted()) continue;
        const auto key = sod::scopeKey(s);
        if (roomCodes && (!key || !roomCodes->contains(*key))) continue;
        if (currentRoomOnly && roomCode && (!key || *key != *roomCode)) continue;
        out << s;
    }
    return out;
}

std::shared_ptr<KorvChatData> _getChatDriver(const KorvSchedule& schedule, bool update) {
    if (schedule.parentType() != QLatin1String("CHAT") || !schedule.originCode()) return nullptr;
    return KORV_INTERFACE_PROVIDER::instance().getChatDataByRoomCode(QString::number(*schedule.originCode()), update);
}

}  // namespace schedule_overview_scope

ScheduleOverviewModel::ScheduleOverviewModel(ScheduleOverviewInputs inputs, GroupRooms groupRooms, RoomMajor roomMajor)
    : _inputs(std::move(inputs)), _groupRooms(std::move(groupRooms)), _roomMajor(std::move(roomMajor)) {
    if (!_groupRooms) _groupRooms = sod::roomsOfGroup;
    if (!_roomMajor) {
        _roomMajor = [](const QString& room) { return SCHEDULE_INTERFACE_PROVIDER::instance().get_Room_ChatMajorSchedules(room); };
    }
    isShowAll = _inputs.isShowAll;
    isShowPasted = _inputs.isShowPasted ||
                   std::any_of(_inputs.majorSchedules.cbegin(), _inputs.majorSchedules.cend(),
                               [](const KorvSchedule& s) { return s.isPastSchedule(); });
}

std::optional<QSet<QString>> ScheduleOverviewModel::_availableRoomCodes() const {
    if (_inputs.scopeGroupCode) return _groupRooms(*_inputs.scopeGroupCode);
    if (_inputs.currentRoomCode) return QSet<QString>{*_inputs.currentRoomCode};
    return std::nullopt;
}

void ScheduleOverviewModel::rebuild(korv::TimePoint now) {
    using schedule_overview_scope::scopeScheduleOverview;
    const auto rooms = _availableRoomCodes();
    const QList<KorvSchedule> allScoped = scopeScheduleOverview(_inputs.allSchedules, rooms, _inputs.currentRoomCode, isCurrentRoomOnly);
    const QList<KorvSchedule> majorBase =
        _hasCurrentRoom() && isCurrentRoomOnly ? _roomMajor(*_inputs.currentRoomCode) : _inputs.majorSchedules;
    const QList<KorvSchedule> majorScoped = scopeScheduleOverview(majorBase, rooms, _inputs.currentRoomCode, isCurrentRoomOnly);
    _allScopedCount = allScoped.size();
    _majorScopedCount = majorScoped.size();
    _scheduleList = !isShowAll && !majorScoped.isEmpty() ? majorScoped : allScoped;

    const korv::TimePoint dayStart = sod::todayStart(now);
    const auto byClosest = [now](const KorvSchedule& a, const KorvSchedule& b) { return compareSchedulesByClosestTime(a, b, now); };
    _past.clear();
    QList<KorvSchedule> endingBase;
    for (const KorvSchedule& s : _scheduleList) {
        const bool past = s.checkPastSchedule(now);
        if (past && !s._checkIsTodayTerminatedSchedule(now)) _past << s;
        if (!past && s.start() < dayStart && s.end() && !(*s.end() < dayStart)) endingBase << s;
    }
    if (isShowPasted && !_past.isEmpty()) {
        _endingSoon = endingBase + _past;
        sod::sortBy(_endingSoon, [now](const KorvSchedule& a, const KorvSchedule& b) { return compareByPassedTime(a, b, now); });
    } else {
        _endingSoon = endingBase;
        sod::sortBy(_endingSoon, compareSchedules2);
    }

    _today.clear();
    if (!isShowPasted) {
        for (const KorvSchedule& s : _scheduleList) {
            if (s._checkIsTodaySchedule(now) && !s.checkPastSchedule(now)) _today << s;
        }
        sod::sortBy(_today, byClosest);
    } else {
        QList<KorvSchedule> ended;
        QList<KorvSchedule> running;
        for (const KorvSchedule& s : _scheduleList) {
            const bool terminated = s._checkIsTodayTerminatedSchedule(now);
            if (terminated) ended << s;
            if (s._checkIsTodaySchedule(now) && !terminated) running << s;
        }
        sod::sortBy(ended, byClosest);
        std::reverse(ended.begin(), ended.end());
        sod::sortBy(running, byClosest);
        _today = ended + running;
    }

    // Leaves only when that same record is in today's section: by id when it
    // has one, else by its whole content.
    QSet<qint64> todayIds;
    QList<const KorvSchedule*> todayWithoutId;
    for (const KorvSchedule& t : _today) {
        if (t.id()) {
            todayIds.insert(*t.id());
        } else {
            todayWithoutId << &t;
        }
    }
    const auto inToday = [&](const KorvSchedule& s) {
        if (s.id()) return todayIds.contains(*s.id());
        return std::any_of(todayWithoutId.cbegin(), todayWithoutId.cend(), [&s](const KorvSchedule* t) { return *t == s; });
    };
    _upcoming.clear();
    for (const KorvSchedule& s : _scheduleList) {
        if (s.start() > dayStart && !s.checkPastSchedule(now) && !inToday(s)) _upcoming << s;
    }
    sod::sortBy(_upcoming, byClosest);

    _sorted.clear();
    if (isShowEndingSoon) {
        for (auto it = _endingSoon.crbegin(); it != _endingSoon.crend(); ++it) _sorted << *it;
    }
    if (isShowToday) _sorted += _today;
    if (isShowUpcoming) _sorted += _upcoming;
}

int ScheduleOverviewModel::compareSchedulesByClosestTime(const KorvSchedule& a, const KorvSchedule& b, korv::TimePoint now) {
    const qint64 da = scheduleDistanceMinutes(a, now);
    const qint64 db = scheduleDistanceMinutes(b, now);
    if (da != db) return sod::sign(da - db);
    if (a.start() != b.start()) return a.start() < b.start() ? -1 : 1;
    return sod::sign(a.title().compare(b.title()));
}

int ScheduleOverviewModel::compareByPassedTime(const KorvSchedule& a, const KorvSchedule& b, korv::TimePoint now) {
    const auto key = [now](const KorvSchedule& s) {
        const auto end = s.end();
        const korv::TimePoint reference = end && *end < now ? *end : s.start();
        return sod::wholeMinutes(now - reference);
    };
    return sod::sign(key(a) - key(b));
}

int ScheduleOverviewModel::compareSchedules2(const KorvSchedule& a, const KorvSchedule& b) {
    const auto effective = [](const KorvSchedule& s) {
        const QDate day = sod::local(s.end().value_or(s.start())).date();
        return QDateTime(day, sod::local(s.start()).time());
    };
    const QDateTime ea = effective(a);
    const QDateTime eb = effective(b);
    if (ea != eb) return ea < eb ? -1 : 1;
    return sod::sign(a.title().compare(b.title()));
}

int ScheduleOverviewModel::findClosestIndex(const QList<KorvSchedule>& rows, korv::TimePoint now) {
    int best = -1;
    qint64 bestDistance = 0;
    for (int i = 0; i < rows.size(); ++i) {
        const KorvSchedule& s = rows[i];
        if (s.checkPastSchedule(now)) continue;
        qint64 distance = 0;
        const auto end = s.end();
        if (s._checkIsTodaySchedule(now) || !(s.start() < now) || !end || *end < now) {
            distance = scheduleDistanceMinutes(s, now);
        } else {
            const auto days = s.daysUntilEnd(now);
            if (!days) continue;
            distance = qint64(*days) * 1440;
        }
        if (best < 0 || distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    return best;
}

int ScheduleOverviewModel::findClosestTodayIndex(const QList<KorvSchedule>& rows, korv::TimePoint now) {
    int best = -1;
    qint64 bestDistance = 0;
    for (int i = 0; i < rows.size(); ++i) {
        if (!rows[i]._checkIsTodaySchedule(now)) continue;
        const qint64 distance = scheduleDistanceMinutes(rows[i], now);
        if (best < 0 || distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    return best;
}

int ScheduleOverviewModel::jumpTarget(korv::TimePoint now) const {
    if (_sorted.isEmpty()) return -1;
    if (_inputs.focusScheduleId) {
        for (int i = 0; i < _sorted.size(); ++i) {
            if (_sorted[i].id() == _inputs.focusScheduleId) return i;
        }
    }
    return findClosestTodayIndex(_sorted, now);
}
