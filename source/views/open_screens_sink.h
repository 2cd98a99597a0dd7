#pragma once
// The screens the real-time link refreshes or informs when they are open:
// the legacy chat room screen, the newer chat room's presence and message
// list controllers, the chat list and the group list. Until those screens
// exist, none is open.
#include <QString>

#include "common/sink_slot.h"

class OpenScreensSink : public SinkSlot<OpenScreensSink> {
public:
    virtual ~OpenScreensSink() = default;

    // The legacy chat room screen: mounted and on screen, and its room.
    virtual bool legacyChatRoomMounted() { return false; }
    virtual QString legacyChatRoomCode() { return {}; }
    virtual void legacyResendPresenceOnReconnect() {}
    // Marks the room inactive and tells the server (room code "inactive").
    virtual void legacySetInactiveCif() {}
    virtual void legacyUpdateRecentChatmessages(const QString& description) {}
    virtual void legacyRefresh() {}

    // The newer chat room screen's controllers.
    virtual bool chatRoomControllerOpen() { return false; }
    virtual void presenceResendOnReconnect() {}
    virtual void presenceOnAppHidden() {}
    // Sets the heartbeat period to 10 s.
    virtual void presenceOnAppInactive() {}
    virtual bool messageListControllerOpen() { return false; }
    virtual void messageListDeepSyncOnReconnect() {}

    virtual bool chatListMounted() { return false; }
    virtual void chatListRefresh() {}
    virtual bool groupListMounted() { return false; }
    virtual void groupListRefresh() {}
};
