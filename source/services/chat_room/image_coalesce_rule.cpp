#include "services/chat_room/image_coalesce_rule.h"

#include <QDateTime>

#include "lib_data/lib_korv_data_shared_preference.h"
#include "library_statusManager/schedule_interface_provider.h"
#include "models/chat_message.h"
#include "services/chat_bubble/chat_message_adapter.h"

namespace image_coalesce_detail {

QDate localDateOf(korv::TimePoint t) {
    const qint64 ms = std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
    return QDateTime::fromMSecsSinceEpoch(ms).toLocalTime().date();
}

}  // namespace image_coalesce_detail

bool ImageCoalesceRule::featureOn() {
    return getKorvPreferBool(QStringLiteral("chat_flood_guard"), QString(), QString(), true);
}

bool ImageCoalesceRule::isPure(const ChatMessage& message) {
    if (message.replyCount.value_or(0) >= 1) return false;
    if (ChatReactionsSink::instance().hasReactionUsers(message.roomcode, message.msgcode)) return false;
    return SCHEDULE_INTERFACE_PROVIDER::instance().get_ChatSchedules(message.roomcode, message.msgcode).isEmpty();
}

bool ImageCoalesceRule::sameLocalDay(const ChatMessage& a, const ChatMessage& b) {
    return image_coalesce_detail::localDateOf(a.insertDate) == image_coalesce_detail::localDateOf(b.insertDate);
}

qint64 ImageCoalesceRule::gapSeconds(const ChatMessage& a, const ChatMessage& b) {
    const qint64 micros = (a.insertDate - b.insertDate).count();
    return (micros < 0 ? -micros : micros) / 1'000'000;
}

bool ImageCoalesceRule::sameCluster(const ChatMessage& a, const ChatMessage& b) {
    if (a.usercode != b.usercode) return false;
    if (!ChatMessageAdapter::isBundleableImage(a) || !ChatMessageAdapter::isBundleableImage(b)) return false;
    // The reaction and schedule look-ups only for messages that passed the cheap tests.
    if (!isPure(a) || !isPure(b)) return false;
    return sameLocalDay(a, b) && gapSeconds(a, b) <= kMaxGapSeconds;
}

QHash<QString, QString> ImageCoalesceRule::clusterKeysOf(const QList<ChatMessagePtr>& messages) {
    QHash<QString, QString> keys;
    if (!featureOn()) return keys;
    const qsizetype n = messages.size();
    qsizetype i = 0;
    while (i < n) {
        qsizetype j = i;
        while (j + 1 < n && messages[j] && messages[j + 1] && sameCluster(*messages[j], *messages[j + 1])) ++j;
        if (j > i) {
            for (qsizetype k = i; k <= j; ++k) keys.insert(messages[k]->msgcode, messages[j]->msgcode);
        }
        i = j + 1;
    }
    return keys;
}

std::optional<QList<ChatMessagePtr>> ImageCoalesceRule::clusterMembersOf(const QList<ChatMessagePtr>& messages,
                                                                         const QString& msgcode) {
    if (!featureOn()) return std::nullopt;
    qsizetype at = -1;
    for (qsizetype i = 0; i < messages.size(); ++i) {
        if (messages[i] && messages[i]->msgcode == msgcode) {
            at = i;
            break;
        }
    }
    if (at < 0) return std::nullopt;
    qsizetype b = at;
    while (b > 0 && messages[b - 1] && sameCluster(*messages[b - 1], *messages[b])) --b;
    qsizetype e = at;
    while (e + 1 < messages.size() && messages[e + 1] && sameCluster(*messages[e], *messages[e + 1])) ++e;
    if (b == e) return std::nullopt;
    QList<ChatMessagePtr> members;
    for (qsizetype k = e; k >= b; --k) members << messages[k];
    return members;
}
