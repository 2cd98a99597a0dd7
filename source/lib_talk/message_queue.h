#pragma once
// The bounded queue of signals waiting to be written to the real-time
// connection: ordered by urgency, then age; a signal whose content is queued
// already is refused; old, unimportant signals make room for new ones.
#include <optional>

#include <QList>
#include <QSet>
#include <QString>

#include "common/korv_clock.h"
#include "common/korv_json.h"

// The queue ranks by this order: critical first.
enum class MessagePriority { critical, high, normal, low };

QString messagePriorityName(MessagePriority priority);
int messagePriorityRank(MessagePriority priority);
// From the signal's "connectionCode": "mtfc" critical, "mcm" high,
// "heartbeat" low, everything else (none included) normal.
MessagePriority messagePriorityOf(const QString& connectionCode);

class QueuedMessage {
public:
    QString id;
    korv::Json data;
    korv::TimePoint timestamp{};
    MessagePriority priority = MessagePriority::normal;
    QString type;
    // Lower-case hexadecimal SHA-256 of the canonical JSON (contentHashOf).
    QString contentHash;

    static QueuedMessage fromData(const korv::Json& signal);
    // A copy of the signal map: what is written to the connection.
    korv::Json toServerData() const { return data; }
    korv::Json toJson() const;
    QString toString() const;
    // Negative when this one goes first: by rank, then older first.
    int compareTo(const QueuedMessage& other) const;
    bool operator==(const QueuedMessage& other) const { return contentHash == other.contentHash; }

    // SHA-256 over the signal without "timestamp", "qid" and "uuid", its
    // top-level members sorted by name.
    static QString contentHashOf(const korv::Json& signal);
};

class MessageQueue {
public:
    static constexpr int kMaxTotal = 100;
    static constexpr int kMaxNormal = 50;
    static constexpr int kMaxLow = 20;

    // False, changing nothing, when the same content is queued already.
    bool addMessage(const korv::Json& signal);
    // The same content is queued (compared as addMessage compares).
    bool contains(const korv::Json& signal) const;
    // Takes the head off the queue together with its content key and id.
    std::optional<QueuedMessage> takeFirst();
    void _removeMessage(const QueuedMessage& message);

    QList<QueuedMessage> getAllMessages() const { return _queue; }
    bool isEmpty() const { return _queue.isEmpty(); }
    bool isNotEmpty() const { return !_queue.isEmpty(); }
    int length() const { return static_cast<int>(_queue.size()); }
    void clear();
    int countByPriority(MessagePriority priority) const;
    // {"totalCount", "priorityBreakdown", "capacityUsed", "duplicatesBlocked"}.
    korv::Json getQueueStatus() const;
    QString toString() const;

private:
    // Index of the oldest message of the priority, or of any priority.
    qsizetype oldestIndex(std::optional<MessagePriority> priority) const;
    void dropAt(qsizetype index);

    QList<QueuedMessage> _queue;
    QSet<QString> _hashes;
    QSet<QString> _ids;
};
