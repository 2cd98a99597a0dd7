#include "common/room_group_context.h"

#include <QHash>

#include "common/korv_clock.h"
#include "library_statusManager/korv_group_provider.h"
#include "library_statusManager/korv_interface_provider.h"
#include "models/group_main.h"
#include "models/room_main.h"
#include "models/user.h"

namespace room_group_context {

namespace {

struct LeastPrivilegeCache {
    std::weak_ptr<User> owner;
    QHash<QString, std::shared_ptr<User>> copies;
};

LeastPrivilegeCache& lpCache() {
    static LeastPrivilegeCache cache;
    return cache;
}

const QString kNoGroup = QStringLiteral("0");

bool hasCode(const QString& code) { return !code.isEmpty() && code != kNoGroup; }

std::shared_ptr<User> buildLeastPrivilegeCopy(const User& me, const QString& groupCode) {
    // Through the JSON form: profile members only, no tokens.
    auto copy = std::make_shared<User>(User::fromJson(me.toJson()));
    copy->userImagethumb = me.userImagethumb;
    copy->searching_table = me.searching_table;
    copy->userType = QStringLiteral("3");
    copy->groupCode = groupCode;
    copy->relationUserCodes.clear();
    return copy;
}

std::shared_ptr<User> leastPrivilegeCopy(const QString& groupCode) {
    auto me = KORV_INTERFACE_PROVIDER::instance().loginUserPtr();
    auto& cache = lpCache();
    if (cache.owner.lock() != me) {
        cache.copies.clear();
        cache.owner = me;
    }
    auto it = cache.copies.constFind(groupCode);
    if (it != cache.copies.cend()) return *it;
    auto copy = buildLeastPrivilegeCopy(*me, groupCode);
    cache.copies.insert(groupCode, copy);
    return copy;
}

bool isRealPoolRow(const User& u, const QString& groupCode) {
    return u.userCode != kNoGroup && u.del_yn != QLatin1String("Y") && u.groupCode == groupCode;
}

std::shared_ptr<GroupMain> detachedGroup(const RoomMain& room) {
    korv::Json map = {
        {"isgroupadmin", 0},
        {"grouptype", "default"},
        {"groupcode", hasRoomGroupCode(room) ? room.groupcode.toStdString() : std::string("0")},
        {"groupname", ""},
        {"groupdesc", ""},
        {"groupimage", ""},
        {"groupadmin", ""},
        {"groupmembers", korv::Json::array()},
        {"enable_vevivuruv", false},
        {"enable_videvozu", false},
        {"available_time_start", nullptr},
        {"available_time_end", nullptr},
        {"permission_properties", {{"room_create_policy", {{"1", false}, {"2", false}, {"3", false}}}}},
    };
    return std::make_shared<GroupMain>(GroupMain::fromJson(map));
}

}  // namespace

bool hasRoomGroupCode(const RoomMain& room) { return hasCode(room.groupcode); }

std::shared_ptr<GroupMain> roomGroupOf(const RoomMain& room) {
    auto& groups = KORV_GROUP_PROVIDER::instance();
    if (!hasRoomGroupCode(room)) return groups.fnCurrentGroupInfo();
    const auto joined = KORV_INTERFACE_PROVIDER::instance().getUserGroup(room.groupcode);
    if (!joined.isEmpty()) return joined.first();
    auto current = groups.fnCurrentGroupInfo();
    if (current && current->groupCode == room.groupcode) return current;
    return nullptr;
}

QString roomGroupCodeOf(const RoomMain& room) {
    return hasRoomGroupCode(room) ? room.groupcode : KORV_INTERFACE_PROVIDER::instance().loginUserInfo().groupCode;
}

std::shared_ptr<GroupMain> roomGroupOrCurrent(const RoomMain& room) {
    auto group = roomGroupOf(room);
    return group ? group : KORV_GROUP_PROVIDER::instance().fnCurrentGroupInfo();
}

std::shared_ptr<GroupMain> roomGroupOrDetached(const RoomMain& room) {
    auto group = roomGroupOf(room);
    return group ? group : detachedGroup(room);
}

bool isJoinedGroupCode(const QString& groupCode) {
    if (!hasCode(groupCode)) return false;
    if (!KORV_INTERFACE_PROVIDER::instance().getUserGroup(groupCode).isEmpty()) return true;
    const auto current = KORV_GROUP_PROVIDER::instance().fnCurrentGroupInfo();
    return current && current->groupCode == groupCode;
}

std::shared_ptr<User> meInRoom(const RoomMain& room) {
    if (!hasRoomGroupCode(room)) return KORV_INTERFACE_PROVIDER::instance().loginUserPtr();
    const auto group = roomGroupOf(room);
    if (!group) return leastPrivilegeCopy(room.groupcode);
    return meInGroup(*group);
}

std::shared_ptr<User> meInGroup(const GroupMain& group) {
    auto me = KORV_INTERFACE_PROVIDER::instance().loginUserPtr();
    if (me->userCode != kNoGroup && isJoinedGroupCode(group.groupCode)) {
        if (me->groupCode == group.groupCode) return me;
        auto row = KORV_GROUP_PROVIDER::instance().PickUserFromPool(group.groupCode, me->userCode);
        if (row && isRealPoolRow(*row, group.groupCode)) return row;
    }
    return leastPrivilegeCopy(group.groupCode);
}

bool isLeastPrivilegeRow(const User* user) {
    if (!user) return false;
    for (const auto& copy : std::as_const(lpCache().copies)) {
        if (copy.get() == user) return true;
    }
    return false;
}

bool isTeacherInRoom(const RoomMain& room) { return meInRoom(room)->userType == QLatin1String("1"); }

bool isRoomGroupAdmin(const RoomMain& room) {
    const auto group = roomGroupOf(room);
    return group && group->isGroupAdmin;
}

bool isRoomWithinAvailableTime(const RoomMain& room) {
    if (room.private_ == QLatin1String("1")) return true;
    const auto group = roomGroupOf(room);
    return !group || group->isWithinAvailableTime();
}

QCoro::Task<void> ensureRoomGroupLoaded(std::shared_ptr<RoomMain> room) {
    if (!room || !hasRoomGroupCode(*room)) co_return;
    std::shared_ptr<GroupMain> group;
    for (int attempt = 0; attempt < 5; ++attempt) {
        group = roomGroupOf(*room);
        if (group) break;
        co_await korv::sleepFor(korv::processContext(), std::chrono::milliseconds(300));
    }
    if (!group) co_return;
    const auto& me = KORV_INTERFACE_PROVIDER::instance().loginUserInfo();
    if (me.userCode != kNoGroup) {
        auto row = KORV_GROUP_PROVIDER::instance().PickUserFromPool(room->groupcode, me.userCode);
        if (row && isRealPoolRow(*row, room->groupcode)) co_return;
    }
    co_await KORV_INTERFACE_PROVIDER::instance().ensureGroupMembersLoaded(room->groupcode);
}

}  // namespace room_group_context
