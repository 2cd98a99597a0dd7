#pragma once
// Rooms that exist only on this device until their first send: created on
// the server once per chat handle, recovered when the creation answer was
// lost, and looked up before a one-to-one room is made again.
#include <functional>
#include <memory>

#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

#include "models/korv_chat_data.h"
#include "models/user.h"

// True when the room exists on the server afterwards.
QCoro::Task<bool> apiCreateNewRoom(KorvChatDataPtr chat);
// Concurrent callers of the same handle share one run of the action.
QCoro::Task<bool> guardedCreateRoom(KorvChatDataPtr chat, std::function<QCoro::Task<bool>()> action);
QCoro::Task<bool> _apiCreateNewRoomImpl(KorvChatDataPtr chat);
// The room code the server holds for a memo or one-to-one room, "" when none.
QCoro::Task<QString> recoverPrivateRoomAfterLostResponse(KorvChatDataPtr chat);
// A one-to-one handle re-pointed at the server's room; true when it now has one.
QCoro::Task<bool> rehydratePrivateRoomFromServer(KorvChatDataPtr chat);
// The chat handle to open for the chosen users, or null (after telling the user why).
QCoro::Task<KorvChatDataPtr> complete_makeChat(QList<UserPtr> users, User actor);

// A room code the server issued.
inline bool isServerRoomCode(const QString& code) { return !code.isEmpty() && code != QLatin1String("0"); }
