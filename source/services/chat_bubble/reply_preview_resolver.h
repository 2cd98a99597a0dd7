#pragma once
// The quote a reply shows of the message it answers: the parent's sender,
// a one-line preview and, for media, a small thumbnail.
#include <optional>

#include <QString>

#include "common/korv_json_fwd.h"
#include "common/sink_slot.h"
#include "services/chat_bubble/chat_bubble_data.h"

class ChatMessage;

// The title of a pooled box, for quotes of box messages. The box state lives
// above this layer; the composition root installs the lookup.
class ReplyBoxTitleSink : public SinkSlot<ReplyBoxTitleSink> {
public:
    static constexpr const char* kSinkName = "ReplyBoxTitleSink";
    virtual ~ReplyBoxTitleSink() = default;
    // The title of the pooled box of that code; none when it is not pooled.
    virtual std::optional<QString> boxTitle(const QString& /*boxcode*/) {
        notWired("boxTitle");
        return std::nullopt;
    }
};

class ReplyPreviewResolver {
public:
    static ReplyData resolve(const QString& parentCode, const ChatMessage& parent,
                             const std::optional<QString>& senderImage, const QString& senderName);
    // Bytes as "123b", "2.0Kb" or "1.5Mb"; empty for 0, negatives and values
    // that are no number.
    static QString formatSize(const korv::Json& value);

    // Kind of the parent by its own attachments (links in the text do not count).
    static MessageType _kindOf(const ChatMessage& message);
    static std::optional<QString> _thumbUrl(const ChatMessage& message);
    static QString _previewText(const ChatMessage& message, MessageType kind);
    static QString _fileLabel(const ChatMessage& message);
    static QString _boxLabel(const ChatMessage& message);
};
