#include "lib_data/chat_outbox/chat_outbox.h"

#include <QRandomGenerator>
#include <QSet>

#include "common/korv_clock.h"

using korv::Json;

QString chatOutboxStateName(ChatOutboxState state) {
    switch (state) {
        case ChatOutboxState::pending: return QStringLiteral("pending");
        case ChatOutboxState::sending: return QStringLiteral("sending");
        case ChatOutboxState::sent: return QStringLiteral("sent");
        case ChatOutboxState::failed: return QStringLiteral("failed");
    }
    return QStringLiteral("pending");
}

ChatOutboxState ChatOutboxStateWire::parse(const std::optional<QString>& text) {
    if (!text) return ChatOutboxState::pending;
    if (*text == QLatin1String("sending")) return ChatOutboxState::sending;
    if (*text == QLatin1String("sent")) return ChatOutboxState::sent;
    if (*text == QLatin1String("failed")) return ChatOutboxState::failed;
    return ChatOutboxState::pending;
}

// ------------------------------------------------------------------ payload

namespace {

Json objectList(const QList<Json>& list) {
    Json out = Json::array();
    for (const Json& e : list) out.push_back(e);
    return out;
}

QList<Json> objectsOf(const Json& map, const char* key) {
    QList<Json> out;
    const auto it = map.find(key);
    if (it == map.end() || !it->is_array()) return out;
    for (const Json& e : *it) {
        if (e.is_object()) out << e;
    }
    return out;
}

QString textOf(const Json& map, const char* key, const QString& fallback = QString()) {
    const auto it = map.find(key);
    return it != map.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : fallback;
}

std::optional<qint64> truncated(const Json& v) {
    if (v.is_number_integer()) return v.get<qint64>();
    if (v.is_number()) return static_cast<qint64>(v.get<double>());
    return std::nullopt;
}

}  // namespace

Json ChatOutboxPayload::toMap() const {
    Json mentionList = Json::array();
    for (qint64 m : mentions) mentionList.push_back(m);
    return Json{{"message", message.toStdString()},
                {"msgtype", msgtype.toStdString()},
                {"parentcode", parentcode.toStdString()},
                {"boxcode", boxcode.toStdString()},
                {"private", private_.toStdString()},
                {"msgversion", msgversion},
                {"prebaked", prebaked},
                {"mentions", mentionList},
                {"linkdatas", objectList(linkdatas)},
                {"images", objectList(images)},
                {"videos", objectList(videos)},
                {"sounds", objectList(sounds)},
                {"documents", objectList(documents)},
                {"archives", objectList(archives)},
                {"executeables", objectList(executeables)},
                {"undefineds", objectList(undefineds)}};
}

QString ChatOutboxPayload::encode() const { return QString::fromStdString(toMap().dump()); }

ChatOutboxPayload ChatOutboxPayload::fromMap(const Json& map) {
    ChatOutboxPayload p;
    if (!map.is_object()) return p;
    p.message = textOf(map, "message");
    p.msgtype = textOf(map, "msgtype", QStringLiteral("instant"));
    p.parentcode = textOf(map, "parentcode");
    p.boxcode = textOf(map, "boxcode");
    p.private_ = textOf(map, "private");
    if (const auto it = map.find("msgversion"); it != map.end()) p.msgversion = truncated(*it).value_or(0);
    if (const auto it = map.find("prebaked"); it != map.end() && it->is_boolean()) p.prebaked = it->get<bool>();
    if (const auto it = map.find("mentions"); it != map.end() && it->is_array()) {
        for (const Json& m : *it) {
            if (const auto v = truncated(m)) p.mentions << *v;
        }
    }
    p.linkdatas = objectsOf(map, "linkdatas");
    p.images = objectsOf(map, "images");
    p.videos = objectsOf(map, "videos");
    p.sounds = objectsOf(map, "sounds");
    p.documents = objectsOf(map, "documents");
    p.archives = objectsOf(map, "archives");
    p.executeables = objectsOf(map, "executeables");
    p.undefineds = objectsOf(map, "undefineds");
    return p;
}

std::optional<ChatOutboxPayload> ChatOutboxPayload::decode(const QString& text) {
    const Json j = Json::parse(text.toStdString(), nullptr, false);
    if (j.is_discarded() || !j.is_object()) return std::nullopt;
    return fromMap(j);
}

// ------------------------------------------------------------------ entry

Json ChatOutboxEntry::toMap() const {
    return Json{{"client_msg_id", client_msg_id.toStdString()},
                {"tempcode", tempcode.toStdString()},
                {"usercode", usercode.toStdString()},
                {"roomcode", roomcode.toStdString()},
                {"groupcode", groupcode.toStdString()},
                {"payload", payload.encode().toStdString()},
                {"state", chatOutboxStateName(state).toStdString()},
                {"attempt_count", attempt_count},
                {"last_error", last_error ? Json(last_error->toStdString()) : Json(nullptr)},
                {"created_at", created_at},
                {"updated_at", updated_at}};
}

std::optional<ChatOutboxEntry> ChatOutboxEntry::fromMap(const Json& row) {
    if (!row.is_object()) return std::nullopt;
    ChatOutboxEntry e;
    e.client_msg_id = textOf(row, "client_msg_id");
    if (e.client_msg_id.isEmpty()) return std::nullopt;
    const auto payload = row.find("payload");
    if (payload == row.end() || !payload->is_string()) return std::nullopt;
    const auto decoded = ChatOutboxPayload::decode(QString::fromStdString(payload->get<std::string>()));
    if (!decoded) return std::nullopt;
    e.payload = *decoded;
    e.tempcode = textOf(row, "tempcode");
    e.usercode = textOf(row, "usercode");
    e.roomcode = textOf(row, "roomcode");
    e.groupcode = textOf(row, "groupcode");
    const auto state = row.find("state");
    e.state = ChatOutboxStateWire::parse(state != row.end() && state->is_string()
                                             ? std::optional<QString>(QString::fromStdString(state->get<std::string>()))
                                             : std::nullopt);
    const auto number = [&](const char* key) {
        const auto it = row.find(key);
        return it == row.end() ? 0 : truncated(*it).value_or(0);
    };
    e.attempt_count = number("attempt_count");
    e.created_at = number("created_at");
    e.updated_at = number("updated_at");
    if (const auto it = row.find("last_error"); it != row.end() && it->is_string()) {
        e.last_error = QString::fromStdString(it->get<std::string>());
    }
    return e;
}

// ------------------------------------------------------------------ keys

QString mintClientMsgId() {
    static const char kAlphabet[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    static qint64 lastMs = -1;
    static QSet<QString> mintedThisMs;
    const qint64 ms = std::chrono::duration_cast<std::chrono::milliseconds>(korv::nowMicros().time_since_epoch()).count();
    if (ms != lastMs) {
        lastMs = ms;
        mintedThisMs.clear();
    }
    QString key;
    do {
        QString suffix;
        for (int i = 0; i < 8; ++i) suffix += QLatin1Char(kAlphabet[QRandomGenerator::global()->bounded(36)]);
        key = QString::number(ms) + QLatin1Char('_') + suffix;
    } while (mintedThisMs.contains(key));
    mintedThisMs.insert(key);
    return key;
}

QString mintTemporaryMessageCode() {
    static quint64 sequence = 0;
    const qint64 ms = std::chrono::duration_cast<std::chrono::milliseconds>(korv::nowMicros().time_since_epoch()).count();
    return QStringLiteral("temporary_code_") + QString::number(ms) + QLatin1Char('_') + QString::number(++sequence);
}
