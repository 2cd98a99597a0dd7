#include "services/chat_bubble/reply_preview_resolver.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <exception>

#include "common/debug_log.h"
#include "common/korv_json.h"
#include "lib_data/localization/korv_localization.h"
#include "models/chat_message.h"
#include "models/json_read.h"
#include "platform/net_errors.h"
#include "services/chat_bubble/chat_message_adapter.h"
#include "services/chat_bubble/chat_url_attachment_projection.h"
#include "services/chat_message/chat_translation_service.h"

namespace jr = korv::json;
using korv::Json;

namespace reply_preview_detail {

// A key's text, or the key itself when the text is empty.
QString labelOf(const char* key) {
    const QString k = QString::fromLatin1(key);
    const QString text = korv_localization::getLocalizedLabel(k);
    return text.isEmpty() ? k : text;
}

std::optional<QString> nonEmptyMember(const Json& map, std::string_view key) {
    const Json* v = jr::member(map, key);
    if (jr::isNone(v)) return std::nullopt;
    const QString t = jr::textForm(*v);
    if (t.isEmpty()) return std::nullopt;
    return t;
}

}  // namespace reply_preview_detail

namespace rpd = reply_preview_detail;

MessageType ReplyPreviewResolver::_kindOf(const ChatMessage& m) {
    if (m.isDeleted) return MessageType::text;
    if (m.boxcode && !m.boxcode->isEmpty()) return MessageType::boxMessage;
    return ChatMessageAdapter::_kindByAttachments(!m.msgAttachmentImages.isEmpty(), !m.msgAttachmentVideos.isEmpty(),
                                                  !m.msgAttachmentSounds.isEmpty(),
                                                  ChatMessageAdapter::_hasNativeFiles(m));
}

std::optional<QString> ReplyPreviewResolver::_thumbUrl(const ChatMessage& m) {
    std::optional<QString> found;
    if (!m.msgAttachmentImages.isEmpty()) {
        const Json& first = m.msgAttachmentImages.first();
        found = rpd::nonEmptyMember(first, "thumb_w128");
        if (!found) found = rpd::nonEmptyMember(first, "file");
    }
    if (!found && !m.msgAttachmentVideos.isEmpty()) found = rpd::nonEmptyMember(m.msgAttachmentVideos.first(), "thumb");
    if (!found) return std::nullopt;
    // Same rule as the bubbles' own attachments: server addresses only.
    return ChatMessageAdapter::serverAddress(*found);
}

QString ReplyPreviewResolver::formatSize(const Json& value) {
    std::optional<qint64> bytes;
    if (value.is_number_integer())
        bytes = value.get<qint64>();
    else if (value.is_number_unsigned())
        bytes = static_cast<qint64>(std::min<std::uint64_t>(value.get<std::uint64_t>(), INT64_MAX));
    else if (value.is_number_float() && std::isfinite(value.get<double>()))
        bytes = static_cast<qint64>(std::trunc(value.get<double>()));
    else if (value.is_string())
        bytes = jr::parseInt(std::string_view(value.get_ref<const std::string&>()));
    if (!bytes || *bytes <= 0) return QString();
    if (*bytes < 1024) return QString::number(*bytes) + QStringLiteral("b");
    if (*bytes < 1048576) return QString::number(double(*bytes) / 1024.0, 'f', 1) + QStringLiteral("Kb");
    return QString::number(double(*bytes) / 1048576.0, 'f', 1) + QStringLiteral("Mb");
}

QString ReplyPreviewResolver::_fileLabel(const ChatMessage& m) {
    QList<const Json*> files;
    for (const QList<Json>* list : ChatUrlAttachmentProjection::nativeFileLists(m)) {
        for (const Json& map : *list) files.append(&map);
    }
    if (!files.isEmpty()) {
        static const Json empty = Json::object();
        const Json* info = jr::member(*files.first(), "infomation");
        if (!info || !info->is_object()) info = jr::member(*files.first(), "content_data");
        if (!info || !info->is_object()) info = &empty;
        const QString name = jr::textForm(*info, "filename", QString());
        if (!name.isEmpty()) {
            const Json* sizeValue = jr::member(*info, "filesize");
            const QString size = sizeValue ? formatSize(*sizeValue) : QString();
            const QString suffix =
                files.size() > 1 ? korv_localization::getLocalizedLabelWithParams(
                                       QStringLiteral("and_n_more_suffix"),
                                       {{QStringLiteral("count"), QString::number(files.size() - 1)}})
                                 : QString();
            return size.isEmpty() ? name + suffix : name + suffix + QStringLiteral(" · ") + size;
        }
    }
    return rpd::labelOf("board_attach_section");
}

QString ReplyPreviewResolver::_boxLabel(const ChatMessage& m) {
    if (m.boxcode && !m.boxcode->isEmpty()) {
        try {
            const std::optional<QString> title = ReplyBoxTitleSink::instance().boxTitle(*m.boxcode);
            if (title && !title->isEmpty()) return *title;
        } catch (...) {
            qaivDebugCHATMSG(QStringLiteral("[REPLY_PREVIEW] box title lookup failed: ") +
                             korv::errorText(std::current_exception()));
        }
    }
    return rpd::labelOf("box");
}

QString ReplyPreviewResolver::_previewText(const ChatMessage& m, MessageType kind) {
    if (m.isDeleted) return m.message();
    if (m.isProtected) return rpd::labelOf("moderation.filtered");
    const ContentCompatibility compatibility = ContentCompatibility::chat(m.msgVersion);
    if (compatibility.support != ContentSupport::supported) {
        return rpd::labelOf(compatibility.support == ContentSupport::invalidMetadata ? "compatibility_invalid_title"
                                                                                      : "chat_msg_update_required");
    }
    if (kind == MessageType::boxMessage) return _boxLabel(m);
    if (!m.msglinkDatas.isEmpty()) {
        if (const Json* title = jr::member(m.msglinkDatas.first(), "title"); title && title->is_string()) {
            const QString t = jr::textForm(*title);
            if (!t.isEmpty()) return t;
        }
    }
    const QString shown = ChatTranslationService::instance().displayText(m.msgcode, m.message()).trimmed();
    if (!shown.isEmpty()) return shown;
    switch (kind) {
    case MessageType::image: return rpd::labelOf("photo");
    case MessageType::video: return rpd::labelOf("video_2");
    case MessageType::document: return _fileLabel(m);
    case MessageType::audio: return rpd::labelOf("voice");
    case MessageType::boxMessage: return _boxLabel(m);
    case MessageType::mixed: {
        const QString files = _fileLabel(m);
        return files.isEmpty() ? rpd::labelOf("board_attach_section") : files;
    }
    default: return QString();
    }
}

ReplyData ReplyPreviewResolver::resolve(const QString& parentCode, const ChatMessage& parent,
                                        const std::optional<QString>& senderImage, const QString& senderName) {
    const MessageType kind = _kindOf(parent);
    const bool hidden = parent.isDeleted || parent.isProtected ||
                        ContentCompatibility::chat(parent.msgVersion).support != ContentSupport::supported;
    ReplyData reply;
    reply.msgcode = parentCode;
    reply.senderName = senderName;
    reply.senderImage = senderImage;
    reply.previewText = _previewText(parent, kind);
    reply.thumbUrl = hidden ? std::nullopt : _thumbUrl(parent);
    reply.isProtected = parent.isProtected;
    reply.kind = hidden ? MessageType::text : kind;
    return reply;
}
