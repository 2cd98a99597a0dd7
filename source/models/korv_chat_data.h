#pragma once
// The chat context of one room: its RoomMain (always the instance the
// session's room structure holds for that code), its messages in memory (the
// pool's own objects), its type and group, and a little per-room session
// state (unread counters, a new-room flag, a first message to send).
#include <memory>
#include <optional>

#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

#include "common/korv_json.h"
#include "models/korv_enums.h"
#include "models/room_main.h"
#include "models/user.h"

class ChatMessage;
using ChatMessagePtr = std::shared_ptr<ChatMessage>;
class KorvChatData;
using KorvChatDataPtr = std::shared_ptr<KorvChatData>;

// "1" public, "2" personal, anything else undefined.
KORVROOMTYPE parseRoomType(const QString& roomType);

class KorvChatData {
public:
    struct Init {
        std::optional<QString> groupCode;
        std::optional<QList<ChatMessagePtr>> messages;
        RoomMainPtr roomInfo;
        std::optional<QString> roomType;
    };
    KorvChatData();
    explicit KorvChatData(Init init);
    static KorvChatDataPtr create(Init init) { return std::make_shared<KorvChatData>(std::move(init)); }

    QList<ChatMessagePtr> messages;
    QString roomType = QStringLiteral("1");
    QString groupCode = QStringLiteral("0");
    bool isNewRoom = false;
    QString pendingFirstMessage;
    int unreadCount = 0;
    int serverUnreads = 0;

    // Re-points to the room structure's instance of this room, then answers it.
    RoomMainPtr getRoomInfo();
    // The room without re-pointing (what the context holds now).
    const RoomMainPtr& heldRoomInfo() const { return _roomInfo; }
    // Files the room in the structure slot of its code (when there is one) and
    // in the context; rooms of another type than "1" or "2" are ignored.
    void setRoomInfo(RoomMainPtr room);
    // Merges the context's read state into the structure's instance and
    // re-points to it.
    void reconcileRoomInstance();

    int getUnReadCount(const QString& desc = QString());
    void clearServerUnreads() { serverUnreads = 0; }
    void setRoomMember(const QList<UserPtr>& users);
    ChatMessagePtr getRecentMesage() const;
    // Removes the room's rows, pooled messages, events and windows.
    QCoro::Task<bool> removeChatData();
    // Drops the messages sent more than one second before the user joined.
    QCoro::Task<void> removeMessagesBeforeJoin();
    korv::Json toJson() const;
    void show() const;

private:
    RoomMainPtr _roomInfo;
};
