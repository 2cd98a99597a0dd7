#include "models/room_operations.h"

#include "common/debug_log.h"
#include "lib_data/http_helpers/http_chat_helper.h"
#include "models/room_main.h"

QCoro::Task<QList<korv::Json>> getRoomArticles(QString roomCode, QString modifydate) {
    auto client = HttpChatHelper::create();
    QList<korv::Json> articles = co_await client->getArticles(roomCode, modifydate);
    korv::Json list = korv::Json::array();
    for (const auto& a : std::as_const(articles)) list.push_back(a);
    qaivDebugPrint(QStringLiteral("getRoomArticles() 📦 JSON 수신 용량: ") +
                   QString::number(static_cast<double>(list.dump().size()) / 1024.0) + QStringLiteral(" kb"));
    co_return articles;
}

namespace model_room {

QCoro::Task<void> recordRoomInfo(QList<RoomMain> rooms, QString description, bool update) {
    Q_UNUSED(update);
    qaivDebugPrint(QStringLiteral("recordRoomInformations(): ") + description);
    for (const RoomMain& room : rooms) co_await room.record(description);
}

}  // namespace model_room
