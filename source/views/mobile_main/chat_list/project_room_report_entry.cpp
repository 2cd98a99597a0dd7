#include "views/mobile_main/chat_list/project_room_report_entry.h"

#include <QPointer>
#include <QWidget>

#include "common/debug_log.h"
#include "library_statusManager/korv_interface_provider.h"
#include "models/message_pool.h"
#include "models/project_room_operations.h"
#include "platform/async.h"
#include "views/mobile_main/chat_list/chat_list_routes.h"

namespace project_room_entry {

ProjectRoomReportParams reportParams(RoomMainPtr room, const std::optional<ProjectRoomMeta>& meta, bool openBriefing,
                                     GroupType groupType) {
    ProjectRoomReportParams p;
    p.room = room;
    p.groupType = groupType;
    p.isCreator = meta && meta->isCreator;
    const bool shared = meta && meta->shareWithTeachers;  // the viewer is a teacher here
    p.showBriefing = p.isCreator || shared || openBriefing;
    if (openBriefing && room && !room->briefingDate.isEmpty()) p.briefingDate = room->briefingDate;
    p.openBriefing = openBriefing;
    return p;
}

QCoro::Task<void> openProjectRoomReport(QWidget* context, RoomMainPtr room, bool openBriefing, GroupType groupType) {
    auto& session = KORV_INTERFACE_PROVIDER::instance();
    if (!room || session.loginUserInfo().userType != QLatin1String("1")) co_return;
    QList<ChatMessagePtr> messages;
    for (const ChatMessagePtr& m : session.chatMessagePool().list()) {
        if (m && m->roomcode == room->roomcode) messages << m;
    }
    QPointer<QWidget> tab(context);
    std::optional<ProjectRoomMeta> meta;
    try {
        auto read = korv::startDetached(model_room::getProjectRoomMeta(room->roomcode, session.loginUserInfo().userCode));
        meta = co_await read->wait(context);
    } catch (const std::exception& e) {
        // Unreadable metadata: the page still opens, without creator rights.
        qaivDebugPrint(QStringLiteral("[CHATLIST] project room metadata unreadable: ") + QString::fromUtf8(e.what()));
        meta.reset();
    }
    if (!tab) co_return;
    ProjectRoomReportParams params = reportParams(room, meta, openBriefing, groupType);
    params.messages = std::move(messages);
    korv::runDetached(ChatListRoutesSink::instance().showPage(new ProjectRoomReportPage(std::move(params))),
                      "CHATLIST.projectReport");
}

}  // namespace project_room_entry
