#include "services/chat_room/chat_presence_controller.h"

#include <exception>

#include <QMap>
#include <QWidget>

#include "common/debug_log.h"
#include "platform/net_errors.h"
#include "common/korv_clock.h"
#include "lib_data/localization/korv_localization.h"
#include "lib_data/network_budget/network_budget.h"
#include "library_communication/korv_communication_service_infomation.h"
#include "library_communication/sinks/provider_sink.h"
#include "library_statusManager/korv_device_provider.h"
#include "library_statusManager/korv_interface_provider.h"
#include "library_statusManager/schedule_interface_provider.h"
#include "library_statusManager/session_fence.h"
#include "models/korv_chat_data.h"
#include "models/room_main.h"
#include "models/room_structure.h"
#include "models/user_groups.h"
#include "platform/async.h"

using korv::Json;

namespace chat_presence_detail {

ChatPresenceController*& activeSlot() {
    static ChatPresenceController* active = nullptr;
    return active;
}

std::string utf8(const QString& s) { return s.toStdString(); }

QString label(const char* key) { return korv_localization::getLocalizedLabel(QString::fromLatin1(key)); }

bool hasNoCode(const QString& code) { return code.isEmpty() || code == QLatin1String("0"); }

}  // namespace chat_presence_detail

namespace cpd = chat_presence_detail;

ChatPresenceController::ChatPresenceController(std::shared_ptr<KorvChatData> chatData, ChatPresenceHooks hooks,
                                               KORV_SOCKETSERVICE_PROVIDER* socket, QObject* parent)
    : QObject(parent), _chatData(std::move(chatData)), _hooks(std::move(hooks)), _socketService(socket) {
    if (_chatData) {
        if (const auto room = _chatData->getRoomInfo()) _groupCode = room->groupcode;
    }
}

ChatPresenceController::~ChatPresenceController() {
    if (cpd::activeSlot() == this) cpd::activeSlot() = nullptr;
}

ChatPresenceController* ChatPresenceController::active() { return cpd::activeSlot(); }

KORV_SOCKETSERVICE_PROVIDER& ChatPresenceController::_socket() const {
    return _socketService ? *_socketService : KORV_SOCKETSERVICE_PROVIDER::instance();
}

QString ChatPresenceController::roomCode() const {
    if (!_chatData) return QString();
    const auto room = _chatData->getRoomInfo();
    return room ? room->roomcode : QString();
}

bool ChatPresenceController::_isGroupRoom() const {
    const auto room = _chatData ? _chatData->getRoomInfo() : nullptr;
    return room && room->private_ == QLatin1String("0");
}

QWidget* ChatPresenceController::_context() const { return _hooks.contextProvider ? _hooks.contextProvider() : nullptr; }

template <class T>
QCoro::Task<T> ChatPresenceController::_bound(QCoro::Task<T> task) {
    auto done = korv::startDetached(std::move(task));
    co_return co_await done->wait(this);
}

QCoro::Task<void> ChatPresenceController::_boundVoid(QCoro::Task<void> task) {
    auto asUnit = [](QCoro::Task<void> t) -> QCoro::Task<korv::Unit> {
        co_await std::move(t);
        co_return korv::Unit{};
    };
    co_await _bound<korv::Unit>(asUnit(std::move(task)));
}

// ---------------------------------------------------------------- presence

void ChatPresenceController::onEnter() {
    enterPresence();
    _cancelRoomNotifications();
    _startRegistration(QStringLiteral("CIF_V2.onEnter()"));
}

void ChatPresenceController::enterPresence() {
    auto& session = KORV_INTERFACE_PROVIDER::instance();
    const QString room = roomCode();
    session.clearPendingDeepLinkPresence(QStringLiteral("CIF V2 enter ") + room);
    session.enterRoomPresence(_groupCode, room, this);
    cpd::activeSlot() = this;
}

void ChatPresenceController::exitPresence() { KORV_INTERFACE_PROVIDER::instance().leaveRoomPresence(this); }

void ChatPresenceController::onExit() {
    // Both releases compare the owner: a late exit leaves the next room's records alone.
    KORV_INTERFACE_PROVIDER::instance().leaveAnchoredRoom(this);
    exitPresence();
    _sendEarlyArrivalSignal(false);
    _socket().setHeartbeatInterval(10);
    if (cpd::activeSlot() == this) cpd::activeSlot() = nullptr;
}

void ChatPresenceController::onSubChannelPushed() {
    _onSubChannel = true;
    _sendEarlyArrivalSignal(true);
}

void ChatPresenceController::onAppHidden() {
    if (_onSubChannel) return;
    korv::runDetached(_boundVoid(_sendTravonSignal(QStringLiteral("CIF_V2.hidden(desktop)"), QStringLiteral("inactive"))),
                      "CIF_V2 hidden presence");
}

void ChatPresenceController::onAppInactive() { _socket().setHeartbeatInterval(10); }

void ChatPresenceController::onAppResume() {
    if (_onSubChannel) {
        _sendEarlyArrivalSignal(true);
        return;
    }
    _cancelRoomNotifications();
    _startRegistration(QStringLiteral("CIF_V2.onAppResume()"));
}

void ChatPresenceController::resendPresenceOnReconnect() {
    if (_onSubChannel) {
        _sendEarlyArrivalSignal(true);
        return;
    }
    _startRegistration(QStringLiteral("CIF_V2.resendPresenceOnReconnect"));
}

void ChatPresenceController::onRoomCreated(const std::shared_ptr<KorvChatData>& chat) {
    ChatPresenceController* c = active();
    if (!c || !chat || c->_chatData != chat) return;
    c->enterPresence();
    korv::runDetached(c->_boundVoid(c->_sendTravonSignal(QStringLiteral("CIF_V2.roomCreated"))), "CIF_V2 room created");
}

bool ChatPresenceController::kickedFromSend(const std::shared_ptr<KorvChatData>& chat) {
    ChatPresenceController* c = active();
    if (!c || !chat || c->_chatData != chat || !c->_isGroupRoom()) return false;
    korv::runDetached(c->handleKickedFromSend(), "CIF_V2 kicked from send");
    return true;
}

void ChatPresenceController::roomCreateFailed(const std::shared_ptr<KorvChatData>& chat) {
    ChatPresenceController* c = active();
    if (c && chat && c->_chatData == chat) c->popRoomCreateFailed();
}

void ChatPresenceController::_cancelRoomNotifications() {
    ProviderSink::instance().closeAllNotificationsForRoomCode(roomCode());
}

void ChatPresenceController::_startRegistration(const QString& description) {
    korv::runDetached(_boundVoid(registerRoomPresence(description)), "CIF_V2 room presence");
}

QCoro::Task<void> ChatPresenceController::registerRoomPresence(QString description) {
    if (!_socket().isConnected) {
        try {
            co_await _bound<bool>(_socket().connectToServer(description + QStringLiteral(" ensure-connected")));
        } catch (...) {
            // The heartbeat keeps reporting the presence once the link is back.
            qaivDebugPrint(QStringLiteral("[CIF_V2] presence ensure-connected 실패(무해): ") +
                           korv::errorText(std::current_exception()));
        }
    }
    co_await _boundVoid(_sendTravonSignal(description));
    if (_socket().desktopPresentInRoom()) {
        _socket().setHeartbeatInterval(5);
        const User& me = KORV_INTERFACE_PROVIDER::instance().loginUserInfo();
        const QString room = roomCode();
        Json data = Json::object();
        data["method"] = "USER_ENTERING";
        data["groupcode"] = cpd::utf8(_groupCode);
        data["roomcode"] = cpd::utf8(room);
        data["usercode"] = cpd::utf8(me.userCode);
        // Named arguments: g++ 12 mishandles temporaries inside an await expression.
        const QString taskCode = QStringLiteral("USER_ENTERING");
        const QStringList targets{room};
        auto entering = _socket().sendTaskSignal(me, QStringList(), data, taskCode, targets);
        co_await _bound<Json>(std::move(entering));
    } else {
        _socket().setHeartbeatInterval(10);
    }
}

QCoro::Task<void> ChatPresenceController::_sendTravonSignal(QString description, QString overrideRoomcode) {
    const User& me = KORV_INTERFACE_PROVIDER::instance().loginUserInfo();
    const QString room = roomCode();
    Json signal = Json::object();
    signal["connectionCode"] = "msc";
    signal["buildnumber"] = KORV_DEVICE_PROVIDER::instance().buildNumber;
    signal["groupcode"] = cpd::utf8(_groupCode);
    signal["roomcode"] = cpd::utf8(overrideRoomcode.isEmpty() ? room : overrideRoomcode + QLatin1Char('_') + room);
    signal["usercode"] = cpd::utf8(me.userCode);
    signal["receivers"] = Json::array();
    signal["username"] = cpd::utf8(me.userName);
    signal["msgcode"] = nullptr;
    signal["description"] = cpd::utf8(description);
    signal["state"] = "online";
    _socket().presenceSignal = signal;
    co_await _bound<bool>(_socket().sendSignal(signal, description));
}

void ChatPresenceController::_sendEarlyArrivalSignal(bool subChannel) {
    auto& session = KORV_INTERFACE_PROVIDER::instance();
    const User& me = session.loginUserInfo();
    if (cpd::hasNoCode(me.userCode)) return;
    const QString room = roomCode();
    if (session.activePresence() != this && !session.activeRoomCode().isEmpty()) {
        qaivDebugSOCKET(QStringLiteral("[PRESENCE] early-arrival skipped — superseded by room=%1 (me=%2 subChannel=%3)")
                            .arg(session.activeRoomCode(), room, subChannel ? "true" : "false"));
        return;
    }
    const QString roomType = _chatData && _chatData->getRoomInfo() ? _chatData->getRoomInfo()->roomtype : QString();
    const QString target = subChannel                              ? QStringLiteral("box_subchannel")
                           : roomType == QLatin1String("1") ? QStringLiteral("public_chatlist")
                                                            : QStringLiteral("personal_chatlist");
    Json signal = Json::object();
    signal["connectionCode"] = "msc";
    signal["buildnumber"] = KORV_DEVICE_PROVIDER::instance().buildNumber;
    signal["groupcode"] = cpd::utf8(_groupCode);
    signal["roomcode"] = cpd::utf8(target);
    signal["usercode"] = cpd::utf8(me.userCode);
    signal["username"] = cpd::utf8(me.userName);
    signal["msgcode"] = "";
    signal["receivers"] = Json::array();
    signal["description"] =
        cpd::utf8((subChannel ? QStringLiteral("CIF_V2.subChannel→") : QStringLiteral("CIF_V2.onExit→")) + target);
    signal["state"] = "online";
    KORV_SOCKETSERVICE_PROVIDER& socket = _socket();
    socket.presenceSignal = signal;
    // Not awaited and not bound: the exit signal goes out after the screen is gone.
    auto send = [](KORV_SOCKETSERVICE_PROVIDER* s, Json sig) -> QCoro::Task<void> {
        try {
            co_await s->sendSignal(sig, QStringLiteral("CIF_V2.onExit"));
        } catch (...) {
            qaivDebugPrint(QStringLiteral("[CIF_V2_EXIT] early arrival signal 실패: ") +
                           korv::errorText(std::current_exception()));
        }
    };
    korv::runDetached(send(&socket, signal), "CIF_V2 early arrival");
}

// ---------------------------------------------------------------- removal

namespace chat_presence_detail {

// The member codes as the server has them; an empty list when it did not answer.
QCoro::Task<korv::rest::Result<QStringList>> fetchMemberCodes(QString roomCode) {
    using Codes = korv::rest::Result<QStringList>;
    std::function<QCoro::Task<Codes>(korv::TaskContext)> work = [roomCode](korv::TaskContext) {
        return model_user::getCodesOfRoomMembers(roomCode);
    };
    auto pending = NetworkBudget::instance().runBackground<Codes>(QStringLiteral("roomEntry/roomMemberCodes"), work,
                                                                  std::chrono::seconds(3));
    co_return co_await std::move(pending);
}

}  // namespace chat_presence_detail

QCoro::Task<bool> ChatPresenceController::checkKickedAndHandle() {
    const auto room = _chatData ? _chatData->getRoomInfo() : nullptr;
    if (!room || !_isGroupRoom()) co_return false;
    const QString code = room->roomcode;
    // A room still being created has no server membership to confirm.
    if (cpd::hasNoCode(code)) co_return false;
    const SessionFence fence;
    const QString me = fence.user();

    korv::rest::Result<QStringList> answer;
    try {
        answer = co_await _bound(cpd::fetchMemberCodes(code));
    } catch (...) {
        qaivDebugPrint(QStringLiteral("[CIF_V2_KICK] checkKickedAndHandle 오류: ") +
                       korv::errorText(std::current_exception()));
        answer = korv::rest::Result<QStringList>::failure(korv::rest::Status());
    }
    if (fence.stale()) {
        qaivDebugPrint(QStringLiteral("[CIF_V2_KICK] 세션 변경 — 멤버 확인 결과 폐기 roomCode=") + code);
        co_return false;
    }

    if (answer.ok() && !answer.value.isEmpty()) {
        if (answer.value.contains(me)) {
            room->memberCodes = answer.value;
            room->memberSetupCompletion();
            co_return false;
        }
        qaivDebugPrint(QStringLiteral("[CIF_V2_KICK] 강퇴 확인됨 roomCode=") + code);
        co_await _noticeRemoveAndPop(QStringLiteral("chat_room_unavailable_title"), cpd::label("chat_room_deleted_notice"),
                                     true);
        co_return true;
    }

    // No usable answer: the room's own member list has to confirm the user.
    if (room->memberCodes.contains(me)) {
        qaivDebugPrint(QStringLiteral("[CIF_V2_KICK] 서버 확인 불가(%1), 로컬 멤버로 진입 허용 roomCode=%2")
                           .arg(answer.ok() ? QStringLiteral("empty") : answer.status.text(), code));
        co_return false;
    }
    // Neither confirms the user: the screen closes, the room stays on the
    // device (an unanswered request is no proof of removal).
    qaivDebugPrint(QStringLiteral("[CIF_V2_KICK] 멤버 확인 불가, 진입 차단 roomCode=%1 (%2)")
                       .arg(code, answer.ok() ? QStringLiteral("empty") : answer.status.text()));
    co_await _noticeRemoveAndPop(QStringLiteral("chat_room_unavailable_title"),
                                 cpd::label("chat_room_membership_unconfirmed"), false);
    co_return true;
}

QCoro::Task<void> ChatPresenceController::handleKickSignal() {
    try {
        if (!_isGroupRoom()) co_return;
        KORV_SOCKETSERVICE_PROVIDER& socket = _socket();
        const QString trigger = socket.shouldExecFunction_Task_Trigger;
        const QString code = roomCode();
        QString roomName = _chatData->getRoomInfo()->roomname;
        if (trigger == QLatin1String("TASK_KICKED_FROM_ROOM")) {
            if (!socket.kickedRoomData) co_return;
            const Json data = *socket.kickedRoomData;
            socket.clearKickedRoomData();
            const auto text = [&](const char* key) {
                const auto it = data.find(key);
                if (it == data.end() || it->is_null()) return QString();
                return it->is_string() ? QString::fromStdString(it->get<std::string>())
                                       : QString::fromStdString(it->dump());
            };
            const QString me = KORV_INTERFACE_PROVIDER::instance().loginUserInfo().userCode;
            if (text("roomcode") != code || text("kickedUserCode") != me) co_return;
            if (!text("roomname").isEmpty()) roomName = text("roomname");
        } else if (trigger == QLatin1String("TASK_ROOMS_DELETED_ON_RESUME")) {
            if (!socket.deletedRoomCodesOnResume.contains(code)) co_return;
        } else {
            co_return;
        }
        qaivDebugPrint(QStringLiteral("[CIF_V2_KICK] 라이브 킥/삭제 확인 roomCode=%1 trigger=%2").arg(code, trigger));
        const QString text = korv_localization::getLocalizedLabelWithParams(
            QStringLiteral("chat_not_member_room_deleted_notice"), {{QStringLiteral("roomName"), roomName}});
        co_await _noticeRemoveAndPop(QStringLiteral("chat_leave_room_title"), text, true);
    } catch (...) {
        qaivDebugPrint(QStringLiteral("[CIF_V2_KICK] handleKickSignal 오류: ") + korv::errorText(std::current_exception()));
    }
}

QCoro::Task<void> ChatPresenceController::handleKickedFromSend() {
    if (!_isGroupRoom()) co_return;
    if (!_context()) co_return;
    if (_kickHandled) co_return;
    _kickHandled = true;
    try {
        co_await _noticeRemoveAndPop(QStringLiteral("chat_leave_room_title"), cpd::label("chat_not_member_notice"), true);
    } catch (...) {
        _kickHandled = false;
        qaivDebugPrint(QStringLiteral("[CIF_V2_KICK] handleKickedFromSend 오류: ") +
                       korv::errorText(std::current_exception()));
    }
}

void ChatPresenceController::popRoomCreateFailed() {
    try {
        if (!cpd::hasNoCode(roomCode())) return;
        if (QWidget* context = _context(); context && _hooks.popScreen) _hooks.popScreen(context);
    } catch (const std::exception& e) {
        qaivDebugPrint(QStringLiteral("[CIF_V2_KICK] popRoomCreateFailed 오류: ") + QString::fromUtf8(e.what()));
    }
}

QCoro::Task<void> ChatPresenceController::_noticeRemoveAndPop(QString titleKey, QString text, bool removeRoom) {
    // Nothing below touches `this` directly: the removal goes on after the
    // screen (and with it this controller) is gone; only the close needs it.
    const QPointer<ChatPresenceController> self(this);
    const std::shared_ptr<KorvChatData> chat = _chatData;
    const ChatPresenceHooks hooks = _hooks;
    const SessionFence fence;
    if (QWidget* context = hooks.contextProvider ? hooks.contextProvider() : nullptr; context && hooks.showNotice) {
        auto shown = korv::startDetached([](ChatPresenceHooks h, QWidget* c, QString t, QString x) -> QCoro::Task<korv::Unit> {
            co_await h.showNotice(c, t, x);
            co_return korv::Unit{};
        }(hooks, context, titleKey, text));
        co_await shown->wait(korv::processContext());
    }
    if (removeRoom) {
        if (fence.stale()) {
            qaivDebugPrint(QStringLiteral("[CIF_V2_KICK] 세션 변경 — 방 삭제 생략"));
        } else {
            auto removed = korv::startDetached([](std::shared_ptr<KorvChatData> c) -> QCoro::Task<korv::Unit> {
                co_await removeKickedChatRoom(c);
                co_return korv::Unit{};
            }(chat));
            co_await removed->wait(korv::processContext());
        }
    }
    if (!self) co_return;
    if (QWidget* context = hooks.contextProvider ? hooks.contextProvider() : nullptr; context && hooks.popScreen) {
        hooks.popScreen(context);
    }
}

QCoro::Task<void> removeKickedChatRoom(std::shared_ptr<KorvChatData> chat) {
    if (!chat) co_return;
    const QString roomType = chat->roomType;
    const auto info = chat->getRoomInfo();
    const QString code = info ? info->roomcode : QString();
    try {
        const SessionFence fence;
        co_await chat->removeChatData();
        if (fence.stale()) co_return;
        auto& session = KORV_INTERFACE_PROVIDER::instance();
        const bool personal = roomType == QLatin1String("2");
        auto& chats = personal ? session.personalUserChatData() : session.publicUserChatData();
        for (qsizetype i = 0; i < chats.size(); ++i) {
            const auto held = chats[i] ? chats[i]->heldRoomInfo() : nullptr;
            if (held && held->roomcode == code) {
                chats.removeAt(i);
                break;
            }
        }
        auto& rooms = personal ? session.roomStructure().personal : session.roomStructure().public_;
        rooms.removeIf([&](const RoomMainPtr& r) { return r && r->roomcode == code; });
        session.notifyListeners();
        try {
            const QStringList roomCodes{code};
            auto purge = SCHEDULE_INTERFACE_PROVIDER::instance().purgeSchedules(std::nullopt, roomCodes);
            co_await std::move(purge);
        } catch (...) {
            qaivDebugPrint(QStringLiteral("[CIF_V2_KICK] 일정 정리 실패(무해): ") + korv::errorText(std::current_exception()));
        }
        qaivDebugPrint(QStringLiteral("[CIF_V2_KICK] 방 삭제 완료 roomCode=") + code);
    } catch (...) {
        qaivDebugPrint(QStringLiteral("[CIF_V2_KICK] _removeKickedChatRoom 오류: ") +
                       korv::errorText(std::current_exception()));
    }
}
