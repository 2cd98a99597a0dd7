#include "services/chat_bubble/chat_url_attachment_projection.h"

#include <algorithm>

#include <QHash>
#include <QSet>

#include "common/korv_json.h"
#include "lib_data/localization/korv_localization.h"
#include "models/chat_message.h"
#include "models/json_read.h"
#include "services/chat_bubble/chat_attachment_kind.h"
#include "services/chat_bubble/chat_bubble_data.h"
#include "services/chat_message/content_compatibility.h"

namespace chat_projection_detail {

bool mayProjectLinks(const ChatMessage& m) {
    if (m.isDeleted || m.isProtected || m.isMyReport) return false;
    if (ContentCompatibility::chat(m.msgVersion).support != ContentSupport::supported) return false;
    if (m.msgType != QLatin1String("instant") && m.msgType != QLatin1String("0") && m.msgType != QLatin1String("1"))
        return false;
    return !m.boxcode || m.boxcode->isEmpty();
}

// Label key to every language's text of it, read once: a table loaded later
// does not change it.
const QHash<QString, QSet<QString>>& labelTexts() {
    static const QHash<QString, QSet<QString>> table = [] {
        QHash<QString, QSet<QString>> t;
        for (const char* key : {"photo", "video", "document", "chatroom_attachment_audio", "chatroom_attachment_archive",
                                "chatroom_attachment_executable", "chatroom_attachment_file"}) {
            const QStringList texts = korv_localization::textsInEveryLanguage(QString::fromLatin1(key));
            t.insert(QString::fromLatin1(key), QSet<QString>(texts.begin(), texts.end()));
        }
        return t;
    }();
    return table;
}

bool isLabelOf(const QString& key, const QString& text) { return labelTexts().value(key).contains(text); }

}  // namespace chat_projection_detail

namespace cpd = chat_projection_detail;

QList<ChatUrlAttachment> ChatUrlAttachmentProjection::of(const ChatMessage& message) {
    if (!cpd::mayProjectLinks(message)) return {};
    const QString text = message.message();
    // Most texts hold no link: skip the scan.
    if (!text.contains(QLatin1String("http"), Qt::CaseInsensitive)) return {};
    QList<ChatUrlAttachment> linked = ChatUrlAttachment::scan(text);
    if (linked.isEmpty()) return linked;
    QSet<QString> nativeFiles;
    for (const QList<korv::Json>* list : nativeLists(message)) {
        for (const korv::Json& map : *list) {
            if (const korv::Json* f = korv::json::member(map, "file"); f && f->is_string())
                nativeFiles.insert(korv::json::textForm(*f));
        }
    }
    linked.removeIf([&](const ChatUrlAttachment& a) { return nativeFiles.contains(a.file); });
    return linked;
}

std::array<const QList<korv::Json>*, 7> ChatUrlAttachmentProjection::nativeLists(const ChatMessage& m) {
    return {&m.msgAttachmentImages,    &m.msgAttachmentVideos,       &m.msgAttachmentSounds,
            &m.msgAttachmentDocuments, &m.msgAttachmentArchives,     &m.msgAttachmentExecuteables,
            &m.msgAttachmentUndefineds};
}

std::array<const QList<korv::Json>*, 4> ChatUrlAttachmentProjection::nativeFileLists(const ChatMessage& m) {
    return {&m.msgAttachmentDocuments, &m.msgAttachmentArchives, &m.msgAttachmentExecuteables,
            &m.msgAttachmentUndefineds};
}

korv::Json ChatUrlAttachmentProjection::projectedMap(const ChatUrlAttachment& a) {
    korv::Json map = korv::Json::object();
    map["file"] = a.file.toStdString();
    map["content_type"] = chatAttachmentContentType(chatAttachmentKindOf(a.kind)).toStdString();
    map["from_url"] = true;
    map["infomation"] = korv::Json{{"filename", a.filename.toStdString()}};
    return map;
}

QList<korv::Json> ChatUrlAttachmentProjection::images(const ChatMessage& message) {
    return images(message, of(message));
}

QList<korv::Json> ChatUrlAttachmentProjection::files(const ChatMessage& message) { return files(message, of(message)); }

QList<korv::Json> ChatUrlAttachmentProjection::images(const ChatMessage& message,
                                                      const QList<ChatUrlAttachment>& linked) {
    QList<korv::Json> out = message.msgAttachmentImages;
    for (const ChatUrlAttachment& a : linked) {
        if (a.kind == ChatUrlAttachmentKind::image) out.append(projectedMap(a));
    }
    return out;
}

QList<korv::Json> ChatUrlAttachmentProjection::files(const ChatMessage& message,
                                                     const QList<ChatUrlAttachment>& linked) {
    QList<korv::Json> out;
    for (const QList<korv::Json>* list : nativeFileLists(message)) out << *list;
    for (const ChatUrlAttachment& a : linked) {
        if (a.kind != ChatUrlAttachmentKind::image) out.append(projectedMap(a));
    }
    return out;
}

bool NativeAttachmentBody::isPhotoBody(const QString& text) {
    const QString t = text.trimmed();
    return !t.isEmpty() && !cpd::isLabelOf(QStringLiteral("photo"), t);
}

bool NativeAttachmentBody::shouldCompose(const ChatBubbleData& d) {
    if (d.isDeleted || d.isMyReport) return false;
    switch (d.type) {
    case MessageType::text:
    case MessageType::image:
    case MessageType::video:
    case MessageType::audio:
    case MessageType::document:
    case MessageType::mixed: break;
    default: return false;
    }
    const bool nativeImages =
        d.images && std::any_of(d.images->images.begin(), d.images->images.end(), [](const ImageItem& i) { return !i.fromUrl; });
    QList<const FileItem*> nativeFiles;
    if (d.files) {
        for (const FileItem& f : d.files->files) {
            if (!f.fromUrl) nativeFiles.append(&f);
        }
    }
    if (!nativeImages && nativeFiles.isEmpty() && !d.video && !d.audio) return false;
    const QString text = d.text.trimmed();
    if (text.isEmpty()) return false;
    if (d.isProtected) return true;

    QStringList keys;
    if (nativeImages) keys << QStringLiteral("photo");
    if (d.video) keys << QStringLiteral("video");
    if (d.audio) keys << QStringLiteral("chatroom_attachment_audio");
    if (!nativeFiles.isEmpty()) {
        keys << QStringLiteral("document") << QStringLiteral("chatroom_attachment_archive")
             << QStringLiteral("chatroom_attachment_executable") << QStringLiteral("chatroom_attachment_file");
    }
    for (const QString& key : keys) {
        if (cpd::isLabelOf(key, text)) return false;
    }
    if (nativeFiles.isEmpty()) return true;
    // "<document label>: <file name>" is the label a file send writes.
    for (const QString& label : cpd::labelTexts().value(QStringLiteral("document"))) {
        for (const FileItem* f : nativeFiles) {
            if (text == label + QStringLiteral(": ") + f->filename.trimmed()) return false;
        }
    }
    return true;
}
