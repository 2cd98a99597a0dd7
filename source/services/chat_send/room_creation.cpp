#include "services/chat_send/room_creation.h"

#include <QHash>

#include "common/debug_log.h"
#include "lib_data/localization/korv_localization.h"
#include "library_statusManager/korv_group_provider.h"
#include "library_statusManager/korv_interface_provider.h"
#include "library_statusManager/room_title_helper.h"
#include "models/group_main.h"
#include "models/room_main.h"
#include "models/room_operations.h"
#include "platform/async.h"
#include "platform/net_errors.h"
#include "services/chat_send/chat_send_ui.h"
#include "services/chat_send/json_field.h"

using korv::Json;

namespace room_creation_detail {

QHash<const KorvChatData*, std::shared_ptr<korv::Completer<bool>>>& inFlight() {
    static QHash<const KorvChatData*, std::shared_ptr<korv::Completer<bool>>> map;
    return map;
}

QString me() { return KORV_INTERFACE_PROVIDER::instance().loginUserInfo().userCode; }

void alertKey(const QString& titleKey, const QString& key) {
    ChatSendUiSink::instance().alert(titleKey, korv_localization::getLocalizedLabel(key));
}

Json memberRecords(RoomMain& room) {
    Json out = Json::array();
    for (const UserPtr& u : room.memberSetupCompletion()) {
        if (u) out.push_back(u->toJson());
    }
    return out;
}


}  // namespace room_creation_detail

using namespace room_creation_detail;

QCoro::Task<bool> guardedCreateRoom(KorvChatDataPtr chat, std::function<QCoro::Task<bool>()> action) {
    const KorvChatData* key = chat.get();
    if (auto running = inFlight().value(key)) co_return co_await running->wait();
    auto pending = korv::Completer<bool>::create();
    // Checked and inserted without a wait in between: one creation per handle.
    inFlight().insert(key, pending);
    auto started = korv::startDetached(action());
    started->onComplete([pending, key, chat](const korv::Completer<bool>::Result& r) {
        if (inFlight().value(key) == pending) inFlight().remove(key);
        if (r.index() == 1) {
            pending->complete(std::get<1>(r));
        } else {
            pending->fail(std::get<2>(r));
        }
    });
    co_return co_await pending->wait();
}

QCoro::Task<bool> apiCreateNewRoom(KorvChatDataPtr chat) {
    std::function<QCoro::Task<bool>()> action = [chat] { return _apiCreateNewRoomImpl(chat); };
    co_return co_await guardedCreateRoom(chat, action);
}

QCoro::Task<bool> _apiCreateNewRoomImpl(KorvChatDataPtr chat) {
    RoomMainPtr room = chat->getRoomInfo();
    if (!room) co_return false;
    const QString kind = room->private_;
    QString code;
    if (kind == QLatin1String("0") || kind == QLatin1String("3")) {
        const Json members = memberRecords(*room);
        if (members.empty()) {
            alertKey(QString(), QStringLiteral("chat_room_create_failed_c2"));
            co_return false;
        }
        if (kind == QLatin1String("0")) {
            code = co_await model_room::makeChatRoom(chat->groupCode, members, 0);
            if (code.isEmpty()) {
                alertKey(QString(), QStringLiteral("chat_room_create_failed"));
                co_return false;
            }
        } else {
            code = co_await model_room::makeChatRoom(room->groupcode, members, 3, room->private_information);
            if (code.isEmpty()) code = co_await recoverPrivateRoomAfterLostResponse(chat);
            if (code.isEmpty()) {
                alertKey(QString(), QStringLiteral("chat_room_create_failed"));
                co_return false;
            }
            if (!room->private_information.is_object() || !room->private_information.contains("roomcode")) {
                const QList<RoomMain> fetched =
                    co_await model_room::getRoomByRoomCode(me(), code, QStringLiteral("do api chatDrive"));
                if (!fetched.isEmpty()) {
                    auto fresh = std::make_shared<RoomMain>(fetched.first());
                    chat->setRoomInfo(fresh);
                    room = chat->getRoomInfo();
                }
            }
            KORV_INTERFACE_PROVIDER::instance().addChatDataInPersonal(chat, true);
        }
    } else if (kind == QLatin1String("1")) {
        code = co_await model_room::makeMyPrivateChatRoom(KORV_INTERFACE_PROVIDER::instance().loginUserInfo());
        if (code.isEmpty()) code = co_await recoverPrivateRoomAfterLostResponse(chat);
        if (code.isEmpty()) co_return false;
    } else if (kind == QLatin1String("2")) {
        code = room->roomcode;
    } else if (kind == QLatin1String("4")) {
        QStringList members;
        for (const UserPtr& u : room->memberSetupCompletion()) {
            if (u) members << u->userCode;
        }
        code = co_await model_room::createProjectRoom(room->groupcode, room->roomname, me(), members,
                                                      room->private_information);
        if (code.isEmpty()) {
            alertKey(QString(), QStringLiteral("chat_room_create_failed"));
            co_return false;
        }
    } else {
        qaivDebugPrint(QStringLiteral("[C1] _apiCreateNewRoomImpl 미지 private=") + kind + QStringLiteral(" — 생성 중단"));
        co_return false;
    }
    if (!room) co_return false;
    room->roomcode = code;
    const korv::TimePoint now = korv::nowMicros();
    room->insertdate = now;
    room->joiningdate = now;
    room->modifydate = now;
    chat->show();
    KORV_INTERFACE_PROVIDER::instance().addChatDriverToUserChatData(chat);
    ChatSendUiSink::instance().onRoomCreated(chat);
    co_return true;
}

QCoro::Task<QString> recoverPrivateRoomAfterLostResponse(KorvChatDataPtr chat) {
    try {
        const QString self = me();
        if (self.isEmpty() || self == QLatin1String("0")) co_return QString();
        RoomMainPtr room = chat->getRoomInfo();
        if (!room) co_return QString();
        QList<RoomMain> found;
        if (room->private_ == QLatin1String("3")) {
            QString other;
            for (const QString& c : room->memberCodes) {
                if (!c.isEmpty() && c != self) {
                    other = c;
                    break;
                }
            }
            if (other.isEmpty()) co_return QString();
            found = co_await model_room::getPrivateRoom(self, room->groupcode, other);
        } else if (room->private_ == QLatin1String("1")) {
            found = co_await model_room::getPrivateRoom(self);
        } else {
            co_return QString();
        }
        if (!found.isEmpty() && isServerRoomCode(found.first().roomcode)) {
            qaivDebugPrint(QStringLiteral("[P0-b] 응답유실 회수 성공: private=") + room->private_ +
                           QStringLiteral(" roomCode=") + found.first().roomcode);
            co_return found.first().roomcode;
        }
    } catch (...) {
        qaivDebugPrint(QStringLiteral("[P0-b] 응답유실 회수 실패(무시): ") + korv::errorText(std::current_exception()));
    }
    co_return QString();
}

QCoro::Task<bool> rehydratePrivateRoomFromServer(KorvChatDataPtr chat) {
    RoomMainPtr room = chat->getRoomInfo();
    if (!room || room->private_ != QLatin1String("3")) co_return false;
    const QString self = me();
    QString other = jsonField(room->private_information, "usercode1");
    if (other.isEmpty() || other == self) {
        const QString second = jsonField(room->private_information, "usercode2");
        other = second.isEmpty() || second == self ? QString() : second;
    }
    if (other.isEmpty()) {
        for (const QString& c : room->memberCodes) {
            if (!c.isEmpty() && c != self) {
                other = c;
                break;
            }
        }
    }
    if (other.isEmpty()) {
        qaivDebugPrint(QStringLiteral("[rehydratePrivateRoom] 상대방 userCode 추출 실패 — 서버 조회 스킵"));
        co_return false;
    }
    try {
        const QList<RoomMain> found = co_await model_room::getPrivateRoom(self, room->groupcode, other);
        if (found.isEmpty() || !isServerRoomCode(found.first().roomcode)) co_return false;
        auto server = std::make_shared<RoomMain>(found.first());
        chat->setRoomInfo(server);
        chat->groupCode = server->groupcode;
        chat->roomType = server->roomtype;
        KORV_INTERFACE_PROVIDER::instance().addChatDataInPersonal(chat, true);
        qaivDebugPrint(QStringLiteral("[rehydratePrivateRoom] 서버에서 회복 — roomCode=") + server->roomcode +
                       QStringLiteral(" other=") + other);
        co_return true;
    } catch (...) {
        qaivDebugPrint(QStringLiteral("[rehydratePrivateRoom] 조회 실패: ") + korv::errorText(std::current_exception()));
    }
    co_return false;
}

namespace room_creation_detail {

KorvChatDataPtr newHandle(const QString& groupCode, const RoomMainPtr& room) {
    KorvChatData::Init init;
    init.groupCode = groupCode;
    init.roomType = QStringLiteral("2");
    init.messages = QList<ChatMessagePtr>();
    init.roomInfo = room;
    return KorvChatData::create(init);
}

RoomMainPtr localRoom(const QString& groupCode) {
    const korv::TimePoint now = korv::nowMicros();
    auto room = std::make_shared<RoomMain>(groupCode, now, now, now, QString(), QString(), QString(), QString(),
                                           QStringLiteral("2"));
    return room;
}

bool actorLeft(const RoomMain& room, const QString& actor) {
    const Json& info = room.private_information;
    if (jsonField(info, "usercode1") == actor) return jsonField(info, "urdelyn1") == QLatin1String("Y");
    if (jsonField(info, "usercode2") == actor) return jsonField(info, "urdelyn2") == QLatin1String("Y");
    return true;
}

void setTitle(const KorvChatDataPtr& chat) {
    if (RoomMainPtr r = chat->heldRoomInfo()) getAndsetRoomTitle(*r);
}

}  // namespace room_creation_detail

QCoro::Task<KorvChatDataPtr> complete_makeChat(QList<UserPtr> users, User actor) {
    auto& session = KORV_INTERFACE_PROVIDER::instance();
    const QString self = me();
    if (actor.userCode != self && actor.userCode != QLatin1String("1")) co_return KorvChatDataPtr();
    const auto caution = [](const QString& key) { alertKey(QStringLiteral("caution_wait_label"), key); };

    QList<UserPtr> members;
    members << std::make_shared<User>(actor);
    if (!users.isEmpty() && users.first() && users.first()->userCode == actor.userCode) {
        const QList<RoomMain> found = co_await model_room::getPrivateRoom(actor.userCode);
        if (found.isEmpty()) {
            // The server answers a room with code "0" when there is none; nothing at all is a failed lookup.
            qaivDebugPrint(QStringLiteral("[complete_makeChat] 내 방 조회 응답 없음"));
            caution(QStringLiteral("chatroom_member_add_failed"));
            co_return KorvChatDataPtr();
        }
        if (found.first().roomcode == QLatin1String("0")) {
            RoomMainPtr room = localRoom(QStringLiteral("0"));
            room->private_ = QStringLiteral("1");
            room->roomcode.clear();
            room->setMemberByUserList(members);
            room->memberCodes = {actor.userCode};
            KorvChatDataPtr chat = newHandle(QStringLiteral("0"), room);
            setTitle(chat);
            co_return chat;
        }
        KorvChatDataPtr chat = session.getChatDataByRoomCode(found.first().roomcode);
        if (chat) setTitle(chat);
        co_return chat;
    }

    QString groupOfFirst;
    bool sameGroup = true;
    for (const UserPtr& u : users) {
        if (!u) continue;
        members << u;
        if (u->userCode == self) continue;
        if (groupOfFirst.isEmpty()) {
            groupOfFirst = u->groupCode;
        } else if (u->groupCode != groupOfFirst) {
            sameGroup = false;
        }
    }
    if (members.size() < 2 || !sameGroup) {
        caution(sameGroup ? QStringLiteral("chatroom_member_add_failed") : QStringLiteral("chat_member_must_be_in_group"));
        co_return KorvChatDataPtr();
    }
    const QString firstGroup = users.first() ? users.first()->groupCode : QString();
    std::shared_ptr<GroupMain> group;
    for (const auto& g : KORV_GROUP_PROVIDER::instance().userGroups()) {
        if (g && g->groupCode == firstGroup) {
            group = g;
            break;
        }
    }
    if (actor.userCode == self) {
        if (!group) {
            caution(QStringLiteral("chat_group_add_failed"));
            co_return KorvChatDataPtr();
        }
        co_await session.updateLoginUserInfo(*group, actor);
    }
    const QString groupCode = group ? group->groupCode : firstGroup;
    RoomMainPtr room = localRoom(groupCode);
    KorvChatDataPtr chat = newHandle(groupCode, room);

    if (members.size() == 2) {
        const QString other = members.last()->userCode;
        const QList<RoomMain> found = co_await model_room::getPrivateRoom(actor.userCode, groupCode, other);
        if (found.isEmpty()) {
            qaivDebugPrint(QStringLiteral("[complete_makeChat] 1:1 방 조회 응답 없음 other=") + other);
            caution(QStringLiteral("chatroom_member_add_failed"));
            co_return KorvChatDataPtr();
        }
        const RoomMain& server = found.first();
        if (server.roomcode != QLatin1String("0") && !actorLeft(server, actor.userCode)) {
            if (KorvChatDataPtr loaded = session.getChatDataByRoomCode(server.roomcode)) {
                setTitle(loaded);
                co_return loaded;
            }
            chat->setRoomInfo(std::make_shared<RoomMain>(server));
        } else if (server.roomcode == QLatin1String("0")) {
            auto fresh = std::make_shared<RoomMain>(server);
            fresh->groupcode = groupCode;
            fresh->private_ = QStringLiteral("3");
            fresh->private_information = Json{{"usercode1", actor.userCode.toStdString()},
                                              {"usercode2", other.toStdString()}};
            chat->setRoomInfo(fresh);
        } else {
            chat->setRoomInfo(std::make_shared<RoomMain>(server));
        }
    } else {
        room->private_ = QStringLiteral("0");
    }
    if (RoomMainPtr r = chat->heldRoomInfo()) {
        r->setMemberByUserList(members);
        r->memberCodes.clear();
        for (const UserPtr& u : members) r->memberCodes << u->userCode;
    }
    chat->messages.clear();
    setTitle(chat);
    co_return chat;
}
