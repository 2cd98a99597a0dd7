#pragma once
// Server operations on rooms.
#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

#include "common/korv_json.h"

class RoomMain;

// The room's notice articles changed since modifydate (all when empty); an
// empty list on failure.
QCoro::Task<QList<korv::Json>> getRoomArticles(QString roomCode, QString modifydate = QString());

namespace model_room {
// Writes downloaded rooms to the local room table (new rows inserted, known
// rows updated); update is passed on to the batch writer.
QCoro::Task<void> recordRoomInfo(QList<RoomMain> rooms, QString description, bool update);
}  // namespace model_room
