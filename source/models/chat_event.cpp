#include "models/chat_event.h"

#include "common/korv_time_text.h"
#include "models/json_read.h"

namespace jr = korv::json;
using korv::Json;

namespace {

// Text, numbers in decimal, an absent key as "null".
QString writtenAsText(const Json& map, std::string_view key) {
    const Json* v = jr::member(map, key);
    return v ? jr::textForm(*v) : QStringLiteral("null");
}

std::optional<QString> optionalText(const Json& map, std::string_view key) {
    const Json* v = jr::member(map, key);
    return jr::isNone(v) ? std::nullopt : std::optional<QString>(jr::textForm(*v));
}

using korv::json::optText;

Json textList(const QStringList& list) {
    Json out = Json::array();
    for (const QString& s : list) out.push_back(s.toStdString());
    return out;
}

}  // namespace

ChatEvent ChatEvent::fromJson(const Json& row) {
    ChatEvent e;
    const Json* no = jr::member(row, "NO");
    if (!jr::isNone(no)) e.no = jr::intOfTextForm(no);
    e.chatNo = writtenAsText(row, "CHAT_NO");
    e.roomCode = writtenAsText(row, "ROOM_CODE");
    e.eventType = writtenAsText(row, "EVENT_TYPE");
    e.newMessage = optionalText(row, "NEW_MESSAGE");
    e.newMentions = optionalText(row, "NEW_MENTIONS");
    e.userCode = writtenAsText(row, "USER_CODE");
    const QString date = writtenAsText(row, "INSERT_DATE");
    const auto parsed = korv::parseDateTimeText(QStringView(date));
    if (!parsed) throw korv::RecordParseError("\"INSERT_DATE\": not a date: " + date.toStdString());
    e.insertDate = parsed->instant;
    e.insertDateIsUtc = parsed->isUtc;
    return e;
}

Json ChatEvent::toJson() const {
    Json j = Json::object();
    if (no) j["NO"] = *no;
    j["CHAT_NO"] = chatNo.toStdString();
    j["ROOM_CODE"] = roomCode.toStdString();
    j["EVENT_TYPE"] = eventType.toStdString();
    j["NEW_MESSAGE"] = optText(newMessage);
    j["NEW_MENTIONS"] = optText(newMentions);
    j["USER_CODE"] = userCode.toStdString();
    j["INSERT_DATE"] = korv::formatIsoDateTime(insertDate, insertDateIsUtc).toStdString();
    return j;
}

QString ChatEvent::toString() const {
    return QStringLiteral("ChatEvent{no: ") + (no ? QString::number(*no) : QStringLiteral("null")) +
           QStringLiteral(", chatNo: ") + chatNo + QStringLiteral(", roomCode: ") + roomCode +
           QStringLiteral(", eventType: ") + eventType + QStringLiteral(", userCode: ") + userCode +
           QStringLiteral(", insertDate: ") + korv::formatPlainDateTime(insertDate, insertDateIsUtc) +
           QLatin1Char('}');
}

Emotion Emotion::fromJson(const Json& map) {
    Emotion e;
    const korv::TimePoint now = korv::nowMicros();
    std::optional<korv::TimePoint> insert;
    if (jr::member(map, "insertdate")) {
        const QString text = jr::text(map, "insertdate");
        insert = korv::parseDateTime(QStringView(text)).value_or(now);
    }
    e.insertdate = insert.value_or(now);
    if (jr::member(map, "modifydate")) {
        const QString text = jr::text(map, "modifydate");
        const auto parsed = korv::parseDateTime(QStringView(text));
        e.modifydate = parsed ? *parsed : insert.value_or(now);
    } else {
        e.modifydate = korv::nowMicros();
    }
    e.emotioncode = writtenAsText(map, "emotioncode");
    e.usercode = writtenAsText(map, "usercode");
    e.parentcode = writtenAsText(map, "parentcode");
    e.origincode = writtenAsText(map, "origincode");
    e.parenttype = jr::text(map, "parenttype");
    if (const Json* info = jr::member(map, "emotioninfo"); !jr::isNone(info)) {
        if (!info->is_array()) jr::throwWrongKind("emotioninfo", "list", *info);
        for (const Json& entry : *info) {
            if (!entry.is_object()) jr::throwWrongKind("emotioninfo[]", "map", entry);
            for (auto it = entry.begin(); it != entry.end(); ++it) {
                if (!it.value().is_string()) jr::throwWrongKind(it.key(), "text", it.value());
            }
            e.emotioninfo << entry;
        }
    }
    e.delYn = jr::textForm(map, "del_yn", QStringLiteral("N"));
    return e;
}

Json Emotion::toJson() const {
    Json j = Json::object();
    j["emotioncode"] = emotioncode.toStdString();
    j["usercode"] = usercode.toStdString();
    j["parenttype"] = parenttype.toStdString();
    j["parentcode"] = parentcode.toStdString();
    j["origincode"] = origincode.toStdString();
    Json info = Json::array();
    for (const Json& entry : emotioninfo) info.push_back(entry);
    j["emotioninfo"] = std::move(info);
    j["insertdate"] = korv::formatUtcText(insertdate).toStdString();
    j["modifydate"] = korv::formatUtcText(modifydate).toStdString();
    j["del_yn"] = delYn.toStdString();
    return j;
}

Json EmotionGroup::toJson() const {
    Json j = Json::object();
    j["expression"] = expression.toStdString();
    j["count"] = usercodes.size();
    j["emotioncodes"] = textList(emotioncodes);
    j["usercodes"] = textList(usercodes);
    return j;
}
