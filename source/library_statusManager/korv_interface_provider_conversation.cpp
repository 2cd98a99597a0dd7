// Opening the one-to-one conversation with a member from a profile.
#include "common/debug_log.h"
#include "lib_data/box_sync/local_data_epoch.h"
#include "library_statusManager/korv_interface_provider.h"
#include "models/group_main.h"
#include "models/korv_chat_data.h"
#include "models/message_pool_sync.h"
#include "models/room_main.h"
#include "models/room_operations.h"
#include "models/room_structure.h"
#include "common/room_group_context.h"
#include "library_statusManager/korv_group_provider.h"
#include "library_statusManager/room_title_helper.h"
#include "library_statusManager/session_fence.h"

#include <QPointer>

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

QString KORV_INTERFACE_PROVIDER::roomNavigationPayload(const QString& groupCode, const QString& roomCode) {
    return pcd::navigationPayload(groupCode, roomCode);
}

bool KORV_INTERFACE_PROVIDER::hasLeftPrivateRoom(const RoomMain& room, const QString& myCode) {
    if (myCode == pcd::privateMember(room, "usercode1")) return pcd::privateMember(room, "urdelyn1") == QLatin1String("Y");
    if (myCode == pcd::privateMember(room, "usercode2")) return pcd::privateMember(room, "urdelyn2") == QLatin1String("Y");
    return true;
}

// No room on the server ("0"), or one the user left: a local entry that the
// first message creates (again) on the server.
std::shared_ptr<KorvChatData> KORV_INTERFACE_PROVIDER::preparePrivateEntry(const RoomMain& server, const User& other,
                                                                          const QString& me) {
    const bool noRoomYet = server.roomcode == QLatin1String("0");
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
    return entry;
}

// The pool brought up to date and the read position reported before a room
// opens. False when the account's local data was flushed meanwhile.
QCoro::Task<bool> KORV_INTERFACE_PROVIDER::refreshBeforeOpening(RoomMain& room, QString description) {
    const LocalDataFence fence;
    const PoolUpdateOptions options{.description = description};
    co_await updateChatMessagePool(loginUserInfo().userCode, options);
    if (fence.stale()) co_return false;
    co_await room.getAndSetChatLastRead(room.lastRead);
    co_return !fence.stale();
}

QCoro::Task<void> KORV_INTERFACE_PROVIDER::setupPrivateConversation(User other) {
    const QString me = loginUserInfo().userCode;
    const SessionFence fence(me);
    const QList<RoomMain> rooms = co_await model_room::getPrivateRoom(me, other.groupCode, other.userCode);
    if (rooms.isEmpty() || fence.stale()) co_return;
    const RoomMain& server = rooms.first();
    const QString payload = pcd::navigationPayload(other.groupCode, server.roomcode);
    if (!moveToCIF) {
        qaivDebugPrint(QStringLiteral("MIF.setupPrivateConversation(): no router installed"));
        co_return;
    }
    if (server.roomcode != QLatin1String("0") && !hasLeftPrivateRoom(server, me)) {
        korv::runDetached(moveToCIF(payload, QStringLiteral("MIF.setupPrivateConversation()"), nullptr, false),
                          "MIF.setupPrivateConversation()");
        co_return;
    }
    const std::shared_ptr<KorvChatData> entry = preparePrivateEntry(server, other, me);
    const RoomMainPtr room = entry->heldRoomInfo();
    getAndsetRoomTitle(*room);
    if (!co_await refreshBeforeOpening(*room, QStringLiteral("MIF.setupPrivateConversation.pre Navigator.push()"))) {
        co_return;
    }
    co_await moveToCIF(payload, QStringLiteral("MIF.setupPrivateConversation BRANCH2 v2"), entry, true);
}

QCoro::Task<void> KORV_INTERFACE_PROVIDER::goto_PrivateConversation_ChatInterface(QObject* context, User other) {
    // The page may close while the look-up runs: nothing is pushed then.
    const QPointer<QObject> page(context);
    const QString me = loginUserInfo().userCode;
    const SessionFence fence(me);
    const QList<RoomMain> rooms = co_await model_room::getPrivateRoom(me, other.groupCode, other.userCode);
    if (rooms.isEmpty() || fence.stale()) co_return;
    const RoomMain& server = rooms.first();
    if (server.roomcode != QLatin1String("0") && !hasLeftPrivateRoom(server, me)) {
        if (!moveToCIF) {
            qaivDebugPrint(QStringLiteral("goto_PrivateConversation_ChatInterface: no router installed"));
            co_return;
        }
        korv::runDetached(moveToCIF(pcd::navigationPayload(other.groupCode, server.roomcode),
                                    QStringLiteral("goto_PrivateConversation_ChatInterface: ourPrivateRoom.roomCode: ") +
                                        server.roomcode,
                                    nullptr, false),
                          "goto_PrivateConversation_ChatInterface");
        co_return;
    }
    const std::shared_ptr<KorvChatData> entry = preparePrivateEntry(server, other, me);
    const RoomMainPtr room = entry->heldRoomInfo();
    if (!co_await refreshBeforeOpening(*room, QStringLiteral("CIF.pre Navigator.push()"))) co_return;
    if (const auto group = room_group_context::roomGroupOf(*room)) {
        auto& groups = KORV_GROUP_PROVIDER::instance();
        const auto current = groups.fnCurrentGroupInfo();
        if (!current || current->groupCode != group->groupCode) groups.setCurrentGroup(group);
    }
    if (!page || !pushChatInterface) co_return;
    ++_chatInterfaceKey;
    QObject* navigator = navigatorOf ? navigatorOf(page) : page.data();
    co_await pushChatInterface(navigator, entry, true);
}

QCoro::Task<void> KORV_INTERFACE_PROVIDER::onTapConversation(QObject* context, User other) {
    const QString me = loginUserInfo().userCode;
    if (other.userCode != me) {
        korv::runDetached(setupPrivateConversation(other), "onTapConversation");
        co_return;
    }
    // The navigator is taken first: the profile page closes before the push.
    const QPointer<QObject> navigator(navigatorOf ? navigatorOf(context) : context);
    const LocalDataFence fence;
    try {
        const QList<RoomMain> rooms = co_await model_room::getPrivateRoom(me);
        if (fence.stale()) co_return;
        const bool exists = !rooms.isEmpty() && !rooms.first().roomcode.isEmpty() &&
                            rooms.first().roomcode != QLatin1String("0") && rooms.first().roomcode != QLatin1String("-1");
        std::shared_ptr<KorvChatData> entry;
        if (exists) {
            const RoomMain& own = rooms.first();
            const auto find = [this, &own]() -> std::shared_ptr<KorvChatData> {
                for (const auto& cd : std::as_const(_personalUserChatData)) {
                    if (cd && cd->heldRoomInfo() && cd->heldRoomInfo()->roomcode == own.roomcode) return cd;
                }
                return nullptr;
            };
            entry = find();
            if (!entry) {
                const RoomStructureOptions download;
                co_await getRoomStructure(me, download);
                if (fence.stale()) co_return;
                entry = find();
            }
            if (entry) {
                entry->getRoomInfo()->setFromMap(own.toJson());
            } else {
                entry = KorvChatData::create({.groupCode = loginUserInfo().groupCode,
                                              .messages = QList<ChatMessagePtr>{},
                                              .roomType = QStringLiteral("2")});
                auto room = std::make_shared<RoomMain>(RoomMain::fromJson(own.toJson()));
                entry->setRoomInfo(room);
                entry->setRoomMember({loginUserPtr()});
                getAndsetRoomTitle(*room);
                addChatDataInPersonal(entry);
            }
            entry->getRoomInfo()->private_ = QStringLiteral("1");
            if (navigator && closeCurrentPage) closeCurrentPage(navigator);
            if (!co_await refreshBeforeOpening(*entry->getRoomInfo(), QStringLiteral("CIF.pre Navigator.push()"))) {
                co_return;
            }
        } else {
            entry = KorvChatData::create({.groupCode = loginUserInfo().groupCode,
                                          .messages = QList<ChatMessagePtr>{},
                                          .roomType = QStringLiteral("2")});
            auto room = std::make_shared<RoomMain>(RoomMain::fromJson(korv::Json::object()));
            room->roomtype = QStringLiteral("2");
            room->private_ = QStringLiteral("1");
            entry->setRoomInfo(room);
            entry->setRoomMember({loginUserPtr()});
            getAndsetRoomTitle(*room);
            if (!co_await refreshBeforeOpening(
                    *room, QStringLiteral("MIF.setupPrivateConversation.CIF.pre Navigator.push()"))) {
                co_return;
            }
        }
        if (!navigator || !pushChatInterface) co_return;
        ++_chatInterfaceKey;
        co_await pushChatInterface(navigator, entry, !exists);
    } catch (const std::exception& e) {
        qaivDebugPrint(QStringLiteral("[onTapConversation] 내방 이동 실패: ") + QString::fromUtf8(e.what()));
    }
}
