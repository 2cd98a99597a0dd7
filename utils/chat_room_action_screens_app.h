#pragma once
// The screens the room's bubble actions open that this program has built; the
// composition root installs it. What is not built yet keeps the seam's
// neutral default.
#include "views/chat_room/actions/chat_room_action_screens.h"

class AppChatRoomActionScreens final : public chat_room_actions::ChatRoomActionScreens {
public:
    // The reply thread sheet over the room; a picked message closes it, then
    // the room jumps to it through onSelect.
    void openReplyThread(QWidget* context, QList<ChatMessagePtr> replies, QString groupCode, ChatMessagePtr parent,
                         std::function<void(QString)> onSelect) override;
    // Finds the message's schedules (known ones, else the AI reading) and
    // says what came of it; the list of them opens once its screen exists.
    void openSchedulesOf(QWidget* context, ChatMessagePtr message) override;
};
