#pragma once
// What the message pool, the room pages and the room structure ask of the
// server and of the real-time link. The default asks the REST clients; tests
// may install their own.
#include <memory>
#include <optional>

#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

#include "common/korv_clock.h"
#include "common/korv_json.h"
#include "lib_data/http_helpers/http_chat_helper.h"
#include "lib_data/http_helpers/rest_result.h"

class RoomMain;

// A page of messages (an incremental sync, the all-rooms request or a history
// page) and a missing-message check, as the chat client answers them.
using ChatSyncPage = ChatPageResult;
using MissingMessagesCheck = MissingMessagesAnswer;

class ChatRemote {
public:
    virtual ~ChatRemote() = default;
    static ChatRemote& instance();
    // Tests install their own (not owned); nullptr restores the default.
    static void setInstance(ChatRemote* remote);

    virtual QCoro::Task<ChatSyncPage> syncMessages(QString chatCode, QString userCode,
                                                   std::optional<korv::TimePoint> newestModifyDate);
    virtual QCoro::Task<ChatSyncPage> initMessagesByRoom(QString userCode, int limitPerRoom);
    virtual QCoro::Task<ChatSyncPage> fetchOlderMessages(QString roomCode, QString userCode, QString beforeChatCode,
                                                         int limit, bool backgroundFetch, bool yieldToForeground);
    virtual QCoro::Task<MissingMessagesCheck> checkMissingMessages(QString roomCode, QString userCode,
                                                                   QString oldestMsgCode, QString newestMsgCode,
                                                                   int count);
    // Rooms changed since the date; only an ok result may add or remove rooms.
    virtual QCoro::Task<korv::rest::Result<QList<RoomMain>>> getRoom3(QString userCode,
                                                                      std::optional<korv::TimePoint> modifyDate,
                                                                      bool update, QString groupCode);
    virtual QCoro::Task<korv::rest::Result<QList<RoomMain>>> getUpdatedPublicRooms(
        QString groupCode, std::optional<korv::TimePoint> modifyDate);

    // The real-time link's newest announced message number of a room.
    virtual std::optional<qint64> roomLatestNo(const QString& roomCode);
    virtual void raiseRoomLatestNo(const QString& roomCode, qint64 number);
    // Rooms the structure download found gone: the link raises its
    // rooms-deleted task for the screens.
    virtual void setDeletedRoomCodesOnResume(const QStringList& roomCodes);
    // Whether the network budget rates the line LOW.
    virtual bool lineIsLow();
};
