#include "models/room_rows.h"

#include <QSet>

#include "common/debug_log.h"
#include "lib_data/box_sync/local_data_epoch.h"
#include "lib_data/korv_sqlite_db.h"
#include "library_statusManager/korv_interface_provider.h"
#include "models/room_structure.h"

using korv::Json;

namespace model_room {

Json roomRow(const RoomMain& room) {
    return Json{{"roomcode", KorvDatabaseHelper::storedKeyOf(room.roomcode)},
                {"type", room.roomtype.toStdString()},
                {"lastread", room.lastRead.toStdString()},
                {"data", room.toJson().dump()},
                {"state", room.isDeleted ? "Y" : "N"}};
}

QCoro::Task<void> recordRoomInfo(QList<RoomMain> rooms, QString description, bool update,
                                 std::optional<qint64> startedAtEpoch) {
    if (startedAtEpoch && *startedAtEpoch != localDataEpoch()) {
        qaivDebugPrint(QStringLiteral("recordRoomInformations(): ") + description +
                       QStringLiteral(" — 로컬 데이터가 비워진 뒤라 저장 생략"));
        co_return;
    }
    QList<RoomMainPtr>& stored = storedRoomInfoList();
    std::stable_sort(stored.begin(), stored.end(),
                     [](const RoomMainPtr& a, const RoomMainPtr& b) { return a->modifydate < b->modifydate; });
    QSet<QString> storedCodes;
    for (const RoomMainPtr& r : std::as_const(stored)) storedCodes.insert(r->roomcode);
    KorvDatabaseHelper::Rows inserts;
    KorvDatabaseHelper::Rows updates;
    for (const RoomMain& room : std::as_const(rooms)) {
        (storedCodes.contains(room.roomcode) ? updates : inserts).push_back(roomRow(room));
    }
    qaivDebugPrint(QStringLiteral("recordRoomInformations(): ") + description);
    KorvDatabaseHelper* db = KORV_INTERFACE_PROVIDER::instance().databaseHelper();
    if (!db) co_return;
    KorvChunkOptions options;
    options.enableUpdate = update;
    if (!inserts.empty()) {
        co_await db->insertBatchInChunks(QStringLiteral("korv_room"), QStringLiteral("roomcode"), std::move(inserts),
                                         QStringLiteral("recordRoomInfo.insert_rows(") + description + QLatin1Char(')'),
                                         false, options);
    }
    if (!updates.empty()) {
        co_await db->insertBatchInChunks(QStringLiteral("korv_room"), QStringLiteral("roomcode"), std::move(updates),
                                         QStringLiteral("recordRoomInfo.update_rows(") + description + QLatin1Char(')'),
                                         true, options);
    }
}

}  // namespace model_room

QCoro::Task<RoomMainPtr> getRoomFromLocalDB(QString roomCode) {
    if (roomCode.isEmpty() || roomCode == QLatin1String("0")) co_return RoomMainPtr{};
    KorvDatabaseHelper* db = KORV_INTERFACE_PROVIDER::instance().databaseHelper();
    if (!db) co_return RoomMainPtr{};
    const std::optional<Json> row = co_await db->loadRoom(roomCode);
    if (!row) co_return RoomMainPtr{};
    const auto data = row->find("data");
    const QString text =
        data != row->end() && data->is_string() ? QString::fromStdString(data->get<std::string>()) : QString();
    if (text.isEmpty()) co_return RoomMainPtr{};
    try {
        auto room = std::make_shared<RoomMain>(RoomMain::fromJson(Json::parse(text.toStdString())));
        if (room->isDeleted) co_return RoomMainPtr{};
        co_return room;
    } catch (const std::exception& e) {
        qaivDebugPrint(QStringLiteral("ERROR getRoomFromLocalDB() roomCode: ") + roomCode + QLatin1Char(' ') +
                       QString::fromUtf8(e.what()));
    }
    co_return RoomMainPtr{};
}
