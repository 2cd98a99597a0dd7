// The notification router: payloads of toasts and other entry points opened
// as the room over its group home, a box, a board article or a report.
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QRegularExpression>
#include <QTimer>

#include "common/debug_log.h"
#include "common/korv_clock.h"
#include "common/room_group_context.h"
#include "lib_data/box_sync/local_data_epoch.h"
#include "lib_data/korv_sqlite_db.h"
#include "library_communication/korv_communication_service_infomation.h"
#include "library_statusManager/badge_provider.h"
#include "library_statusManager/korv_group_provider.h"
#include "library_statusManager/korv_interface_provider.h"
#include "library_statusManager/notification_navigation.h"
#include "library_statusManager/notifications_provider.h"
#include "models/group_main.h"
#include "models/korv_chat_data.h"
#include "models/chat_message.h"
#include "models/message_pool.h"
#include "models/message_pool_sync.h"
#include "models/project_room.h"
#include "models/project_room_operations.h"
#include "models/room_main.h"
#include "models/room_operations.h"
#include "models/room_rows.h"
#include "models/user.h"
#include "platform/async.h"
#include "platform/net_errors.h"
#include "platform/preference_store.h"

namespace notification_routing_detail {

struct ReentryGuard {
    bool inFlight = false;
    QDateTime lastTime;
    QString lastRoomCode;
};
ReentryGuard& routerReentry() {
    static ReentryGuard guard;
    return guard;
}
struct ReportTap {
    QString key;
    QDateTime time;
};
ReportTap& routerReportTap() {
    static ReportTap tap;
    return tap;
}
std::function<QDateTime()>& routerClock() {
    static std::function<QDateTime()> now = [] { return QDateTime::currentDateTime(); };
    return now;
}

QJsonObject decodePayload(const QString& text, bool* ok) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    *ok = error.error == QJsonParseError::NoError && doc.isObject();
    return doc.object();
}

// Every payload value as text; a missing one as the empty text.
QString payloadText(const QJsonObject& o, const char* key) {
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isString()) return v.toString();
    if (v.isDouble()) return QString::number(v.toDouble(), 'g', 17);
    if (v.isBool()) return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return QString();
}

// A payload as logged: only its kinds and codes.
QString routerLoggable(const QString& payload) {
    const korv::Json parsed = korv::Json::parse(payload.toStdString(), nullptr, false);
    if (!parsed.is_object()) return QStringLiteral("<not a JSON object>");
    return NotificationsProvider::loggablePayload(parsed);
}

QString payloadMessageCode(const QJsonObject& o) {
    QString code = payloadText(o, "msgCode");
    if ((code.isEmpty() || code == QLatin1String("null")) && o.contains(QLatin1String("msgcode"))) code = payloadText(o, "msgcode");
    return code;
}

std::shared_ptr<GroupMain> routerUserGroup(const QString& code) {
    if (code.isEmpty()) return nullptr;
    for (const auto& g : KORV_GROUP_PROVIDER::instance().userGroups()) {
        if (g && g->groupCode == code) return g;
    }
    return nullptr;
}

// Clears the in-flight flag however the call ends.
// Only the call that set the flag clears it.
struct InFlightReset {
    bool armed = false;
    ~InFlightReset() {
        if (armed) routerReentry().inFlight = false;
    }
};

void reassertGroup(const QString& roomGroup, const QString& payloadGroup, const QString& reason) {
    QString target = roomGroup;
    if (target.isEmpty() || target == QLatin1String("0")) target = payloadGroup;
    if (target.isEmpty() || target == QLatin1String("0")) return;
    auto current = KORV_INTERFACE_PROVIDER::instance().currentGroupInfo();
    if (current && current->groupCode == target) return;
    if (auto g = routerUserGroup(target)) {
        KORV_GROUP_PROVIDER::instance().setCurrentGroup(g);
        qaivDebugPrint(QStringLiteral("[CALL-NAV:v2] 현재 그룹 재단언 → ") + target + QStringLiteral(" (") + reason +
                       QLatin1Char(')'));
    }
}

QString routerBoolText(bool on) { return on ? QStringLiteral("true") : QStringLiteral("false"); }

int& chatScreenGeneration() {
    static int generation = 0;
    return generation;
}

}  // namespace notification_routing_detail


using namespace notification_routing_detail;

void NotificationsProvider::setClockForTests(std::function<QDateTime()> now) {
    routerClock() = now ? std::move(now) : std::function<QDateTime()>([] { return QDateTime::currentDateTime(); });
}

const QStringList& NotificationsProvider::loggablePayloadKeys() {
    static const QStringList keys{QStringLiteral("msgType"),     QStringLiteral("type"),       QStringLiteral("groupCode"),
                                  QStringLiteral("roomCode"),    QStringLiteral("msgCode"),    QStringLiteral("msgcode"),
                                  QStringLiteral("boxcode"),     QStringLiteral("boxCode"),    QStringLiteral("responsecode"),
                                  QStringLiteral("responseCode"), QStringLiteral("boardId"),   QStringLiteral("articleId"),
                                  QStringLiteral("commentId"),   QStringLiteral("briefingDate"), QStringLiteral("senderCode"),
                                  QStringLiteral("sendercode"),  QStringLiteral("channelId")};
    return keys;
}

QString NotificationsProvider::loggablePayload(const korv::Json& payload) {
    if (!payload.is_object()) return QStringLiteral("<not a JSON object>");
    korv::Json kept = korv::Json::object();
    for (const QString& key : loggablePayloadKeys()) {
        const std::string k = key.toStdString();
        if (payload.contains(k)) kept[k] = payload.at(k);
    }
    return QString::fromStdString(kept.dump());
}

void NotificationsProvider::resetGuardsForTests() {
    routerReentry() = ReentryGuard{};
    routerReportTap() = ReportTap{};
}

QCoro::Task<void> NotificationsProvider::moveToCIF(std::optional<QString> payload, QString desc, bool force,
                                                   bool isPrivateRoom, std::shared_ptr<KorvChatData> newChatData) {
    auto& session = KORV_INTERFACE_PROVIDER::instance();
    InFlightReset resetOnExit;
    // A logout while this waits must not bring the old account's room back.
    const LocalDataFence fence;
    if (payload && !force) {
        bool ok = false;
        const QJsonObject o = decodePayload(*payload, &ok);
        if (ok) {
            const QString room = payloadText(o, "roomCode");
            const QDateTime now = routerClock()();
            ReentryGuard& g = routerReentry();
            if (g.inFlight && g.lastRoomCode == room && g.lastTime.msecsTo(now) < 2000) {
                qaivDebugPrint(QStringLiteral("[moveToCIF] 중복 호출 무시 (2초 이내 동일 roomCode: ") + room +
                               QStringLiteral(", 이전: ") + desc + QLatin1Char(')'));
                co_return;
            }
            g.inFlight = true;
            resetOnExit.armed = true;
            g.lastTime = now;
            g.lastRoomCode = room;
        }
    }
    qaivDebugPrint(QStringLiteral("moveToCIF() desc: ") + desc);
    if (KorvDatabaseHelper* db = session.databaseHelper()) co_await db->setNaviCode(QStringLiteral("undefined"));
    if (!payload) co_return;

    bool ok = false;
    const QJsonObject o = decodePayload(*payload, &ok);
    const QString groupCode = payloadText(o, "groupCode");
    const QString roomCode = payloadText(o, "roomCode");
    const QString msgType = payloadText(o, "msgType");
    const QString msgCode = payloadMessageCode(o);

    const bool viewing = isUserInChatRoom(groupCode, roomCode);
    const bool mounted = session.isRoomMounted(roomCode);
    if (viewing || mounted) {
        const auto jump = session.roomJumpHandler(roomCode);
        qaivDebugPrint(QStringLiteral("[moveToCIF] in-room early-return: viewing=") + routerBoolText(viewing) +
                       QStringLiteral(" mounted=") + routerBoolText(mounted) + QStringLiteral(" handler=") +
                       routerBoolText(bool(jump)) + QStringLiteral(" room=") + roomCode + QStringLiteral(" desc=") + desc);
        if (jump) {
            if (!msgCode.isEmpty()) {
                try {
                    jump(msgCode);
                } catch (...) {
                    qaivDebugPrint(QStringLiteral("[moveToCIF] 점프 핸들러 예외(무해): ") +
                                   korv::errorText(std::current_exception()));
                }
            }
            co_return;
        }
        if (viewing) {
            qaivDebugPrint(QStringLiteral("[moveToCIF] 스테일 V2 트래커 정리(viewing 인데 핸들러 없음) → 풀 내비 진행 room=") +
                           roomCode);
            session.clearActiveRoom();
        }
        qaivDebugPrint(QStringLiteral("[moveToCIF] 유령 mounted 키 정리 → 풀 내비 진행 room=") + roomCode);
        session.removeMountedRoom(roomCode);
    }

    const bool mayLeave = co_await NotificationNavigation::instance().confirmLeave();
    if (fence.stale()) co_return;
    if (!mayLeave) {
        qaivDebugPrint(QStringLiteral("[moveToCIF] 작성 중 이탈 거부(사용자 선택) — 내비 중단"));
        session.clearPendingDeepLinkPresence(QStringLiteral("moveToCIF leave-guard deny"));
        co_return;
    }
    if (msgType != QLatin1String("instant")) co_return;
    session.setAutoNavigationFlag(true);

    std::shared_ptr<GroupMain> payloadGroup = routerUserGroup(groupCode);
    const QString me = session.loginUserInfo().userCode;
    if (payloadGroup) {
        KORV_GROUP_PROVIDER::instance().setCurrentGroup(payloadGroup);
        co_await session.ensureGroupMembersLoaded(payloadGroup->groupCode);
        if (fence.stale()) co_return;
        payloadGroup->getGroupMembers();
    } else if (!newChatData && !session.getChatDataByRoomCode(roomCode, false) &&
               (roomCode.isEmpty() || roomCode == QLatin1String("0"))) {
        qaivDebugPrint(QStringLiteral("moveToCIF() 그룹·방 단서 모두 없음 → 종료 ") + routerLoggable(*payload));
        session.setAutoNavigationFlag(false);
        session.clearPendingDeepLinkPresence(QStringLiteral("moveToCIF group not found"));
        co_return;
    } else {
        qaivDebugPrint(QStringLiteral("[moveToCIF] 그룹 미발견 → 전역 그룹 유지, 방 기준 컨텍스트로 진입(payload group=") +
                       (groupCode.isEmpty() ? QStringLiteral("none") : groupCode) + QStringLiteral(", room=") + roomCode +
                       QLatin1Char(')'));
    }

    std::shared_ptr<KorvChatData> chat = newChatData ? newChatData : session.getChatDataByRoomCode(roomCode);
    if (!chat && !roomCode.isEmpty() && roomCode != QLatin1String("0")) {
        if (!session.isLaunched()) {
            qaivDebugPrint(QStringLiteral("[moveToCIF] 런치 전 조기 호출 — 폴백 생략, loadAppInitData 조기 트리거에 위임 room=") +
                           roomCode + QStringLiteral(" desc=") + desc);
        } else {
            try {
                const RoomMainPtr local = co_await getRoomFromLocalDB(roomCode);
                if (fence.stale()) co_return;
                if (local) {
                    _registerRestoredRoom(*local, QStringLiteral("local"));
                    chat = session.getChatDataByRoomCode(roomCode, false);
                    if (chat) {
                        qaivDebugPrint(QStringLiteral("[moveToCIF] 로컬 단건 확보 — roomCode=") + roomCode +
                                       QStringLiteral(" (서버 최신화는 백그라운드)"));
                        korv::runDetached(_refreshRestoredRoomFromServer(roomCode), "moveToCIF:refreshRestored");
                    }
                }
            } catch (...) {
                qaivDebugPrint(QStringLiteral("[moveToCIF] 로컬 단건 조회 실패(서버로 진행): ") +
                               korv::errorText(std::current_exception()));
            }
            if (!chat) {
                try {
                    const QList<RoomMain> rooms =
                        co_await model_room::getRoomByRoomCode(me, roomCode, QStringLiteral("moveToCIF fallback"));
                    if (fence.stale()) co_return;
                    if (!rooms.isEmpty()) {
                        _registerRestoredRoom(rooms.constFirst(), QStringLiteral("server"));
                        chat = session.getChatDataByRoomCode(roomCode, false);
                        qaivDebugPrint(QStringLiteral("[moveToCIF] 서버 fallback fetch 성공 — roomCode=") + roomCode);
                    }
                } catch (...) {
                    qaivDebugPrint(QStringLiteral("[moveToCIF] 서버 fallback fetch 실패: ") +
                                   korv::errorText(std::current_exception()));
                }
                if (!chat) {
                    qaivDebugPrint(QStringLiteral("[moveToCIF] 방 미해결(서버 fallback 후에도 null) — 일반 사용자 토스트 억제, roomCode=") +
                                   roomCode);
                }
            }
        }
        if (!chat) {
            session.setAutoNavigationFlag(false);
            session.clearPendingDeepLinkPresence(QStringLiteral("moveToCIF room unresolved"));
        }
    }
    if (!chat || !chat->getRoomInfo()) {
        qaivDebugPrint(QStringLiteral("[moveToCIF] _chatDriver is NULL! Cannot navigate to chat room."));
        co_return;
    }
    const RoomMainPtr room = chat->getRoomInfo();
    const QString roomGroup = room->groupcode;
    if (!payloadGroup && !roomGroup.isEmpty() && roomGroup != QLatin1String("0")) {
        korv::runDetached(session.ensureGroupMembersLoaded(roomGroup), "moveToCIF:roomGroupMembers");
    }
    if (roomGroup != QLatin1String("0") && room->private_ != QLatin1String("1")) {
        if (auto g = routerUserGroup(roomGroup)) {
            KORV_GROUP_PROVIDER::instance().setCurrentGroup(g);
            const User loginUser = session.loginUserInfo();
            co_await session.updateLoginUserInfo(*g, loginUser);
            if (fence.stale()) co_return;
        }
    }
    std::shared_ptr<GroupMain> homeGroup = room_group_context::roomGroupOf(*room);
    if (!homeGroup || homeGroup->groupCode == QLatin1String("0")) {
        homeGroup = session.currentGroupInfo();
        if (homeGroup && homeGroup->groupCode == QLatin1String("0") &&
            !KORV_GROUP_PROVIDER::instance().userGroups().isEmpty()) {
            homeGroup = KORV_GROUP_PROVIDER::instance().userGroups().constFirst();
        }
    }
    int tab = 0;
    if (room->roomtype != QLatin1String("1")) {
        const QString myGroup = session.loginUserInfo().groupCode;
        for (const auto& cd : session.publicUserChatData()) {
            if (cd && cd->getRoomInfo() && cd->getRoomInfo()->groupcode == myGroup) {
                tab = 1;
                break;
            }
        }
    }
    qaivDebugPrint(QStringLiteral("[CALL-NAV] dispatch → v2 (결정적 재구성)"));
    korv::runDetached(_navigate(chat, groupCode, roomCode, desc, tab, homeGroup, bool(newChatData), isPrivateRoom, msgCode),
                      "moveToCIF:navigate");
}

QCoro::Task<void> NotificationsProvider::_navigate(std::shared_ptr<KorvChatData> chat, QString payloadGroup,
                                                   QString roomCode, QString desc, int tab,
                                                   std::shared_ptr<GroupMain> homeGroup, bool isNew, bool isPrivate,
                                                   QString msgCode) {
    auto& session = KORV_INTERFACE_PROVIDER::instance();
    const LocalDataFence fence;
    // The navigation is looked up again after every wait: the window that
    // installed it may have gone meanwhile.
    if (!NotificationNavigation::instance().hasNavigator()) {
        qaivDebugPrint(QStringLiteral("[CALL-NAV:v2] navigatorState null — abort"));
        co_return;
    }
    qaivDebugPrint(QStringLiteral("[CALL-NAV:v2] START desc=") + desc + QStringLiteral(" room=") + roomCode);
    const int generation = ++chatScreenGeneration();
    const RoomMainPtr room = chat->getRoomInfo();
    try {
        // The pool refresh may go on in the background; the room opens after at most 1.8 s.
        const QString me = session.loginUserInfo().userCode;
        PoolUpdateOptions options;
        options.description = QStringLiteral("CIF.pre v2 Navigator.push()");
        auto refresh = korv::startDetached(updateChatMessagePool(me, options));
        auto timeout = korv::Completer<korv::Unit>::create();
        refresh->onComplete([timeout](const auto&) { timeout->complete(korv::Unit{}); });
        QTimer::singleShot(1800, korv::processContext(), [timeout] {
            if (timeout->complete(korv::Unit{}))
                qaivDebugPrint(QStringLiteral("[CALL-NAV:v2] updateChatMessagePool 지연/실패 — 진입 진행(동기화 백그라운드 계속)"));
        });
        co_await timeout->wait();
        if (fence.stale()) co_return;
        if (room) {
            // The server's read mark is refreshed on the way in; a failure
            // must not keep the user out of the room.
            const QString lastRead = room->lastRead;
            QString lastReadError;
            try {
                co_await room->getAndSetChatLastRead(lastRead);
            } catch (...) {
                lastReadError = korv::errorText(std::current_exception());
            }
            if (!lastReadError.isEmpty()) {
                qaivDebugPrint(QStringLiteral("[CALL-NAV:v2] last read report failed (harmless): ") + lastReadError);
            }
            if (fence.stale()) co_return;
            room->memberSetupCompletion();
        }
        if (!NotificationNavigation::instance().hasNavigator()) {
            qaivDebugPrint(QStringLiteral("[CALL-NAV:v2] navigator gone after await — abort"));
            session.setAutoNavigationFlag(false);
            co_return;
        }
        const QString roomGroup = room ? room->groupcode : QString();
        reassertGroup(roomGroup, payloadGroup, QStringLiteral("CIF push 직전"));
        NotificationRoomRequest request;
        request.chat = chat;
        request.homeGroup = homeGroup;
        request.homeTab = tab;
        request.isNew = isNew;
        request.isPrivate = isPrivate;
        request.initialMessageCode = msgCode;
        request.description = desc;
        qaivDebugPrint(QStringLiteral("[CALL-NAV:v2] 스택 확정 [Home→GroupHome→CIF]"));
        co_await NotificationNavigation::instance().openRoom(request);
        if (fence.stale()) co_return;
        if (chatScreenGeneration() != generation) {
            qaivDebugPrint(QStringLiteral("[CALL-NAV:v2] CIF superseded (다른 nav 가 대체) — leave 뒷정리 스킵"));
            co_return;
        }
        const QString current = session.activeRoomCode();
        if (!current.isEmpty() && current != roomCode) {
            qaivDebugPrint(QStringLiteral("[CALL-NAV:v2] 다른 방(") + current + QStringLiteral(") 활성 — leave 뒷정리 스킵 (me=") +
                           roomCode + QLatin1Char(')'));
            session.setAutoNavigationFlag(false);
            co_return;
        }
        co_await KORV_SOCKETSERVICE_PROVIDER::instance().sendInitialSignalToServer(payloadGroup,
                                                                                QStringLiteral("moveToCIF_v2 CIF leave"));
        Badgeprovider::instance().updateBddgeCount(QStringLiteral("moveToCIF_v2 CIF leave"));
        session.setAutoNavigationFlag(false);
    } catch (...) {
        qaivDebugPrint(QStringLiteral("[CALL-NAV:v2] error: ") + korv::errorText(std::current_exception()));
        if (chatScreenGeneration() == generation) session.setAutoNavigationFlag(false);
    }
}

void NotificationsProvider::_registerRestoredRoom(const RoomMain& room, const QString& source) {
    auto& session = KORV_INTERFACE_PROVIDER::instance();
    auto held = std::make_shared<RoomMain>(room);
    auto chat = KorvChatData::create({.groupCode = room.groupcode, .roomInfo = held, .roomType = room.roomtype});
    if (room.roomtype == QLatin1String("1")) {
        session.addChatDataInPublic(chat, true);
    } else {
        session.addChatDataInPersonal(chat, true);
    }
    qaivDebugPrint(QStringLiteral("[moveToCIF] 방 등록(") + source + QStringLiteral(") roomCode=") + room.roomcode +
                   QStringLiteral(" type=") + room.roomtype + QStringLiteral(" group=") + room.groupcode);
}

QCoro::Task<void> NotificationsProvider::_refreshRestoredRoomFromServer(QString roomCode) {
    auto& session = KORV_INTERFACE_PROVIDER::instance();
    const LocalDataFence fence;
    try {
        const QList<RoomMain> rooms = co_await model_room::getRoomByRoomCode(session.loginUserInfo().userCode, roomCode,
                                                                 QStringLiteral("moveToCIF local-first refresh"));
        if (rooms.isEmpty() || fence.stale()) co_return;
        if (auto chat = session.getChatDataByRoomCode(roomCode, false)) {
            if (auto held = chat->getRoomInfo()) *held = rooms.constFirst();
        }
        session.notifyListeners();
        qaivDebugPrint(QStringLiteral("[moveToCIF] 로컬 선확보 방 서버 병합 완료 roomCode=") + roomCode);
    } catch (...) {
        qaivDebugPrint(QStringLiteral("[moveToCIF] 로컬 선확보 방 서버 병합 실패(무해): ") +
                       korv::errorText(std::current_exception()));
    }
}

QCoro::Task<void> NotificationsProvider::moveToCIFByMsgCode(QString msgCode, QString desc, bool force,
                                                            std::optional<QString> roomCode) {
    if (msgCode.isEmpty()) co_return;
    auto& session = KORV_INTERFACE_PROVIDER::instance();
    static const QRegularExpression digits(QStringLiteral("^\\d+$"));
    if (!digits.match(msgCode).hasMatch()) {
        qaivDebugPrint(QStringLiteral("[NOTI] moveToCIFByMsgCode: 짧은 코드는 지원하지 않음 ") + msgCode);
        co_return;
    }
    ChatMessagePtr found;
    const auto scan = [&](const QList<ChatMessagePtr>& list) {
        for (const ChatMessagePtr& m : list) {
            if (m && m->msgcode == msgCode) {
                found = m;
                return;
            }
        }
    };
    if (roomCode && !roomCode->isEmpty()) {
        if (auto cd = session.getChatDataByRoomCode(*roomCode, false)) scan(cd->messages);
    }
    if (!found) {
        for (const auto& cd : session.getAllChatData()) {
            scan(cd->messages);
            if (found) break;
        }
    }
    if (!found) scan(session.chatMessagePool().list());
    if (!found) {
        if (KorvDatabaseHelper* db = session.databaseHelper()) {
            try {
                const auto row = co_await db->loadMessageRow(msgCode);
                if (row) {
                    const QList<ChatMessagePtr> parsed = parseChatMessages({*row});
                    if (!parsed.isEmpty()) found = parsed.constFirst();
                }
            } catch (...) {
                qaivDebugPrint(QStringLiteral("[NOTI] moveToCIFByMsgCode DB 조회 실패: ") + msgCode + QStringLiteral(" — ") +
                               korv::errorText(std::current_exception()));
            }
        }
    }
    if (!found) {
        qaivDebugPrint(QStringLiteral("[NOTI] moveToCIFByMsgCode: ") + msgCode + QStringLiteral(" 미발견"));
        co_return;
    }
    QString groupCode;
    if (auto cd = session.getChatDataByRoomCode(found->roomcode, false); cd && cd->getRoomInfo()) {
        groupCode = cd->getRoomInfo()->groupcode;
    }
    QJsonObject o;
    o.insert(QStringLiteral("groupCode"), groupCode);
    o.insert(QStringLiteral("roomCode"), found->roomcode);
    o.insert(QStringLiteral("msgCode"), found->msgcode);
    o.insert(QStringLiteral("msgType"), QStringLiteral("instant"));
    const QString payload = QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
    co_await moveToCIF(payload, desc, force);
}

QCoro::Task<void> NotificationsProvider::moveToBox(QString payload, QString desc) {
    qaivDebugPrint(QStringLiteral("[moveToBox] desc: ") + desc + QStringLiteral(", payload: ") + routerLoggable(payload));
    try {
        bool ok = false;
        const QJsonObject o = decodePayload(payload, &ok);
        if (!ok) throw std::runtime_error("payload is not a JSON object");
        const QString boxCode = payloadText(o, "boxcode");
        if (boxCode.isEmpty()) {
            qaivDebugPrint(QStringLiteral("[moveToBox] boxcode 없음"));
            co_return;
        }
        co_await NotificationNavigation::instance().openBox(boxCode, desc, payloadText(o, "groupCode"), payloadText(o, "responsecode"),
                                                            payloadText(o, "senderCode"));
    } catch (...) {
        qaivDebugPrint(QStringLiteral("[moveToBox] Error parsing payload: ") + korv::errorText(std::current_exception()));
    }
}

QCoro::Task<void> NotificationsProvider::moveToBoardArticle(QString payload, QString desc) {
    qaivDebugPrint(QStringLiteral("[moveToBoardArticle] desc: ") + desc + QStringLiteral(", payload: ") + routerLoggable(payload));
    try {
        bool ok = false;
        const QJsonObject o = decodePayload(payload, &ok);
        if (!ok) throw std::runtime_error("payload is not a JSON object");
        const QString groupCode = payloadText(o, "groupCode");
        const QString articleId = payloadText(o, "articleId");
        bool isInt = false;
        qint64 boardId = payloadText(o, "boardId").toLongLong(&isInt);
        if (!isInt) boardId = 0;
        std::optional<qint64> commentId;
        const qint64 comment = payloadText(o, "commentId").toLongLong(&isInt);
        if (isInt) commentId = comment;
        if (groupCode.isEmpty() || articleId.isEmpty()) {
            qaivDebugPrint(QStringLiteral("[moveToBoardArticle] Missing required fields: groupCode=") + groupCode +
                           QStringLiteral(", articleId=") + articleId);
            co_return;
        }
        co_await NotificationNavigation::instance().openBoardArticle(articleId, boardId, groupCode, commentId, desc);
    } catch (...) {
        qaivDebugPrint(QStringLiteral("[moveToBoardArticle] Error parsing payload: ") +
                       korv::errorText(std::current_exception()));
    }
}

QCoro::Task<void> NotificationsProvider::moveToProjectRoomReport(QString payload, QString desc) {
    qaivDebugPrint(QStringLiteral("[moveToProjectRoomReport] desc: ") + desc + QStringLiteral(", payload: ") + routerLoggable(payload));
    auto& session = KORV_INTERFACE_PROVIDER::instance();
    try {
        bool ok = false;
        const QJsonObject o = decodePayload(payload, &ok);
        const QString roomCode = payloadText(o, "roomCode");
        const QString briefingDate = payloadText(o, "briefingDate");
        if (roomCode.isEmpty()) {
            qaivDebugPrint(QStringLiteral("[moveToProjectRoomReport] roomCode 없음"));
            co_return;
        }
        const QString tapKey = roomCode + QLatin1Char('|') + briefingDate;
        const QDateTime now = routerClock()();
        ReportTap& tap = routerReportTap();
        if (tap.key == tapKey && tap.time.isValid() && tap.time.msecsTo(now) < 2000) {
            qaivDebugPrint(QStringLiteral("[moveToProjectRoomReport] 중복 탭 무시 (") + tapKey + QLatin1Char(')'));
            co_return;
        }
        tap.key = tapKey;
        tap.time = now;
        co_await session.waitForLoadAppInitDone();

        RoomMainPtr room;
        for (int pass = 0; pass < 20 && !room; ++pass) {
            for (const auto& cd : session.getAllChatData()) {
                if (cd && cd->getRoomInfo() && cd->getRoomInfo()->roomcode == roomCode) {
                    room = cd->getRoomInfo();
                    break;
                }
            }
            if (!room) co_await korv::sleepFor(korv::processContext(), std::chrono::milliseconds(150));
        }
        if (!room) {
            qaivDebugPrint(QStringLiteral("[moveToProjectRoomReport] 방 미발견: ") + roomCode);
            co_return;
        }
        QList<ChatMessagePtr> messages;
        for (const ChatMessagePtr& m : session.chatMessagePool().list()) {
            if (m && m->roomcode == roomCode) messages << m;
        }
        // Briefing access comes only from the server's metadata: a push is
        // no proof of a right, so unreadable metadata grants nothing.
        bool isCreator = false;
        bool teacherAccess = false;
        bool answered = false;
        const QString me = session.loginUserInfo().userCode;
        for (int attempt = 0; attempt < 2 && !answered; ++attempt) {
            std::optional<ProjectRoomMeta> meta;
            try {
                meta = co_await model_room::getProjectRoomMeta(roomCode, me);
            } catch (...) {
                meta.reset();
            }
            if (meta) {
                answered = true;
                isCreator = meta->isCreator;
                if (meta->shareWithTeachers) {
                    const auto mine = room_group_context::meInRoom(*room);
                    teacherAccess = mine && model_user::isTeacher(*mine) && !room_group_context::isLeastPrivilegeRow(mine.get());
                }
            } else if (attempt == 0) {
                co_await korv::sleepFor(korv::processContext(), std::chrono::milliseconds(400));
            }
        }
        if (!answered) {
            qaivDebugPrint(QStringLiteral("[moveToProjectRoomReport] meta 실패 — 브리핑 열람 권한 없음으로 진행"));
        }
        GroupType groupType = GroupType::UNDEFINED;
        if (auto g = routerUserGroup(room->groupcode)) groupType = g->type;
        auto& nav = NotificationNavigation::instance();
        if (!nav.hasNavigator()) {
            qaivDebugPrint(QStringLiteral("[moveToProjectRoomReport] navigatorKey.currentState null"));
            co_return;
        }
        NotificationReportRequest request;
        request.room = room;
        request.messages = messages;
        request.groupType = groupType;
        request.isCreator = isCreator;
        request.mayViewBriefing = isCreator || teacherAccess;
        if (!briefingDate.isEmpty()) request.briefingDate = briefingDate;
        nav.openProjectRoomReport(request);
    } catch (...) {
        qaivDebugPrint(QStringLiteral("[moveToProjectRoomReport] Error: ") + korv::errorText(std::current_exception()));
    }
}

void NotificationsProvider::moveToGroupList() {
    auto& nav = NotificationNavigation::instance();
    if (nav.hasNavigator()) nav.moveToGroupList();
}

void NotificationsProvider::is_hidden_notification(bool hidden) {
    if (korv::PreferenceStore* prefs = KORV_INTERFACE_PROVIDER::instance().preferenceStore()) {
        prefs->setBool(QStringLiteral("is_hidden_notification"), hidden);
    }
}
