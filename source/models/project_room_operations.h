#pragma once
// What the briefing dashboard, the chat list, the room analytics and the room
// settings ask of a project room on the server: its activity, its briefings,
// its metadata, a briefing now, and marking the briefings read.
#include <memory>
#include <optional>

#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

#include "common/korv_json.h"
#include "models/project_room.h"

class RoomMain;

namespace model_room {

QCoro::Task<std::optional<ProjectRoomActivity>> fetchProjectRoomActivity(QString roomCode);
QCoro::Task<ProjectRoomBriefingsResult> fetchProjectRoomBriefingsResult(QString roomCode);
QCoro::Task<QList<ProjectRoomBriefing>> fetchProjectRoomBriefings(QString roomCode);
QCoro::Task<std::optional<ProjectRoomMeta>> getProjectRoomMeta(QString roomCode, QString userCode);
QCoro::Task<std::optional<korv::Json>> triggerProjectRoomBriefing(QString roomCode,
                                                                  std::optional<QString> date = std::nullopt);
// Asks the server to mark the room's briefings read; when it accepted, clears
// the room's new-briefing mark (stored, listeners told). True when accepted.
QCoro::Task<bool> markProjectRoomBriefingReadAll(std::shared_ptr<RoomMain> room);

}  // namespace model_room
