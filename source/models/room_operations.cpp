#include "models/room_operations.h"

#include <QSet>

#include "common/debug_log.h"
#include "lib_data/http_helpers/http_chat_helper.h"
#include "lib_data/http_helpers/http_helper.h"
#include "library_communication/korv_communication_service_infomation.h"
#include "library_statusManager/korv_interface_provider.h"
#include "models/announce_after.h"
#include "models/room_main.h"
#include "models/user.h"
#include "platform/net_errors.h"

QCoro::Task<korv::rest::Result<QList<korv::Json>>> getRoomArticles(QString roomCode, QString modifydate) {
    auto client = HttpChatHelper::create();
    korv::rest::Result<QList<korv::Json>> articles = co_await client->getArticles(roomCode, modifydate);
    korv::Json list = korv::Json::array();
    for (const auto& a : std::as_const(articles.value)) list.push_back(a);
    qaivDebugPrint(QStringLiteral("getRoomArticles() 📦 JSON 수신 용량: ") +
                   QString::number(static_cast<double>(list.dump().size()) / 1024.0) + QStringLiteral(" kb"));
    co_return articles;
}

namespace model_room {

namespace {

void announceRoomUpdate(const RoomMain& room) {
    KORV_SOCKETSERVICE_PROVIDER::instance().sendTaskSignal_UPDATE_ROOMINFO(room);
}

}  // namespace

QCoro::Task<void> recordAndNotify(std::shared_ptr<RoomMain> room, QString desc) {
    try {
        co_await room->record(desc);
    } catch (...) {
        qaivDebugPrint(desc + QStringLiteral(" record 실패(무시): ") + korv::errorText(std::current_exception()));
    }
    try {
        KORV_INTERFACE_PROVIDER::instance().notifyListeners();
    } catch (...) {
        qaivDebugPrint(desc + QStringLiteral(" notify 실패(무시): ") + korv::errorText(std::current_exception()));
    }
}

QCoro::Task<QList<RoomMain>> getRoomByRoomCode(QString userCode, QString roomCode, QString desc) {
    auto client = HttpHelper::create();
    co_return co_await client->getRoomByRoomCode(userCode, roomCode, desc);
}

QCoro::Task<QList<RoomMain>> getPrivateRoom(QString userCode, QString groupCode, QString otherUserCode) {
    auto client = HttpHelper::create();
    co_return co_await client->getPrivateRoom(userCode, groupCode, otherUserCode);
}

QCoro::Task<QList<RoomMain>> admin_getRoomInfomationForGroup(QString groupCode) {
    auto client = HttpHelper::create();
    const QList<RoomMain> rooms = co_await client->getRoomGroup(groupCode);
    QList<RoomMain> kept;
    QSet<QString> seen;
    for (const RoomMain& room : rooms) {
        if (room.roomtype != QLatin1String("1")) continue;
        if (seen.contains(room.roomcode)) continue;
        seen.insert(room.roomcode);
        kept << room;
    }
    co_return kept;
}

QCoro::Task<QString> makeChatRoom(QString groupCode, korv::Json interlocutors, int privateKind,
                                  korv::Json privateInformation) {
    auto client = HttpHelper::create();
    co_return co_await client->makeChatRoom(groupCode, std::move(interlocutors), privateKind,
                                            std::move(privateInformation));
}

QCoro::Task<QList<korv::Json>> makeChatRoom2(QString groupCode, QString roomName, korv::Json interlocutors) {
    auto client = HttpHelper::create();
    co_return co_await client->makeChatRoom2(groupCode, roomName, std::move(interlocutors));
}

QCoro::Task<QString> makeMyPrivateChatRoom(User user) {
    auto client = HttpHelper::create();
    co_return co_await client->makeMyPrivateChatRoom(std::move(user));
}

QCoro::Task<QString> createProjectRoom(QString groupCode, QString roomName, QString creatorCode,
                                       QStringList interlocutors, korv::Json privateInformation,
                                       std::optional<qint64> roomColor, QString roomImage) {
    auto client = HttpHelper::create();
    co_return co_await client->createProjectRoom(groupCode, roomName, creatorCode, interlocutors,
                                                 std::move(privateInformation), roomColor, roomImage);
}

QCoro::Task<QString> createProjectRoomWithMembers(QString groupCode, QString roomName, QString creatorCode,
                                                  QList<UserPtr> members, std::optional<qint64> roomColor,
                                                  QString roomImage) {
    korv::Json records = korv::Json::array();
    for (const UserPtr& m : members)
        if (m) records.push_back(m->toJson());
    auto client = HttpHelper::create();
    co_return co_await client->createProjectRoomWith(groupCode, roomName, creatorCode, std::move(records),
                                                     korv::Json::object(), roomColor, roomImage);
}

QCoro::Task<bool> setProjectRoomColor(std::shared_ptr<RoomMain> room, qint64 colorIndex) {
    const std::optional<qint64> previous = room->projectColorIndex;
    room->projectColorIndex = colorIndex;
    co_await recordAndNotify(room, QStringLiteral("setProjectRoomColor"));
    auto client = HttpHelper::create();
    const bool taken = co_await client->patchProjectRoomColor(room->roomcode, colorIndex);
    if (!taken) {
        room->projectColorIndex = previous;
        co_await recordAndNotify(room, QStringLiteral("setProjectRoomColor.rollback"));
    }
    co_return taken;
}

QCoro::Task<std::optional<korv::Json>> updateRoomInformation(QList<QPair<QString, QString>> fields, RoomMain room) {
    auto client = HttpHelper::create();
    const auto announce = [room] { announceRoomUpdate(room); };
    co_return co_await korv_models::announceAfter(client->updateRoomInformation(std::move(fields)), announce);
}

QCoro::Task<std::optional<QString>> updateUserRoomInformation(QString jsonText, std::optional<RoomMain> roomInfo) {
    auto client = HttpHelper::create();
    const auto announce = [roomInfo] {
        if (roomInfo) announceRoomUpdate(*roomInfo);
    };
    co_return co_await korv_models::announceAfter(client->updateUserRoomInformation(std::move(jsonText)), announce);
}

}  // namespace model_room
