// Outgoing signals: the send rules, the queue with its single send slot, the
// task signal senders and the presence signals.
#include <QCryptographicHash>
#include <QDateTime>
#include <QSslSocket>

#include "common/await_within.h"
#include "common/room_group_context.h"
#include "lib_talk/message_queue.h"
#include "library_communication/korv_communication_service_infomation.h"
#include "library_communication/korv_socket_internal.h"
#include "library_statusManager/korv_device_provider.h"
#include "library_statusManager/korv_interface_provider.h"
#include "library_communication/sinks/session_sink.h"
#include "models/group_main.h"
#include "models/room_main.h"
#include "models/user.h"
#include "platform/async.h"
#include "library_communication/sinks/edr_sink.h"

using namespace korv_socket_detail;
using namespace std::chrono_literals;

namespace {

QString localIsoNow() {
    return QDateTime::currentDateTime().toString(Qt::ISODateWithMs);
}

korv::Json textList(const QStringList& list) {
    korv::Json out = korv::Json::array();
    for (const QString& s : list) out.push_back(js(s));
    return out;
}

QString descOf(const korv::Json& signal, const QString& desc, const QString& fallback) {
    if (!desc.isEmpty()) return desc;
    const QString d = tx(signal, "description");
    return d.isEmpty() ? fallback : d;
}

bool isListMarker(const QString& roomCode) {
    return roomCode.isEmpty() || roomCode == QLatin1String("personal_chatlist") ||
           roomCode == QLatin1String("public_chatlist") || roomCode == QLatin1String("grouplist");
}

QCoro::Task<void> fireTaskSignal(KORV_SOCKETSERVICE_PROVIDER* self, User sender, QStringList receivers,
                                 korv::Json data, QString code, std::optional<QStringList> rooms) {
    co_await self->sendTaskSignal(sender, std::move(receivers), std::move(data), std::move(code), std::move(rooms));
}

QString resolveGroup(const QString& group) {
    if (group == QLatin1String("recent")) return myGroupCode();
    return group;
}

}  // namespace

// The document code of the open student record, none when none is open.
std::optional<QString> KORV_SOCKETSERVICE_PROVIDER::currentEdrCode() const {
    return EdrSink::instance().currentDocumentCode();
}

QString KORV_SOCKETSERVICE_PROVIDER::_deviceUuid() const {
    return KORV_DEVICE_PROVIDER::instance().deviceId().value_or(QString());
}

// ---------------------------------------------------------------- send rules

QCoro::Task<bool> KORV_SOCKETSERVICE_PROVIDER::sendSignal(korv::Json signal, QString desc) {
    if (!signal.is_object()) co_return true;
    const QString code = tx(signal, "connectionCode");
    const auto openRoom = SessionSink::instance().currentActiveChatRoomLocation();
    if (code == QLatin1String("heartbeat") && openRoom) {
        signal["groupcode"] = js(openRoom->groupcode);
        QString r = openRoom->roomcode;
        if (!r.isEmpty() && (_strAppLifecycleState != QLatin1String("resumed") || !desktopPresentInRoom())) {
            r = QStringLiteral("inactive_") + r;
        }
        signal["roomcode"] = js(r);
    }
    if (!desktopPresentInRoom() && code == QLatin1String("msc")) {
        const QString rc = tx(signal, "roomcode");
        if (!rc.isEmpty() && openRoom && rc == openRoom->roomcode) {
            signal["roomcode"] = js(QStringLiteral("inactive_") + rc);
            qaivDebugSOCKET(QStringLiteral("[presence-desktop] absent → msc roomcode inactive_%1 (desc=%2)")
                                .arg(rc, descOf(signal, desc, QString())));
        }
    }
    if (has(signal, "groupcode")) {
        const korv::Json& g = signal["groupcode"];
        const QString group = g.is_null() ? QString() : jr::textForm(g);
        if (group == QLatin1String("grouplist")) signal["roomcode"] = "";
        if (group.isEmpty()) {
            qaivDebugPrint(QStringLiteral("[SIGNAL] groupcode 빈 스트링 차단 — desc:") +
                           descOf(signal, desc, QStringLiteral("N/A")));
            co_return true;
        }
    }
    if (has(signal, "date")) signal["date"] = "";
    if (has(signal, "usercode")) {
        const QString me = myCode();
        signal["usercode"] = js(me);
        if (me == QLatin1String("0")) co_return true;
    }
    signal["issubwindow"] = isSubWindow();
    if (_deviceUuid().isEmpty()) {
        co_await KORV_DEVICE_PROVIDER::instance().initPlatformInfomation();
        qaivDebugSOCKET(QStringLiteral("[SOCKET] uuid 비어있어 재초기화: len=%1").arg(_deviceUuid().size()));
    }
    const QString uuid = _deviceUuid();
    signal["uuid"] = js(uuid.isEmpty() ? QString() : (isSubWindow() ? uuid + QStringLiteral("_desktop_sub") : uuid));
    co_return co_await sendSignalQueue(std::move(signal));
}

QCoro::Task<bool> KORV_SOCKETSERVICE_PROVIDER::sendSignalQueue(korv::Json signal) {
    const QString state = tx(signal, "state");
    if ((_strAppLifecycleState == QLatin1String("paused") || _strAppLifecycleState == QLatin1String("detached")) &&
        state == QLatin1String("online")) {
        signal["state"] = "offline";
    }
    // On a desktop an "offline" state stays offline.
    const korv::Json* uuid = jr::member(signal, "uuid");
    if (!(uuid && uuid->is_string() && !uuid->get_ref<const std::string&>().empty())) {
        if (_deviceUuid().isEmpty()) {
            co_await KORV_DEVICE_PROVIDER::instance().initPlatformInfomation();
            qaivDebugSOCKET(QStringLiteral("[SOCKET] sendSignalQueue uuid 재초기화: len=%1").arg(_deviceUuid().size()));
        }
        signal["uuid"] = js(_deviceUuid());
    }
    if (!has(signal, "usercode")) signal["usercode"] = js(myCode());
    if (!has(signal, "buildnumber")) signal["buildnumber"] = buildNumber();
    if (!has(signal, "platform")) signal["platform"] = "windows";
    const std::string text = signal.dump(-1, ' ', false, korv::Json::error_handler_t::replace);
    const QByteArray digest = QCryptographicHash::hash(QByteArray::fromStdString(text), QCryptographicHash::Sha256);
    qint64 hash = 0;
    for (int i = 0; i < 7; ++i) hash = (hash << 8) | static_cast<quint8>(digest[i]);
    if (!has(signal, "qid")) signal["qid"] = hash;
    const QString code = tx(signal, "connectionCode");
    if (!_messageQueue->addMessage(signal)) {
        qaivDebugSOCKET(QStringLiteral("중복 메시지 감지 - 무시됨: %1 qid:%2").arg(code).arg(hash));
        co_return true;
    }
    if (co_await _processQueue()) co_return true;
    if (_sendSlotBusy) {
        if (!_isSendStuck()) {
            qaivDebugSOCKET(QStringLiteral("[QUEUE] 다른 전송 진행 중 - 대기 (%1)").arg(code));
            co_return true;
        }
        const auto held = std::chrono::duration_cast<std::chrono::seconds>(korv::steadyNow() - *_sendSlotSince).count();
        qaivDebugSOCKET(QStringLiteral("[QUEUE] 전송 잠김 감지 - %1초째 진행 중, 강제 해제 후 재연결 (%2)").arg(held).arg(code));
        ++_sendSlotSeq;
        _sendSlotBusy = false;
        _sendSlotSince.reset();
        isConnected = false;
        co_await retryConnection(QStringLiteral("sendSignalQueue() 전송 잠김"), signal);
        co_return false;
    }
    if (_socket && isConnected) {
        qaivDebugSOCKET(QStringLiteral("[QUEUE] 전송 실패 - 재시도 (%1)").arg(code));
        co_await korv::sleepFor(_runScope, 300ms);
        co_return co_await _processQueue();
    }
    qaivDebugSOCKET(QStringLiteral("[QUEUE] 소켓 연결 끊김 - 재연결 시도 (%1)").arg(code));
    co_await retryConnection(QStringLiteral("sendSignalQueue()"), signal);
    co_return false;
}

bool KORV_SOCKETSERVICE_PROVIDER::_isSendStuck() const {
    return _sendSlotBusy && _sendSlotSince && korv::steadyNow() - *_sendSlotSince > 20s;
}

void KORV_SOCKETSERVICE_PROVIDER::_releaseSendSlot(qint64 generation) {
    if (generation != _sendSlotSeq) return;
    _sendSlotBusy = false;
    _sendSlotSince.reset();
}

QCoro::Task<bool> KORV_SOCKETSERVICE_PROVIDER::_writeAndFlush(LinkPtr link, QByteArray bytes) {
    QSslSocket* s = link->socket();
    if (!s || s->state() != QAbstractSocket::ConnectedState) throw std::runtime_error("socket not connected");
    if (s->write(bytes) != bytes.size()) throw std::runtime_error(s->errorString().toStdString());
    // The flush is done when nothing is left to write, in clear or encrypted.
    auto flushed = korv::Completer<bool>::create();
    auto check = [s, flushed] {
        if (s->bytesToWrite() == 0 && s->encryptedBytesToWrite() == 0) flushed->complete(true);
    };
    QList<QMetaObject::Connection> conns;
    conns << QObject::connect(s, &QIODevice::bytesWritten, s, check);
    conns << QObject::connect(s, &QSslSocket::encryptedBytesWritten, s, check);
    conns << QObject::connect(s, &QAbstractSocket::errorOccurred, s, [flushed] { flushed->complete(false); });
    conns << QObject::connect(s, &QAbstractSocket::disconnected, s, [flushed] { flushed->complete(false); });
    s->flush();
    check();
    const auto ok = co_await korv::awaitWithin(_runScope, flushed->wait(), std::chrono::duration_cast<korv::Micros>(10s));
    if (!link->destroyed()) {
        for (const auto& c : conns) QObject::disconnect(c);
    }
    if (!ok) co_return false;
    if (!*ok) throw std::runtime_error("write failed");
    co_return true;
}

QCoro::Task<bool> KORV_SOCKETSERVICE_PROVIDER::_processQueue() {
    if (_sendSlotBusy) co_return false;
    const qint64 g = ++_sendSlotSeq;
    _sendSlotBusy = true;
    _sendSlotSince = korv::steadyNow();
    if (_messageQueue->isEmpty()) {
        _releaseSendSlot(g);
        co_return true;
    }
    bool sent = false;
    while (!_messageQueue->isEmpty()) {
        auto message = _messageQueue->takeFirst();
        if (!message) break;
        korv::Json data = message->toServerData();
        if (!_socket || !isConnected) {
            isConnected = false;
            _messageQueue->addMessage(data);
            break;
        }
        LinkPtr link = _socket;
        const QByteArray bytes =
            QByteArray::fromStdString(data.dump(-1, ' ', false, korv::Json::error_handler_t::replace));
        try {
            const bool ok = co_await _writeAndFlush(link, bytes);
            if (ok) {
                sent = true;
                continue;
            }
            _messageQueue->addMessage(data);
            isConnected = false;
            _countLostLink(link);
            qaivDebugSOCKET(QStringLiteral(
                "_processQueue.request.error #1 쓰기 완료 대기가 상한 10초를 넘김 - 연결 끊김 처리: flush timeout"));
            break;
        } catch (const std::exception& e) {
            _messageQueue->addMessage(data);
            isConnected = false;
            _countLostLink(link);
            qaivDebugSOCKET(QStringLiteral("_processQueue.request.error #1 send failed: ") + QString::fromUtf8(e.what()));
            break;
        }
    }
    _releaseSendSlot(g);
    co_return sent;
}

QCoro::Task<void> KORV_SOCKETSERVICE_PROVIDER::retryConnection(QString reason, korv::Json signal) {
    if (_retryCount >= 5) {
        qaivDebugSOCKET(QStringLiteral("[RETRY] 최대 재시도 횟수 도달 - 리셋"));
        _retryCount = 0;
        co_return;
    }
    ++_retryCount;
    bool reconnected = false;
    if (!_socket || !isConnected) {
        qaivDebugSOCKET(QStringLiteral("[RETRY] 소켓 연결 끊김 감지 - 재연결 시도 (%1)").arg(reason));
        try {
            co_await disconnect(QStringLiteral("retryConnection ") + reason);
        } catch (const std::exception& e) {
            qaivDebugSOCKET(QStringLiteral("[RETRY] disconnect error: ") + QString::fromUtf8(e.what()));
        }
        const bool ok = co_await connectToServer(QStringLiteral("retryConnection() #1 desc:") + reason);
        reconnected = ok && _socket;
    } else {
        qaivDebugSOCKET(QStringLiteral("[RETRY] 소켓 연결됨 - 재전송만 시도 (%1)").arg(reason));
    }
    if (!_socket) {
        qaivDebugSOCKET(QStringLiteral("sendSignal() 서버 재연결 실패 attempt=%1 queued=%2")
                            .arg(_retryCount)
                            .arg(_messageQueue->length()));
        co_await korv::sleepFor(_runScope, std::chrono::milliseconds(1000));
        // The signal is never queued again: one that left the queue went out
        // with another drain (the back-off's reconnect writes the queue), and
        // queuing it again would send it twice. One still queued waits for the
        // link, unless a reconnect brought it back meanwhile.
        if (_socket && isConnected && _messageQueue->contains(signal)) co_await _processQueue();
    } else {
        bool drainFailed = false;
        try {
            // The reconnect's own sends may have drained the signal already;
            // the drain writes whatever is still queued.
            if (co_await _processQueue()) {
                _retryCount = 0;
            } else {
                qaivDebugSOCKET(QStringLiteral("[RETRY] 재연결 후 큐 드레인 미완료 - 1초 후 재시도 (%1)").arg(reason));
                co_await korv::sleepFor(_runScope, std::chrono::milliseconds(1000));
                co_await retryConnection(reason + QStringLiteral(" drain-retry"), signal);
            }
        } catch (const std::exception& e) {
            qaivDebugSOCKET(QStringLiteral("sendSignal() 재연결 후 큐 드레인 중 오류 발생: ") + QString::fromUtf8(e.what()));
            drainFailed = true;
        }
        if (drainFailed) {
            co_await korv::sleepFor(_runScope, std::chrono::milliseconds(1000));
            co_await retryConnection(QStringLiteral("sendSignalQueue() #2"), signal);
        }
    }
    if (reconnected) korv::runDetached(_recoverAfterReconnect(QStringLiteral("retryConnection")), "retry recover");
}

// ---------------------------------------------------------------- task senders

QCoro::Task<korv::Json> KORV_SOCKETSERVICE_PROVIDER::sendTaskSignal(const User& sender, QStringList receivers,
                                                                    korv::Json data, QString taskCode,
                                                                    std::optional<QStringList> targetRoomCodes) {
    const QString senderCode = sender.userCode;
    const QString senderGroup = sender.groupCode;
    if (!receivers.contains(senderCode)) receivers << senderCode;
    qaivDebugSOCKET(QStringLiteral("send_task_signal() code:%1 receivers: %2 reqdata:%3 isConnected:%4")
                        .arg(taskCode, receivers.join(QLatin1Char(',')), dumpText(data),
                             isConnected ? QStringLiteral("true") : QStringLiteral("false")));
    korv::Json map = korv::Json::object();
    map["connectionCode"] = "mts";
    map["buildnumber"] = buildNumber();
    map["usercode"] = js(senderCode);
    map["groupcode"] = js(senderGroup);
    if (targetRoomCodes) map["target_roomcodes"] = textList(*targetRoomCodes);
    map["receivers"] = textList(receivers);
    map["issubwindow"] = isSubWindow();
    map["state"] = "online";
    korv::Json task = korv::Json::object();
    task["taskcode"] = js(taskCode);
    task["data"] = std::move(data);
    map["task"] = std::move(task);
    co_await sendSignal(map);
    co_return map;
}

void KORV_SOCKETSERVICE_PROVIDER::_fireTask(QStringList receivers, korv::Json data, QString taskCode,
                                            std::optional<QStringList> rooms) {
    const User me = KORV_INTERFACE_PROVIDER::instance().loginUserInfo();
    korv::runDetached(fireTaskSignal(this, me, std::move(receivers), std::move(data), std::move(taskCode), std::move(rooms)),
                      "sendTaskSignal");
}

void KORV_SOCKETSERVICE_PROVIDER::sendTaskSignal_UPDATE_USERINFO() {
    const User& me = KORV_INTERFACE_PROVIDER::instance().loginUserInfo();
    const auto groups = KORV_INTERFACE_PROVIDER::instance().getUserGroup(me.groupCode);
    if (groups.isEmpty()) return;
    QStringList receivers;
    static const QStringList types = {QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2"),
                                      QStringLiteral("3")};
    if (types.contains(me.userType)) {
        for (const auto& member : groups.first()->groupMembers) {
            if (member && !receivers.contains(member->userCode)) receivers << member->userCode;
        }
    }
    if (receivers.isEmpty()) receivers << me.userCode;
    korv::Json data = korv::Json::object();
    data["groupcode"] = js(me.groupCode);
    data["usertype"] = js(me.userType);
    data["usercode"] = js(me.userCode);
    _fireTask(receivers, std::move(data), QStringLiteral("UPDATE_USERINFO"), std::nullopt);
}

void KORV_SOCKETSERVICE_PROVIDER::sendTaskSignal_UPDATE_ROOMINFO(const RoomMain& room) {
    if (room.memberCodes.isEmpty()) return;
    korv::Json data = korv::Json::object();
    data["groupcode"] = js(room_group_context::roomGroupCodeOf(room));
    data["roomcode"] = js(room.roomcode);
    _fireTask(room.memberCodes, std::move(data), QStringLiteral("UPDATE_ROOMINFO"), QStringList{room.roomcode});
}

void KORV_SOCKETSERVICE_PROVIDER::sendTaskSignal_MESSAGE_EDITED(const QString& roomCode, qint64 msgCode,
                                                                const QString& newText, const QList<qint64>& newMentions) {
    korv::Json data = korv::Json::object();
    data["msgcode"] = msgCode;
    data["new_message"] = js(newText);
    korv::Json mentions = korv::Json::array();
    for (qint64 m : newMentions) mentions.push_back(m);
    data["new_mentions"] = std::move(mentions);
    data["edited_at"] = js(localIsoNow());
    _fireTask(SessionSink::instance().getRoomMemberCodes(roomCode), std::move(data), QStringLiteral("MESSAGE_EDITED"),
              QStringList{roomCode});
}


void KORV_SOCKETSERVICE_PROVIDER::sendTaskSignal_MESSAGE_DELETED(const QString& roomCode, qint64 msgCode) {
    korv::Json data = korv::Json::object();
    data["msgcode"] = msgCode;
    data["deleted_at"] = js(localIsoNow());
    _fireTask(SessionSink::instance().getRoomMemberCodes(roomCode), std::move(data), QStringLiteral("MESSAGE_DELETED"),
              QStringList{roomCode});
}

void KORV_SOCKETSERVICE_PROVIDER::sendTaskSignal_MENTION_READ(const QString& roomCode, qint64 msgCode) {
    korv::Json data = korv::Json::object();
    data["msgcode"] = msgCode;
    data["room_code"] = js(roomCode);
    data["read_at"] = js(localIsoNow());
    _fireTask(QStringList{myCode()}, std::move(data), QStringLiteral("MENTION_READ"), QStringList{roomCode});
}

void KORV_SOCKETSERVICE_PROVIDER::sendTaskSignal_KICKED_FROM_ROOM(const QString& kickedUserCode, const RoomMain& room) {
    korv::Json data = korv::Json::object();
    data["groupcode"] = js(room.groupcode);
    data["roomcode"] = js(room.roomcode);
    data["roomname"] = js(room.roomname);
    data["kickedUserCode"] = js(kickedUserCode);
    _fireTask(QStringList{kickedUserCode}, std::move(data), QStringLiteral("KICKED_FROM_ROOM"), QStringList{room.roomcode});
}

void KORV_SOCKETSERVICE_PROVIDER::sendTaskSignal_INTEREST_GROUP(const QString& action, const QString& groupCode) {
    korv::Json data = korv::Json::object();
    data["groupCode"] = js(groupCode);
    data["action"] = js(action);
    _fireTask(QStringList{myCode()}, std::move(data), QStringLiteral("INTEREST_GROUP"), std::nullopt);
}

QCoro::Task<void> KORV_SOCKETSERVICE_PROVIDER::sendTaskSignal_AUDIENCE_PROFILE(const GroupMain& group, QString method,
                                                                               std::optional<QString> profileId,
                                                                               std::optional<QString> targetUserCode) {
    try {
        const auto meRecord = room_group_context::meInGroup(group);
        User sender = meRecord ? *meRecord : KORV_INTERFACE_PROVIDER::instance().loginUserInfo();
        korv::Json data = korv::Json::object();
        data["method"] = js(method);
        data["groupcode"] = js(group.groupCode);
        if (profileId) data["profileid"] = js(*profileId);
        QStringList receivers;
        if (targetUserCode && !targetUserCode->isEmpty()) {
            data["targetusercode"] = js(*targetUserCode);
            receivers << *targetUserCode;
        } else {
            data["broadcastGroup"] = true;
        }
        co_await sendTaskSignal(sender, receivers, std::move(data), QStringLiteral("AUDIENCE_PROFILE"));
    } catch (const std::exception& e) {
        qaivDebugAUDIENCE(QStringLiteral("sendTaskSignal_AUDIENCE_PROFILE error: ") + QString::fromUtf8(e.what()));
    }
}

QCoro::Task<void> group_module::sendTaskSignal4Group(QString groupCode, GroupEditViewType type,
                                                    std::optional<QStringList> optionalUserCodes) {
    const bool create = type == GroupEditViewType::create;
    korv::Json data = korv::Json::object();
    data["method"] = create ? "CREATE" : "UPDATE";
    data["groupcode"] = js(groupCode);
    const QStringList receivers = optionalUserCodes.value_or(QStringList());
    const QString signal = create ? QStringLiteral("CREATE_GROUPINFO") : QStringLiteral("UPDATE_GROUPINFO");
    co_await KORV_SOCKETSERVICE_PROVIDER::instance().sendTaskSignal(KORV_INTERFACE_PROVIDER::instance().loginUserInfo(),
                                                                    receivers, std::move(data), signal);
}

QCoro::Task<void> KORV_SOCKETSERVICE_PROVIDER::sendUpdateEdrSignalToServer(QString groupCode, EdrDataScope scope,
                                                                           std::optional<QString> edrDataCode,
                                                                           QString desc) {
    const QString scopeName = edrDataScopeName(scope);
    qaivDebugSOCKET(QStringLiteral("sendUpdateEdrSignalToServer() ") + desc);
    const auto doc = currentEdrCode();
    if (myCode() == QLatin1String("0") || !doc) co_return;
    korv::Json map = korv::Json::object();
    map["connectionCode"] = "mts";
    map["appinfo"] = "";
    map["date"] = "";
    map["username"] = js(myName());
    map["usercode"] = js(myCode());
    map["issubwindow"] = isSubWindow();
    map["groupcode"] = js(resolveGroup(groupCode));
    map["roomcode"] = "edr_record_view";
    map["currentedrcode"] = js(*doc);
    korv::Json info = korv::Json::object();
    info["edrcode"] = js(*doc);
    info["tabcode"] = js(EdrSink::instance().selectedTabCode());
    info["key"] = js(scopeName + QLatin1Char(':') + edrDataCode.value_or(QStringLiteral("null")));
    info["updatescope"] = js(scopeName);
    korv::Json task = korv::Json::object();
    task["taskcode"] = "EDR_TASK";
    task["edrinfo"] = std::move(info);
    map["task"] = std::move(task);
    map["receivers"] = korv::Json::array();
    if (!desc.isEmpty()) map["description"] = js(desc);
    qaivDebugSOCKET(QStringLiteral("sendUpdateEdrMainSignalToServer- before sendSignal-"));
    co_await sendSignal(std::move(map));
    qaivDebugSOCKET(QStringLiteral("sendUpdateEdrMainSignalToServer- sendSignal-"));
}

QCoro::Task<void> KORV_SOCKETSERVICE_PROVIDER::travonSignal_About_Article(QString groupCode, QString roomCode,
                                                                          korv::Json data, QString taskCode) {
    qaivDebugSOCKET(QStringLiteral("TravonSignal_About_Article() code:%1 data:%2 isConnected:%3")
                        .arg(taskCode, dumpText(data), isConnected ? QStringLiteral("true") : QStringLiteral("false")));
    korv::Json map = korv::Json::object();
    map["connectionCode"] = "msc";
    map["buildnumber"] = buildNumber();
    map["usercode"] = js(myCode());
    map["groupcode"] = js(groupCode);
    map["roomcode"] = js(roomCode);
    map["receivers"] = korv::Json::array();
    map["issubwindow"] = isSubWindow();
    map["state"] = "online";
    korv::Json task = korv::Json::object();
    task["taskcode"] = js(taskCode);
    task["data"] = std::move(data);
    map["task"] = std::move(task);
    co_await sendSignal(std::move(map));
}

// ---------------------------------------------------------------- presence signals

QCoro::Task<void> KORV_SOCKETSERVICE_PROVIDER::sendInitialSignalToServer(QString groupCode, QString desc, bool) {
    if (myCode() == QLatin1String("0")) co_return;
    presenceSignal["appinfo"] = "";
    presenceSignal["username"] = js(myName());
    presenceSignal["usercode"] = js(myCode());
    presenceSignal["issubwindow"] = isSubWindow();
    presenceSignal["state"] = "online";
    if (!desc.isEmpty()) presenceSignal["description"] = js(desc);
    if (groupCode == QLatin1String("recent")) {
        const QString current = myGroupCode();
        if (!current.isEmpty() && current != QLatin1String("0")) presenceSignal["groupcode"] = js(current);
    } else {
        presenceSignal["groupcode"] = js(groupCode);
    }
    const auto open = SessionSink::instance().currentActiveChatRoomLocation();
    if (isListMarker(tx(presenceSignal, "roomcode")) && open) {
        presenceSignal["roomcode"] = js(open->roomcode);
        presenceSignal["groupcode"] = js(open->groupcode);
        qaivDebugSOCKET(QStringLiteral("[PRESENCE] corrected list marker → active room %1 (desc=%2)").arg(open->roomcode, desc));
    }
    co_await sendSignal(presenceSignal);
}

QCoro::Task<void> KORV_SOCKETSERVICE_PROVIDER::_sendLeaving(QString groupCode, QString desc, QString state) {
    const bool terminate = state == QLatin1String("terminate");
    qaivDebugSOCKET((terminate ? QStringLiteral("sendTerminateSignalToServer() ") : QStringLiteral("sendOfflineSignalToServer() ")) +
                    desc);
    if (myCode() != QLatin1String("0")) {
        korv::Json map = korv::Json::object();
        if (!terminate) map["connectionCode"] = "msc";
        map["appinfo"] = "";
        map["groupcode"] = js(resolveGroup(groupCode));
        map["usercode"] = js(myCode());
        map["issubwindow"] = isSubWindow();
        map["state"] = js(state);
        map["description"] = js(desc);
        co_await sendSignal(std::move(map));
    }
    korv::runDetached(disconnect(terminate ? QStringLiteral("sendTerminateSignalToServer")
                                           : QStringLiteral("sendOfflineSignalToServer")),
                      "leaving close");
}

QCoro::Task<void> KORV_SOCKETSERVICE_PROVIDER::sendOfflineSignalToServer(QString groupCode, QString desc) {
    co_await _sendLeaving(std::move(groupCode), std::move(desc), QStringLiteral("offline"));
}

QCoro::Task<void> KORV_SOCKETSERVICE_PROVIDER::sendTerminateSignalToServer(QString groupCode, QString desc) {
    co_await _sendLeaving(std::move(groupCode), std::move(desc), QStringLiteral("terminate"));
}

QCoro::Task<void> KORV_SOCKETSERVICE_PROVIDER::travonSignal_for_SubWindow(QString screenKey) {
    if (_deviceUuid().isEmpty()) co_await KORV_DEVICE_PROVIDER::instance().initPlatformInfomation();
    QString group = myGroupCode();
    if (const auto room = KORV_INTERFACE_PROVIDER::instance().getRoomInfofromRoomCode(screenKey)) {
        group = room_group_context::roomGroupCodeOf(*room);
    }
    korv::Json map = korv::Json::object();
    map["connectionCode"] = "msc";
    map["buildnumber"] = buildNumber();
    map["usercode"] = js(myCode());
    map["username"] = js(myName());
    map["groupcode"] = js(group);
    map["roomcode"] = js(screenKey);
    map["msgcode"] = "";
    map["state"] = "online";
    co_await sendSignal(std::move(map));
}

QCoro::Task<void> KORV_SOCKETSERVICE_PROVIDER::sendSchoolPresenceSignal(QString groupCode, QString placeKey) {
    if (myCode() == QLatin1String("0")) co_return;
    presenceSignal["groupcode"] = js(groupCode);
    presenceSignal["roomcode"] = js(placeKey);
    korv::Json map = korv::Json::object();
    map["connectionCode"] = "msc";
    map["buildnumber"] = buildNumber();
    map["appinfo"] = "";
    map["usercode"] = js(myCode());
    map["username"] = js(myName());
    map["groupcode"] = js(groupCode);
    map["roomcode"] = js(placeKey);
    map["state"] = "online";
    co_await sendSignal(std::move(map));
    qaivDebugSCHOOL(QStringLiteral("[PRESENCE] schoollife roomKey=\"%1\" group=%2 전송").arg(placeKey, groupCode));
}
