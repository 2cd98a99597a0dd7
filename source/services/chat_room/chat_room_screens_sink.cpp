#include "services/chat_room/chat_room_screens_sink.h"

#include "platform/async.h"
#include "services/chat_room/chat_message_list_controller.h"
#include "services/chat_room/chat_presence_controller.h"

bool ChatRoomScreensSink::messageListControllerOpen() { return ChatMessageListController::current() != nullptr; }

void ChatRoomScreensSink::messageListDeepSyncOnReconnect() {
    if (auto* controller = ChatMessageListController::current()) {
        korv::runDetached(controller->deepSyncOnReconnect(), "CIF_V2 reconnect deep sync");
    }
}

// ---- presence of the open room
bool ChatRoomScreensSink::chatRoomControllerOpen() { return ChatPresenceController::active() != nullptr; }

void ChatRoomScreensSink::presenceResendOnReconnect() {
    if (auto* presence = ChatPresenceController::active()) presence->resendPresenceOnReconnect();
}

void ChatRoomScreensSink::presenceOnAppHidden() {
    if (auto* presence = ChatPresenceController::active()) presence->onAppHidden();
}

void ChatRoomScreensSink::presenceOnAppInactive() {
    if (auto* presence = ChatPresenceController::active()) presence->onAppInactive();
}
