#include "library_statusManager/admin_central_provider.h"

#include <algorithm>

#include "lib_data/box_sync/local_data_epoch.h"
#include "library_statusManager/box_recivers_object.h"
#include "library_statusManager/korv_interface_provider.h"
#include "models/json_read.h"
#include "models/korv_chat_data.h"
#include "models/member_sort.h"
#include "models/room_operations.h"
#include "models/user_groups.h"
#include "platform/async.h"
#include "library_statusManager/session_fence.h"

using korv::Json;

ADMIN_CENTRAL_PROVIDER::ADMIN_CENTRAL_PROVIDER(QObject* parent)
    : QObject(parent), userinfo(defaultUser()), _currentGroupInfo(defaultGroup()) {}

ADMIN_CENTRAL_PROVIDER::~ADMIN_CENTRAL_PROVIDER() = default;

GroupMain ADMIN_CENTRAL_PROVIDER::defaultGroup() {
    Json m = Json::object();
    m["isadmin"] = false;
    m["grouptype"] = "default";
    m["groupcode"] = "0";
    m["groupname"] = "";
    m["groupdesc"] = "";
    m["groupimage"] = "";
    m["groupadmin"] = "";
    m["groupmembers"] = Json::array();
    m["enable_vevivuruv"] = false;
    m["enable_videvozu"] = false;
    m["available_time_start"] = nullptr;
    m["available_time_end"] = nullptr;
    return GroupMain::fromJson(m);
}

User ADMIN_CENTRAL_PROVIDER::defaultUser() {
    Json m = Json::object();
    for (const char* key : {"email"}) m[key] = "";
    m["usercode"] = "0";
    for (const char* key : {"username", "userdesc", "usertype", "userdept", "subject", "usergrade", "userclass",
                            "usernumber"}) {
        m[key] = "";
    }
    m["userrelations"] = Json::array();
    m["userinserttime"] = "";
    m["usermodifytime"] = "";
    return User::fromJson(m);
}

namespace admin_central_detail {

bool listsCode(const QList<UserPtr>& users, const QString& code) {
    return std::any_of(users.cbegin(), users.cend(), [&code](const UserPtr& u) { return u->userCode == code; });
}

// Takes the fetched room's naming and membership into the record the
// registry already holds, so screens holding that record see them.
void takeSharedRoomFields(RoomMain& held, const RoomMain& fetched) {
    held.roomname = fetched.roomname;
    held.roomtype = fetched.roomtype;
    held.overrideRoomName = fetched.overrideRoomName;
    held.overrideRoomImage = fetched.overrideRoomImage;
    held.displayRoomImage = fetched.displayRoomImage;
    held.displayRoomName = fetched.displayRoomName;
    held.memberCodes = fetched.memberCodes;
}

}  // namespace admin_central_detail

QCoro::Task<void> ADMIN_CENTRAL_PROVIDER::infomation_update() {
    using namespace admin_central_detail;
    admin_roomListOurGroup.clear();
    admin_userListOurGroup.clear();

    auto& session = KORV_INTERFACE_PROVIDER::instance();
    const QString userCode = session.loginUserInfo().userCode;
    const QString groupCode = session.loginUserInfo().groupCode;
    // After each wait: a logout or account switch meanwhile means these
    // answers belong to nobody here any more.
    const SessionFence fence(userCode);

    const QList<User> members = co_await korv::startDetached(model_user::getGroupUserList2(groupCode))->wait(this);
    if (fence.stale()) co_return;
    for (const User& u : members) admin_userListOurGroup << std::make_shared<User>(u);
    const QList<User> temporary =
        co_await korv::startDetached(model_user::getGroupUserListTemp2(groupCode))->wait(this);
    if (fence.stale()) co_return;
    for (const User& u : temporary) {
        if (!listsCode(admin_userListOurGroup, u.userCode)) admin_userListOurGroup << std::make_shared<User>(u);
    }

    const QList<RoomMain> rooms =
        co_await korv::startDetached(model_room::admin_getRoomInfomationForGroup(groupCode))->wait(this);
    if (fence.stale()) co_return;
    for (const RoomMain& r : rooms) admin_roomListOurGroup << std::make_shared<RoomMain>(r);

    const QList<User> memberships =
        co_await korv::startDetached(model_user::getUserListRoomAllGroupByRoomType(groupCode))->wait(this);
    if (fence.stale()) co_return;
    QList<User> live;
    for (const User& m : memberships) {
        if (m.del_yn.toUpper() != QLatin1String("Y")) live << m;
    }
    QHash<QString, QList<User>> byRoom;
    for (const auto& [roomCode, users] : model_user::UserGroupByRoomCode(live)) byRoom.insert(roomCode, users);

    std::stable_sort(admin_roomListOurGroup.begin(), admin_roomListOurGroup.end(),
                     [](const RoomMainPtr& a, const RoomMainPtr& b) { return a->roomname < b->roomname; });

    auto& registry = session.groupPublicChatData();
    for (const RoomMainPtr& room : std::as_const(admin_roomListOurGroup)) {
        room->members.clear();
        for (const User& entry : byRoom.value(room->roomcode)) {
            for (const UserPtr& u : std::as_const(admin_userListOurGroup)) {
                if (u->userCode == entry.userCode) {
                    room->members << u;
                    break;
                }
            }
        }
        room->memberSetupCompletion();
        room->members = sortListByUser(room->members, [](const UserPtr& u) -> const User& { return *u; });

        const auto held = std::find_if(registry.begin(), registry.end(), [&room](const KorvChatDataPtr& cd) {
            return cd && cd->heldRoomInfo() && cd->heldRoomInfo()->roomcode == room->roomcode;
        });
        KorvChatDataPtr chatData;
        if (held == registry.end()) {
            chatData = KorvChatData::create(
                {.groupCode = room->groupcode, .messages = std::nullopt, .roomInfo = room, .roomType = room->roomtype});
            registry << chatData;
        } else {
            chatData = *held;
            takeSharedRoomFields(*chatData->heldRoomInfo(), *room);
        }
        chatData->heldRoomInfo()->memberSetupCompletion();
    }

    admin_userListOurGroup = sortUsersByType(admin_userListOurGroup);
    Q_EMIT changed();
}

BoxReciversObject ADMIN_CENTRAL_PROVIDER::getCurrentBoxReciversObject(const QString& groupCode) const {
    QStringList roomCodes;
    QStringList userCodes;
    for (const Json& node : currentSelectionRTreeNodes) {
        if (const Json* room = korv::json::member(node, "roomcode")) {
            const Json* checked = korv::json::member(node, "checked");
            if (checked && checked->is_boolean() && checked->get<bool>()) {
                const QString code = korv::json::textForm(*room);
                if (!roomCodes.contains(code)) roomCodes << code;
            }
        }
        const Json* users = korv::json::member(node, "userlist");
        if (!users || !users->is_array()) continue;
        for (const Json& id : *users) {
            const QString text = korv::json::textForm(id);
            const QString code = text.mid(text.lastIndexOf(QLatin1Char('_')) + 1);
            if (!userCodes.contains(code)) userCodes << code;
        }
    }
    Json users = Json::array();
    for (const QString& c : std::as_const(userCodes)) users.push_back(c.toStdString());
    Json rooms = Json::array();
    for (const QString& c : std::as_const(roomCodes)) rooms.push_back(c.toStdString());
    Json map = Json::object();
    map["groupcode"] = groupCode.toStdString();
    map["boxcode"] = "";
    map["userlist"] = users;
    map["roomlist"] = rooms;
    map["usercodelist"] = users;
    map["roomcodelist"] = rooms;
    return BoxReciversObject::fromJson(QStringLiteral("undefined"), map);
}
