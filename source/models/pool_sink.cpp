#include "models/pool_sink.h"

#include "library_statusManager/korv_interface_provider.h"
#include "models/chat_message.h"
#include "models/group_main.h"
#include "models/room_main.h"


QList<std::shared_ptr<ChatMessage>>& PoolSink::chatMessagePool() { return _pool; }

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

QCoro::Task<void> PoolSink::getRoomStructure(QString) { co_return; }
QCoro::Task<void> PoolSink::getRoomStructureThrottled(QString, QString) { co_return; }
QCoro::Task<void> PoolSink::postProcessRoomStructure() { co_return; }
QCoro::Task<void> PoolSink::updateChatMessagePool(QString, QString) { co_return; }
