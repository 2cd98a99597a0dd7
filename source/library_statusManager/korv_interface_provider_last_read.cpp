// The signed-in user's read marks: reported to the server (coalesced per room
// on a LOW line), taken back from the server, moved to the newest message
// locally, and handed to open chat screens when another device read.
#include "common/codes.h"
#include "common/debug_log.h"
#include "lib_data/box_sync/local_data_epoch.h"
#include "lib_data/http_helpers/http_chat_helper.h"
#include "lib_data/network_budget/last_read_coalescer.h"
#include "lib_data/network_budget/network_budget.h"
#include "library_statusManager/badge_provider.h"
#include "library_statusManager/korv_interface_provider.h"
#include "models/chat_message.h"
#include "models/json_read.h"
#include "models/korv_chat_data.h"
#include "models/message_pool_sync.h"
#include "models/room_main.h"
#include "platform/net_errors.h"

namespace last_read_detail {

using korv::Json;
using Marks = korv::rest::Result<QList<Json>>;

std::optional<qint64> markOf(const QString& text) {
    bool ok = false;
    const qint64 v = text.toLongLong(&ok);
    return ok ? std::optional<qint64>(v) : std::nullopt;
}

// The room's read marks as the server holds them; an error is its status.
QCoro::Task<Marks> readMarksOf(QString roomCode, QString userCode) {
    try {
        auto client = HttpChatHelper::create();
        co_return co_await client->getChatLastReadByRoomCode(roomCode, userCode);
    } catch (...) {
        qaivDebugPrint(QStringLiteral("getChatLastReadByRoomCode 실패: room=") + roomCode + QLatin1Char(' ') +
                       korv::errorText(std::current_exception()));
        co_return Marks::failure(korv::rest::statusOf(std::current_exception()));
    }
}

}  // namespace last_read_detail

QCoro::Task<last_read_detail::Marks> KORV_INTERFACE_PROVIDER::setChatLastRead(QString roomCode, QString msgCode, QString tag) {
    if (roomCode.isEmpty() || isTemporaryCode(msgCode)) co_return last_read_detail::Marks{};
    try {
        if (NetworkBudget::instance().isLow()) {
            if (!_lastReadCoalescer) {
                _lastReadCoalescer = std::make_unique<korv::LastReadCoalescer<last_read_detail::Marks>>(
                    [this](QString room, QString lastRead, QString description) {
                        return _sendChatLastRead(room, lastRead, description);
                    });
            }
            co_return co_await _lastReadCoalescer->submit(roomCode, msgCode, tag);
        }
        co_return co_await _sendChatLastRead(roomCode, msgCode, tag);
    } catch (...) {
        qaivDebugPrint(QStringLiteral("ERROR setChatLastRead ") + tag + QStringLiteral(": ") +
                       korv::errorText(std::current_exception()));
        co_return last_read_detail::Marks::failure(korv::rest::statusOf(std::current_exception()));
    }
}

QCoro::Task<last_read_detail::Marks> KORV_INTERFACE_PROVIDER::_sendChatLastRead(QString roomCode, QString msgCode, QString tag) {
    const LocalDataFence fence;
    auto client = HttpChatHelper::create();
    last_read_detail::Marks reported = co_await client->setChatLastRead(loginUserInfo().userCode, roomCode, msgCode);
    if (fence.stale()) co_return reported;
    // Only a report the server took clears its unread count of the room.
    if (!reported.ok()) {
        qaivDebugPrint(QStringLiteral("_sendChatLastRead 실패 [") + reported.status.text() +
                       QStringLiteral("] unread count kept ") + tag);
        co_return reported;
    }
    if (const KorvChatDataPtr cd = getChatDataByRoomCode(roomCode)) cd->clearServerUnreads();
    co_return reported;
}

QCoro::Task<QList<korv::Json>> KORV_INTERFACE_PROVIDER::update_ChatData_LastRead_ByRoomCode(QString roomCode,
                                                                                   QString userCode, bool isAllRead,
                                                                                   bool useNotify) {
    const QString me = loginUserInfo().userCode;
    const LocalDataFence fence;
    if (isAllRead) {
        const KorvChatDataPtr cd = getChatDataByRoomCode(roomCode);
        if (!cd || cd->messages.isEmpty()) co_return QList<korv::Json>{};
        const RoomMainPtr room = cd->getRoomInfo();
        const std::optional<qint64> mark = last_read_detail::markOf(room->lastRead);
        const std::optional<qint64> newest = last_read_detail::markOf(cd->messages.last()->msgcode);
        if (!mark || !newest) co_return QList<korv::Json>{};
        if (*mark < *newest) {
            room->lastRead = cd->messages.last()->msgcode;
        } else {
            // Already at the newest message held: fetch what came since first.
            try {
                const PoolUpdateOptions options{.description = QStringLiteral("update_ChatData_LastRead_ByRoomCode")};
                co_await updateChatMessagePool(me, options);
            } catch (...) {
                qaivDebugPrint(QStringLiteral("update_ChatData_LastRead_ByRoomCode: 메시지 풀 갱신 실패(무해) ") +
                               korv::errorText(std::current_exception()));
            }
            if (fence.stale() || cd->messages.isEmpty()) co_return QList<korv::Json>{};
            room->lastRead = cd->messages.last()->msgcode;
        }
        if (useNotify) notifyListeners();
        co_return QList<korv::Json>{korv::Json{{"usercode", me.toStdString()}, {"lastread", room->lastRead.toStdString()}}};
    }

    const last_read_detail::Marks rows = co_await last_read_detail::readMarksOf(roomCode, userCode);
    if (!rows.ok()) {
        qaivDebugPrint(QStringLiteral("update_ChatData_LastRead_ByRoomCode: 서버 읽음 위치 조회 실패 [") +
                       rows.status.text() + QStringLiteral("] room=") + roomCode + QStringLiteral(" — 그대로 둠"));
        co_return QList<korv::Json>{};
    }
    if (fence.stale()) co_return QList<korv::Json>{};
    const KorvChatDataPtr cd = getChatDataByRoomCode(roomCode);
    if (!cd) co_return QList<korv::Json>{};
    const RoomMainPtr room = cd->getRoomInfo();
    for (const korv::Json& row : rows.value) {
        if (korv::json::textForm(row, "usercode", QString()) != me) continue;
        const std::optional<qint64> local = last_read_detail::markOf(room->lastRead);
        if (!local) {
            // A temporary mark of the user's own send: the unread count
            // resolves it; the server's mark does not replace it.
            qaivDebugPrint(QStringLiteral("update_ChatData_LastRead_ByRoomCode: 로컬 읽음 위치가 숫자가 아님 (") +
                           room->lastRead + QStringLiteral(") room=") + roomCode);
            break;
        }
        const korv::Json* value = korv::json::member(row, "lastread");
        std::optional<qint64> server;
        if (value && value->is_number_integer()) {
            server = value->get<qint64>();
        } else if (value && value->is_string()) {
            server = last_read_detail::markOf(QString::fromStdString(value->get<std::string>()));
        }
        if (server && *server > *local) room->lastRead = QString::number(*server);
        break;
    }
    if (useNotify) notifyListeners();
    Badgeprovider::instance().updateBddgeCount(QStringLiteral("update_ChatData_LastRead_ByRoomCode()"), useNotify);
    co_return rows.value;
}

void KORV_INTERFACE_PROVIDER::applyOwnReadToCurrentCIF(const QString& roomCode, qint64 chatNumber) {
    Q_EMIT ownReadArrived(roomCode, chatNumber);
}

QCoro::Task<QList<korv::Json>> KORV_INTERFACE_PROVIDER::getRoomMemberReadsReadOnly(QString roomCode) {
    const last_read_detail::Marks rows = co_await last_read_detail::readMarksOf(roomCode, QStringLiteral("all"));
    co_return rows.ok() ? rows.value : QList<korv::Json>{};
}
