#include "library_communication/sinks/pool_sink.h"

#include "models/chat_message.h"
#include "models/group_main.h"
#include "models/room_main.h"

QList<std::shared_ptr<ChatMessage>>& PoolSink::chatMessagePool() {
    notWired("chatMessagePool");
    return _pool;
}

std::shared_ptr<RoomMain> PoolSink::chatRoom(const QString&) {
    notWired("chatRoom");
    return {};
}

QString PoolSink::chatGroupCode(const QString&) {
    notWired("chatGroupCode");
    return {};
}

QString PoolSink::newestMessageCode(const QString&) {
    notWired("newestMessageCode");
    return {};
}

QCoro::Task<QList<std::shared_ptr<GroupMain>>> PoolSink::getGroup(QString) {
    notWired("getGroup");
    co_return QList<std::shared_ptr<GroupMain>>{};
}

QCoro::Task<void> PoolSink::getRoomStructure(QString) {
    notWired("getRoomStructure");
    co_return;
}

QCoro::Task<void> PoolSink::getRoomStructureThrottled(QString, QString) {
    notWired("getRoomStructureThrottled");
    co_return;
}

QCoro::Task<void> PoolSink::postProcessRoomStructure() {
    notWired("postProcessRoomStructure");
    co_return;
}

void PoolSink::chatSyncAllowImmediateInit() {
    notWired("chatSyncAllowImmediateInit");
}

QCoro::Task<void> PoolSink::updateChatMessagePool(QString, QString) {
    notWired("updateChatMessagePool");
    co_return;
}
