#include "lib_talk/message_queue.h"

#include <algorithm>

#include <QCryptographicHash>

#include <QDateTime>

namespace {

int g_idCounter = 0;

QString nextId(korv::TimePoint now) {
    g_idCounter = (g_idCounter + 1) % 1000000;
    const qint64 ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
    // Mixed so that ids made in one millisecond still spread.
    quint64 x = static_cast<quint64>(ms) * 0x9E3779B97F4A7C15ULL;
    x ^= x >> 29;
    const qint64 mixed = static_cast<qint64>((x ^ static_cast<quint64>(g_idCounter)) % 1000000ULL);
    return QString::number(ms) + QLatin1Char('_') + QString::number(mixed) + QLatin1Char('_') +
           QString::number(g_idCounter);
}

QString isoText(korv::TimePoint t) {
    return QDateTime::fromMSecsSinceEpoch(
               std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count())
        .toLocalTime()
        .toString(Qt::ISODateWithMs);
}

}  // namespace

QString messagePriorityName(MessagePriority priority) {
    switch (priority) {
        case MessagePriority::critical: return QStringLiteral("critical");
        case MessagePriority::high: return QStringLiteral("high");
        case MessagePriority::normal: return QStringLiteral("normal");
        case MessagePriority::low: return QStringLiteral("low");
    }
    return QStringLiteral("normal");
}

int messagePriorityRank(MessagePriority priority) { return static_cast<int>(priority); }

MessagePriority messagePriorityOf(const QString& connectionCode) {
    if (connectionCode == QLatin1String("mtfc")) return MessagePriority::critical;
    if (connectionCode == QLatin1String("mcm")) return MessagePriority::high;
    if (connectionCode == QLatin1String("heartbeat")) return MessagePriority::low;
    return MessagePriority::normal;
}

QString QueuedMessage::contentHashOf(const korv::Json& signal) {
    korv::Json canonical = korv::Json::object();
    if (signal.is_object()) {
        std::vector<std::string> keys;
        keys.reserve(signal.size());
        for (auto it = signal.begin(); it != signal.end(); ++it) {
            if (it.key() == "timestamp" || it.key() == "qid" || it.key() == "uuid") continue;
            keys.push_back(it.key());
        }
        std::sort(keys.begin(), keys.end());
        for (const auto& k : keys) canonical[k] = signal.at(k);
    } else {
        canonical = signal;
    }
    const std::string text = canonical.dump();
    return QString::fromLatin1(
        QCryptographicHash::hash(QByteArrayView(text.data(), static_cast<qsizetype>(text.size())),
                                 QCryptographicHash::Sha256)
            .toHex());
}

QueuedMessage QueuedMessage::fromData(const korv::Json& signal) {
    QueuedMessage m;
    m.timestamp = korv::nowMicros();
    m.id = nextId(m.timestamp);
    m.data = signal;
    const auto code = signal.is_object() ? signal.find("connectionCode") : signal.end();
    m.type = (signal.is_object() && code != signal.end() && code->is_string())
                 ? QString::fromStdString(code->get<std::string>())
                 : QString();
    m.priority = messagePriorityOf(m.type);
    m.contentHash = contentHashOf(signal);
    return m;
}

korv::Json QueuedMessage::toJson() const {
    return korv::Json{{"id", id.toStdString()},
                      {"data", data},
                      {"timestamp", isoText(timestamp).toStdString()},
                      {"priority", messagePriorityName(priority).toStdString()},
                      {"type", type.toStdString()},
                      {"contentHash", contentHash.left(8).toStdString()}};
}

QString QueuedMessage::toString() const {
    return QStringLiteral("QueuedMessage(id: %1, type: %2, priority: %3, timestamp: %4)")
        .arg(id, type, messagePriorityName(priority), isoText(timestamp));
}

int QueuedMessage::compareTo(const QueuedMessage& other) const {
    const int a = messagePriorityRank(priority), b = messagePriorityRank(other.priority);
    if (a != b) return a < b ? -1 : 1;
    if (timestamp != other.timestamp) return timestamp < other.timestamp ? -1 : 1;
    return 0;
}

qsizetype MessageQueue::oldestIndex(std::optional<MessagePriority> priority) const {
    qsizetype best = -1;
    for (qsizetype i = 0; i < _queue.size(); ++i) {
        const auto& m = _queue[i];
        if (priority && m.priority != *priority) continue;
        // Of two equally old messages the one further back goes.
        if (best < 0 || m.timestamp <= _queue[best].timestamp) best = i;
    }
    return best;
}

void MessageQueue::dropAt(qsizetype index) {
    const QueuedMessage m = _queue.takeAt(index);
    _hashes.remove(m.contentHash);
    _ids.remove(m.id);
}

bool MessageQueue::addMessage(const korv::Json& signal) {
    QueuedMessage message = QueuedMessage::fromData(signal);
    if (_hashes.contains(message.contentHash)) return false;
    while (_queue.size() >= kMaxTotal) {
        qsizetype i = oldestIndex(MessagePriority::low);
        if (i < 0) i = oldestIndex(MessagePriority::normal);
        if (i < 0) i = oldestIndex(std::nullopt);
        dropAt(i);
    }
    if (message.priority == MessagePriority::normal && countByPriority(MessagePriority::normal) >= kMaxNormal) {
        dropAt(oldestIndex(MessagePriority::normal));
    } else if (message.priority == MessagePriority::low && countByPriority(MessagePriority::low) >= kMaxLow) {
        dropAt(oldestIndex(MessagePriority::low));
    }
    _hashes.insert(message.contentHash);
    _ids.insert(message.id);
    // The queue is kept sorted: the new message goes behind every message
    // that does not come after it.
    const auto pos = std::upper_bound(_queue.begin(), _queue.end(), message,
                                      [](const QueuedMessage& a, const QueuedMessage& b) { return a.compareTo(b) < 0; });
    _queue.insert(pos, std::move(message));
    return true;
}

bool MessageQueue::contains(const korv::Json& signal) const {
    return _hashes.contains(QueuedMessage::contentHashOf(signal));
}

std::optional<QueuedMessage> MessageQueue::takeFirst() {
    if (_queue.isEmpty()) return std::nullopt;
    QueuedMessage m = _queue.first();
    _removeMessage(m);
    return m;
}

void MessageQueue::_removeMessage(const QueuedMessage& message) {
    for (qsizetype i = 0; i < _queue.size(); ++i) {
        if (_queue[i].id == message.id) {
            dropAt(i);
            return;
        }
    }
}

void MessageQueue::clear() {
    _queue.clear();
    _hashes.clear();
    _ids.clear();
}

int MessageQueue::countByPriority(MessagePriority priority) const {
    return static_cast<int>(
        std::count_if(_queue.begin(), _queue.end(), [priority](const QueuedMessage& m) { return m.priority == priority; }));
}

korv::Json MessageQueue::getQueueStatus() const {
    return korv::Json{{"totalCount", length()},
                      {"priorityBreakdown",
                       {{"critical", countByPriority(MessagePriority::critical)},
                        {"high", countByPriority(MessagePriority::high)},
                        {"normal", countByPriority(MessagePriority::normal)},
                        {"low", countByPriority(MessagePriority::low)}}},
                      {"capacityUsed", QStringLiteral("%1/%2").arg(length()).arg(kMaxTotal).toStdString()},
                      {"duplicatesBlocked", static_cast<int>(_hashes.size()) - length()}};
}

QString MessageQueue::toString() const {
    return QStringLiteral("MessageQueue(%1 messages, capacity: %2/%3)").arg(length()).arg(length()).arg(kMaxTotal);
}
