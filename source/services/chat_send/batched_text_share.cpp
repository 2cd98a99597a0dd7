#include "services/chat_send/batched_text_share.h"

#include <QFileInfo>

#include "common/debug_log.h"
#include "common/lib_korv_data_web.h"
#include "lib_data/http_helpers/auth_session_hooks.h"
#include "lib_data/http_helpers/http_chat_helper.h"
#include "library_statusManager/korv_group_provider.h"
#include "library_statusManager/korv_interface_provider.h"
#include "models/group_main.h"
#include "platform/net_errors.h"
#include "services/chat_send/chat_message_send.h"
#include "services/chat_send/room_creation.h"
#include "services/chat_send/share_completion.h"
#include "services/chat_send/json_field.h"

using korv::Json;

namespace batch_share_detail {
QString codeOf(const KorvChatDataPtr& room) {
    const RoomMainPtr r = room ? room->getRoomInfo() : nullptr;
    return r ? r->roomcode : QString();
}
}  // namespace batch_share_detail
using batch_share_detail::codeOf;

QCoro::Task<bool> _canBatchShareText(ChatMessagePtr message, std::optional<QList<Json>> items, User user,
                                     std::optional<QList<PickedFile>> previewed, int targets) {
    if (message || !items || items->isEmpty()) co_return false;
    if (previewed && !previewed->isEmpty()) co_return false;
    if (targets < 2 || !model_user::isMyCode(user.userCode)) co_return false;
    try {
        for (const Json& item : *items) {
            const QString type = jsonField(item, "type");
            if (type != QLatin1String("text") && type != QLatin1String("url")) co_return false;
            const QString path = jsonField(item, "path");
            if (!path.isEmpty() && QFileInfo(path).isFile()) co_return false;
        }
    } catch (...) {
        co_return false;
    }
    // A token at hand: the batch route has no sign-in of its own to fall back on.
    const auto& hooks = korv::AuthSessionHooks::instance();
    if (!hooks.getValidAccessToken) co_return false;
    const std::optional<QString> token = co_await hooks.getValidAccessToken();
    co_return token && !token->isEmpty();
}

QCoro::Task<bool> _ensureRoomExistsForBatch(KorvChatDataPtr room) {
    if (isServerRoomCode(codeOf(room))) co_return true;
    try {
        co_await rehydratePrivateRoomFromServer(room);
    } catch (...) {
        qaivDebugPrint(QStringLiteral("[shareTofriend] 방 회복 실패 — 신규 생성으로 진행: ") +
                       korv::errorText(std::current_exception()));
    }
    if (isServerRoomCode(codeOf(room))) co_return true;
    try {
        if (!co_await apiCreateNewRoom(room)) co_return false;
    } catch (...) {
        qaivDebugPrint(QStringLiteral("[shareTofriend] 방 생성 예외 — 이 방만 실패 처리: ") +
                       korv::errorText(std::current_exception()));
        co_return false;
    }
    co_return isServerRoomCode(codeOf(room));
}

QList<KorvChatDataPtr> _gateRoomsForBatchSend(const User& user, const QList<KorvChatDataPtr>& rooms,
                                               QList<SendResult>& results) {
    QList<KorvChatDataPtr> kept;
    for (const KorvChatDataPtr& chat : rooms) {
        const RoomMainPtr room = chat->getRoomInfo();
        const QString code = codeOf(chat);
        if (room && room->private_ == QLatin1String("0") && !room->memberCodes.contains(user.userCode)) {
            results << SendResult::failure(QStringLiteral("not_member"), code, false);
            continue;
        }
        try {
            bool open = true;
            for (const auto& g : KORV_GROUP_PROVIDER::instance().userGroups()) {
                if (g && g->groupCode == chat->groupCode) {
                    open = g->isWithinAvailableTime();
                    break;
                }
            }
            if (!open) {
                results << SendResult::failure(QStringLiteral("outside_available_time"), code, true);
                continue;
            }
        } catch (...) {
            qaivDebugPrint(QStringLiteral("[shareTofriend] 대화가능시간 판정 실패 — 이 방만 실패 처리: ") +
                           korv::errorText(std::current_exception()));
            results << SendResult::failure(QStringLiteral("available_time_check_failed"), code, true);
            continue;
        }
        kept << chat;
    }
    return kept;
}

bool _isRecoverableMultiError(const QString& code) {
    static const QStringList final{"NOT_MEMBER", "LEFT_ROOM", "MY_ROOM_LEFT", "KICKED_USER_BLOCKED",
                                   "NOTICE_ONLY", "ROOM_NOT_FOUND", "ROOM_REQUIRED"};
    return !final.contains(code);
}

QCoro::Task<QList<Json>> _resolveLinkDatasOnce(QString text) {
    QList<Json> out;
    for (const QString& raw : lib_korv_data_web::extractPreviewURLs(text)) {
        const QString url = lib_korv_data_web::formatURL(raw);
        bool known = false;
        for (const Json& p : sessionLinkPreviews()) {
            if (jsonField(p, "url") == url) {
                out << p;
                known = true;
                break;
            }
        }
        if (known) continue;
        try {
            if (const std::optional<Json> p = co_await lib_korv_data_web::scrapeOGTags(url)) {
                out << *p;
                sessionLinkPreviews() << *p;
            }
        } catch (...) {
            qaivDebugPrint(QStringLiteral("[shareTofriend] OG 스크랩 실패(무시): ") + korv::errorText(std::current_exception()));
        }
    }
    co_return out;
}

QCoro::Task<void> _sendTextToRoomsMulti(User user, QList<KorvChatDataPtr> rooms, QString text,
                                        std::shared_ptr<QList<SendResult>> results) {
    if (rooms.isEmpty() || text.trimmed().isEmpty()) co_return;
    QStringList valid;
    for (const KorvChatDataPtr& r : rooms) {
        const QString code = codeOf(r);
        if (!isServerRoomCode(code)) {
            *results << SendResult::failure(QStringLiteral("invalid_room_code"), code, false);
        } else if (!valid.contains(code)) {
            valid << code;
        }
    }
    if (valid.isEmpty()) co_return;
    const QList<Json> previews = co_await _resolveLinkDatasOnce(text);
    QString links;
    if (!previews.isEmpty()) {
        Json a = Json::array();
        for (const Json& p : previews) a.push_back(p);
        links = QString::fromStdString(a.dump());
    }
    for (qsizetype start = 0; start < valid.size(); start += kRoomsPerMultiSend) {
        const QStringList slice = valid.mid(start, kRoomsPerMultiSend);
        Json targets = Json::array();
        const qint64 us =
            std::chrono::duration_cast<std::chrono::microseconds>(korv::nowMicros().time_since_epoch()).count();
        for (const QString& code : slice) {
            targets.push_back(Json{{"roomcode", code.toStdString()},
                                   {"tempcode", (QStringLiteral("temporary_code_") + QString::number(us) +
                                                 QLatin1Char('_') + code).toStdString()}});
        }
        auto chat = HttpChatHelper::create();
        const QList<Json> answer = co_await chat->setChatOnlyMulti(targets, text, user.userCode, links);
        if (answer.isEmpty()) {
            for (const QString& code : slice) *results << SendResult::failure(QStringLiteral("multi_request_failed"), code, true);
            continue;
        }
        QStringList answered;
        for (const Json& e : answer) {
            if (!e.is_object()) continue;
            const QString code = jsonField(e, "roomcode");
            answered << code;
            if (e.contains("error")) {
                const QString error = jsonField(e, "error");
                *results << SendResult::failure(error, code, _isRecoverableMultiError(error));
            } else {
                *results << SendResult::success(jsonField(e, "code"), code);
            }
        }
        for (const QString& code : slice) {
            if (!answered.contains(code)) *results << SendResult::failure(QStringLiteral("no_result_for_room"), code, true);
        }
    }
}

QCoro::Task<void> _shareTextToRoomsBatched(User user, QList<KorvChatDataPtr> rooms, QList<Json> items,
                                           std::shared_ptr<QList<SendResult>> results) {
    const QList<KorvChatDataPtr> gated = _gateRoomsForBatchSend(user, rooms, *results);
    if (gated.isEmpty()) co_return;
    for (const Json& item : items) {
        const qsizetype before = results->size();
        const QString type = jsonField(item, "type");
        if (type != QLatin1String("text") && type != QLatin1String("url")) continue;
        const QString text = sharedItemText(item);
        if (text.trimmed().isEmpty()) continue;
        try {
            co_await _sendTextToRoomsMulti(user, gated, text.trimmed(), results);
        } catch (...) {
            qaivDebugPrint(QStringLiteral("[shareTofriend] 배치 항목 전송 예외 — 이 항목만 실패 처리: ") +
                           korv::errorText(std::current_exception()));
            QStringList seen;
            for (qsizetype i = before; i < results->size(); ++i) seen << (*results)[i].roomcode;
            for (const KorvChatDataPtr& r : gated) {
                if (!seen.contains(codeOf(r))) {
                    *results << SendResult::failure(QStringLiteral("batch_item_exception"), codeOf(r), true);
                }
            }
        }
    }
}
