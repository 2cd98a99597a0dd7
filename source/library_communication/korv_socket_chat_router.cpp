// The chat signal router ("mcm", "mic"), the chat events carried by task
// signals, and the translation and re-analysis results.
#include <QDateTime>

#include "common/korv_time_text.h"
#include "common/user_display_names.h"
#include "lib_data/lib_korv_data_shared_preference.h"
#include "lib_data/localization/korv_localization.h"
#include "library_communication/chat_screen_triggers.h"
#include "library_communication/korv_communication_service_infomation.h"
#include "library_communication/korv_socket_internal.h"
#include "library_statusManager/korv_group_provider.h"
#include "library_statusManager/korv_interface_provider.h"
#include "library_communication/sinks/provider_sink.h"
#include "library_communication/sinks/session_sink.h"
#include "models/chat_event.h"
#include "models/chat_message.h"
#include "models/group_main.h"
#include "library_communication/sinks/pool_sink.h"
#include "models/room_main.h"
#include "models/user.h"
#include "platform/async.h"
#include "library_communication/sinks/chat_services_sink.h"
#include "services/chat_message/chat_translation_service.h"
#include "library_communication/sinks/media_viewer_sink.h"

using namespace korv_socket_detail;
using namespace std::chrono_literals;

namespace {

qint64 parseOr(const QString& text, qint64 fallback) { return jr::parseInt(QStringView(text)).value_or(fallback); }

qint64 nowMs() { return QDateTime::currentMSecsSinceEpoch(); }

std::optional<korv::TimePoint> dateOf(const korv::Json& data, std::string_view key) {
    const korv::Json* v = jr::member(data, key);
    if (!v || !v->is_string()) return std::nullopt;
    return korv::parseDateTime(std::string_view(v->get_ref<const std::string&>()));
}

std::optional<QString> optText(const korv::Json& data, std::string_view key) {
    return jr::textFormOrNone(jr::member(data, key));
}

using Pool = QList<std::shared_ptr<ChatMessage>>;

std::shared_ptr<ChatMessage> findByNumber(Pool& pool, qint64 number) {
    for (const auto& m : pool) {
        if (m && jr::parseInt(QStringView(m->msgcode)).value_or(0) == number) return m;
    }
    return nullptr;
}

std::shared_ptr<ChatMessage> findByText(Pool& pool, const QString& code) {
    for (const auto& m : pool) {
        if (m && m->msgcode == code) return m;
    }
    return nullptr;
}

QString shownText(const ChatMessage& m) {
    return m.isDeleted ? korv_localization::getLocalizedLabel(QStringLiteral("deleted_message")) : m.rawMessage;
}

}  // namespace

// ---------------------------------------------------------------- "mcm"

void KORV_SOCKETSERVICE_PROVIDER::_cleanupBuffers() {
    while (newMessageSignals.size() > 500) newMessageSignals.removeFirst();
    const qint64 now = nowMs();
    pendingRoomMessageBuffer.erase(std::remove_if(pendingRoomMessageBuffer.begin(), pendingRoomMessageBuffer.end(),
                                                  [now](const korv::Json& e) {
                                                      const korv::Json* t = jr::member(e, "timestamp");
                                                      const qint64 at = t && t->is_number_integer() ? t->get<qint64>() : 0;
                                                      return now - at > 1800000;
                                                  }),
                                   pendingRoomMessageBuffer.end());
    if (pendingRoomMessageBuffer.size() > 100) {
        std::stable_sort(pendingRoomMessageBuffer.begin(), pendingRoomMessageBuffer.end(),
                         [](const korv::Json& a, const korv::Json& b) {
                             return a.value("timestamp", qint64(0)) > b.value("timestamp", qint64(0));
                         });
        pendingRoomMessageBuffer.resize(100);
    }
}

QCoro::Task<void> KORV_SOCKETSERVICE_PROVIDER::process_about_chatmessage(korv::Json signal) {
    qaivDebugSOCKET(QStringLiteral("process_about_chatmessage ") + dumpText(signal));
    const QString group = tx(signal, "groupcode");
    const QString roomCode = tx(signal, "roomcode");
    const QString user = tx(signal, "usercode");
    const QString msg = tx(signal, "msgcode");
    const QString taskcode = tx(signal, "taskcode");
    // A signal about a group or room the user is not in is never applied.
    if (!_signalGroupAllowed(group, QStringLiteral("mcm")) || !_signalRoomAllowed(roomCode, QStringLiteral("mcm"))) co_return;

    const QString lastNoText = has(signal, "lastNo") ? tx(signal, "lastNo") : tx(signal, "lastno");
    const qint64 lastNo = parseOr(lastNoText, -1);
    if (lastNo >= 0 && lastNo > lastSignalMsgCodeByRoom.value(roomCode, -1)) lastSignalMsgCodeByRoom[roomCode] = lastNo;

    auto& pools = PoolSink::instance();
    if (taskcode == QLatin1String("DEVICE_SYNC_READ")) {
        const QString lastread = tx(signal, "lastread");
        const qint64 mark = parseOr(lastread, -1);
        if (auto room = pools.chatRoom(roomCode); room && mark >= 0) {
            // The read mark only moves forward.
            if (parseOr(room->lastRead, -1) < mark) room->lastRead = lastread;
        }
        qaivDebugSOCKET(QStringLiteral("[DEVICE_SYNC_READ] 다른기기 읽음 반영 lastread=%1 room=%2 (재POST 없음)").arg(lastread, roomCode));
        if (mark >= 0) SessionSink::instance().applyOwnReadToCurrentCIF(roomCode, mark);
        _badgeRefresh(QStringLiteral("DEVICE_SYNC_READ groupCode==0"), QStringLiteral("DEVICE_SYNC_READ"));
        notifyListeners();
        co_return;
    }

    korv::Json record = korv::Json::object();
    record["msgcode"] = js(msg);
    record["roomcode"] = js(roomCode);
    korv::Json members = korv::Json::array();
    if (const korv::Json* present = jr::member(signal, "currenttime_members"); present && present->is_array()) {
        for (const auto& m : *present) members.push_back(js(jr::textForm(m)));
    }
    record["members"] = std::move(members);
    record["timestamp"] = nowMs();
    newMessageSignals.append(std::move(record));
    _cleanupBuffers();

    auto room = pools.chatRoom(roomCode);
    const auto users = co_await SessionSink::instance().checkAndSetupUserPool(group, user);
    if (!room) {
        _publishChatTrigger(QStringLiteral("NEW_CHAT_ROOM"), chatInterfaceTriggerRoomCode);
        const bool pending = std::any_of(pendingRoomMessageBuffer.begin(), pendingRoomMessageBuffer.end(),
                                         [&](const korv::Json& e) { return tx(e, "roomcode") == roomCode; });
        if (!pending) {
            korv::Json entry = korv::Json::object();
            entry["roomcode"] = js(roomCode);
            entry["groupcode"] = js(group);
            entry["msgcode"] = js(msg);
            entry["timestamp"] = nowMs();
            pendingRoomMessageBuffer.append(std::move(entry));
            qaivDebugCHATMSG(QStringLiteral("process_about_chatmessage() chatDriver null - added to pendingRoomMessageBuffer: "
                                            "roomCode=%1, msgCode=%2")
                                 .arg(roomCode, msg));
        }
        korv::runDetached(SessionSink::instance().messageUpdate(QStringLiteral("process_about_chatmessage() unknown room recovery")),
                          "messageUpdate");
    } else if (!users.isEmpty()) {
        if (!room->memberCodes.contains(users.first()->userCode)) {
            for (const auto& u : users) room->memberCodes << u->userCode;
            room->memberSetupCompletion();
        }
        if (taskcode == QLatin1String("chat_alreadyread") || taskcode == QLatin1String("NEW_MESSAGE_ALREDYREAD")) {
            _publishChatTrigger(QStringLiteral("NEW_MESSAGE_ALREDYREAD"), roomCode);
            _moveReadMarkForward(*room, msg);
        } else if (user == myCode()) {
            _publishChatTrigger(QStringLiteral("NEW_MY_MESSAGE"), roomCode);
            _moveReadMarkForward(*room, msg);
        } else {
            _publishChatTrigger(QStringLiteral("NEW_MESSAGE"), roomCode);
            _notifyNewMessage(signal, *room, *users.first());
        }
    }
    _badgeRefresh(QStringLiteral("process_about_chatmessage() groupCode==0"), QStringLiteral("process_about_chatmessage() ENDL"));
    MediaViewerSink::instance().roomArrived(group, roomCode, msg);
    notifyListeners();
}

void KORV_SOCKETSERVICE_PROVIDER::_publishChatTrigger(const QString& trigger, const QString& roomCode) {
    shouldExecFunction_ChatInterface_Trigger = trigger;
    chatInterfaceTriggerRoomCode = roomCode;
    // Open room screens read their own queue: the field above is emptied by
    // the first screen that reads it.
    ChatScreenTriggers::instance().publish(
        {trigger, roomCode, jr::textFormOrNone(jr::member(lastReceivedSignal, "roomcode")).value_or(QString())});
}

// A room's read mark never moves back: a late or replayed signal for an older
// message leaves a newer mark alone.
void KORV_SOCKETSERVICE_PROVIDER::_moveReadMarkForward(RoomMain& room, const QString& msgCode) {
    const qint64 next = parseOr(msgCode, -1);
    if (next < 0) return;
    if (parseOr(room.lastRead, -1) < next) room.lastRead = msgCode;
}

void KORV_SOCKETSERVICE_PROVIDER::_notifyNewMessage(const korv::Json& signal, const RoomMain& room, const User& sender) {
    const bool mutedByPreference = getKorvPreferBool(
        QStringLiteral("notification_mute"), room.groupcode, room.roomcode, false);
    const korv::Json* peer = jr::member(signal, "peerInRoom");
    if (peer && peer->is_boolean() && peer->get<bool>()) return;
    if (tx(presenceSignal, "roomcode") == room.roomcode) return;
    const QString name = getUserNameFromInfomation(&sender);
    QString title;
    const auto groups = KORV_INTERFACE_PROVIDER::instance().getUserGroup(room.groupcode);
    if (!groups.isEmpty() && KORV_GROUP_PROVIDER::instance().userGroups().size() > 1) {
        title = QStringLiteral("%1 (%2)").arg(name, groups.first()->groupName);
    } else {
        title = korv_localization::getLocalizedLabelWithParams(QStringLiteral("noti_new_message_from"),
                                                              {{QStringLiteral("name"), name}});
    }
    const QString senderCode = tx(signal, "usercode");
    const bool blocked = room.private_ == QLatin1String("3") && SessionSink::instance().isUserBlocked(senderCode);
    if (room.mute || mutedByPreference || blocked) return;
    PushMessageRecord record;
    record.data["msgType"] = "instant";
    record.data["unreads"] = 0;
    record.data["msgCode"] = js(tx(signal, "msgcode"));
    record.data["groupCode"] = js(room.groupcode);
    record.data["roomCode"] = js(room.roomcode);
    record.data["senderCode"] = js(sender.userCode);
    record.data["imageurl"] = js(tx(signal, "imageurl"));
    record.notification = PushMessageRecord::Notification{title, tx(signal, "text"), QString()};
    ProviderSink::instance().showPushMessageNotification(record, QStringLiteral("커뮤니케이션 서비스 드라이버에서 실행됨:"),
                                                         _monitorState == QLatin1String("MONITOR_ON"));
}

QCoro::Task<void> KORV_SOCKETSERVICE_PROVIDER::process_about_member_income(korv::Json signal) {
    const QString group = tx(signal, "groupcode");
    const QString roomCode = tx(signal, "roomcode");
    const QString user = tx(signal, "usercode");
    qaivDebugSOCKET(QStringLiteral("process_about_member_income ") + dumpText(signal));
    if (!_isOwnEntry(user) &&
        (!_signalGroupAllowed(group, QStringLiteral("mic")) || !_signalRoomAllowed(roomCode, QStringLiteral("mic")))) {
        co_return;
    }
    auto& pools = PoolSink::instance();
    auto room = pools.chatRoom(roomCode);
    const auto users = co_await SessionSink::instance().checkAndSetupUserPool(group, user);
    room = pools.chatRoom(roomCode);
    if (room) {
        if (!users.isEmpty() && !room->memberCodes.contains(users.first()->userCode)) {
            for (const auto& u : users) room->memberCodes << u->userCode;
            room->memberSetupCompletion();
        }
        if (user == myCode()) {
            const QString newest = pools.newestMessageCode(roomCode);
            if (!newest.isEmpty() && room->lastRead != newest) _moveReadMarkForward(*room, newest);
        }
    }
    _publishChatTrigger(QStringLiteral("INCOMMING"), chatInterfaceTriggerRoomCode);
    notifyListeners();
}

// ---------------------------------------------------------------- chat events

void KORV_SOCKETSERVICE_PROVIDER::handleRealTimeMessageEvent(const korv::Json& signal, Pool& pool) {
    const QString task = tx(signal, "taskcode");
    const korv::Json* body = jr::member(signal, "task");
    const korv::Json* dataValue = body && body->is_object() ? jr::member(*body, "data") : nullptr;
    if (!dataValue || !dataValue->is_object()) return;
    const korv::Json& data = *dataValue;
    const qint64 number = parseOr(tx(data, "msgcode"), 0);
    const auto target = number > 0 ? findByNumber(pool, number) : nullptr;
    if (task == QLatin1String("MESSAGE_EDITED")) {
        if (target) {
            target->isEdited = true;
            target->editedAt = dateOf(data, "edited_at").value_or(korv::nowMicros());
            if (const auto text = optText(data, "new_message")) {
                target->rawMessage = *text;
                ChatTranslationService::instance().invalidate(target->msgcode);
            }
            if (const korv::Json* mentions = jr::member(data, "new_mentions"); mentions && mentions->is_array()) {
                QList<qint64> list;
                for (const auto& m : *mentions) {
                    const qint64 n = jr::parseInt(QStringView(jr::textForm(m))).value_or(0);
                    if (n > 0) list << n;
                }
                target->mentions = list;
            }
        }
    } else if (task == QLatin1String("MESSAGE_DELETED")) {
        if (target) target->deleteContext(dateOf(data, "deleted_at"));
    } else if (task == QLatin1String("MENTION_NOTIFICATION")) {
        const qint64 me = parseOr(myCode(), 0);
        if (target && target->mentions.contains(me)) {
            target->isMentioned = true;
            target->isMentionRead = false;
        }
    } else if (task == QLatin1String("MENTION_READ")) {
        if (target) target->isMentionRead = true;
    } else if (task == QLatin1String("MESSAGE_PROTECTED")) {
        if (number > 0) {
            if (target) {
                target->isProtected = true;
                target->protectedAt = dateOf(data, "protected_at").value_or(korv::nowMicros());
                if (const auto text = optText(data, "new_message")) {
                    target->captureOriginal(shownText(*target));
                    target->rawMessage = resolveProtectedMessage(*text);
                }
                if (const auto title = ChatMessage::composeReasonTitle(
                        optText(data, "ostrel_category"), optText(data, "ostrel_reason"), optText(data, "ostrel_severity"),
                        optText(data, "ostrel_type"), optText(data, "verdict_reason"))) {
                    target->verdictReason = title;
                }
                if (auto summary = optText(data, "ostrel_summary"); summary && !summary->trimmed().isEmpty()) {
                    target->verdictSummary = summary->trimmed();
                }
                target->containsPii = false;
                target->piiScore.reset();
                target->piiVersion.reset();
                target->piiContextDetected.reset();
                target->piiContextData.reset();
                target->_invalidatePiiSearchTokens();
            }
            korv::runDetached(SessionSink::instance().fetchAndApplyNewChatEvents(true), "chat events");
            ProviderSink::instance().applyMaskToRoomNotification(QString::number(number), tx(data, "room_code"));
        }
    } else if (task == QLatin1String("MESSAGE_REANALYZE_RESULT")) {
        _handleReanalyzeResult(pool, data);
    }
    if (task == QLatin1String("MESSAGE_EDITED") || task == QLatin1String("MESSAGE_DELETED") ||
        task == QLatin1String("MESSAGE_PROTECTED") || task == QLatin1String("MESSAGE_REANALYZE_RESULT")) {
        _saveChatEventFromSocket(signal, task, data, pool);
    }
    qaivDebugCHATMSG(QStringLiteral("Real-time message event handled: ") + task);
}

void KORV_SOCKETSERVICE_PROVIDER::_saveChatEventFromSocket(const korv::Json& signal, const QString& taskCode,
                                                           const korv::Json& data, Pool& pool) {
    try {
        const QString code = tx(data, "msgcode");
        const auto message = findByText(pool, code);
        QString room;
        if (const korv::Json* targets = jr::member(signal, "target_roomcodes"); targets && targets->is_array() &&
                                                                            !targets->empty()) {
            room = jr::textForm(targets->front());
        } else if (message) {
            room = message->roomcode;
        } else {
            return;
        }
        ChatEvent event;
        event.chatNo = code;
        event.roomCode = room;
        event.userCode = tx(signal, "usercode");
        std::string_view dateKey;
        if (taskCode == QLatin1String("MESSAGE_EDITED")) {
            event.eventType = QStringLiteral("E");
            dateKey = "edited_at";
        } else if (taskCode == QLatin1String("MESSAGE_DELETED")) {
            event.eventType = QStringLiteral("D");
            dateKey = "deleted_at";
        } else if (taskCode == QLatin1String("MESSAGE_PROTECTED")) {
            event.eventType = QStringLiteral("P");
            dateKey = "protected_at";
        } else {
            const QString trigger = has(data, "trigger_type") ? tx(data, "trigger_type") : QStringLiteral("SENDER");
            const QString status = tx(data, "status");
            dateKey = "result_at";
            if (trigger == QLatin1String("RECEIVER") && status == QLatin1String("confirmed")) {
                event.eventType = QStringLiteral("P");
                const QString requester = tx(data, "requester_user_code");
                if (!requester.isEmpty()) event.userCode = requester;
            } else if (trigger != QLatin1String("RECEIVER") && status == QLatin1String("cancelled")) {
                event.eventType = QStringLiteral("X");
                if (trigger == QLatin1String("SENDER")) {
                    const QString senderCode = tx(data, "sender_user_code");
                    if (!senderCode.isEmpty()) {
                        event.userCode = senderCode;
                    } else if (message && !message->usercode.isEmpty()) {
                        event.userCode = message->usercode;
                    }
                }
            } else {
                return;
            }
        }
        event.newMessage = optText(data, "new_message");
        if (const korv::Json* mentions = jr::member(data, "new_mentions"); mentions && !mentions->is_null()) {
            event.newMentions = QString::fromStdString(mentions->dump());
        }
        event.insertDate = dateOf(data, dateKey).value_or(korv::nowMicros());
        SessionSink::instance().updateOrAddChatEvents({event});
        if (message) {
            korv::runDetached(SessionSink::instance().recordChatMessages({message}, QStringLiteral("socket:") + taskCode),
                              "record chat message");
        }
    } catch (const std::exception& e) {
        qaivDebugCHATMSG(QStringLiteral("ERROR: _saveChatEventFromSocket: ") + QString::fromUtf8(e.what()));
    }
}

// ---------------------------------------------------------------- translation and re-analysis

void KORV_SOCKETSERVICE_PROVIDER::_handleChatTranslationReady(const korv::Json& data) {
    try {
        auto& pool = PoolSink::instance().chatMessagePool();
        const QString me = myCode();
        const auto sourceText = [&pool](const QString& code) -> QString {
            const auto m = findByText(pool, code);
            return m ? shownText(*m) : QString();
        };
        const QString msg = tx(data, "msgcode");
        const QString lang = tx(data, "target_lang");
        const QString text = tx(data, "text");
        const QString room = tx(data, "room_code");
        const korv::Json* batch = jr::member(data, "batch");
        const korv::Json* codes = jr::member(data, "msgcodes");
        if (batch && batch->is_boolean() && batch->get<bool>()) {
            QStringList list;
            if (codes && codes->is_array()) {
                for (const auto& c : *codes) {
                    const QString code = jr::textForm(c);
                    const auto m = findByText(pool, code);
                    if (m && m->usercode == me) continue;
                    list << code;
                }
            }
            if (room.isEmpty() || lang.isEmpty() || list.isEmpty()) return;
            qaivDebugSOCKET(QStringLiteral("CHAT_TRANSLATION_READY(batch) 수신: room=%1 n=%2 lang=%3").arg(room).arg(list.size()).arg(lang));
            ChatServicesSink::instance().applyBatchReady(list, sourceText, room, lang);
            return;
        }
        if (msg.isEmpty() || lang.isEmpty() || text.isEmpty()) return;
        const auto message = findByText(pool, msg);
        const bool mine = message && message->usercode == me;
        std::optional<QList<QPair<QString, QString>>> bundle;
        if (codes && codes->is_array()) {
            bundle.emplace();
            for (const auto& c : *codes) {
                const QString code = jr::textForm(c);
                bundle->append({code, sourceText(code)});
            }
        }
        QString source;
        if (bundle && !bundle->isEmpty()) {
            QStringList lines;
            for (const auto& p : *bundle) lines << p.second;
            source = lines.join(QLatin1Char('\n'));
        } else {
            source = message ? shownText(*message) : QString();
        }
        ChatServicesSink::instance().applyPushedTranslation(msg, mine, bundle, source, room, lang, text);
    } catch (const std::exception& e) {
        qaivDebugSOCKET(QStringLiteral("ERROR _handleChatTranslationReady: ") + QString::fromUtf8(e.what()));
    }
}

void KORV_SOCKETSERVICE_PROVIDER::_handleChatAutoTransState(const korv::Json& data) {
    try {
        const QString room = tx(data, "room_code");
        const QString action = tx(data, "action");
        const QString by = tx(data, "by_usercode");
        if (room.isEmpty() || action.isEmpty() || by == myCode()) return;
        if (room != SessionSink::instance().currentRoomCode()) return;
        const QString key = room + QLatin1Char('|') + action + QLatin1Char('|') + by;
        const auto now = korv::steadyNow();
        if (key == _lastAutoTransStateKey && _lastAutoTransStateAt && now - *_lastAutoTransStateAt < 30s) return;
        _lastAutoTransStateKey = key;
        _lastAutoTransStateAt = now;
    } catch (const std::exception& e) {
        qaivDebugSOCKET(QStringLiteral("ERROR _handleChatAutoTransState: ") + QString::fromUtf8(e.what()));
    }
}

namespace {
QString reanalyzeResultKey(const QString& trigger, const QString& status) {
    if (trigger == QLatin1String("RECEIVER")) {
        return status == QLatin1String("confirmed") ? QStringLiteral("moderation.report.result.confirmed")
                                                    : QStringLiteral("moderation.report.result.dismissed");
    }
    return status == QLatin1String("cancelled") ? QStringLiteral("moderation.reanalyze.result.cancelled")
                                                : QStringLiteral("moderation.reanalyze.result.rejected");
}
}  // namespace

void KORV_SOCKETSERVICE_PROVIDER::_handleReanalyzeResult(Pool& pool, const korv::Json& data) {
    const qint64 number = parseOr(tx(data, "msgcode"), 0);
    if (number <= 0) return;
    const QString status = tx(data, "status");
    const QString trigger = has(data, "trigger_type") ? tx(data, "trigger_type") : QStringLiteral("SENDER");
    if (trigger == QLatin1String("RECEIVER")) {
        if (status != QLatin1String("confirmed") && status != QLatin1String("dismissed")) return;
    } else if (status != QLatin1String("cancelled") && status != QLatin1String("rejected")) {
        return;
    }
    const QString key = QStringLiteral("%1_%2_%3").arg(number).arg(trigger, status);
    const bool isNew = !_reanalyzeResultShown.contains(key);
    _reanalyzeResultShown.insert(key);
    if (_reanalyzeResultShown.size() > 50) {
        _reanalyzeResultShown.clear();
        _reanalyzeResultShown.insert(key);
    }
    const QString requester = tx(data, "requester_user_code");
    const QString me = myCode();
    const bool amRequester = !requester.isEmpty() && requester == me;
    qaivDebugSOCKET(QStringLiteral("[REANALYZE_RESULT_DEBUG] msgCode=%1 trigger=%2 status=%3 requester=%4 myUC=%5 amIRequester=%6")
                        .arg(number)
                        .arg(trigger, status, requester, me, amRequester ? "true" : "false"));
    const auto newMessage = optText(data, "new_message");
    if (const auto target = findByNumber(pool, number)) {
        const bool repeated = target->reanalyzeInfo && target->reanalyzeInfo->status == status;
        if (!target->reanalyzeInfo) target->reanalyzeInfo.emplace();
        target->reanalyzeInfo->status = status;
        target->reanalyzeInfo->resultAt = dateOf(data, "result_at").value_or(korv::nowMicros());
        if (const korv::Json* score = jr::member(data, "score")) {
            const auto value = jr::parseDouble(jr::textFormUtf8(*score));
            if (!value) throw std::runtime_error("score is not a number");
            target->reanalyzeInfo->score = *value;
        }
        if (has(data, "reason")) target->reanalyzeInfo->reason = tx(data, "reason");
        if (!repeated && status == QLatin1String("cancelled")) {
            target->isProtected = false;
            if (newMessage) target->rawMessage = *newMessage;
            target->protectionOrigin.reset();
            target->reportSessionId.reset();
            target->verdictReason.reset();
            target->verdictSummary.reset();
            target->isMyReport = false;
        } else if (!repeated && status == QLatin1String("confirmed")) {
            target->isProtected = true;
            if (newMessage) {
                target->captureOriginal(shownText(*target));
                target->rawMessage = *newMessage;
            }
            if (trigger == QLatin1String("RECEIVER") && amRequester) {
                target->isMyReport = true;
                target->protectionOrigin = QStringLiteral("receiver_report");
            }
        }
    }
    if (trigger == QLatin1String("RECEIVER") && status == QLatin1String("confirmed")) {
        if (const korv::Json* siblings = jr::member(data, "quarantined_msgcodes"); siblings && siblings->is_array()) {
            QSet<QString> codes;
            for (const auto& c : *siblings) {
                const QString code = c.is_null() ? QString() : jr::textForm(c);
                if (!code.isEmpty() && code != tx(data, "msgcode")) codes.insert(code);
            }
            for (const auto& m : pool) {
                if (!m || !codes.contains(m->msgcode) || m->isProtected) continue;
                m->isProtected = true;
                if (newMessage) {
                    m->captureOriginal(shownText(*m));
                    m->rawMessage = *newMessage;
                }
                if (amRequester) {
                    m->isMyReport = true;
                    m->protectionOrigin = QStringLiteral("receiver_report");
                }
            }
        }
    }
    korv::runDetached(SessionSink::instance().fetchAndApplyNewChatEvents(true), "chat events");
    if (!isNew) return;
    if (!amRequester) {
        qaivDebugSOCKET(QStringLiteral("[REANALYZE_RESULT] 시스템 노티 발송 스킵 — 본인이 요청자가 아님 (my=%1, requester=%2)")
                            .arg(me, requester));
        return;
    }
    korv::runDetached(_showReanalyzeResultSystemNotification(status, tx(data, "reason"), number, tx(data, "room_code"), trigger),
                      "reanalyze notification");
    _showReanalyzeResultBanner(status, tx(data, "reason"), trigger);
}

QCoro::Task<void> KORV_SOCKETSERVICE_PROVIDER::_showReanalyzeResultSystemNotification(QString status, QString reason,
                                                                                      qint64 msgNumber, QString roomCode,
                                                                                      QString trigger) {
    const QString title = korv_localization::getLocalizedLabel(reanalyzeResultKey(trigger, status));
    const QString body = reason.trimmed();
    korv::Json payload = korv::Json::object();
    payload["msgType"] = "reanalyze";
    payload["msgCode"] = std::to_string(msgNumber);
    payload["roomCode"] = js(roomCode);
    payload["status"] = js(status);
    payload["triggerType"] = js(trigger);
    payload["reason"] = js(reason);
    try {
        co_await ProviderSink::instance().showReanalyzeResultLocalNotification(body, QString::fromStdString(payload.dump()),
                                                                               title);
    } catch (const std::exception& e) {
        qaivDebugSOCKET(QStringLiteral("[REANALYZE] showLocalNotification 실패: ") + QString::fromUtf8(e.what()));
    }
}

void KORV_SOCKETSERVICE_PROVIDER::_showReanalyzeResultBanner(const QString& status, const QString& reason,
                                                             const QString& trigger) {
    showReanalyzeResultBanner(reanalyzeResultKey(trigger, status),
                              (trigger == QLatin1String("RECEIVER") && status == QLatin1String("confirmed")) ||
                                  (trigger != QLatin1String("RECEIVER") && status == QLatin1String("cancelled")),
                              reason.trimmed());
}
