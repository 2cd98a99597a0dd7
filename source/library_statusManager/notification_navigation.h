#pragma once
// How the notification router reaches the window's screens: the room over its
// group home, the box and board navigators, the project report page and the
// group list. The app shell installs the window's navigation; until then the
// defaults log "not wired" and open nothing.
#include <memory>
#include <optional>

#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

#include "common/sink_slot.h"
#include "models/group_main.h"

class ChatMessage;
class KorvChatData;
class RoomMain;

// One room to open: the group home under it shows homeGroup on tab homeTab.
struct NotificationRoomRequest {
    std::shared_ptr<KorvChatData> chat;
    std::shared_ptr<GroupMain> homeGroup;
    int homeTab = 0;
    bool isNew = false;
    bool isPrivate = false;
    QString initialMessageCode;
    QString description;
};

struct NotificationReportRequest {
    std::shared_ptr<RoomMain> room;
    QList<std::shared_ptr<ChatMessage>> messages;
    GroupType groupType = GroupType::UNDEFINED;
    bool mayViewBriefing = false;
    bool isCreator = false;
    std::optional<QString> briefingDate;
};

class NotificationNavigation : public SinkSlot<NotificationNavigation> {
public:
    static constexpr const char* kSinkName = "NotificationNavigation";
    virtual ~NotificationNavigation() = default;

    // The window has a navigator to push on.
    virtual bool hasNavigator() {
        notWired("hasNavigator");
        return false;
    }
    // Whether an unsaved box response may be left (asks the user when one is open).
    virtual QCoro::Task<bool> confirmLeave();
    // Shows the group home (reusing one of the group that is on screen) with
    // the room on top; completes when the room's screen has closed.
    virtual QCoro::Task<void> openRoom(NotificationRoomRequest request);
    virtual QCoro::Task<void> openBox(QString boxCode, QString description, QString groupCode, QString responseCode,
                                      QString focusSketchUserCode);
    virtual QCoro::Task<void> openBoardArticle(QString articleId, qint64 boardId, QString groupCode,
                                               std::optional<qint64> commentId, QString description);
    virtual void openProjectRoomReport(NotificationReportRequest request) { notWired("openProjectRoomReport"); }
    // Replaces the stack by the group list.
    virtual void moveToGroupList() { notWired("moveToGroupList"); }
};
