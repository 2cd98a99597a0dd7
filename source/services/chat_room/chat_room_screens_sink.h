#pragma once
// What the real-time link reaches of an open chat room: the message list
// controller of the room on top (its deep sync after a reconnect) and the
// presence controller of the room entered last. The other
// screens of OpenScreensSink keep their neutral answers until they are built.
#include "library_communication/sinks/open_screens_sink.h"

class ChatRoomScreensSink : public OpenScreensSink {
public:
    bool messageListControllerOpen() override;
    void messageListDeepSyncOnReconnect() override;

    // The presence controller of the room entered last.
    bool chatRoomControllerOpen() override;
    void presenceResendOnReconnect() override;
    void presenceOnAppHidden() override;
    void presenceOnAppInactive() override;
};
