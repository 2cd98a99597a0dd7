#include "models/korv_chat_data.h"

#include "common/debug_log.h"
#include "common/korv_time_text.h"
#include "lib_data/korv_sqlite_db.h"
#include "library_statusManager/chat_event_interface_provider.h"
#include "library_statusManager/korv_interface_provider.h"
#include "models/chat_message.h"
#include "models/message_pool.h"
#include "models/room_structure.h"
#include "platform/async.h"
#include "platform/net_errors.h"
#include "services/multi_window/window_scope_registry.h"

using korv::Json;

KORVROOMTYPE parseRoomType(const QString& roomType) {
    if (roomType == QLatin1String("1")) return KORVROOMTYPE::public_;
    if (roomType == QLatin1String("2")) return KORVROOMTYPE::personal;
    return KORVROOMTYPE::undefined;
}

namespace {

RoomMainPtr placeholderRoom() {
    const Json map = {{"groupcode", "0"},
                      {"roomcode", ""},
                      {"roomname", "personalchat"},
                      {"overrideroomname", ""},
                      {"displayroomname", ""},
                      {"private", "0"},
                      {"private_information", Json::object()},
                      {"roomimage", ""},
                      {"overrideroomimage", ""},
                      {"roomimagethumb", ""},
                      {"lastread", "0"},
                      {"notification", ""},
                      {"notifications", Json::array()},
                      {"favorite", false},
                      {"pined", false},
                      {"mute", false},
                      {"members", Json::array()},
                      {"membercodes", Json::array()},
                      {"usercnt", 0},
                      {"insertdate", korv::formatIsoDateTime(korv::nowMicros(), true).toStdString()},
                      {"joiningdate", ""},
                      {"modifydate", ""}};
    return std::make_shared<RoomMain>(RoomMain::fromJson(map));
}

QList<RoomMainPtr>* structureListFor(const QString& type) {
    RoomMainStructure& s = KORV_INTERFACE_PROVIDER::instance().roomStructure();
    if (type == QLatin1String("1")) return &s.public_;
    if (type == QLatin1String("2")) return &s.personal;
    return nullptr;
}

RoomMainPtr* slotOf(QList<RoomMainPtr>& list, const QString& code) {
    for (RoomMainPtr& r : list) {
        if (r && r->roomcode == code) return &r;
    }
    return nullptr;
}

// True when a is strictly newer than b: as dates when both parse, else as texts.
bool newerBriefingRead(const QString& a, const QString& b) {
    const auto da = korv::parseDateTime(QStringView(a));
    const auto db = korv::parseDateTime(QStringView(b));
    if (da && db) return *da > *db;
    return a > b;
}

}  // namespace

KorvChatData::KorvChatData() : _roomInfo(placeholderRoom()) {}

KorvChatData::KorvChatData(Init init)
    : messages(init.messages.value_or(QList<ChatMessagePtr>{})),
      roomType(init.roomType.value_or(QStringLiteral("1"))),
      groupCode(init.groupCode.value_or(QStringLiteral("0"))),
      _roomInfo(init.roomInfo ? std::move(init.roomInfo) : placeholderRoom()) {}

RoomMainPtr KorvChatData::getRoomInfo() {
    if (QList<RoomMainPtr>* list = structureListFor(_roomInfo->roomtype)) {
        if (RoomMainPtr* slot = slotOf(*list, _roomInfo->roomcode)) _roomInfo = *slot;
    }
    return _roomInfo;
}

void KorvChatData::setRoomInfo(RoomMainPtr room) {
    if (!room) return;
    QList<RoomMainPtr>* list = structureListFor(room->roomtype);
    if (!list) return;
    if (RoomMainPtr* slot = slotOf(*list, room->roomcode)) *slot = room;
    _roomInfo = std::move(room);
}

void KorvChatData::reconcileRoomInstance() {
    QList<RoomMainPtr>* list = structureListFor(_roomInfo->roomtype);
    if (!list) return;
    RoomMainPtr* slot = slotOf(*list, _roomInfo->roomcode);
    if (!slot || *slot == _roomInfo) return;
    const RoomMainPtr& held = *slot;
    held->setLastreadinfo(RoomMain::mergeLastReadInfo(held->lastreadinfo(), _roomInfo->lastreadinfo()));
    if (newerBriefingRead(_roomInfo->briefingLastRead, held->briefingLastRead)) {
        held->briefingLastRead = _roomInfo->briefingLastRead;
    }
    _roomInfo = held;
}

int KorvChatData::getUnReadCount(const QString& desc) {
    const RoomMainPtr room = getRoomInfo();
    if (room->private_ == QLatin1String("1")) return 0;
    if (messages.isEmpty() || room->lastRead.isEmpty() || room->lastRead == QLatin1String("0")) {
        unreadCount = serverUnreads;
        return unreadCount;
    }
    const auto mine = [](const ChatMessagePtr& m) { return model_user::isMyCode(m->usercode); };
    if (mine(messages.last())) {
        unreadCount = 0;
        return 0;
    }
    const auto codeOf = [](const QString& c) {
        bool ok = false;
        const qint64 v = c.toLongLong(&ok);
        return ok ? v : 0;
    };
    QString mark = room->lastRead;
    if (mark.contains(QLatin1String("temporary_code"))) {
        ChatMessagePtr lastTemporary;
        for (auto it = messages.crbegin(); it != messages.crend(); ++it) {
            if ((*it)->msgcode.contains(QLatin1String("temporary_code"))) {
                lastTemporary = *it;
                break;
            }
        }
        if (lastTemporary) {
            mark = lastTemporary->msgcode;
        } else {
            // The mark was set by the user's own send: resolve it to the user's
            // newest confirmed message, never to a message of someone else the
            // user may not have seen.
            for (auto it = messages.crbegin(); it != messages.crend(); ++it) {
                if (mine(*it) && codeOf((*it)->msgcode) > 0) {
                    mark = (*it)->msgcode;
                    break;
                }
            }
        }
        if (!mark.contains(QLatin1String("temporary_code")) && mark != room->lastRead &&
            codeOf(room->lastRead) < codeOf(mark)) {
            korv::runDetached(
                [](RoomMainPtr r, QString code) -> QCoro::Task<void> { co_await r->getAndSetChatLastRead(code); }(
                    room, mark),
                "getUnReadCount.getAndSetChatLastRead");
        }
    }
    const qint64 m = codeOf(mark);
    const qint64 n = codeOf(messages.last()->msgcode);
    int result = serverUnreads;
    if (m < n) {
        int count = 0;
        for (const ChatMessagePtr& msg : messages) {
            if (codeOf(msg->msgcode) > m && !mine(msg)) ++count;
        }
        result = std::max(count, serverUnreads);
        if (desc == QLatin1String("description")) {
            qaivDebugPrint(QStringLiteral("getUnReadCount() lastRead:") + mark + QStringLiteral(" result:") +
                           QString::number(count));
        }
    }
    unreadCount = result;
    return result;
}

void KorvChatData::setRoomMember(const QList<UserPtr>& users) { getRoomInfo()->setMemberByUserList(users); }

ChatMessagePtr KorvChatData::getRecentMesage() const {
    if (messages.isEmpty()) return nullptr;
    const auto codeOf = [](const ChatMessagePtr& m) {
        bool ok = false;
        const qint64 v = m->msgcode.toLongLong(&ok);
        return ok ? v : 0;
    };
    ChatMessagePtr best = messages.first();
    for (qsizetype i = 1; i < messages.size(); ++i) {
        const ChatMessagePtr& m = messages[i];
        const qint64 a = codeOf(best);
        const qint64 b = codeOf(m);
        if (b > a) {
            best = m;
        } else if (b == a && !(best->insertDate > m->insertDate)) {
            best = m;
        }
    }
    return best;
}

QCoro::Task<bool> KorvChatData::removeChatData() {
    const RoomMainPtr room = getRoomInfo();
    const QString code = room->roomcode;
    WindowScopeMatch match;
    match.group = room->groupcode;
    match.room = code;
    co_await WindowScopeRegistry::invalidate(match, WindowCloseReason::roomLeave);
    auto& provider = KORV_INTERFACE_PROVIDER::instance();
    if (KorvDatabaseHelper* db = provider.databaseHelper()) {
        const Json key = KorvDatabaseHelper::storedKeyOf(code);
        co_await db->deleteRecord(QStringLiteral("korv_room"), QStringLiteral("roomcode"), key);
        co_await db->deleteRecord(QStringLiteral("korv_messagepool"), QStringLiteral("roomcode"),
                                  Json(code.toStdString()));
    }
    provider.chatMessagePool().removeRoom(code);
    messages.clear();
    co_await CHAT_EVENT_INTERFACE_PROVIDER::instance().removeEventsForRoom(code);
    co_return true;
}

QCoro::Task<void> KorvChatData::removeMessagesBeforeJoin() {
    const RoomMainPtr room = getRoomInfo();
    const korv::TimePoint threshold = room->joiningdate - std::chrono::seconds(1);
    QSet<QString> codes;
    QStringList ordered;
    for (const ChatMessagePtr& m : messages) {
        if (m->insertDate < threshold && !codes.contains(m->msgcode)) {
            codes.insert(m->msgcode);
            ordered << m->msgcode;
        }
    }
    if (codes.isEmpty()) co_return;
    messages.erase(std::remove_if(messages.begin(), messages.end(),
                                  [&](const ChatMessagePtr& m) { return codes.contains(m->msgcode); }),
                   messages.end());
    auto& provider = KORV_INTERFACE_PROVIDER::instance();
    provider.chatMessagePool().removeCodes(codes);
    if (KorvDatabaseHelper* db = provider.databaseHelper()) {
        for (const QString& code : std::as_const(ordered)) {
            const Json key = KorvDatabaseHelper::storedKeyOf(code);
            co_await db->deleteRecord(QStringLiteral("korv_messagepool"), QStringLiteral("msgcode"), key);
        }
    }
    try {
        co_await onRoomLocalRowsRemoved(room->roomcode, korv::formatIsoDateTime(room->joiningdate, true));
    } catch (...) {
        qaivDebugCHATMSG(QStringLiteral("방 로컬 행 삭제 후속 처리 실패: roomCode=") + room->roomcode +
                         QLatin1Char(' ') + korv::errorText(std::current_exception()));
    }
}

Json KorvChatData::toJson() const {
    Json list = Json::array();
    for (const ChatMessagePtr& m : messages) list.push_back(m->toJson());
    return Json{{"roomInfo", _roomInfo->toJson()},
                {"roomType", roomType.toStdString()},
                {"messages", list},
                {"groupCode", groupCode.toStdString()}};
}

void KorvChatData::show() const {
    QStringList codes;
    for (const ChatMessagePtr& m : messages) codes << m->msgcode;
    qaivDebugPrint(QStringLiteral("==================== KorvChatData ===================="));
    qaivDebugPrint(QStringLiteral("groupCode: ") + groupCode + QStringLiteral(" roomType: ") + roomType +
                   QStringLiteral(" messages: ") + QString::number(messages.size()) + QStringLiteral(" codes: ") +
                   codes.join(QLatin1Char(',')) + QStringLiteral(" roomInfo: ") +
                   QString::fromStdString(_roomInfo->toJson().dump()));
    qaivDebugPrint(QStringLiteral("======================================================"));
}
