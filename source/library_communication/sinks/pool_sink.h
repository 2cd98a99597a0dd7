#pragma once
// What the real-time link needs of the message and room pools: the message
// pool, the chat context of a room, the group, room and message downloads.
// The program installs the real object (see utils/app_entry.cpp); until then
// every method answers neutrally and logs "not wired" once (common/sink_slot.h).
#include <memory>

#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

#include "common/sink_slot.h"

class ChatMessage;
class GroupMain;
class RoomMain;

class PoolSink : public SinkSlot<PoolSink> {
public:
    static constexpr const char* kSinkName = "PoolSink";
    virtual ~PoolSink() = default;

    // The signed-in user's messages of all rooms; handlers change them in place.
    virtual QList<std::shared_ptr<ChatMessage>>& chatMessagePool();
    // The room of the room's chat context; null when the device holds none.
    virtual std::shared_ptr<RoomMain> chatRoom(const QString& roomCode);
    // The group code of the room's chat context (empty when none).
    virtual QString chatGroupCode(const QString& roomCode);
    // The code of the newest message of the room's chat context; empty when
    // the context holds none.
    virtual QString newestMessageCode(const QString& roomCode);

    // The user's group records from the server (concurrent callers share one run).
    virtual QCoro::Task<QList<std::shared_ptr<GroupMain>>> getGroup(QString userCode);
    virtual QCoro::Task<void> getRoomStructure(QString userCode);
    virtual QCoro::Task<void> getRoomStructureThrottled(QString userCode, QString reason);
    virtual QCoro::Task<void> postProcessRoomStructure();
    virtual void chatSyncAllowImmediateInit();
    virtual QCoro::Task<void> updateChatMessagePool(QString userCode, QString description);

private:
    QList<std::shared_ptr<ChatMessage>> _pool;
};
