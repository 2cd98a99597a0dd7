#pragma once
// The per-room actions of the chat tab: the user's room preferences (mute,
// pin, favourite, tags) kept locally and sent to the server, and leaving a
// room with its confirmations.
#include <QList>
#include <qcoro/qcorotask.h>

#include "common/korv_json.h"
#include "models/korv_chat_data.h"

class QWidget;

namespace chat_room_actions {

// The user's preference record of a room, as the server takes it.
korv::Json preferenceRecord(KorvChatData& chat);
// Sends one room's record without waiting; the room's members are told to
// reload it afterwards.
void updataUserRoomPreference(const KorvChatDataPtr& chat);
// One request for several rooms, no signal; nothing for an empty list.
QCoro::Task<void> updataUserRoomPreferenceBatch(QList<KorvChatDataPtr> chats);
// Flip the flag, store it for the room, send the record.
void toggleRoomMute(const KorvChatDataPtr& chat);
void toggleRoomPin(const KorvChatDataPtr& chat);

// The leave record of one room: what the server needs to take this user out
// of it (the user's other rooms are not sent).
korv::Json leaveRecord(const RoomMain& room);
// Asks, tells the server and, once it agreed, removes the room from this
// device. False when the user cancelled or something failed (then shown).
QCoro::Task<bool> leaveRoom(QWidget* context, KorvChatDataPtr chat);

}  // namespace chat_room_actions
