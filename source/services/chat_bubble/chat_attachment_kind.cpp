#include "services/chat_bubble/chat_attachment_kind.h"

#include "lib_data/sync/link_url_detector.h"

QString chatAttachmentContentType(ChatAttachmentKind kind) {
    switch (kind) {
    case ChatAttachmentKind::image: return QStringLiteral("IMAGE");
    case ChatAttachmentKind::video: return QStringLiteral("VIDEO");
    case ChatAttachmentKind::sound: return QStringLiteral("SOUND");
    case ChatAttachmentKind::document: return QStringLiteral("DOCUMENT");
    case ChatAttachmentKind::archive: return QStringLiteral("ARCHIVE");
    case ChatAttachmentKind::executable: return QStringLiteral("EXECUTEABLE");
    case ChatAttachmentKind::undefined: break;
    }
    return QStringLiteral("UNDEFINED");
}

ChatAttachmentKind chatAttachmentKindOf(const QString& contentType) {
    const QString upper = contentType.trimmed().toUpper();
    if (upper == QLatin1String("EXECUTABLE")) return ChatAttachmentKind::executable;
    for (auto kind : {ChatAttachmentKind::image, ChatAttachmentKind::video, ChatAttachmentKind::sound,
                      ChatAttachmentKind::document, ChatAttachmentKind::archive, ChatAttachmentKind::executable}) {
        if (upper == chatAttachmentContentType(kind)) return kind;
    }
    return ChatAttachmentKind::undefined;
}

ChatAttachmentKind chatAttachmentKindOf(ChatUrlAttachmentKind kind) {
    switch (kind) {
    case ChatUrlAttachmentKind::image: return ChatAttachmentKind::image;
    case ChatUrlAttachmentKind::document: return ChatAttachmentKind::document;
    case ChatUrlAttachmentKind::archive: return ChatAttachmentKind::archive;
    case ChatUrlAttachmentKind::executable: return ChatAttachmentKind::executable;
    }
    return ChatAttachmentKind::undefined;
}
