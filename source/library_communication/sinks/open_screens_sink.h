#pragma once
// The screens the real-time link refreshes or informs when they are open:
// the legacy chat room screen, the newer chat room's presence and message
// list controllers, the chat list and the group list. The neutral answer:
// none is open.
// The program installs the real object (see utils/app_entry.cpp); until then
// every method answers neutrally and logs "not wired" once (common/sink_slot.h).
#include <QString>

#include "common/sink_slot.h"

class OpenScreensSink : public SinkSlot<OpenScreensSink> {
public:
    static constexpr const char* kSinkName = "OpenScreensSink";
    virtual ~OpenScreensSink() = default;

    // The legacy chat room screen: mounted and on screen, and its room.
    virtual bool legacyChatRoomMounted() {
        notWired("legacyChatRoomMounted");
        return false;
    }
    virtual QString legacyChatRoomCode() {
        notWired("legacyChatRoomCode");
        return {};
    }
    virtual void legacyResendPresenceOnReconnect() { notWired("legacyResendPresenceOnReconnect"); }
    // Marks the room inactive and tells the server (room code "inactive").
    virtual void legacySetInactiveCif() { notWired("legacySetInactiveCif"); }
    virtual void legacyUpdateRecentChatmessages(const QString& description) { notWired("legacyUpdateRecentChatmessages"); }
    virtual void legacyRefresh() { notWired("legacyRefresh"); }

    // The newer chat room screen's controllers.
    virtual bool chatRoomControllerOpen() {
        notWired("chatRoomControllerOpen");
        return false;
    }
    virtual void presenceResendOnReconnect() { notWired("presenceResendOnReconnect"); }
    virtual void presenceOnAppHidden() { notWired("presenceOnAppHidden"); }
    // Sets the heartbeat period to 10 s.
    virtual void presenceOnAppInactive() { notWired("presenceOnAppInactive"); }
    virtual bool messageListControllerOpen() {
        notWired("messageListControllerOpen");
        return false;
    }
    virtual void messageListDeepSyncOnReconnect() { notWired("messageListDeepSyncOnReconnect"); }

    virtual bool chatListMounted() {
        notWired("chatListMounted");
        return false;
    }
    virtual void chatListRefresh() { notWired("chatListRefresh"); }
    virtual bool groupListMounted() {
        notWired("groupListMounted");
        return false;
    }
    virtual void groupListRefresh() { notWired("groupListRefresh"); }
};
