#pragma once
// Reads a stored chat message for the bubble model: its kind, its
// attachments, link previews, schedule and reply stub, and whether it may
// join an image or text bundle. Static and side-effect free: the message is
// only read (the pool and the room lists share it), a new record is built.
#include <optional>

#include <QList>
#include <QString>

#include "common/korv_json_fwd.h"
#include "services/chat_bubble/chat_bubble_data.h"

class ChatMessage;
struct ChatUrlAttachment;

class ChatMessageAdapter {
public:
    struct Flags {
        bool isHighlighted = false;
        bool isLastRead = false;
        bool isSameUserAsPrevious = false;
    };
    static ChatBubbleData fromChatMessage(const ChatMessage& message, Flags flags);
    static ChatBubbleData fromChatMessage(const ChatMessage& message);

    // A newer payload version (2..65535) that still shows as plain text and
    // plain http(s) attachments.
    static bool canRenderLegacyPreview(const ChatMessage& message);
    // May join a run of coalesced text messages.
    static bool isBundleableText(const ChatMessage& message);
    // May join an image bundle.
    static bool isBundleableImage(const ChatMessage& message);

    // ---- the steps, public for the bridge, the reply preview and tests
    static MessageType _resolveType(const ChatMessage& message);
    static MessageStatus _resolveStatus(const ChatMessage& message);
    static std::optional<LinkPreviewData> _extractLinks(const ChatMessage& message);
    static std::optional<ScheduleData> _extractSchedule(const ChatMessage& message);
    static std::optional<ReplyData> _extractReply(const ChatMessage& message);
    static std::optional<ImageAttachmentData> _extractImages(const ChatMessage& message);
    static std::optional<VideoAttachmentData> _extractVideo(const ChatMessage& message);
    static std::optional<AudioAttachmentData> _extractAudio(const ChatMessage& message);
    static std::optional<FileAttachmentData> _extractFiles(const ChatMessage& message);
    static std::optional<BoxMessageData> _extractBox(const ChatMessage& message);
    // mixed for more than one of the four kinds present, else image, video,
    // audio or document, else text.
    static MessageType _kindByAttachments(bool images, bool videos, bool sounds, bool files);
    // Native documents, archives, executables or other files.
    static bool _hasNativeFiles(const ChatMessage& message);
    static bool _isLegacyAttachment(const korv::Json& attachment);
    static bool _isLongText(const ChatMessage& message);
    // The address when it is https on the configured server host, else none:
    // the only attachment addresses received data may point the client at.
    static std::optional<QString> serverAddress(const QString& address);
    // Entries of the long-text verdict cache (at most 5000, never evicted).
    static int _longTextCacheSize();

    // The same steps over links already scanned from the text.
    static MessageType _resolveType(const ChatMessage& message, const QList<ChatUrlAttachment>& linked);
    static std::optional<LinkPreviewData> _extractLinks(const ChatMessage& message,
                                                        const QList<ChatUrlAttachment>& linked);
    static std::optional<ImageAttachmentData> _extractImages(const ChatMessage& message,
                                                             const QList<ChatUrlAttachment>& linked);
    static std::optional<FileAttachmentData> _extractFiles(const ChatMessage& message,
                                                           const QList<ChatUrlAttachment>& linked);

    static constexpr int kLongTextCacheLimit = 5000;
    static constexpr int kPiiBundleLimit = 50;
};
