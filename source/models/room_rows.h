#pragma once
// Rows of table "korv_room": the batch writer of downloaded rooms and the
// reader of one stored room.
#include <optional>

#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

#include "common/korv_json.h"
#include "models/room_main.h"

namespace model_room {
// The row of one room: roomcode, type, lastread, data, state ("Y" deleted).
korv::Json roomRow(const RoomMain& room);
// Rooms read at the last launch-time set-up are updated, the others inserted
// (with update replacing a row that exists). Started without waiting by the
// download, so it takes the local-data epoch the download began in and writes
// nothing once a flush has raised it.
QCoro::Task<void> recordRoomInfo(QList<RoomMain> rooms, QString description, bool update,
                                 std::optional<qint64> startedAtEpoch = std::nullopt);
}  // namespace model_room

// The stored room of that code, unless it is missing, deleted or unreadable.
QCoro::Task<RoomMainPtr> getRoomFromLocalDB(QString roomCode);
