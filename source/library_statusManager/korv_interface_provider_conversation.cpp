// Opening the one-to-one conversation with a member from a profile.
#include "common/debug_log.h"
#include "lib_data/box_sync/local_data_epoch.h"
#include "library_statusManager/korv_interface_provider.h"
#include "models/korv_chat_data.h"
#include "models/message_pool_sync.h"
#include "models/room_main.h"
#include "models/room_operations.h"

namespace private_conversation_detail {

QString privateMember(const RoomMain& room, const char* key) {
    const korv::Json& info = room.private_information;
    if (!info.is_object() || !info.contains(key) || !info[key].is_string()) return {};
    return QString::fromStdString(info[key].get<std::string>());
}

// What the notification router needs to open a room.
QString navigationPayload(const QString& groupCode, const QString& roomCode) {
    korv::Json payload = korv::Json::object();
    payload["click_action"] = "";
    payload["groupCode"] = groupCode.toStdString();
    payload["roomCode"] = roomCode.toStdString();
    payload["msgType"] = "instant";
    payload["msgCode"] = "";
    payload["pageRoute"] = "";
    payload["analytics_label"] = "";
    return QString::fromStdString(payload.dump());
}

}  // namespace private_conversation_detail

namespace pcd = private_conversation_detail;

bool KORV_INTERFACE_PROVIDER::hasLeftPrivateRoom(const RoomMain& room, const QString& myCode) {
    if (myCode == pcd::privateMember(room, "usercode1")) return pcd::privateMember(room, "urdelyn1") == QLatin1String("Y");
    if (myCode == pcd::privateMember(room, "usercode2")) return pcd::privateMember(room, "urdelyn2") == QLatin1String("Y");
    return true;
}

QCoro::Task<void> KORV_INTERFACE_PROVIDER::setupPrivateConversation(User other) {
    const QString me = loginUserInfo().userCode;
    const LocalDataFence fence;
    const QList<RoomMain> rooms = co_await model_room::getPrivateRoom(me, other.groupCode, other.userCode);
    if (rooms.isEmpty() || fence.stale() || loginUserInfo().userCode != me) co_return;
    const RoomMain& server = rooms.first();
    const QString payload = pcd::navigationPayload(other.groupCode, server.roomcode);
    if (!moveToCIF) {
        qaivDebugPrint(QStringLiteral("MIF.setupPrivateConversation(): no router installed"));
        co_return;
    }
    const bool noRoomYet = server.roomcode == QLatin1String("0");
    if (!noRoomYet && !hasLeftPrivateRoom(server, me)) {
        korv::runDetached(moveToCIF(payload, QStringLiteral("MIF.setupPrivateConversation()"), nullptr, false),
                          "MIF.setupPrivateConversation()");
        co_return;
    }

    // No room on the server, or the user left it: a local entry that the first
    // message creates (again) on the server.
    auto room = std::make_shared<RoomMain>(server);
    auto entry = KorvChatData::create({.groupCode = other.groupCode, .messages = QList<ChatMessagePtr>{}});
    if (noRoomYet) {
        room->groupcode = entry->groupCode;
        room->roomtype = QStringLiteral("2");
        room->private_ = QStringLiteral("3");
        room->private_information = korv::Json{{"usercode1", me.toStdString()}, {"usercode2", other.userCode.toStdString()}};
        entry->roomType = QStringLiteral("2");
    }
    entry->setRoomInfo(room);
    if (noRoomYet) entry->setRoomMember({std::make_shared<User>(other), loginUserPtr()});

    const PoolUpdateOptions options{.description = QStringLiteral("MIF.setupPrivateConversation.pre Navigator.push()")};
    co_await updateChatMessagePool(me, options);
    if (fence.stale()) co_return;
    co_await room->getAndSetChatLastRead(room->lastRead);
    if (fence.stale()) co_return;
    co_await moveToCIF(payload, QStringLiteral("MIF.setupPrivateConversation BRANCH2 v2"), entry, true);
}
