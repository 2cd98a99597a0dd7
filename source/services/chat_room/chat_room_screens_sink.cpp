#include "services/chat_room/chat_room_screens_sink.h"

#include "platform/async.h"
#include "services/chat_room/chat_message_list_controller.h"

bool ChatRoomScreensSink::messageListControllerOpen() { return ChatMessageListController::current() != nullptr; }

void ChatRoomScreensSink::messageListDeepSyncOnReconnect() {
    if (auto* controller = ChatMessageListController::current()) {
        korv::runDetached(controller->deepSyncOnReconnect(), "CIF_V2 reconnect deep sync");
    }
}
