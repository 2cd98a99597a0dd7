#include "models/chat_remote.h"

#include "lib_data/http_helpers/http_helper.h"
#include "lib_data/network_budget/network_budget.h"
#include "library_communication/korv_communication_service_infomation.h"
#include "models/room_main.h"

namespace {
ChatRemote*& installed() {
    static ChatRemote* r = nullptr;
    return r;
}
}  // namespace

ChatRemote& ChatRemote::instance() {
    static ChatRemote fallback;
    return installed() ? *installed() : fallback;
}

void ChatRemote::setInstance(ChatRemote* remote) { installed() = remote; }

QCoro::Task<ChatSyncPage> ChatRemote::syncMessages(QString chatCode, QString userCode,
                                                   std::optional<korv::TimePoint> newestModifyDate) {
    co_return co_await HttpChatHelper::create()->syncMessages(chatCode, userCode, newestModifyDate);
}

QCoro::Task<ChatSyncPage> ChatRemote::initMessagesByRoom(QString userCode, int limitPerRoom) {
    co_return co_await HttpChatHelper::create()->initMessagesByRoom(userCode, limitPerRoom);
}

QCoro::Task<ChatSyncPage> ChatRemote::fetchOlderMessages(QString roomCode, QString userCode, QString beforeChatCode,
                                                         int limit, bool backgroundFetch, bool yieldToForeground) {
    co_return co_await HttpChatHelper::create()->fetchOlderMessages(roomCode, userCode, beforeChatCode, limit,
                                                                    backgroundFetch, yieldToForeground);
}

QCoro::Task<MissingMessagesCheck> ChatRemote::checkMissingMessages(QString roomCode, QString userCode,
                                                                   QString oldestMsgCode, QString newestMsgCode,
                                                                   int count) {
    co_return co_await HttpChatHelper::create()->checkMissingMessages(roomCode, userCode, oldestMsgCode,
                                                                      newestMsgCode, count);
}

QCoro::Task<korv::rest::Result<QList<RoomMain>>> ChatRemote::getRoom3(QString userCode,
                                                                      std::optional<korv::TimePoint> modifyDate,
                                                                      bool update, QString groupCode) {
    co_return co_await HttpHelper::create()->getRoom3(userCode, modifyDate, update, groupCode);
}

QCoro::Task<korv::rest::Result<QList<RoomMain>>> ChatRemote::getUpdatedPublicRooms(
    QString groupCode, std::optional<korv::TimePoint> modifyDate) {
    co_return co_await HttpHelper::create()->getUpdatedPublicRooms(groupCode, modifyDate);
}

std::optional<qint64> ChatRemote::roomLatestNo(const QString& roomCode) {
    const auto& map = KORV_SOCKETSERVICE_PROVIDER::instance().lastSignalMsgCodeByRoom;
    const auto it = map.constFind(roomCode);
    if (it == map.cend()) return std::nullopt;
    return *it;
}

void ChatRemote::raiseRoomLatestNo(const QString& roomCode, qint64 number) {
    auto& map = KORV_SOCKETSERVICE_PROVIDER::instance().lastSignalMsgCodeByRoom;
    if (number > map.value(roomCode, 0)) map.insert(roomCode, number);
}

void ChatRemote::setDeletedRoomCodesOnResume(const QStringList& roomCodes) {
    KORV_SOCKETSERVICE_PROVIDER::instance().setDeletedRoomCodesOnResume(roomCodes);
}

bool ChatRemote::lineIsLow() { return NetworkBudget::instance().isLow(); }
