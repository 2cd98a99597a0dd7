#include "utils/push_background_handler.h"

#include <stdexcept>

namespace korv::push {

namespace {

QString textOfMember(const Json& map, const char* key) {
    if (!map.is_object() || !map.contains(key) || map[key].is_null()) return QString();
    const Json& v = map[key];
    return v.is_string() ? QString::fromStdString(v.get<std::string>()) : QString::fromStdString(v.dump());
}

// Adds an entry to a text list unless listed (set semantics).
void addOnce(BackgroundPrefs& prefs, const QString& key, const QString& entry) {
    Json list = prefs.get(key);
    if (!list.is_array()) list = Json::array();
    for (const Json& e : list) {
        if (e == Json(entry.toStdString())) return;
    }
    list.push_back(entry.toStdString());
    prefs.values[key] = list;
}

bool sameCall(const QString& a, const QString& b) { return !a.isEmpty() && a.compare(b, Qt::CaseInsensitive) == 0; }

}  // namespace

Json BackgroundPrefs::get(const QString& key) const {
    auto it = values.find(key);
    return it == values.end() ? Json() : it->second;
}

void bgSaveLatestMsgCode(BackgroundPrefs& prefs, const QString& roomCode, const QString& msgCode) {
    if (roomCode.isEmpty() || msgCode.isEmpty()) return;
    bool ok = false;
    const long long code = msgCode.toLongLong(&ok);
    if (!ok || code < 1) return;
    if (code > bgGetLatestMsgCode(prefs, roomCode))
        prefs.values[QStringLiteral("korv_bg_latest_msg_") + roomCode] = code;
}

long long bgGetLatestMsgCode(const BackgroundPrefs& prefs, const QString& roomCode) {
    if (roomCode.isEmpty()) return 0;
    const Json v = prefs.get(QStringLiteral("korv_bg_latest_msg_") + roomCode);
    return v.is_number_integer() ? v.get<long long>() : 0;
}

BgSyncOutcome applyBgSyncTask(BackgroundPrefs& prefs, const Json& data) {
    const QString task = textOfMember(data, "taskCode");
    const QString room = textOfMember(data, "roomCode");
    const QString group = textOfMember(data, "groupCode");
    const QString tag = QStringLiteral("[BG_SYNC] ");
    if (task == QLatin1String("UPDATE_ROOMINFO") || task == QLatin1String("KICKED_FROM_ROOM")) {
        addOnce(prefs, QStringLiteral("korv_bg_pending_room_updates"), room);
        return {tag + task + QStringLiteral(": room ") + room + QStringLiteral(" queued for refresh"), {}};
    }
    if (task == QLatin1String("MENTION_NOTIFICATION")) {
        const QString key = QStringLiteral("korv_bg_pending_mentions_") + room;
        const Json old = prefs.get(key);
        const long long count = (old.is_number_integer() ? old.get<long long>() : 0) + 1;
        prefs.values[key] = count;
        return {tag + QStringLiteral("MENTION_NOTIFICATION: room ") + room + QStringLiteral(" mentions=") +
                    QString::number(count),
                {}};
    }
    if (task == QLatin1String("notice_registration") || task == QLatin1String("notice_disable") ||
        task == QLatin1String("notice_delete")) {
        if (!room.isEmpty()) addOnce(prefs, QStringLiteral("korv_bg_pending_notice_rooms"), room);
        return {tag + task + QStringLiteral(": room ") + room + QStringLiteral(" queued for notice refresh"), {}};
    }
    if (task == QLatin1String("BOXMESSAGE"))
        return {tag + QStringLiteral("BOXMESSAGE: group ") + group + QStringLiteral(" queued for box refresh"), group};
    if (task == QLatin1String("SCHEDULE")) {
        prefs.values[QStringLiteral("korv_bg_pending_schedule_refresh")] = true;
        return {tag + QStringLiteral("SCHEDULE: flagged for schedule refresh"), {}};
    }
    if (task == QLatin1String("BOARD_ARTICLE")) {
        const QString board = textOfMember(data, "boardId");
        if (!board.isEmpty()) addOnce(prefs, QStringLiteral("korv_bg_pending_article_boards"), board);
        return {tag + QStringLiteral("BOARD_ARTICLE: board ") + board + QStringLiteral(" queued for article refresh"), {}};
    }
    if (task == QLatin1String("BOARD_COMMENT")) {
        const QString article = textOfMember(data, "articleId");
        if (!article.isEmpty()) addOnce(prefs, QStringLiteral("korv_bg_pending_comment_articles"), article);
        return {tag + QStringLiteral("BOARD_COMMENT: article ") + article +
                    QStringLiteral(" queued for comment refresh"),
                {}};
    }
    return {};
}

bool isVideoCall(const Json& signal) {
    QString kind = textOfMember(signal, "calltype");
    if (kind.isEmpty()) kind = textOfMember(signal, "msgType");
    if (kind.isEmpty() && signal.is_object() && signal.contains("data")) kind = textOfMember(signal["data"], "msgType");
    if (kind.isEmpty()) return false;
    return !kind.contains(QLatin1String("teeth"));
}

Json setupCallKitParams(const Json& signal, const std::function<QString(const QString&)>& label) {
    if (!signal.is_object() || !signal.contains("data") || signal["data"].is_null())
        throw std::invalid_argument("signal['data'] is null");
    const Json& data = signal["data"];
    const bool video = isVideoCall(signal);
    const auto text = [&](const char* key) { return textOfMember(data, key).toStdString(); };
    Json extra = Json::object();
    for (const char* key : {"id", "nameCaller", "handle", "sessionId", "groupCode", "roomCode", "msgType", "msgCode",
                            "senderCode", "username", "userimage", "datetime"})
        extra[key] = text(key);
    extra["userId"] = text("senderCode");
    extra["click_action"] = "KORV_CALL_CLICK";
    extra["pageRoute"] = text("pageRoute");
    extra["uuid"] = text("uuid");
    const QString handleText = label(QStringLiteral("call_incoming_request"))
                                   .replace(QStringLiteral("{handle}"), textOfMember(data, "handle"));
    Json params = Json::object();
    params["id"] = text("id");
    params["nameCaller"] = text("username");
    params["appName"] = label(QStringLiteral("korv")).toStdString();
    params["avatar"] = text("userimage");
    params["handle"] = handleText.toStdString();
    params["type"] = video ? 1 : 0;
    params["duration"] = 20000;
    params["textAccept"] = label(QStringLiteral("call_label")).toStdString();
    params["textDecline"] = label(QStringLiteral("call_decline")).toStdString();
    params["missedCallNotification"] = {{"showNotification", true},
                                        {"subtitle", label(QStringLiteral("call_missed")).toStdString()},
                                        {"callbackText", label(QStringLiteral("call_return")).toStdString()},
                                        {"isShowCallback", false}};
    params["extra"] = extra;
    params["headers"] = {{"apiKey", text("id")}, {"platform", "korvani-desktop"}};
    params["ios"] = {{"supportsVideo", video}, {"audioSessionMode", video ? "videoChat" : "voiceChat"}};
    return params;
}

bool callKitEntryAccepted(const Json& entry) {
    for (const char* key : {"accepted", "isAccepted", "answered"}) {
        if (entry.is_object() && entry.contains(key) && entry[key] == Json(true)) return true;
    }
    return false;
}

QString acceptedHereReason(const QString& callId, const QString& rawUuid, const QStringList& acceptedCalls,
                           const QString& currentCallUuid, const QList<Json>& activeEntries) {
    if (acceptedCalls.contains(callId) || (!rawUuid.isEmpty() && acceptedCalls.contains(rawUuid)))
        return QStringLiteral("accepted_list");
    if (sameCall(currentCallUuid, callId)) return QStringLiteral("current_call");
    for (const Json& entry : activeEntries) {
        if (sameCall(textOfMember(entry, "id"), callId) && callKitEntryAccepted(entry))
            return QStringLiteral("callkit_accepted");
    }
    return QString();
}

QStringList staleCallsOfSender(const QString& newId, const QString& newSenderCode, const QString& currentCallUuid,
                               const QList<Json>& activeEntries) {
    QStringList stale;
    if (newId.isEmpty() || newSenderCode.isEmpty()) return stale;
    for (const Json& entry : activeEntries) {
        if (!entry.is_object()) continue;
        const QString id = textOfMember(entry, "id");
        if (id.isEmpty() || id == newId || callKitEntryAccepted(entry) || sameCall(currentCallUuid, id)) continue;
        QString sender = entry.contains("extra") && entry["extra"].is_object() ? textOfMember(entry["extra"], "senderCode")
                                                                               : QString();
        if (sender.isEmpty()) sender = textOfMember(entry, "senderCode");
        if (sender == newSenderCode) stale << id;
    }
    return stale;
}

}  // namespace korv::push
