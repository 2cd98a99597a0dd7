#pragma once
// The chat outbox row: one persistent entry per chat send, keyed by its
// client message id, with the stored payload of what was sent.
#include <optional>

#include <QList>
#include <QString>

#include "common/korv_json.h"
#include "lib_data/chat_outbox/chat_outbox_ids.h"

enum class ChatOutboxState { pending, sending, sent, failed };
QString chatOutboxStateName(ChatOutboxState state);

struct ChatOutboxStateWire {
    // "sending", "sent" and "failed" read as themselves; anything else pending.
    static ChatOutboxState parse(const std::optional<QString>& text);
};

struct ChatOutboxPayload {
    QString message;
    QString msgtype = QStringLiteral("instant");
    QString parentcode;
    QString boxcode;
    QString private_;
    qint64 msgversion = 0;
    bool prebaked = false;
    QList<qint64> mentions;
    QList<korv::Json> linkdatas;
    QList<korv::Json> images;
    QList<korv::Json> videos;
    QList<korv::Json> sounds;
    QList<korv::Json> documents;
    QList<korv::Json> archives;
    QList<korv::Json> executeables;
    QList<korv::Json> undefineds;

    korv::Json toMap() const;
    QString encode() const;
    // Values of the wrong kind take their defaults.
    static ChatOutboxPayload fromMap(const korv::Json& map);
    // None for a text that is not a JSON object.
    static std::optional<ChatOutboxPayload> decode(const QString& text);
    bool operator==(const ChatOutboxPayload& o) const { return toMap() == o.toMap(); }
};

struct ChatOutboxEntry {
    QString client_msg_id;
    QString tempcode;
    QString usercode;
    QString roomcode;
    QString groupcode;
    ChatOutboxPayload payload;
    ChatOutboxState state = ChatOutboxState::pending;
    qint64 attempt_count = 0;
    std::optional<QString> last_error;
    qint64 created_at = 0;
    qint64 updated_at = 0;

    korv::Json toMap() const;
    // None without a key or with a payload that does not decode to an object.
    static std::optional<ChatOutboxEntry> fromMap(const korv::Json& row);
};

inline const QString kClientMsgIdPattern = QStringLiteral("^[A-Za-z0-9._-]{1,64}$");
// Milliseconds, "_" and 8 characters of [0-9a-z]; never the same twice in this process.
QString mintClientMsgId();
// "temporary_code_" + milliseconds + a process-wide sequence: two messages
// built in the same millisecond get two codes.
QString mintTemporaryMessageCode();
