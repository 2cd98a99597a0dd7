#include "services/chat_send/outgoing_message_builder.h"

#include "common/korv_time_text.h"
#include "common/lib_korv_data_web.h"
#include "lib_data/chat_outbox/chat_outbox.h"
#include "lib_data/transfer_helper.h"
#include "library_statusManager/korv_interface_provider.h"
#include "models/chat_message.h"
#include "models/user.h"

OutgoingAttachments _resolveOutgoingAttachments(const std::optional<QList<korv::Json>>& contentFiles,
                                                const std::optional<QList<korv::Json>>& imageFiles,
                                                const std::optional<QString>& contentType) {
    OutgoingAttachments a;
    const QString kind = contentType.value_or(QString());
    const auto ofKind = [&](const char* k) -> std::optional<QList<korv::Json>> {
        return kind == QLatin1String(k) ? contentFiles : std::nullopt;
    };
    if (imageFiles && !imageFiles->isEmpty()) {
        a.images = imageFiles;
    } else {
        a.images = ofKind("IMAGE");
    }
    a.videos = ofKind("VIDEO");
    a.sounds = ofKind("SOUND");
    a.documents = ofKind("DOCUMENT");
    a.archives = ofKind("ARCHIVE");
    a.executables = ofKind("EXECUTEABLE");
    a.undefined = ofKind("UNDEFINED");
    return a;
}

ChatMessagePtr _buildChatMessage(const OutgoingMessageFields& f) {
    auto m = std::make_shared<ChatMessage>(f.boxCode, f.text, f.tempCode, f.senderImage, f.senderName, f.roomCode,
                                           korv::formatUtcText(korv::nowMicros()), f.senderCode);
    m->msgType = f.messageType;
    m->isUserSide = true;
    m->msgVersion = f.msgVersion;
    m->msglinkDatas = f.linkDatas;
    m->parent = f.parentCode;
    const OutgoingAttachments& a = f.attachments;
    m->msgAttachmentImages = a.images.value_or(QList<korv::Json>());
    m->msgAttachmentVideos = a.videos.value_or(QList<korv::Json>());
    m->msgAttachmentSounds = a.sounds.value_or(QList<korv::Json>());
    m->msgAttachmentDocuments = a.documents.value_or(QList<korv::Json>());
    m->msgAttachmentArchives = a.archives.value_or(QList<korv::Json>());
    m->msgAttachmentExecuteables = a.executables.value_or(QList<korv::Json>());
    m->msgAttachmentUndefineds = a.undefined.value_or(QList<korv::Json>());
    return m;
}

namespace {
QCoro::Task<ChatMessagePtr> simpleMessage(User sender, QString text, QString messageType,
                                          std::optional<QString> boxCode) {
    const QString normalized = text.normalized(QString::NormalizationForm_C);
    QList<korv::Json> previews;
    const QStringList urls = lib_korv_data_web::extractPreviewURLs(normalized);
    if (!urls.isEmpty()) previews = co_await lib_korv_data_web::setlinkData(urls);
    OutgoingMessageFields f;
    f.boxCode = boxCode;
    f.text = normalized;
    f.attachments = _resolveOutgoingAttachments(std::nullopt, std::nullopt, std::nullopt);
    f.tempCode = mintTemporaryMessageCode();
    f.senderImage = sender.userImagethumb;
    f.senderName = sender.userName;
    f.senderCode = sender.userCode;
    f.roomCode = QStringLiteral("undefined");
    f.messageType = messageType;
    f.linkDatas = previews;
    co_return _buildChatMessage(f);
}
}  // namespace

QCoro::Task<ChatMessagePtr> gen_SimpleChatMessage(QString text, std::optional<QString> boxCode, QString messageType) {
    co_return co_await simpleMessage(KORV_INTERFACE_PROVIDER::instance().loginUserInfo(), text, messageType, boxCode);
}

QCoro::Task<ChatMessagePtr> gen_SimpleChatMessage_overrideSender(User sender, QString text, QString messageType,
                                                                 std::optional<QString> boxCode) {
    co_return co_await simpleMessage(sender, text, messageType, boxCode);
}
