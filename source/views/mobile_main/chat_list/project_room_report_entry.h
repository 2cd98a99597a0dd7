#pragma once
// The one way the chat tab opens a project room's report page: from the
// room's briefing notice (on its briefing) and from the room's menu. Teachers
// only; the page opens even when the room's metadata cannot be read.
#include <optional>

#include <QString>
#include <qcoro/qcorotask.h>

#include "models/group/group_type.h"
#include "models/project_room.h"
#include "models/room_main.h"
#include "views/project_room/project_room_report_page.h"

class QWidget;
class User;

namespace project_room_entry {

// What the page is given, from the room, its metadata (none: unreadable)
// and whether the briefing notice opened it.
ProjectRoomReportParams reportParams(RoomMainPtr room, const std::optional<ProjectRoomMeta>& meta, bool openBriefing,
                                     GroupType groupType);
// Opens the page for a teacher (pushed through the chat list's routes, not
// awaited); does nothing for anyone else. Completes once the page is pushed.
QCoro::Task<void> openProjectRoomReport(QWidget* context, RoomMainPtr room, bool openBriefing, GroupType groupType);

}  // namespace project_room_entry
