#include "services/chat_send/chat_message_send.h"

#include "common/debug_log.h"
#include "common/korv_time_text.h"
#include "common/lib_korv_data_web.h"
#include "lib_data/chat_outbox/chat_outbox.h"
#include "lib_data/localization/korv_localization.h"
#include "library_communication/korv_communication_service_infomation.h"
#include "library_communication/sinks/open_screens_sink.h"
#include "library_statusManager/korv_device_provider.h"
#include "library_statusManager/korv_group_provider.h"
#include "library_statusManager/korv_interface_provider.h"
#include "models/chat_message.h"
#include "models/group_main.h"
#include "models/message_pool.h"
#include "models/message_pool_sync.h"
#include "models/room_main.h"
#include "platform/async.h"
#include "platform/net_errors.h"
#include "services/chat_send/chat_record_post.h"
#include "services/chat_send/chat_send_ui.h"
#include "services/chat_send/outgoing_message_builder.h"
#include "services/chat_send/room_creation.h"
#include "services/chat_send/json_field.h"
#include "services/pii_masking/pii_context_detector.h"

using korv::Json;

namespace message_send_detail {

QString label(const char* key) { return korv_localization::getLocalizedLabel(QString::fromLatin1(key)); }


// The legacy chat screen is mounted and shows this room.
bool legacyShows(const QString& roomCode) {
    auto& session = KORV_INTERFACE_PROVIDER::instance();
    if (!session.mountedChatScreenRoom) return false;
    const auto room = session.mountedChatScreenRoom();
    return room && room->roomcode == roomCode;
}

void sendPresenceSignal(const KorvChatDataPtr& chat, const QString& roomCode) {
    auto& socket = KORV_SOCKETSERVICE_PROVIDER::instance();
    const User& me = KORV_INTERFACE_PROVIDER::instance().loginUserInfo();
    Json signal = Json::object();
    signal["connectionCode"] = "msc";
    signal["buildnumber"] = KORV_DEVICE_PROVIDER::instance().buildNumber;
    signal["groupcode"] = chat->groupCode.toStdString();
    signal["roomcode"] = roomCode.toStdString();
    signal["usercode"] = me.userCode.toStdString();
    signal["username"] = me.userName.toStdString();
    signal["msgcode"] = "";
    signal["description"] = "apiQaivSendMessage socket is unconnected.. now.";
    signal["state"] = "online";
    socket.presenceSignal = signal;
    korv::runDetached(
        [](Json s) -> QCoro::Task<void> {
            co_await KORV_SOCKETSERVICE_PROVIDER::instance().sendSignal(s, QStringLiteral("apiQaivSendMessage"));
        }(signal),
        "apiQaivSendMessage presence");
}

// Previews of the text's links: the session's known ones, the rest scraped together.
QCoro::Task<QList<Json>> previewsFor(QString text) {
    QStringList urls;
    for (const QString& u : lib_korv_data_web::extractPreviewURLs(text)) urls << lib_korv_data_web::formatURL(u);
    QHash<QString, Json> found;
    QList<std::pair<QString, std::shared_ptr<korv::Completer<std::optional<Json>>>>> scraping;
    for (const QString& url : urls) {
        bool known = false;
        for (const Json& p : sessionLinkPreviews()) {
            if (jsonField(p, "url") == url) {
                found.insert(url, p);
                known = true;
                break;
            }
        }
        if (known) continue;
        bool queued = false;
        for (const auto& s : scraping) queued = queued || s.first == url;
        if (!queued) scraping.append({url, korv::startDetached(lib_korv_data_web::scrapeOGTags(url))});
    }
    for (const auto& [url, flight] : scraping) {
        try {
            const std::optional<Json> preview = co_await flight->wait();
            if (preview) {
                found.insert(url, *preview);
                sessionLinkPreviews() << *preview;
            }
        } catch (...) {
            qaivDebugPrint(QStringLiteral("[apiQaivSendMessage] OG 스크랩 실패: ") + korv::errorText(std::current_exception()));
        }
    }
    QList<Json> out;
    for (const QString& url : urls) {
        if (found.contains(url)) out << found.value(url);
    }
    co_return out;
}

bool sendsAsSession(const QString& senderCode, bool asGroupAccount) { return mayPostAs(senderCode, asGroupAccount); }

}  // namespace message_send_detail

using namespace message_send_detail;

QList<Json>& sessionLinkPreviews() {
    static QList<Json> previews;
    return previews;
}

QString attachmentLabelFor(const QString& contentType, const QList<Json>& records) {
    if (contentType == QLatin1String("IMAGE")) return label("photo");
    if (contentType == QLatin1String("VIDEO")) return label("video");
    if (contentType == QLatin1String("SOUND")) return label("chatroom_attachment_audio");
    if (contentType == QLatin1String("DOCUMENT")) {
        QString text = label("document");
        if (!records.isEmpty() && records.first().is_object() && records.first().contains("infomation") &&
            records.first()["infomation"].is_object()) {
            const QString name = jsonField(records.first()["infomation"], "filename").trimmed();
            if (!name.isEmpty()) text += QStringLiteral(": ") + name;
        }
        return text;
    }
    if (contentType == QLatin1String("ARCHIVE")) return label("chatroom_attachment_archive");
    if (contentType == QLatin1String("EXECUTEABLE")) return label("chatroom_attachment_executable");
    return label("chatroom_attachment_file");
}

void _addOrUpdateChatPool(const ChatMessagePtr& message, bool showFailureToast) {
    Q_UNUSED(showFailureToast)  // a failed send shows as its failed bubble, not as a notice
    try {
        auto& session = KORV_INTERFACE_PROVIDER::instance();
        MessagePool& pool = session.chatMessagePool();
        if (ChatMessagePtr pooled = pool.find(message->msgcode); pooled && pooled != message) {
            pooled->setData(*message);
        } else if (!pooled) {
            pool.append(message);
        }
        if (KorvChatDataPtr chat = session.getChatDataByRoomCode(message->roomcode, false)) {
            bool replaced = false;
            for (ChatMessagePtr& m : chat->messages) {
                if (m && m->msgcode == message->msgcode) {
                    if (m != message) m->setData(*message);
                    replaced = true;
                    break;
                }
            }
            if (!replaced) chat->messages << message;
        }
    } catch (...) {
        qaivDebugPrint(QStringLiteral("[_addOrUpdateChatPool] 추가/갱신 실패 msgCode=") + message->msgcode +
                       QStringLiteral(": ") + korv::errorText(std::current_exception()));
    }
}

namespace message_send_detail {

// Applies the server's answer to the message; false leaves it failed.
QCoro::Task<void> applyAnswer(ChatMessagePtr message, KorvChatDataPtr room, User sender, Json answer,
                              bool builtHere, SendMessageOptions o) {
    qaivDebugPrint(QStringLiteral("apiQaivSendMessage.apiChatMessage_Record().return value is  ") +
                   QString::fromStdString(answer.dump()));
    auto& session = KORV_INTERFACE_PROVIDER::instance();
    const Json result = answer.is_object() && answer.contains("result") ? answer["result"] : Json();
    const QString roomCode = message->roomcode;
    if (result.is_array() && !result.empty() && result[0].is_object()) {
        const QString error = jsonField(result[0], "error");
        if (error == QLatin1String("KICKED_USER_BLOCKED")) {
            qaivDebugPrint(QStringLiteral("[KICKED] 서버 응답: 킥된 사용자 메시지 차단됨, roomCode=") + roomCode);
            try {
                ChatSendUiSink::instance().handleKickedFromSend(room);
            } catch (...) {
                qaivDebugPrint(QStringLiteral("[KICKED] 퇴장 처리 오류: ") + korv::errorText(std::current_exception()));
            }
            message->isFailed = true;
            co_return;
        }
        if (error == QLatin1String("NOTICE_ONLY")) {
            qaivDebugPrint(QStringLiteral("[NOTICE_ONLY] 서버 응답: 공지 전용방 전송 거절, roomCode=") + roomCode);
            message->isFailed = true;
            _addOrUpdateChatPool(message);
            co_return;
        }
    }
    // The group's own account reads its answer like the signed-in user does.
    if (!sendsAsSession(sender.userCode, o.asGroupAccount)) co_return;
    if (!result.is_array() || result.empty()) {
        message->isFailed = true;
        _addOrUpdateChatPool(message, true);
        co_return;
    }
    ChatMessagePtr target = message;
    try {
        const Json& last = result.back();
        if (!last.is_object() || jsonField(last, "code").isEmpty()) throw std::runtime_error("answer without a message code");
        const QString tempcode = jsonField(last, "tempcode");
        if (!tempcode.isEmpty() && tempcode != message->msgcode) {
            for (const ChatMessagePtr& m : room->messages) {
                if (m && m->msgcode == tempcode) {
                    target = m;
                    break;
                }
            }
        }
        const QString oldCode = target->msgcode;
        target->msgcode = jsonField(last, "code");
        if (target->msgcode != oldCode) {
            if (!target->optimisticTempCode) target->optimisticTempCode = oldCode;
            MessagePool& pool = session.chatMessagePool();
            const ChatMessagePtr echoed = pool.find(target->msgcode);
            if (echoed && echoed != target) {
                // The socket's echo pooled the server's copy first: the temporary entry goes.
                if (pool.find(oldCode) == target) pool.removeCodes({oldCode});
            } else {
                pool.rekey(target, oldCode);
            }
        }
        try {
            if (last.contains("activereaders") && last["activereaders"].is_array() && !last["activereaders"].empty()) {
                if (RoomMainPtr info = room->getRoomInfo()) {
                    QStringList readers;
                    for (const Json& r : last["activereaders"]) {
                        if (r.is_number_integer()) readers << QString::number(r.get<qint64>());
                        else if (r.is_string()) readers << QString::fromStdString(r.get<std::string>());
                    }
                    info->applyOptimisticReads(readers, target->msgcode);
                }
            }
        } catch (...) {
            qaivDebugPrint(QStringLiteral("[apiQaivSendMessage] activereaders 무시: ") +
                           korv::errorText(std::current_exception()));
        }
        target->utctime = jsonField(last, "utctime");
        if (last.contains("insertdate")) {
            target->insertDate = korv::parseDateTime(jsonField(last, "insertdate")).value_or(korv::nowMicros());
        }
        if (last.contains("modifydate")) {
            target->modifyDate = korv::parseDateTime(jsonField(last, "modifydate")).value_or(korv::nowMicros());
        }
        _addOrUpdateChatPool(target);
        if (builtHere) {
            try {
                target->checkPii();
                const QList<ChatMessagePtr> changed = PiiContextDetector::instance().analyzeBatch({target});
                if (!changed.isEmpty()) {
                    korv::runDetached(
                        [](QList<ChatMessagePtr> c) -> QCoro::Task<void> {
                            try {
                                co_await recordMessege(c, QStringLiteral("pii_context_send"));
                            } catch (...) {
                                qaivDebugPrint(QStringLiteral("[MED-2 PII record] ") +
                                               korv::errorText(std::current_exception()));
                            }
                        }(changed),
                        "pii_context_send");
                }
            } catch (...) {
                qaivDebugPrint(QStringLiteral("[MED-2 발신 PII 검열] 오류: ") + korv::errorText(std::current_exception()));
            }
            _stampAttachmentUrlsFromAck(*target, jsonField(answer, "content_type"), answer);
        }
        ChatSendUiSink::instance().refreshCurrentCIF(target->roomcode);
        target->isFailed = false;
        if (target != message) message->isFailed = false;
    } catch (...) {
        qaivDebugPrint(QStringLiteral("[apiQaivSendMessage] 응답 적용 실패: ") + korv::errorText(std::current_exception()));
        message->isFailed = true;
        _addOrUpdateChatPool(message, true);
        co_return;
    }
    qaivDebugPrint(QStringLiteral("apiQaivSendMessage() roomCode: ") + roomCode + QStringLiteral(" msgCode: ") +
                   target->msgcode);
    try {
        if (legacyShows(roomCode)) {
            OpenScreensSink::instance().legacyUpdateRecentChatmessages(QStringLiteral("apiQaivSendMessage"));
        } else if (!o.silentBlock) {
            korv::runDetached(
                [](QString user) -> QCoro::Task<void> {
                    try {
                        PoolUpdateOptions p;
                        p.description = QStringLiteral("apiQaivSendMessage_after_send");
                        co_await updateChatMessagePool(user, p);
                    } catch (...) {
                        qaivDebugPrint(QStringLiteral("[apiQaivSendMessage] updateChatMessagePool 실패: ") +
                                       korv::errorText(std::current_exception()));
                    }
                }(sender.userCode),
                "apiQaivSendMessage pool refresh");
        }
    } catch (...) {
        qaivDebugPrint(QStringLiteral("[apiQaivSendMessage] 갱신 실패(무시): ") + korv::errorText(std::current_exception()));
    }
}

}  // namespace message_send_detail

QCoro::Task<SendResult> apiQaivSendMessage(QWidget* context, User sender, KorvChatDataPtr room,
                                           SendMessageOptions o) {
    auto& ui = ChatSendUiSink::instance();
    RoomMainPtr info = room ? room->getRoomInfo() : nullptr;
    QString roomCode = info ? info->roomcode : QString();
    try {
        if (!room || !info) co_return SendResult::aborted(QStringLiteral("invalid_room_code"), roomCode);
        // 1. Only the signed-in user, or the group's own account where its caller says so.
        if (!mayPostAs(sender.userCode, o.asGroupAccount)) {
            co_return SendResult::aborted(QStringLiteral("not_authorized"), roomCode);
        }
        // 2. Membership of a group room.
        if (!o.isNew && info->private_ == QLatin1String("0") && !info->memberCodes.contains(sender.userCode)) {
            qaivDebugPrint(QStringLiteral("[SEND_BLOCKED] 방 멤버가 아님: userCode=") + sender.userCode +
                           QStringLiteral(", roomCode=") + roomCode);
            if (!ui.handleKickedFromSend(room) && !o.silentBlock) {
                ui.alert(QString(), label("chat_send_blocked_not_member"));
            }
            co_return SendResult::failure(QStringLiteral("not_member"), roomCode, false);
        }
        // 3. Something to send (a present but empty list counts).
        if (o.message.trimmed().isEmpty() && !o.attachmentImageFiles && !o.attachedContentFiles && !o.chatMessage) {
            co_return SendResult::aborted(QStringLiteral("empty_message"), roomCode);
        }
        // 4. Chat hours of the group.
        const bool boxMessage = o.chatMessage && o.chatMessage->boxcode && !o.chatMessage->boxcode->isEmpty();
        if (!boxMessage && info->private_ != QLatin1String("1")) {
            for (const auto& g : KORV_GROUP_PROVIDER::instance().userGroups()) {
                if (g && g->groupCode == room->groupCode) {
                    if (!g->isWithinAvailableTime()) {
                        qaivDebugPrint(QStringLiteral("[AVAILABLE_TIME] apiQaivSendMessage 차단: groupCode=") + room->groupCode);
                        co_return SendResult::aborted(QStringLiteral("outside_available_time"), roomCode);
                    }
                    break;
                }
            }
        }
        // 5. Presence while the link is down.
        if (!KORV_SOCKETSERVICE_PROVIDER::instance().isConnected) sendPresenceSignal(room, roomCode);
        // 6. A room that exists only here is created first.
        if (o.isNew) {
            bool created = false;
            try {
                created = co_await apiCreateNewRoom(room);
            } catch (...) {
                qaivDebugPrint(QStringLiteral("[#73 F9a] apiCreateNewRoom 예외 → 생성 실패 처리: ") +
                               korv::errorText(std::current_exception()));
            }
            if (!created) {
                ui.popRoomCreateFailed(room);
                co_return SendResult::failure(QStringLiteral("room_create_failed"), roomCode, true);
            }
            info = room->getRoomInfo();
            roomCode = info ? info->roomcode : QString();
        }
        // 7. A usable room code.
        if (!isServerRoomCode(roomCode)) {
            qaivDebugPrint(QStringLiteral("[MED-3] roomCode 유효하지 않음: \"") + roomCode +
                           QStringLiteral("\" — 메시지 전송 중단"));
            if (!o.silentBlock) ui.alert(QString(), label("chat_invalid_room_send"));
            co_return SendResult::aborted(QStringLiteral("invalid_room_code"), roomCode);
        }
        // 8./9. The message.
        const QString tempCode = o.resendTempCode.value_or(mintTemporaryMessageCode());
        ChatMessagePtr message;
        if (!o.chatMessage) {
            QString text = o.message;
            if (o.attachmentImageFiles && !o.attachmentImageFiles->isEmpty()) text = label("photo");
            if (o.attachedContentFiles && !o.attachedContentFiles->isEmpty()) {
                text = attachmentLabelFor(o.content_type.value_or(QString()), *o.attachedContentFiles);
            }
            if (text.trimmed().isEmpty()) co_return SendResult::aborted(QStringLiteral("empty_after_content_type"), roomCode);
            const QList<Json> previews = co_await previewsFor(text);
            info->memberSetupCompletion();
            OutgoingMessageFields f;
            f.text = text.trimmed();
            f.attachments = _resolveOutgoingAttachments(o.attachedContentFiles, o.attachmentImageFiles, o.content_type);
            f.tempCode = tempCode;
            f.senderImage = sender.userImagethumb;
            f.senderName = sender.userName;
            f.senderCode = sender.userCode;
            f.roomCode = roomCode;
            f.msgVersion = o.attachmentImageFiles && o.attachmentImageFiles->size() >= 2 ? 1 : 0;
            f.linkDatas = previews;
            f.parentCode = o.isReplyMode && o.replyTargetMessage ? o.replyTargetMessage->msgcode : QString();
            message = _buildChatMessage(f);
        } else {
            info->memberSetupCompletion();
            const ChatMessage& given = *o.chatMessage;
            OutgoingMessageFields f;
            f.boxCode = given.boxcode;
            f.text = given.message();
            f.attachments.images = given.msgAttachmentImages;
            f.attachments.videos = given.msgAttachmentVideos;
            f.attachments.sounds = given.msgAttachmentSounds;
            f.attachments.documents = given.msgAttachmentDocuments;
            f.attachments.archives = given.msgAttachmentArchives;
            f.attachments.executables = given.msgAttachmentExecuteables;
            f.attachments.undefined = given.msgAttachmentUndefineds;
            f.msgVersion = given.msgVersion;
            f.linkDatas = given.msglinkDatas;
            f.tempCode = tempCode;
            f.senderImage = sender.userImagethumb;
            f.senderName = sender.userName;
            f.senderCode = sender.userCode;
            f.roomCode = roomCode;
            message = _buildChatMessage(f);
        }
        if (message->roomcode != roomCode) message->roomcode = roomCode;
        // 11. Post.
        Json answer;
        try {
            RecordPostOptions post;
            post.isPrebakedMessge = static_cast<bool>(o.chatMessage);
            post.suppressSendSound = o.silentBlock;
            post.asGroupAccount = o.asGroupAccount;
            answer = co_await apiChatMessage_Record(context, sender, room, message, post);
        } catch (...) {
            const QString error = korv::errorText(std::current_exception());
            qaivDebugPrint(QStringLiteral("[apiQaivSendMessage] apiChatMessage_Record throw: ") + error +
                           QStringLiteral(" — isFailed pool 추가"));
            message->isFailed = true;
            _addOrUpdateChatPool(message, true);
            co_return SendResult::failure(QStringLiteral("record_throw: ") + error, roomCode, true);
        }
        // 12. The answer.
        co_await applyAnswer(message, room, sender, answer, !o.chatMessage, o);
        // A message the server has not given its code is not sent, whoever sent it.
        if (!message->isFailed && message->msgcode.contains(QLatin1String("temporary_code"))) message->isFailed = true;
        ui.focusComposer();
        if (message->isFailed) co_return SendResult::failure(QStringLiteral("send_failed"), roomCode, true);
        co_return SendResult::success(message->msgcode, roomCode);
    } catch (...) {
        qaivDebugPrint(QStringLiteral("[apiQaivSendMessage] 예외: ") + korv::errorText(std::current_exception()));
    }
    co_return SendResult::failure(QStringLiteral("send_failed"), roomCode, true);
}

ChatSendService& ChatSendService::instance() {
    static ChatSendService service;
    return service;
}

QCoro::Task<SendResult> ChatSendService::send(QWidget* context, KorvChatDataPtr room, SendMessageOptions options) {
    co_return co_await apiQaivSendMessage(context, KORV_INTERFACE_PROVIDER::instance().loginUserInfo(), room, options);
}

QCoro::Task<SendResult> ChatSendService::resend(QWidget* context, KorvChatDataPtr room, ChatMessagePtr failed) {
    SendMessageOptions o;
    o.resendTempCode = failed->msgcode;
    o.message = failed->rawMessage;
    if (!failed->msgAttachmentImages.isEmpty()) o.attachmentImageFiles = failed->msgAttachmentImages;
    QList<std::pair<QString, const QList<Json>*>> kinds;
    kinds << std::pair{QStringLiteral("VIDEO"), &failed->msgAttachmentVideos}
          << std::pair{QStringLiteral("SOUND"), &failed->msgAttachmentSounds}
          << std::pair{QStringLiteral("DOCUMENT"), &failed->msgAttachmentDocuments}
          << std::pair{QStringLiteral("ARCHIVE"), &failed->msgAttachmentArchives}
          << std::pair{QStringLiteral("EXECUTEABLE"), &failed->msgAttachmentExecuteables}
          << std::pair{QStringLiteral("UNDEFINED"), &failed->msgAttachmentUndefineds};
    for (const auto& [kind, list] : kinds) {
        if (list->isEmpty()) continue;
        o.attachedContentFiles = *list;
        o.content_type = kind;
        break;
    }
    if (!failed->parent.isEmpty() && failed->parent != QLatin1String("0")) {
        o.isReplyMode = true;
        o.replyTargetMessage = KORV_INTERFACE_PROVIDER::instance().chatMessagePool().find(failed->parent);
        if (!o.replyTargetMessage) {
            o.replyTargetMessage = std::make_shared<ChatMessage>(std::nullopt, QString(), failed->parent, QString(),
                                                                 QString(), failed->roomcode, QString(), QString());
        }
    }
    co_return co_await send(context, room, o);
}
