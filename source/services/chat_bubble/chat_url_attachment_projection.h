#pragma once
// Attachments a chat text gives as file links, projected into the same maps
// the uploaded ("native") attachments use, and the test that tells real text
// beside native attachments from an automatic label such as "Photo".
#include <array>

#include <QList>
#include <QString>

#include "common/korv_json_fwd.h"
#include "lib_data/sync/link_url_detector.h"

class ChatMessage;
struct ChatBubbleData;

class ChatUrlAttachmentProjection {
public:
    // The file links of a supported, shown instant message ("instant", "0",
    // "1") without a box, minus those that are already a native attachment.
    static QList<ChatUrlAttachment> of(const ChatMessage& message);
    // Native image maps, then one projected map per linked image.
    static QList<korv::Json> images(const ChatMessage& message);
    // Native document, archive, executable and other maps, then one projected
    // map per linked non-image file.
    static QList<korv::Json> files(const ChatMessage& message);

    // The same from links already projected (one text scan per message).
    static QList<korv::Json> images(const ChatMessage& message, const QList<ChatUrlAttachment>& linked);
    static QList<korv::Json> files(const ChatMessage& message, const QList<ChatUrlAttachment>& linked);
    // The seven native lists: images, videos, sounds, documents, archives,
    // executables, others.
    static std::array<const QList<korv::Json>*, 7> nativeLists(const ChatMessage& message);
    // The file lists among them: documents, archives, executables, others.
    static std::array<const QList<korv::Json>*, 4> nativeFileLists(const ChatMessage& message);
    // {"file", "content_type", "from_url": true, "infomation": {"filename"}}.
    static korv::Json projectedMap(const ChatUrlAttachment& attachment);
};

class NativeAttachmentBody {
public:
    // A non-empty text that is not any language's "photo" label.
    static bool isPhotoBody(const QString& text);
    // The record's text deserves a text bubble of its own beside its native
    // attachments (it is not only the automatic label of what is attached).
    static bool shouldCompose(const ChatBubbleData& data);
};
