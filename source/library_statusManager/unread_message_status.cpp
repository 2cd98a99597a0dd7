#include "library_statusManager/unread_message_status.h"

#include "common/debug_log.h"
#include "lib_data/box_sync/local_data_epoch.h"
#include "lib_data/http_helpers/http_chat_helper.h"
#include "library_statusManager/badge_provider.h"
#include "library_statusManager/korv_interface_provider.h"
#include "models/chat_message.h"
#include "models/json_read.h"
#include "models/korv_chat_data.h"
#include "models/room_main.h"
#include "models/room_structure.h"
#include "platform/net_errors.h"
#include "library_statusManager/session_fence.h"

namespace unread_status_detail {

using korv::Json;

// An integer member; absent gives 0, any other kind is a parse error.
int strictCount(const Json& map, std::string_view key) {
    const Json* v = korv::json::member(map, key);
    if (!v) return 0;
    if (!v->is_number_integer()) korv::json::throwWrongKind(key, "integer", *v);
    return v->get<int>();
}

// Marks and message codes compare as integers; empty or unreadable is 0.
qint64 markValue(const QString& text) { return korv::json::parseInt(QStringView(text)).value_or(0); }

RoomMainPtr heldRoom(const QList<RoomMainPtr>& list, const QString& code) {
    for (const RoomMainPtr& r : list) {
        if (r && r->roomcode == code) return r;
    }
    return nullptr;
}

std::function<void()>& notificationCloser() {
    static std::function<void()> closer;
    return closer;
}

// A room the server does not list has nothing unread: both counters go to 0
// and the mark to the newest message held. Answers the room whose row must be
// stored, or none.
RoomMainPtr readUpToNewest(const KorvChatDataPtr& cd) {
    const bool hadUnread = cd->unreadCount != 0;
    cd->unreadCount = 0;
    cd->serverUnreads = 0;
    const RoomMainPtr room = cd->getRoomInfo();
    if (!cd->messages.isEmpty()) {
        const ChatMessagePtr newest = cd->getRecentMesage();
        const QString code = newest && !newest->msgcode.isEmpty() ? newest->msgcode : QStringLiteral("0");
        if (markValue(room->lastRead) < markValue(code)) {
            RoomMainStructure& structure = KORV_INTERFACE_PROVIDER::instance().roomStructure();
            const auto& list = room->roomtype == QLatin1String("2") ? structure.personal : structure.public_;
            if (const RoomMainPtr held = heldRoom(list, room->roomcode)) {
                held->lastRead = code;
                return held;
            }
        }
    }
    return hadUnread ? room : nullptr;
}

}  // namespace unread_status_detail

ChatRoomUnreadDetail ChatRoomUnreadDetail::fromJson(const korv::Json& map) {
    ChatRoomUnreadDetail d;
    d.roomcode = korv::json::textForm(map, "roomcode", QStringLiteral("null"));
    d.unreads = unread_status_detail::strictCount(map, "unreads");
    d.lastread = korv::json::textForm(map, "lastread", QStringLiteral("null"));
    return d;
}

korv::Json ChatRoomUnreadDetail::toJson() const {
    return korv::Json{{"roomcode", roomcode.toStdString()}, {"unreads", unreads}, {"lastread", lastread.toStdString()}};
}

UnreadMessageStatus UnreadMessageStatus::fromJson(const korv::Json& map) {
    UnreadMessageStatus s;
    s.totalUnreads = unread_status_detail::strictCount(map, "total_unreads");
    const korv::Json* data = korv::json::member(map, "data");
    if (!data) return s;
    if (!data->is_array()) korv::json::throwWrongKind("data", "list", *data);
    for (const korv::Json& e : *data) {
        if (!e.is_object()) korv::json::throwWrongKind("data", "map", e);
        s.data << ChatRoomUnreadDetail::fromJson(e);
    }
    return s;
}

korv::Json UnreadMessageStatus::toJson() const {
    korv::Json list = korv::Json::array();
    for (const ChatRoomUnreadDetail& d : data) list.push_back(d.toJson());
    return korv::Json{{"total_unreads", totalUnreads}, {"data", std::move(list)}};
}

QCoro::Task<void> UnreadMessageStatus::apply() const {
    const UnreadMessageStatus status = *this;  // the caller's record may go while this waits
    auto& session = KORV_INTERFACE_PROVIDER::instance();
    RoomMainStructure& structure = session.roomStructure();
    for (const ChatRoomUnreadDetail& d : status.data) {
        const RoomMainPtr personal = unread_status_detail::heldRoom(structure.personal, d.roomcode);
        const RoomMainPtr room = personal ? personal : unread_status_detail::heldRoom(structure.public_, d.roomcode);
        if (!room || unread_status_detail::markValue(d.lastread) <= unread_status_detail::markValue(room->lastRead)) {
            continue;
        }
        room->lastRead = d.lastread;
        qaivDebugPrint((personal ? QStringLiteral("apply() personal room ") : QStringLiteral("apply() public room ")) +
                       d.roomcode + QStringLiteral(" lastRead updated to ") + d.lastread);
    }
    // Every changed room's row goes to the database in one batch.
    QList<RoomMainPtr> changed;
    for (const KorvChatDataPtr& cd : session.getAllChatData()) {
        const RoomMainPtr room = cd->getRoomInfo();
        const auto detail = std::find_if(status.data.cbegin(), status.data.cend(),
                                         [&](const ChatRoomUnreadDetail& d) { return d.roomcode == room->roomcode; });
        if (detail != status.data.cend()) {
            cd->unreadCount = detail->unreads;
            cd->serverUnreads = detail->unreads;
            changed << room;
        } else if (RoomMainPtr read = unread_status_detail::readUpToNewest(cd)) {
            changed << read;
        }
    }
    if (!changed.isEmpty()) co_await RoomMain::recordAll(std::move(changed), QStringLiteral("unread status"));
}

QCoro::Task<korv::rest::Result<std::optional<UnreadMessageStatus>>> fetchUnreadMessageStatus(QString userCode) {
    using Fetched = korv::rest::Result<std::optional<UnreadMessageStatus>>;
    auto client = HttpChatHelper::create();
    const korv::rest::Result<QList<korv::Json>> answer = co_await client->getChatRoomSummary(userCode);
    if (!answer.ok()) co_return Fetched::failure(answer.status);
    if (answer.value.isEmpty()) co_return Fetched::success(std::nullopt);
    try {
        co_return Fetched::success(UnreadMessageStatus::fromJson(answer.value.first()));
    } catch (const korv::RecordParseError& e) {
        qaivDebugPrint(QStringLiteral("fetchUnreadMessageStatus: 응답 형식 오류 ") + QString::fromUtf8(e.what()));
        co_return Fetched::failure(korv::rest::Status::badBody());
    }
}

QCoro::Task<int> refreshUnreadStatus(QString description) {
    auto& session = KORV_INTERFACE_PROVIDER::instance();
    const QString me = session.loginUserInfo().userCode;
    if (me.isEmpty() || me == QLatin1String("0")) co_return 0;
    const SessionFence fence(me);
    const auto fetched = co_await fetchUnreadMessageStatus(me);
    if (fence.stale()) co_return 0;
    const QString label = QStringLiteral("refreshUnreadStatus(") + description + QLatin1Char(')');
    if (!fetched.ok()) {
        // No answer is not "nothing unread": marks and counters stay as they are.
        qaivDebugPrint(QStringLiteral("refreshUnreadStatus: 안읽음 요약 실패 [") + fetched.status.text() +
                       QStringLiteral("] — 읽음 위치·카운트 유지 ") + label);
        co_return 0;
    }
    Badgeprovider& badges = Badgeprovider::instance();
    if (fetched.value) {
        co_await fetched.value->apply();
        if (fence.stale()) co_return 0;
        badges.updateBddgeCount(label, true);
        badges.setAppBadgeCount(label);
        session.notifyListeners();
        co_return fetched.value->totalUnreads;
    }
    // The server lists nothing unread: every room is read up to its newest message.
    if (const auto& closer = unread_status_detail::notificationCloser()) {
        try {
            closer();
        } catch (...) {
            qaivDebugPrint(QStringLiteral("Error during cancelAllExceptSchedule in refreshUnreadStatus: ") +
                           korv::errorText(std::current_exception()));
        }
    }
    QList<RoomMainPtr> changed;
    for (const KorvChatDataPtr& cd : session.getAllChatData()) {
        if (RoomMainPtr read = unread_status_detail::readUpToNewest(cd)) changed << read;
    }
    if (!changed.isEmpty()) {
        co_await RoomMain::recordAll(std::move(changed), QStringLiteral("unread status: read up to newest"));
        if (fence.stale()) co_return 0;
        session.notifyListeners();
    }
    badges.updateBddgeCount(label, true);
    badges.setAppBadgeCount(label);
    co_return 0;
}

void setUnreadStatusNotificationCloser(std::function<void()> closer) {
    unread_status_detail::notificationCloser() = std::move(closer);
}
