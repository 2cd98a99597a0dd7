#include "services/chat_send/chat_record_post.h"

#include <QFile>
#include <QWidget>
#include <QImageReader>

#include "common/debug_log.h"
#include "common/korv_sound.h"
#include "lib_data/chat_outbox/chat_outbox_service.h"
#include "lib_data/http_helpers/http_chat_helper.h"
#include "lib_data/http_helpers/rest_request.h"
#include "lib_data/raw_image_constants.h"
#include "lib_data/transfer_helper_uploads.h"
#include "library_statusManager/korv_interface_provider.h"
#include "models/chat_message.h"
#include "models/korv_chat_data.h"
#include "models/user.h"
#include "platform/net_errors.h"
#include "services/chat_send/chat_upload_progress_registry.h"
#include "services/chat_send/json_field.h"

using korv::Json;

namespace record_post_detail {


QString jsonList(const QList<Json>& list) {
    Json a = Json::array();
    for (const Json& j : list) a.push_back(j);
    return QString::fromStdString(a.dump());
}

QStringList pathsOf(const QList<Json>& records) {
    QStringList out;
    for (const Json& r : records) {
        const QString f = jsonField(r, "file");
        if (!f.isEmpty()) out << f;
    }
    return out;
}

QList<Json> descriptionsOf(const QList<Json>& records) {
    QList<Json> out;
    for (const Json& r : records) out << (r.is_object() && r.contains("infomation") ? r["infomation"] : Json());
    return out;
}

bool isRawExtension(const QString& ext) {
    static const QStringList raw{"dng", "heic", "heif", "arw", "cr2", "cr3", "nef", "raf", "rw2", "orf", "srw"};
    return raw.contains(ext.toLower());
}

// The message's own records and the list about to be uploaded take the extension alike.
void setImageExtension(ChatMessage& message, QList<Json>& images, const QString& ext) {
    for (QList<Json>* list : {&images, &message.msgAttachmentImages}) {
        for (Json& r : *list) {
            if (r.is_object() && r.contains("infomation") && r["infomation"].is_object()) {
                r["infomation"]["extension"] = ext.toStdString();
            }
        }
    }
}

}  // namespace record_post_detail

using namespace record_post_detail;

bool mayPostAs(const QString& senderCode, bool asGroupAccount) {
    const QString me = KORV_INTERFACE_PROVIDER::instance().loginUserInfo().userCode;
    if (!senderCode.isEmpty() && senderCode != QLatin1String("0") && senderCode == me) return true;
    return senderCode == QLatin1String("1") && asGroupAccount;
}

QString imageExtensionFromContent(const QString& path) {
    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);
    QString format = QString::fromLatin1(reader.format()).toLower();
    if (format == QLatin1String("jpeg")) format = QStringLiteral("jpg");
    return format;
}

ChatOutboxPayload _buildOutboxPayload(const ChatMessage& m, const KorvChatData& room, bool prebaked) {
    ChatOutboxPayload p;
    p.message = m.message();
    p.msgtype = m.msgType;
    p.parentcode = m.parent;
    p.boxcode = m.boxcode.value_or(QString());
    const RoomMainPtr& info = room.heldRoomInfo();
    p.private_ = info ? info->private_ : QString();
    p.msgversion = m.msgVersion;
    p.prebaked = prebaked;
    p.mentions = m.mentions;
    p.linkdatas = m.msglinkDatas;
    p.images = m.msgAttachmentImages;
    p.videos = m.msgAttachmentVideos;
    p.sounds = m.msgAttachmentSounds;
    p.documents = m.msgAttachmentDocuments;
    p.archives = m.msgAttachmentArchives;
    p.executeables = m.msgAttachmentExecuteables;
    p.undefineds = m.msgAttachmentUndefineds;
    return p;
}

QCoro::Task<void> _settleOutboxFromResponse(QString clientMsgId, QList<Json> result) {
    auto& outbox = ChatOutboxService::instance();
    if (result.isEmpty()) {
        co_await outbox.markAttemptFailed(clientMsgId, QStringLiteral("empty_response"));
        co_return;
    }
    const Json& first = result.first();
    if (first.is_object() && first.contains("error")) {
        co_await outbox.markPermanentlyFailed(clientMsgId, jsonField(first, "error"));
        co_return;
    }
    const Json& last = result.last();
    if (last.is_object() && last.contains("code")) {
        co_await outbox.markSent(clientMsgId);
        co_return;
    }
    co_await outbox.markAttemptFailed(clientMsgId, QStringLiteral("no_message_code"));
}

namespace {

Json hashInfo(const QList<Json>& images, const QList<Json>& files) {
    Json info = Json::object();
    info["IMAGE"] = Json::array();
    info["DATA"] = Json::array();
    for (const Json& j : images) info["IMAGE"].push_back(j);
    for (const Json& j : files) info["DATA"].push_back(j);
    return info;
}

Json answerMap(const QList<Json>& result, const QString& kind, const QList<Json>& images, const QList<Json>& files) {
    Json out = Json::object();
    out["result"] = Json::array();
    for (const Json& j : result) out["result"].push_back(j);
    out["content_type"] = kind.isEmpty() ? Json() : Json(kind.toStdString());
    out["content_hash_info"] = hashInfo(images, files);
    return out;
}

// One upload of records under a slot, with the bubble's handle when one is registered.
// Without a bubble's handle the upload shows its own progress notice.
QCoro::Task<QList<Json>> uploadUnderSlot(QWidget* context, QList<Json> records, QString category, QString kind,
                                         ChatUploadProgressHandlePtr handle) {
    const QStringList paths = pathsOf(records);
    const QList<Json> descriptions = descriptionsOf(records);
    QPointer<UploadStatusText> status = handle ? &handle->statusText : nullptr;
    QPointer<QWidget> ctx = context;
    std::function<QCoro::Task<QList<Json>>()> upload = [ctx, paths, descriptions, category, kind,
                                                        handle]() -> QCoro::Task<QList<Json>> {
        transfer_helper::UploadOptions options;
        if (handle) {
            options.cancelToken = handle->cancelToken;
            options.externalProgressNotifier = &handle->progress;
        }
        co_return co_await transfer_helper::uploadFiles(ctx.data(), paths, category, descriptions, kind, options);
    };
    co_return co_await _withChatUploadSlot(status, upload);
}

}  // namespace

QCoro::Task<Json> apiChatMessage_Record(QWidget* context, User sender, KorvChatDataPtr room, ChatMessagePtr message,
                                        RecordPostOptions options) {
    if (!mayPostAs(sender.userCode, options.asGroupAccount)) {
        co_return Json{{"error", "apiChatMessage_Record():ERROR messenger.userCode is not matched"}};
    }
    qaivDebugPrint(QStringLiteral("apiChatMessage_Record()"));
    const RoomMainPtr info = room->getRoomInfo();
    const QString roomCode = info ? info->roomcode : message->roomcode;
    const QString privateKind = info ? info->private_ : QString();
    const QString groupCode = info && !info->groupcode.isEmpty() ? info->groupcode : room->groupCode;

    auto& outbox = ChatOutboxService::instance();
    const QString clientMsgId = co_await outbox.beginSend(
        groupCode, _buildOutboxPayload(*message, *room, options.isPrebakedMessge), roomCode, message->msgcode,
        sender.userCode);

    const QString body = message->message();
    const QString links = message->msglinkDatas.isEmpty() ? QString() : jsonList(message->msglinkDatas);

    // Each non-empty list takes over from the ones before it.
    QString kind;
    QList<Json> fileList;
    QList<Json> imageList;
    // Named lists, not an array: a local array in a coroutine does not build with GCC 12.
    QList<std::pair<QString, const QList<Json>*>> order;
    order << std::pair{QStringLiteral("ARCHIVE"), &message->msgAttachmentArchives}
          << std::pair{QStringLiteral("DOCUMENT"), &message->msgAttachmentDocuments}
          << std::pair{QStringLiteral("EXECUTEABLE"), &message->msgAttachmentExecuteables}
          << std::pair{QStringLiteral("IMAGE"), &message->msgAttachmentImages}
          << std::pair{QStringLiteral("SOUND"), &message->msgAttachmentSounds}
          << std::pair{QStringLiteral("UNDEFINED"), &message->msgAttachmentUndefineds}
          << std::pair{QStringLiteral("VIDEO"), &message->msgAttachmentVideos};
    for (const auto& [name, list] : order) {
        if (list->isEmpty()) continue;
        kind = name;
        if (list == &message->msgAttachmentImages) {
            imageList = *list;
        } else {
            fileList = *list;
        }
    }

    ChatSendOptions sendOptions;
    sendOptions.clientMsgId = clientMsgId;
    sendOptions.content_type = kind.isEmpty() ? std::nullopt : std::optional<QString>(kind);
    sendOptions.msgVersion = static_cast<int>(message->msgVersion);
    sendOptions.parentCode = message->parent;
    // Mentions stored with the send travel with it (the server validates them again).
    sendOptions.mentions = message->mentions;

    QList<Json> imageResults;
    QList<Json> fileResults;
    QString attachedImages;
    QString attachedFiles;

    if (options.isPrebakedMessge) {
        const Json server = message->toJson();
        attachedImages = QString::fromStdString(server.value("attachedimages", Json::array()).dump());
        attachedFiles = QString::fromStdString(server.value("attachedfiles", Json::array()).dump());
    } else {
        if (!imageList.isEmpty()) {
            qaivDebugPrint(QStringLiteral("apiChatMessage_Record().attachedImages ") + jsonList(imageList));
            QString ext;
            try {
                ext = jsonField(imageList.first()["infomation"], "extension");
            } catch (...) {
                qaivDebugPrint(QStringLiteral("apiChatMessage_Record().ext 읽기 실패: ") +
                               korv::errorText(std::current_exception()));
            }
            if (ext.isEmpty()) {
                // No name to go by: the picture's own bytes tell its type.
                ext = imageExtensionFromContent(jsonField(imageList.first(), "file"));
                if (!ext.isEmpty()) {
                    setImageExtension(*message, imageList, ext);
                    qaivDebugPrint(QStringLiteral("apiChatMessage_Record() extension from content: ") + ext);
                }
            }
            qaivDebugPrint(QStringLiteral("apiChatMessage_Record().ext ") + ext);
            const auto handle = ChatUploadProgressRegistry::instance().byPath(jsonField(imageList.first(), "file"));
            if (handle && !handle->tempCode.isEmpty()) message->optimisticTempCode = handle->tempCode;
            if (isRawExtension(ext)) {
                qaivDebugPrint(QStringLiteral("[RAW] extension 보정: ") + ext +
                               QStringLiteral(" → jpg (apiChatMessage_Record)"));
                setImageExtension(*message, imageList, QStringLiteral("jpg"));
            }
            if (!ext.isEmpty()) {
                imageResults = co_await uploadUnderSlot(context, imageList, QStringLiteral("chat"), kind, handle);
            }
        }
        if (!fileList.isEmpty() && !kind.isEmpty()) {
            const auto handle = ChatUploadProgressRegistry::instance().byPath(jsonField(fileList.first(), "file"));
            if (kind == QLatin1String("IMAGE")) {
                imageResults = co_await uploadUnderSlot(context, fileList, QStringLiteral("chat"), kind, handle);
            } else if (kind == QLatin1String("VIDEO") && handle) {
                // The shown progress never goes back.
                auto local = std::make_shared<korv::ProgressNotifier>();
                QObject::connect(local.get(), &korv::ProgressNotifier::changed, &handle->progress,
                                 [h = handle.get()](double v) {
                                     if (v > h->progress.value()) h->progress.setValue(v);
                                 });
                const QStringList paths = pathsOf(fileList);
                const QList<Json> descriptions = descriptionsOf(fileList);
                QPointer<QWidget> ctx = context;
                std::function<QCoro::Task<QList<Json>>()> upload = [ctx, paths, descriptions, kind, handle,
                                                                    local]() -> QCoro::Task<QList<Json>> {
                    transfer_helper::UploadOptions o;
                    o.cancelToken = handle->cancelToken;
                    o.externalProgressNotifier = local.get();
                    co_return co_await transfer_helper::uploadFiles(ctx.data(), paths, QStringLiteral("attachment"),
                                                                    descriptions, kind, o);
                };
                fileResults = co_await _withChatUploadSlot(&handle->statusText, upload);
            } else {
                fileResults = co_await uploadUnderSlot(context, fileList, QStringLiteral("attachment"), kind, handle);
            }
        }
        if (!kind.isEmpty() && imageResults.isEmpty() && fileResults.isEmpty()) {
            co_await outbox.markAttemptFailed(clientMsgId, QStringLiteral("attachment_upload_failed"));
            co_return answerMap({}, kind, imageResults, fileResults);
        }
        attachedImages = jsonList(imageResults);
        attachedFiles = jsonList(fileResults);
    }

    auto chat = HttpChatHelper::create();
    const QList<Json> result = co_await chat->setChatOnly(message->msgcode, message->boxcode.value_or(QString()), body,
                                                          sender.userCode, roomCode, privateKind, links,
                                                          attachedImages, attachedFiles, sendOptions);
    co_await _settleOutboxFromResponse(clientMsgId, result);
    if (!options.suppressSendSound) co_await korvSoundPlay(KorvSoundType::messageSent);
    co_return answerMap(result, kind, imageResults, fileResults);
}

void _stampAttachmentUrlsFromAck(ChatMessage& message, const QString& kind, const Json& answer) {
    struct Target {
        QList<Json>* list;
        QString path;
        bool replaceName;
        const char* hashList;
    };
    const QString base = QStringLiteral("https://") + korv::rest::domain();
    const auto fileUrl = [&](const char* type) {
        return QStringLiteral("/getfile?type=attachment&content_type=") + QLatin1String(type) + QStringLiteral("&code=");
    };
    Target t{&message.msgAttachmentUndefineds, fileUrl("UNDEFINED"), false, "DATA"};
    if (kind == QLatin1String("IMAGE")) t = {&message.msgAttachmentImages, QStringLiteral("/getimage?type=chat&code="), true, "IMAGE"};
    else if (kind == QLatin1String("VIDEO")) t = {&message.msgAttachmentVideos, fileUrl("VIDEO"), true, "DATA"};
    else if (kind == QLatin1String("SOUND")) t = {&message.msgAttachmentSounds, fileUrl("SOUND"), false, "DATA"};
    else if (kind == QLatin1String("DOCUMENT")) t = {&message.msgAttachmentDocuments, fileUrl("DOCUMENT"), true, "DATA"};
    else if (kind == QLatin1String("ARCHIVE")) t = {&message.msgAttachmentArchives, fileUrl("ARCHIVE"), false, "DATA"};
    else if (kind == QLatin1String("EXECUTEABLE")) t = {&message.msgAttachmentExecuteables, fileUrl("EXECUTEABLE"), false, "DATA"};

    Json names = Json::array();
    if (answer.is_object() && answer.contains("content_hash_info") && answer["content_hash_info"].is_object()) {
        names = answer["content_hash_info"].value(t.hashList, Json::array());
    }
    QString lastTime;
    if (answer.is_object() && answer.contains("result") && answer["result"].is_array() && !answer["result"].empty()) {
        lastTime = jsonField(answer["result"].back(), "utctime");
    }
    for (qsizetype i = 0; i < t.list->size(); ++i) {
        Json& r = (*t.list)[i];
        if (!r.is_object()) continue;
        if (r.contains("msgcode")) {
            r["msgcode"] = message.msgcode.toStdString();
            if (!kind.isEmpty() && names.is_array() && static_cast<size_t>(i) < names.size()) {
                const QString name = jsonField(names[static_cast<size_t>(i)], "filename");
                r["file"] = (base + t.path + name).toStdString();
                if (kind == QLatin1String("IMAGE")) {
                    r["thumb_w128"] = (base + QStringLiteral("/getimage?type=chat_thumb_w128&code=") + name).toStdString();
                    r["thumb_w256"] = (base + QStringLiteral("/getimage?type=chat_thumb_w256&code=") + name).toStdString();
                }
                if (t.replaceName) r["filename"] = name.toStdString();
            }
        }
        if (r.contains("time")) r["time"] = lastTime.toStdString();
    }
}
