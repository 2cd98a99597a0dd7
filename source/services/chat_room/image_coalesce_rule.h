#pragma once
// Which neighbouring single-image messages of one sender the room shows as
// one bundle of pictures (a guard against floods of pictures), and whether a
// message is "pure" (no replies, reactions or schedules attached), which both
// image and text bundles require. Switched by the preference
// "chat_flood_guard" (default on), read afresh at every call.
#include <optional>

#include <QHash>
#include <QList>
#include <QString>

#include "common/sink_slot.h"

class ChatMessage;
using ChatMessagePtr = std::shared_ptr<ChatMessage>;

// The room's reactions as the reaction provider holds them.
class ChatReactionsSink : public SinkSlot<ChatReactionsSink> {
public:
    static constexpr const char* kSinkName = "ChatReactionsSink";
    virtual ~ChatReactionsSink() = default;
    // Some reaction of the message has at least one user.
    virtual bool hasReactionUsers(const QString& roomCode, const QString& msgCode) {
        notWired("hasReactionUsers");
        return false;
    }
};

class ImageCoalesceRule {
public:
    static constexpr int kMaxGapSeconds = 60;

    static bool featureOn();
    static bool isPure(const ChatMessage& message);
    // Both on the same local calendar day.
    static bool sameLocalDay(const ChatMessage& a, const ChatMessage& b);
    // Whole seconds between the two insert dates (truncated, absolute).
    static qint64 gapSeconds(const ChatMessage& a, const ChatMessage& b);
    // Two neighbouring messages may be in one cluster.
    static bool sameCluster(const ChatMessage& a, const ChatMessage& b);
    // msgcode → code of the last message of its run in list order (newest-first
    // lists: the run's oldest); empty when the feature is off.
    static QHash<QString, QString> clusterKeysOf(const QList<ChatMessagePtr>& messages);
    // The run around the message, in the reverse of the list's order; none for
    // a single message, an unknown code, or the feature off.
    static std::optional<QList<ChatMessagePtr>> clusterMembersOf(const QList<ChatMessagePtr>& messages,
                                                                 const QString& msgcode);
};
