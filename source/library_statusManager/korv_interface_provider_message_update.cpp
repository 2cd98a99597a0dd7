// The message pool refresh: new messages from the server go to their rooms;
// a room seen for the first time is fetched and registered. One refresh
// runs at a time; callers that come meanwhile share its result.
#include <utility>

#include "common/debug_log.h"
#include "lib_data/box_sync/local_data_epoch.h"
#include "library_statusManager/badge_provider.h"
#include "library_statusManager/korv_interface_provider.h"
#include "models/chat_message.h"
#include "models/korv_chat_data.h"
#include "models/message_pool_sync.h"
#include "models/room_main.h"
#include "models/room_operations.h"
#include "platform/net_errors.h"
#include "library_statusManager/session_fence.h"

namespace message_update_detail {

using Messages = QList<ChatMessagePtr>;

// Messages of blocked senders are neither shown nor counted; the user's own
// messages stay even when marked blocked.
QSet<QString> blockedCodes(const Messages& fetched, const QString& me) {
    QSet<QString> codes;
    for (const ChatMessagePtr& m : fetched) {
        if (m->isBlocked && m->usercode != me) codes.insert(m->msgcode);
    }
    return codes;
}

}  // namespace message_update_detail

QCoro::Task<message_update_detail::Messages> KORV_INTERFACE_PROVIDER::messageUpdate(QString description) {
    const QString me = loginUserInfo().userCode;
    if (me.isEmpty() || me == QLatin1String("0")) {
        qaivDebugPrint(QStringLiteral("[GUARD] messageUpdate 스킵: userCode=") + me + QStringLiteral(" desc=") +
                       description);
        co_return message_update_detail::Messages{};
    }
    if (messageUpdateCompleter && !messageUpdateCompleter->isCompleted()) {
        qaivDebugPrint(QStringLiteral("⏳ messageUpdate 대기 중... desc: ") + description);
        const auto running = messageUpdateCompleter;
        co_return co_await running->wait();
    }
    const auto completer = korv::Completer<message_update_detail::Messages>::create();
    messageUpdateCompleter = completer;
    // After a logout or account switch nothing fetched for the old account is filed.
    const SessionFence fence(me);
    message_update_detail::Messages result;
    try {
        const PoolUpdateOptions options{.description = description};
        result = co_await updateChatMessagePool(me, options);
        if (fence.stale()) {
            completer->complete(message_update_detail::Messages{});
            co_return message_update_detail::Messages{};
        }
        const QSet<QString> blocked = message_update_detail::blockedCodes(result, me);
        if (!blocked.isEmpty()) {
            result.removeIf([&](const ChatMessagePtr& m) { return blocked.contains(m->msgcode); });
            // The pool files every fetched message into its room; take the
            // blocked ones back out of the rooms.
            for (const KorvChatDataPtr& cd : getAllChatData()) {
                cd->messages.removeIf([&](const ChatMessagePtr& m) { return blocked.contains(m->msgcode); });
            }
        }
        // The registry follows the room structure once here; other code may
        // change it during the waits below, so every message looks its room
        // up afresh, and a lookup after a wait follows the structure again.
        getAllChatData();
        bool waited = false;
        for (const ChatMessagePtr& m : std::as_const(result)) {
            const bool follow = std::exchange(waited, false);
            if (const KorvChatDataPtr cd = getChatDataByRoomCode(m->roomcode, follow)) {
                const bool held = std::any_of(cd->messages.cbegin(), cd->messages.cend(),
                                              [&](const ChatMessagePtr& x) { return x->msgcode == m->msgcode; });
                if (!held) cd->messages.append(m);
                continue;
            }
            const QList<RoomMain> rooms = co_await model_room::getRoomByRoomCode(me, m->roomcode, description);
            waited = true;
            if (fence.stale()) {
                completer->complete(message_update_detail::Messages{});
                co_return message_update_detail::Messages{};
            }
            if (rooms.isEmpty()) continue;
            if (getChatDataByRoomCode(m->roomcode)) continue;  // registered while we waited; the pool filed it
            auto room = std::make_shared<RoomMain>(rooms.first());
            auto entry = std::make_shared<KorvChatData>();
            entry->setRoomInfo(room);
            entry->groupCode = room->groupcode;
            entry->roomType = room->roomtype;
            room->memberSetupCompletion();
            entry->messages = {m};
            addChatDriverToUserChatData(entry);
        }
        if (!result.isEmpty()) {
            QStringList rooms;
            for (const ChatMessagePtr& m : std::as_const(result)) {
                if (!rooms.contains(m->roomcode)) rooms << m->roomcode;
            }
            for (const QString& room : std::as_const(rooms)) {
                korv::runDetached(
                    [](KORV_INTERFACE_PROVIDER* self, QString r, QString user) -> QCoro::Task<void> {
                        co_await self->update_ChatData_LastRead_ByRoomCode(r, user);
                    }(this, room, me),
                    "messageUpdate.lastRead");
            }
        }
        Badgeprovider::instance().updateBddgeCount(description);
        completer->complete(result);
        co_return result;
    } catch (...) {
        qaivDebugPrint(QStringLiteral("messageUpdate 실패: desc=") + description + QLatin1Char(' ') +
                       korv::errorText(std::current_exception()));
        if (!completer->isCompleted()) completer->complete(result);
        throw;
    }
}
