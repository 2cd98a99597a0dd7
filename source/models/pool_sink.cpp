#include "models/pool_sink.h"

#include "library_statusManager/korv_interface_provider.h"
#include "models/chat_message.h"
#include "models/group_main.h"
#include "models/message_pool.h"
#include "models/message_pool_sync.h"
#include "models/room_pages.h"
#include "models/room_post_process.h"
#include "models/room_structure.h"
#include "models/room_main.h"


QList<std::shared_ptr<ChatMessage>>& PoolSink::chatMessagePool() {
    // A snapshot of the pool's list: handlers change the messages, which are
    // the pool's own objects, never the list itself (the pool keeps indexes).
    _pool = KORV_INTERFACE_PROVIDER::instance().chatMessagePool().list();
    return _pool;
}

std::shared_ptr<RoomMain> PoolSink::chatRoom(const QString& roomCode) {
    if (roomCode.isEmpty()) return nullptr;
    return KORV_INTERFACE_PROVIDER::instance().getRoomInfofromRoomCode(roomCode);
}

QString PoolSink::chatGroupCode(const QString& roomCode) {
    const auto room = chatRoom(roomCode);
    return room ? room->groupcode : QString();
}

QString PoolSink::newestMessageCode(const QString& roomCode) {
    const auto& pool = chatMessagePool();
    for (auto it = pool.crbegin(); it != pool.crend(); ++it) {
        if ((*it)->roomcode == roomCode) return (*it)->msgcode;
    }
    return {};
}

QCoro::Task<QList<std::shared_ptr<GroupMain>>> PoolSink::getGroup(QString) {
    co_return QList<std::shared_ptr<GroupMain>>{};
}

QCoro::Task<void> PoolSink::getRoomStructure(QString userCode) { co_await ::getRoomStructure(userCode); }

QCoro::Task<void> PoolSink::getRoomStructureThrottled(QString userCode, QString reason) {
    co_await ::getRoomStructureThrottled(userCode, reason);
}

QCoro::Task<void> PoolSink::postProcessRoomStructure() { co_await ::postProcessRoomStructure(); }

void PoolSink::chatSyncAllowImmediateInit() { ::chatSyncAllowImmediateInit(); }

QCoro::Task<void> PoolSink::updateChatMessagePool(QString userCode, QString description) {
    co_await ::updateChatMessagePool(userCode, PoolUpdateOptions{.description = description});
}
