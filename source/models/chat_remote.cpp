#include "models/chat_remote.h"

#include <QHash>

#include "common/debug_log.h"
#include "models/room_main.h"

namespace {
ChatRemote*& installed() {
    static ChatRemote* r = nullptr;
    return r;
}
QHash<QString, qint64>& latestNumbers() {
    static QHash<QString, qint64> map;
    return map;
}
void notWired(const char* route) {
    qaivDebugCHATMSG(QStringLiteral("ERROR: ") + QString::fromLatin1(route) + QStringLiteral("() 서버 클라이언트 없음"));
}
}  // namespace

ChatRemote& ChatRemote::instance() {
    static ChatRemote fallback;
    return installed() ? *installed() : fallback;
}

void ChatRemote::setInstance(ChatRemote* remote) { installed() = remote; }

QCoro::Task<ChatSyncPage> ChatRemote::syncMessages(QString, QString, std::optional<korv::TimePoint>) {
    notWired("syncMessages");
    co_return ChatSyncPage{.failed = true};
}

QCoro::Task<ChatSyncPage> ChatRemote::initMessagesByRoom(QString, int) {
    notWired("initMessagesByRoom");
    co_return ChatSyncPage{.failed = true};
}

QCoro::Task<ChatSyncPage> ChatRemote::fetchOlderMessages(QString, QString, QString, int, bool, bool) {
    notWired("fetchOlderMessages");
    co_return ChatSyncPage{.failed = true};
}

QCoro::Task<MissingMessagesCheck> ChatRemote::checkMissingMessages(QString, QString, QString, QString, int) {
    notWired("checkMissingMessages");
    co_return MissingMessagesCheck{.failed = true};
}

QCoro::Task<QList<RoomMain>> ChatRemote::getRoom3(QString, std::optional<korv::TimePoint>, bool, QString) {
    notWired("getRoom3");
    co_return QList<RoomMain>{};
}

QCoro::Task<QList<RoomMain>> ChatRemote::getUpdatedPublicRooms(QString, std::optional<korv::TimePoint>) {
    notWired("getUpdatedPublicRooms");
    co_return QList<RoomMain>{};
}

std::optional<qint64> ChatRemote::roomLatestNo(const QString& roomCode) {
    const auto it = latestNumbers().constFind(roomCode);
    if (it == latestNumbers().cend()) return std::nullopt;
    return *it;
}

void ChatRemote::raiseRoomLatestNo(const QString& roomCode, qint64 number) {
    auto& map = latestNumbers();
    if (number > map.value(roomCode, 0)) map.insert(roomCode, number);
}

void ChatRemote::setDeletedRoomCodesOnResume(const QStringList& roomCodes) {
    if (!roomCodes.isEmpty()) qaivDebugSOCKET(QStringLiteral("TASK_ROOMS_DELETED_ON_RESUME ") + roomCodes.join(QLatin1Char(',')));
}

bool ChatRemote::lineIsLow() { return false; }
