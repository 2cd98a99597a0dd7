#pragma once
// Which group a room belongs to, who the signed-in user is in that group and
// whether he may act there now. A missing group or member row grants no role:
// a least-privilege copy of the user (type "3"), a detached group without
// rights, or no group; only the chat-hours check lets such a room pass.
#include <memory>

#include <QString>
#include <qcoro/qcorotask.h>

class RoomMain;
class GroupMain;
class User;

namespace room_group_context {

bool hasRoomGroupCode(const RoomMain& room);
std::shared_ptr<GroupMain> roomGroupOf(const RoomMain& room);
QString roomGroupCodeOf(const RoomMain& room);
std::shared_ptr<GroupMain> roomGroupOrCurrent(const RoomMain& room);
// A new detached group on every call when the room's group is not loaded.
std::shared_ptr<GroupMain> roomGroupOrDetached(const RoomMain& room);
bool isJoinedGroupCode(const QString& groupCode);
std::shared_ptr<User> meInRoom(const RoomMain& room);
std::shared_ptr<User> meInGroup(const GroupMain& group);
// Whether the record is one of the cached least-privilege copies.
bool isLeastPrivilegeRow(const User* user);
bool isTeacherInRoom(const RoomMain& room);
bool isRoomGroupAdmin(const RoomMain& room);
bool isRoomWithinAvailableTime(const RoomMain& room);
// Waits up to 1.5 s for the room's group, then loads its members unless the
// user's member row is already there.
QCoro::Task<void> ensureRoomGroupLoaded(std::shared_ptr<RoomMain> room);

}  // namespace room_group_context
