#pragma once
// The kinds of chat attachments and their one wire spelling each. Every
// table keyed by kind (icons, labels, projected maps) goes through these, so
// the server's "EXECUTEABLE" and the link scanner's executable kind meet.
#include <QString>

enum class ChatUrlAttachmentKind;

enum class ChatAttachmentKind { image, video, sound, document, archive, executable, undefined };

// "IMAGE", "VIDEO", "SOUND", "DOCUMENT", "ARCHIVE", "EXECUTEABLE", "UNDEFINED".
QString chatAttachmentContentType(ChatAttachmentKind kind);
// The kind of a "content_type" value, in any letter case; the dictionary
// spelling "EXECUTABLE" is read as an executable too; anything else is
// undefined.
ChatAttachmentKind chatAttachmentKindOf(const QString& contentType);
ChatAttachmentKind chatAttachmentKindOf(ChatUrlAttachmentKind kind);
