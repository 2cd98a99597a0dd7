#pragma once
// The screens the chat tab opens that belong to other parts of the app: the
// chat room, the room's member list, the settings. Those parts
// install the real object (utils/app_wiring.cpp); until then each opener
// logs "not wired" once and answers at once with no result.
#include <QString>
#include <qcoro/qcorotask.h>

#include "common/sink_slot.h"
#include "models/korv_chat_data.h"
#include "models/korv_enums.h"

class QWidget;

class ChatListRoutesSink : public SinkSlot<ChatListRoutesSink> {
public:
    static constexpr const char* kSinkName = "ChatListRoutesSink";
    virtual ~ChatListRoutesSink() = default;

    // Each opener completes when the opened screen has closed, with its result.
    virtual QCoro::Task<QString> openRoom(QWidget* context, KorvChatDataPtr chat, KORVROOMTYPE scope,
                                          QString searchKeyword) {
        notWired("openRoom");
        co_return QString();
    }
    // A room prepared by the creation sheet, opened as new (its first
    // message makes it on the server, unless the sheet already did).
    virtual QCoro::Task<QString> openNewRoom(QWidget* context, KorvChatDataPtr chat) {
        notWired("openNewRoom");
        co_return QString();
    }
    virtual QCoro::Task<QString> openMemberList(QWidget* context, KorvChatDataPtr chat) {
        notWired("openMemberList");
        co_return QString();
    }
    virtual QCoro::Task<QString> openSettings(QWidget* context) {
        notWired("openSettings");
        co_return QString();
    }
    // Pushes a page the tab made (it signals closeRequested() to close) and
    // completes when it has closed. Not installed: the page is dropped.
    virtual QCoro::Task<void> showPage(QWidget* page);
};
