#pragma once
// Server operations on rooms: lookups, creation, project-room colour and room
// information updates. Each makes a fresh REST client for its one call and
// hands back the client's neutral value on failure.
#include <memory>
#include <optional>

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include "common/korv_json.h"
#include "lib_data/http_helpers/rest_result.h"
#include "models/room_main.h"
#include "models/user.h"

class User;

// The room's notice articles changed since modifydate (all when empty).
QCoro::Task<korv::rest::Result<QList<korv::Json>>> getRoomArticles(QString roomCode, QString modifydate = QString());

namespace model_room {

// Writes the room's row and redraws the session's screens; failures of either
// are logged and ignored (an optimistic local change must not fail its caller).
QCoro::Task<void> recordAndNotify(std::shared_ptr<RoomMain> room, QString desc);

// Empty when either code is empty or "0" (nothing is sent), not found, or failed.
QCoro::Task<QList<RoomMain>> getRoomByRoomCode(QString userCode, QString roomCode, QString desc);
QCoro::Task<QList<RoomMain>> getPrivateRoom(QString userCode, QString groupCode = QString(),
                                            QString otherUserCode = QString());
// The group's public rooms for the administration pages: type "1" only, each
// room code once, in the server's order.
QCoro::Task<QList<RoomMain>> admin_getRoomInfomationForGroup(QString groupCode);

// A personal room with these interlocutors; its code, "" on failure or after 5 s.
QCoro::Task<QString> makeChatRoom(QString groupCode, korv::Json interlocutors, int privateKind = 0,
                                  korv::Json privateInformation = korv::Json::object());
// A named public room; the server's result maps, empty on failure.
QCoro::Task<QList<korv::Json>> makeChatRoom2(QString groupCode, QString roomName, korv::Json interlocutors);
// The signed-in user's private room with that user (made when missing); "" on failure.
QCoro::Task<QString> makeMyPrivateChatRoom(User user);
// "" on failure, on a refusal or after 5 s.
QCoro::Task<QString> createProjectRoom(QString groupCode, QString roomName, QString creatorCode,
                                       QStringList interlocutors,
                                       korv::Json privateInformation = korv::Json::object(),
                                       std::optional<qint64> roomColor = std::nullopt, QString roomImage = QString());
// The same, sending each member's full record, creator first.
QCoro::Task<QString> createProjectRoomWithMembers(QString groupCode, QString roomName, QString creatorCode,
                                                  QList<UserPtr> members, std::optional<qint64> roomColor,
                                                  QString roomImage);
// Shows the new colour at once (stored, listeners told); puts the old one back
// the same way when the server refuses. True when the server took it.
QCoro::Task<bool> setProjectRoomColor(std::shared_ptr<RoomMain> room, qint64 colorIndex);

// Posts the fields, then tells the room's members to reload their rooms,
// whatever the outcome. The server's decoded answer, none on failure.
QCoro::Task<std::optional<korv::Json>> updateRoomInformation(QList<QPair<QString, QString>> fields, RoomMain room);
// Posts the JSON text; with a room, then tells its members. The answer text,
// none on failure.
QCoro::Task<std::optional<QString>> updateUserRoomInformation(QString jsonText,
                                                              std::optional<RoomMain> roomInfo = std::nullopt);

}  // namespace model_room
