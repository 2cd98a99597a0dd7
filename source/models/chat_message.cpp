#include "models/chat_message.h"

#include <algorithm>
#include <array>
#include <unordered_map>

#include "common/debug_log.h"
#include "common/korv_time_text.h"
#include "common/staff_checks.h"
#include "lib_data/lib_korv_data_shared_preference.h"
#include "lib_data/localization/korv_localization.h"
#include "library_statusManager/korv_interface_provider.h"
#include "library_statusManager/schedule_interface_provider.h"
#include "models/image_url.h"
#include "models/json_read.h"
#include "models/message_pool.h"
#include "models/room_main.h"
#include "services/chat_message/chat_translation_service.h"
#include "services/chat_message/content_compatibility.h"
#include "services/pii_masking/pii_detector.h"

namespace jr = korv::json;
using korv::Json;

namespace {

using namespace std::chrono_literals;

const QString kDeletedLabel = QStringLiteral("deleted_message");

QString label(const char* key) { return korv_localization::getLocalizedLabel(QString::fromLatin1(key)); }

const std::string& str(const Json& v) { return v.get_ref<const std::string&>(); }

// The member's value, or null for an absent one (the form "text of a missing
// member" takes: "null").
const Json& valueOrNull(const Json& obj, std::string_view key) {
    static const Json null;
    const Json* v = jr::member(obj, key);
    return v ? *v : null;
}

Json optDate(const std::optional<korv::TimePoint>& t) {
    return t ? Json(korv::formatUtcText(*t).toStdString()) : Json(nullptr);
}
using korv::json::optText;
template <class T>
Json optValue(const std::optional<T>& v) {
    return v ? Json(*v) : Json(nullptr);
}

// The analysis map of a description, unwrapping {"imageAnalysis": {...}}.
const Json* analysisOf(const Json* description) {
    if (!description || !description->is_object()) return nullptr;
    const Json* a = jr::member(*description, "imageAnalysis");
    if (jr::isNone(a)) return nullptr;
    if (a->is_object()) {
        const Json* inner = jr::member(*a, "imageAnalysis");
        if (inner) return jr::isNone(inner) ? nullptr : inner;
    }
    return a;
}

void appendAnalysisWords(std::string& words, const Json& analysis) {
    if (!analysis.is_object()) return;
    if (const Json* ocr = jr::member(analysis, "ocr"); ocr && ocr->is_object()) {
        if (const Json* t = jr::member(*ocr, "text"); !jr::isNone(t)) words += ' ' + jr::textFormUtf8(*t) + ' ';
    }
    if (const Json* labels = jr::member(analysis, "labels"); labels && labels->is_array()) {
        for (const Json& l : *labels) {
            if (l.is_object()) {
                if (const Json* t = jr::member(l, "label"); !jr::isNone(t)) words += ' ' + jr::textFormUtf8(*t) + ' ';
            } else if (!l.is_null()) {
                words += ' ' + jr::textFormUtf8(l) + ' ';
            }
        }
    }
    if (const Json* codes = jr::member(analysis, "barcodes"); codes && codes->is_array()) {
        for (const Json& c : *codes) {
            if (const Json* v = jr::member(c, "value"); !jr::isNone(v)) words += ' ' + jr::textFormUtf8(*v) + ' ';
        }
    }
    if (const Json* loc = jr::member(analysis, "location"); loc && loc->is_object()) {
        if (const Json* a = jr::member(*loc, "address"); !jr::isNone(a)) words += ' ' + jr::textFormUtf8(*a) + ' ';
    }
}

// What every attachment entry of one message shares.
struct EntryContext {
    std::string code;
    std::string usercode;
    std::string username;
    Json utctime;
    std::string imagePrefix;  // ...getimage?usercode=U&type=
    std::string filePrefix;   // ...getfile?type=attachment&content_type=
};

const Json* checkedDescription(const Json& raw, std::string_view listKey) {
    const Json* cd = jr::member(raw, "content_data");
    if (jr::isNone(cd)) return nullptr;
    if (!cd->is_object()) jr::throwWrongKind("content_data", "map", *cd);
    if (const Json* f = jr::member(*cd, "filename"); !jr::isNone(f) && !f->is_string()) {
        jr::throwWrongKind("content_data.filename", "text", *f);
    }
    (void)listKey;
    return cd;
}

// With steal the description moves from the raw element into the entry: a
// parsed page is not read again, and copying descriptions (with their image
// analyses) is the costliest part of reading a message.
Json makeEntry(Json& raw, const Json& contentType, int fileIndex, bool image, const EntryContext& ctx, bool steal) {
    const Json& filename = valueOrNull(raw, "filename");
    const std::string name = jr::textFormUtf8(filename);
    Json e = Json::object();
    jr::ObjectWriter w(e, 12);
    w.add("content_type", contentType);
    auto cd = raw.find("content_data");
    if (cd == raw.end()) {
        w.add("infomation", nullptr);
    } else if (steal) {
        w.add("infomation", std::move(*cd));
    } else {
        w.add("infomation", *cd);
    }
    w.add("msgcode", ctx.code);
    w.add("usercode", ctx.usercode);
    w.add("userinfomation", ctx.username);
    w.add("index", 0);
    w.add("fileindex", fileIndex);
    if (image) {
        w.add("file", ctx.imagePrefix + "chat&code=" + name);
        w.add("thumb_w128", ctx.imagePrefix + "chat_thumb_w128&code=" + name);
        w.add("thumb_w256", ctx.imagePrefix + "chat_thumb_w256&code=" + name);
    } else {
        w.add("file", ctx.filePrefix + jr::textFormUtf8(contentType) + "&code=" + name);
        w.add("thumb_w128", "");
        w.add("thumb_w256", "");
    }
    w.add("filename", filename);
    w.add("utctime", ctx.utctime);
    return e;
}

const char* fileKindWords(const std::string& type) {
    if (type == "IMAGE") return " 이미지 사진 그림 ";
    if (type == "VIDEO") return " 동영상파일 ";
    if (type == "SOUND") return " 음악 음원 사운드파일 ";
    if (type == "DOCUMENT") return " 문서파일 ";
    if (type == "ARCHIVE") return " 압축파일 ";
    if (type == "EXECUTEABLE") return " 실행파일 ";
    return " 파일 ";
}

Json linkEntry(const Json& raw) {
    Json e = Json::object();
    jr::ObjectWriter w(e, 7);
    w.add("title", jr::textFormUtf8(valueOrNull(raw, "title")));
    w.add("description", jr::textFormUtf8(valueOrNull(raw, "description")));
    const Json* mime = jr::member(raw, "mimetype");
    w.add("mimetype", mime ? *mime : Json::array());
    w.add("url", jr::textFormUtf8(valueOrNull(raw, "url")));
    w.add("homepage", jr::textFormUtf8(valueOrNull(raw, "homepage")));
    w.add("thumbimage", jr::textFormUtf8(valueOrNull(raw, "thumbimage")));
    w.add("image", valueOrNull(raw, "image"));
    return e;
}

bool isNoneOrEmptyText(const Json* v) { return jr::isNone(v) || (v->is_string() && str(*v).empty()); }

std::string afterLast(const std::string& s, char c) {
    const auto at = s.rfind(c);
    return at == std::string::npos ? s : s.substr(at + 1);
}

// Description member or fallback when absent or null.
Json descOr(const Json* desc, const char* key, const Json& fallback) {
    if (desc && desc->is_object()) {
        const Json* v = jr::member(*desc, key);
        if (!jr::isNone(v)) return *v;
    }
    return fallback;
}

Json writtenImage(const Json& entry) {
    const Json& type = valueOrNull(entry, "content_type");
    const Json contentType = type.is_null() ? Json("IMAGE") : type;
    const Json& info = entry.at("infomation");
    Json out = Json::object();
    jr::ObjectWriter wo(out, 3);
    wo.add("content_type", contentType);
    if (info.is_null()) {
        const Json& filename = valueOrNull(entry, "filename");
        wo.add("filename", filename);
        Json cd = Json::object();
        jr::ObjectWriter wc(cd, 7);
        wc.add("content_type", type);
        wc.add("filename", filename);
        wc.add("extension", afterLast(filename.is_string() ? str(filename) : jr::textFormUtf8(filename), '.'));
        wc.add("identifier", nullptr);
        wc.add("filesize", 0);
        wo.add("content_data", std::move(cd));
        return out;
    }
    const Json* file = jr::member(entry, "file");
    const std::string fileName = jr::isNone(file) ? std::string() : afterLast(jr::textFormUtf8(*file), '=');
    wo.add("filename", fileName);
    Json cd = Json::object();
    jr::ObjectWriter wc(cd, 7);
    wc.add("content_type", descOr(&info, "content_type", type.is_null() ? Json("") : type));
    wc.add("filename", descOr(&info, "filename", Json(fileName)));
    wc.add("extension", descOr(&info, "extension", Json(afterLast(fileName, '.'))));
    wc.add("identifier", descOr(&info, "identifier", Json(nullptr)));
    wc.add("filesize", descOr(&info, "filesize", Json(0)));
    if (const Json* a = jr::member(info, "imageAnalysis")) wc.add("imageAnalysis", *a);
    if (const Json* s = jr::member(info, "imagesize")) wc.add("imagesize", *s);
    wo.add("content_data", std::move(cd));
    return out;
}

Json writtenFile(const Json& entry) {
    const Json& type = valueOrNull(entry, "content_type");
    const Json& filename = valueOrNull(entry, "filename");
    const Json* info = jr::member(entry, "infomation");
    Json out = Json::object();
    jr::ObjectWriter wo(out, 3);
    wo.add("content_type", type);
    wo.add("filename", filename);
    Json cd = Json::object();
    jr::ObjectWriter wc(cd, 5);
    wc.add("content_type", descOr(info, "content_type", type.is_null() ? Json("") : type));
    wc.add("filename", descOr(info, "filename", filename.is_null() ? Json("") : filename));
    wc.add("extension",
           descOr(info, "extension", Json(filename.is_null() ? std::string() : afterLast(jr::textFormUtf8(filename), '.'))));
    wc.add("identifier", descOr(info, "identifier", Json(nullptr)));
    wc.add("filesize", descOr(info, "filesize", Json(0)));
    wo.add("content_data", std::move(cd));
    return out;
}

const char* typeCode(const QString& msgType) {
    if (msgType == QLatin1String("boxmessage")) return "1";
    if (msgType == QLatin1String("callmsg")) return "2";
    if (msgType == QLatin1String("emoticon")) return "3";
    return "0";
}

bool hasAsciiLetterOrDigit(const QString& text) {
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9')) return true;
    }
    return false;
}

std::optional<QString> trimmedNonEmpty(const std::optional<QString>& v) {
    if (!v) return std::nullopt;
    const QString t = v->trimmed();
    return t.isEmpty() ? std::nullopt : std::optional<QString>(t);
}

// Started without waiting; a failure is logged.
QCoro::Task<void> startRecord(ChatMessagePtr message, QString tag) {
    const QString failure = QStringLiteral("ERROR recordMessege(") + tag + QStringLiteral("): ");
    QList<ChatMessagePtr> list;
    list << std::move(message);
    try {
        co_await recordMessege(std::move(list), std::move(tag));
    } catch (const std::exception& e) {
        qaivDebugCHATMSG(failure + QString::fromUtf8(e.what()));
    }
}

}  // namespace

// ---- free functions of the message model

QString resolveProtectedMessage(const QString& text) {
    if (text.startsWith(QLatin1Char('@'))) return korv_localization::getLocalizedLabel(text.mid(1));
    return text;
}

korv::TimePoint truncateToSecondsUtc(korv::TimePoint t) { return korv::truncateToSeconds(t); }

// ---- ReanalyzeInfo

Json ReanalyzeInfo::toJson() const {
    Json j = Json::object();
    j["reanalyze_status"] = optText(status);
    j["reanalyze_requested_at"] = optDate(requestedAt);
    j["reanalyze_result_at"] = optDate(resultAt);
    j["reanalyze_score"] = optValue(score);
    j["reanalyze_reason"] = optText(reason);
    return j;
}

// ---- ChatMessage

ChatMessage::ChatMessage(std::optional<QString> boxcode_, QString message, QString msgcode_, QString image_,
                         QString username_, QString roomcode_, QString utctime_, QString usercode_,
                         std::optional<korv::TimePoint> insertDate_, std::optional<korv::TimePoint> modifyDate_)
    : msgcode(std::move(msgcode_)),
      boxcode(std::move(boxcode_)),
      roomcode(std::move(roomcode_)),
      usercode(std::move(usercode_)),
      rawMessage(std::move(message)),
      utctime(std::move(utctime_)),
      username(std::move(username_)),
      image(std::move(image_)) {
    const korv::TimePoint now = korv::nowMicros();
    insertDate = truncateToSecondsUtc(insertDate_.value_or(now));
    modifyDate = truncateToSecondsUtc(modifyDate_.value_or(now));
}

namespace {

// Members of a message map, found in one pass over its keys.
enum Key : int {
    kCode, kRoomcode, kUsercode, kUsername, kUserimage, kImage, kMessage, kUtctime, kType, kParent, kBoxcode,
    kInsertdate, kModifydate, kLinkdatas, kAttachedimages, kAttachedfiles, kCachedfile, kIsnoti, kBlocked, kIsblocked,
    kSchedule, kMentions, kIsEdited, kIsDeleted, kIsProtected, kIsMentioned, kIsMentionRead, kEditedAt, kDeletedAt,
    kProtectedAt, kMsgVersion, kMsgversion, kReanalyzeStatus, kReanalyzeRequestedAt, kReanalyzeResultAt,
    kReanalyzeScore, kReanalyzeReason, kIsMyReport, kProtectionOrigin, kReportSessionId, kOstrelCategory,
    kOstrelReason, kOstrelSeverity, kOstrelType, kVerdictReason, kOstrelSummary, kVerdictSummary, kContainsPii,
    kPiiContextDetected, kPiiScore, kPiiVersion, kReplyCount, kOriginalBeforeProtection, kPiiContextData, kTempcode, kKeyCount
};

const std::unordered_map<std::string_view, int>& keyIndex() {
    static const std::unordered_map<std::string_view, int> index{
        {"code", kCode}, {"roomcode", kRoomcode}, {"usercode", kUsercode}, {"username", kUsername},
        {"userimage", kUserimage}, {"image", kImage}, {"message", kMessage}, {"utctime", kUtctime}, {"type", kType},
        {"parent", kParent}, {"boxcode", kBoxcode}, {"insertdate", kInsertdate}, {"modifydate", kModifydate},
        {"linkdatas", kLinkdatas}, {"attachedimages", kAttachedimages}, {"attachedfiles", kAttachedfiles},
        {"cachedfile", kCachedfile}, {"isnoti", kIsnoti}, {"blocked", kBlocked}, {"isblocked", kIsblocked},
        {"schedule", kSchedule}, {"mentions", kMentions}, {"is_edited", kIsEdited}, {"is_deleted", kIsDeleted},
        {"is_protected", kIsProtected}, {"is_mentioned", kIsMentioned}, {"is_mention_read", kIsMentionRead},
        {"edited_at", kEditedAt}, {"deleted_at", kDeletedAt}, {"protected_at", kProtectedAt},
        {"msg_version", kMsgVersion}, {"msgversion", kMsgversion}, {"reanalyze_status", kReanalyzeStatus},
        {"reanalyze_requested_at", kReanalyzeRequestedAt}, {"reanalyze_result_at", kReanalyzeResultAt},
        {"reanalyze_score", kReanalyzeScore}, {"reanalyze_reason", kReanalyzeReason}, {"is_my_report", kIsMyReport},
        {"protection_origin", kProtectionOrigin}, {"report_session_id", kReportSessionId},
        {"ostrel_category", kOstrelCategory}, {"ostrel_reason", kOstrelReason}, {"ostrel_severity", kOstrelSeverity},
        {"ostrel_type", kOstrelType}, {"verdict_reason", kVerdictReason}, {"ostrel_summary", kOstrelSummary},
        {"verdict_summary", kVerdictSummary}, {"contains_pii", kContainsPii},
        {"pii_context_detected", kPiiContextDetected}, {"pii_score", kPiiScore}, {"pii_version", kPiiVersion},
        {"reply_count", kReplyCount}, {"original_before_protection", kOriginalBeforeProtection},
        {"pii_context_data", kPiiContextData}, {"tempcode", kTempcode},
    };
    return index;
}

struct Members {
    std::array<const Json*, kKeyCount> at{};
    explicit Members(const Json& map) {
        const auto& index = keyIndex();
        for (auto it = map.begin(); it != map.end(); ++it) {
            const auto found = index.find(it.key());
            // The first of a repeated key wins, as a lookup would find it.
            if (found != index.end() && !at[found->second]) at[found->second] = &*it;
        }
    }
    const Json* operator[](Key k) const { return at[k]; }
};

std::optional<korv::TimePoint> optionalDate(const Json* v, std::string_view key) {
    if (jr::isNone(v)) return std::nullopt;
    if (!v->is_string()) jr::throwWrongKind(key, "text", *v);
    return korv::parseDateTime(std::string_view(str(*v)));
}

korv::TimePoint requiredDate(const Json* v, std::string_view key, korv::TimePoint now) {
    if (!v) return now;
    if (!v->is_string()) jr::throwWrongKind(key, "text", *v);
    return korv::parseDateTime(std::string_view(str(*v))).value_or(now);
}

// A list member that may also arrive as a text holding the JSON list. None
// for absent, null or the empty text.
std::optional<Json> listValue(const Json* v, std::string_view key) {
    if (jr::isNone(v)) return std::nullopt;
    if (v->is_string()) {
        if (str(*v).empty()) return std::nullopt;
        try {
            return Json::parse(str(*v));
        } catch (const Json::parse_error& e) {
            throw korv::RecordParseError(std::string("\"") + std::string(key) + "\": " + e.what());
        }
    }
    return std::nullopt;
}

Json& listOf(const Json* v, std::optional<Json>& decoded) { return decoded ? *decoded : const_cast<Json&>(*v); }

std::optional<ReanalyzeInfo> reanalyzeFrom(const Members& f) {
    const Json* status = f[kReanalyzeStatus];
    const Json* requested = f[kReanalyzeRequestedAt];
    const Json* result = f[kReanalyzeResultAt];
    const Json* score = f[kReanalyzeScore];
    const Json* reason = f[kReanalyzeReason];
    if (jr::isNone(status) && jr::isNone(requested) && jr::isNone(result) && jr::isNone(score) &&
        jr::isNone(reason)) {
        return std::nullopt;
    }
    ReanalyzeInfo r;
    r.status = jr::textFormOrNone(status);
    r.reason = jr::textFormOrNone(reason);
    auto date = [](const Json* v) -> std::optional<korv::TimePoint> {
        if (jr::isNone(v)) return std::nullopt;
        return korv::parseDateTime(std::string_view(jr::textFormUtf8(*v)));
    };
    r.requestedAt = date(requested);
    r.resultAt = date(result);
    if (!jr::isNone(score)) {
        if (score->is_number()) {
            r.score = score->get<double>();
        } else if (score->is_string()) {
            r.score = jr::parseDouble(str(*score));
            if (!r.score) throw korv::RecordParseError("\"reanalyze_score\": not a decimal number");
        } else {
            jr::throwWrongKind("reanalyze_score", "number", *score);
        }
    }
    return r;
}

}  // namespace

QString ChatMessage::getMsgType(const Json& map) {
    const Json* v = jr::member(map, "type");
    if (jr::isNone(v)) return QStringLiteral("instant");
    if (!v->is_string() && !v->is_number_integer() && !v->is_number_unsigned()) jr::throwWrongKind("type", "text", *v);
    const std::string code = jr::textFormUtf8(*v);
    if (code == "1") return QStringLiteral("boxmessage");
    if (code == "2") return QStringLiteral("callmsg");
    if (code == "3") return QStringLiteral("emoticon");
    return QStringLiteral("instant");
}

std::optional<ReanalyzeInfo> ReanalyzeInfo::tryParse(const Json& m) {
    if (!m.is_object()) return std::nullopt;
    return reanalyzeFrom(Members(m));
}

MessageParseEnv MessageParseEnv::current() {
    return {KORV_INTERFACE_PROVIDER::instance().loginUserInfo().userCode, korv::apiOrigin()};
}

ChatMessage ChatMessage::fromJson(const Json& map) { return fromJsonImpl(const_cast<Json&>(map), false, nullptr); }

ChatMessage ChatMessage::fromJson(Json&& map) { return fromJsonImpl(map, true, nullptr); }

ChatMessage ChatMessage::fromJson(Json&& map, const MessageParseEnv& env) { return fromJsonImpl(map, true, &env); }

// Reads map; only with steal may it take values out of it. Without env the
// session's values are read where needed.
ChatMessage ChatMessage::fromJsonImpl(Json& map, bool steal, const MessageParseEnv* env) {
    if (!map.is_object()) throw korv::RecordParseError(std::string("message: expected map, got ") + jr::kindName(map));
    const Members f(map);
    const korv::TimePoint now = korv::nowMicros();
    const QString& loginUserCode =
        env ? env->loginUserCode : KORV_INTERFACE_PROVIDER::instance().loginUserInfo().userCode;

    std::optional<QString> boxcode = jr::textFormOrNone(f[kBoxcode]);
    QString type = QStringLiteral("instant");
    if (const Json* v = f[kType]) type = getMsgType(Json::object({{"type", *v}}));

    QString image;
    if (const Json* userImage = f[kUserimage]; !jr::isNone(userImage)) {
        QStringList pieces = jr::textForm(*userImage).split(QLatin1Char('.'));
        if (!pieces.isEmpty() && pieces.first().isEmpty()) pieces.removeFirst();
        image = pieces.isEmpty() ? jr::textForm(f[kUsercode], QStringLiteral("null")) : pieces.first();
    } else if (const Json* stored = f[kImage]; !jr::isNone(stored)) {
        // Rows written by toJson keep the code under "image".
        image = jr::textForm(*stored);
    }

    QList<Json> links;
    if (const Json* v = f[kLinkdatas]; !isNoneOrEmptyText(v)) {
        const Json decoded = v->is_string() ? Json::parse(str(*v), nullptr, false) : Json();
        const Json& list = v->is_string() ? decoded : *v;
        if (list.is_array()) {
            for (const Json& raw : list) {
                if (raw.is_object()) links << linkEntry(raw);
            }
        }
    }

    EntryContext ctx;
    static const Json null;
    ctx.code = jr::textFormUtf8(f[kCode] ? *f[kCode] : null);
    ctx.usercode = jr::textFormUtf8(f[kUsercode] ? *f[kUsercode] : null);
    ctx.username = jr::textFormUtf8(f[kUsername] ? *f[kUsername] : null);
    ctx.utctime = f[kUtctime] ? *f[kUtctime] : null;

    std::string words;
    QList<Json> images, videos, sounds, documents, archives, executables, undefineds;
    auto ensurePrefixes = [&ctx, &loginUserCode, env] {
        if (!ctx.imagePrefix.empty()) return;
        const std::string origin = (env ? env->apiOrigin : korv::apiOrigin()).toStdString();
        ctx.imagePrefix = origin + "/getimage?usercode=" + jr::utf8(loginUserCode) + "&type=";
        ctx.filePrefix = origin + "/getfile?type=attachment&content_type=";
    };
    if (auto decoded = listValue(f[kAttachedimages], "attachedimages"); decoded || !isNoneOrEmptyText(f[kAttachedimages])) {
        Json& list = listOf(f[kAttachedimages], decoded);
        const bool stealHere = steal || decoded.has_value();
        if (!list.is_array()) jr::throwWrongKind("attachedimages", "list", list);
        ensurePrefixes();
        int index = 0;
        for (Json& raw : list) {
            if (!raw.is_object()) jr::throwWrongKind("attachedimages[]", "map", raw);
            const Json* cd = checkedDescription(raw, "attachedimages");
            words += "첨부파일 IMAGE 이미지 사진 그림 ";
            if (cd) {
                if (const Json* fn = jr::member(*cd, "filename"); !jr::isNone(fn)) words += str(*fn);
                if (const Json* a = analysisOf(cd)) appendAnalysisWords(words, *a);
            }
            const Json* ct = jr::member(raw, "content_type");
            images << makeEntry(raw, ct ? *ct : Json("IMAGE"), index++, true, ctx, stealHere);
        }
    }
    if (auto decoded = listValue(f[kAttachedfiles], "attachedfiles"); decoded || !isNoneOrEmptyText(f[kAttachedfiles])) {
        Json& list = listOf(f[kAttachedfiles], decoded);
        const bool stealHere = steal || decoded.has_value();
        if (!list.is_array()) jr::throwWrongKind("attachedfiles", "list", list);
        ensurePrefixes();
        int index = 0;
        for (Json& raw : list) {
            if (!raw.is_object()) jr::throwWrongKind("attachedfiles[]", "map", raw);
            const Json* cd = checkedDescription(raw, "attachedfiles");
            const Json* ct = jr::member(raw, "content_type");
            if (!jr::isNone(ct) && !ct->is_string()) jr::throwWrongKind("content_type", "text", *ct);
            const std::string contentType = jr::isNone(ct) ? std::string("IMAGE") : str(*ct);
            const bool isImage = contentType == "IMAGE";
            words += "첨부파일 " + contentType + ' ';
            if (cd) {
                if (const Json* fn = jr::member(*cd, "filename"); !jr::isNone(fn)) words += str(*fn);
            }
            words += fileKindWords(contentType);
            Json entry = makeEntry(raw, Json(contentType), index++, isImage, ctx, stealHere);
            if (isImage) {
                images << std::move(entry);
            } else if (contentType == "VIDEO") {
                videos << std::move(entry);
            } else if (contentType == "SOUND") {
                sounds << std::move(entry);
            } else if (contentType == "DOCUMENT") {
                documents << std::move(entry);
            } else if (contentType == "ARCHIVE") {
                archives << std::move(entry);
            } else if (contentType == "EXECUTEABLE") {
                executables << std::move(entry);
            } else {
                undefineds << std::move(entry);
            }
        }
    }

    QString username;
    if (const Json* v = f[kUsername]) {
        if (v->is_null() || (v->is_string() && str(*v).empty())) {
            if (ctx.code == "0") username = korv_localization::getLocalizedLabel(QStringLiteral("unknown_user"));
        } else {
            if (!v->is_string()) jr::throwWrongKind("username", "text", *v);
            username = jr::qstr(str(*v));
        }
    }

    const korv::TimePoint insertDate = requiredDate(f[kInsertdate], "insertdate", now);
    const korv::TimePoint modifyDate = requiredDate(f[kModifydate], "modifydate", now);

    const bool isProtected = jr::boolean(f[kIsProtected], "is_protected", false);
    QString text = jr::text(f[kMessage], "message");
    if (isProtected) text = resolveProtectedMessage(text);

    ChatMessage m(std::move(boxcode), std::move(text), jr::textForm(f[kCode], QStringLiteral("unknown")),
                  std::move(image), std::move(username), jr::textForm(f[kRoomcode], QString()),
                  jr::text(f[kUtctime], "utctime"), jr::textForm(f[kUsercode], QString()), insertDate, modifyDate);
    m.msgType = type;
    m.parent = jr::textForm(f[kParent], QString());
    // The temporary code the server echoes on the copy of a send from this
    // device: it ties a failed bubble to its landed copy without comparing texts.
    if (const auto temp = jr::textFormOrNone(f[kTempcode]); temp && temp->startsWith(QLatin1String("temporary_code_")))
        m.optimisticTempCode = temp;
    if (!jr::isNone(f[kBlocked])) {
        m.isBlocked = jr::boolean(f[kBlocked], "blocked", false);
    } else {
        m.isBlocked = jr::boolean(f[kIsblocked], "isblocked", false);
    }
    if (!words.empty()) m.searching_table = QString::fromStdString(words);
    m.msglinkDatas = std::move(links);
    m.msgAttachmentImages = std::move(images);
    m.msgAttachmentVideos = std::move(videos);
    m.msgAttachmentSounds = std::move(sounds);
    m.msgAttachmentDocuments = std::move(documents);
    m.msgAttachmentArchives = std::move(archives);
    m.msgAttachmentExecuteables = std::move(executables);
    m.msgAttachmentUndefineds = std::move(undefineds);
    m.cachedFilePath = jr::textFormOrNone(f[kCachedfile]);
    m.isUserSide = ctx.usercode == jr::utf8(loginUserCode);
    m.isNoti = jr::boolean(f[kIsnoti], "isnoti", false);

    if (const Json* v = f[kSchedule]; !jr::isNone(v)) {
        if (!v->is_array()) jr::throwWrongKind("schedule", "list", *v);
        for (const Json& sched : *v) m.korvSchedule << KorvSchedule::fromJson(sched);
    }
    if (const Json* v = f[kMentions]; !jr::isNone(v)) {
        const std::string mentionText = jr::textFormUtf8(*v);
        std::string_view rest(mentionText);
        while (!rest.empty()) {
            const auto comma = rest.find(',');
            const qint64 n = jr::parseInt(rest.substr(0, comma)).value_or(0);
            if (n > 0) m.mentions << n;
            if (comma == std::string_view::npos) break;
            rest.remove_prefix(comma + 1);
        }
    }

    m.isEdited = jr::boolean(f[kIsEdited], "is_edited", false);
    m.isDeleted = jr::boolean(f[kIsDeleted], "is_deleted", false);
    m.isProtected = isProtected;
    m.isMentioned = jr::boolean(f[kIsMentioned], "is_mentioned", false);
    m.isMentionRead = jr::boolean(f[kIsMentionRead], "is_mention_read", false);
    m.editedAt = optionalDate(f[kEditedAt], "edited_at");
    m.deletedAt = optionalDate(f[kDeletedAt], "deleted_at");
    m.protectedAt = optionalDate(f[kProtectedAt], "protected_at");
    m.msgVersion = ContentCompatibility::parseChatPayloadVersion(f[kMsgVersion], f[kMsgversion]);

    m.reanalyzeInfo = reanalyzeFrom(f);
    m.isMyReport = jr::trueOneOrOneText(f[kIsMyReport]);
    m.protectionOrigin = jr::textFormOrNone(f[kProtectionOrigin]);
    m.reportSessionId = jr::textFormOrNone(f[kReportSessionId]);
    if (f[kOstrelCategory] || f[kOstrelReason] || f[kOstrelSeverity] || f[kOstrelType] || f[kVerdictReason]) {
        m.verdictReason = composeReasonTitle(jr::textFormOrNone(f[kOstrelCategory]), jr::textFormOrNone(f[kOstrelReason]),
                                             jr::textFormOrNone(f[kOstrelSeverity]), jr::textFormOrNone(f[kOstrelType]),
                                             jr::textFormOrNone(f[kVerdictReason]));
    }
    auto summary = jr::textFormOrNone(f[kOstrelSummary]);
    if (!summary) summary = jr::textFormOrNone(f[kVerdictSummary]);
    m.verdictSummary = trimmedNonEmpty(summary);

    if (const Json* v = f[kContainsPii]; !jr::isNone(v)) m.containsPii = jr::trueOneOrOneText(v);
    if (const Json* v = f[kPiiContextDetected]; !jr::isNone(v)) m.piiContextDetected = jr::trueOneOrOneText(v);
    m.piiScore = jr::intOfTextForm(f[kPiiScore]);
    m.piiVersion = jr::intOfTextForm(f[kPiiVersion]);
    m.replyCount = jr::intOfTextForm(f[kReplyCount]);
    m.originalBeforeProtection = jr::textFormOrNone(f[kOriginalBeforeProtection]);
    m.piiContextData = jr::textFormOrNone(f[kPiiContextData]);
    return m;
}

namespace {

// The written members in their order, for the tree (toJson) and for the text
// (toJsonText) alike.
template <class Writer>
void emitMessage(const ChatMessage& m, Writer& w) {
    w.add("parent", m.parent);
    w.add("code", m.msgcode);
    w.add("boxcode", optText(m.boxcode));
    w.add("isblocked", m.isBlocked);
    w.add("roomcode", m.roomcode);
    w.add("usercode", m.usercode);
    w.add("message", m.message());
    w.add("utctime", m.utctime);
    w.add("username", m.username);
    w.add("image", m.image);
    Json links = Json::array();
    for (const Json& l : m.msglinkDatas) links.push_back(l);
    w.add("linkdatas", std::move(links));

    Json images = Json::array();
    for (const Json& entry : m.msgAttachmentImages) {
        if (!jr::member(entry, "infomation")) continue;
        try {
            images.push_back(writtenImage(entry));
        } catch (const std::exception& e) {
            qaivDebugCHATMSG(QStringLiteral("ERROR ChatMessage toJson() _attachedimages_converted_raw: ") +
                             QString::fromUtf8(e.what()));
        }
    }
    w.add("attachedimages", std::move(images));
    w.add("cachedfile", optText(m.cachedFilePath));
    Json files = Json::array();
    for (const auto* list : {&m.msgAttachmentVideos, &m.msgAttachmentSounds, &m.msgAttachmentDocuments,
                             &m.msgAttachmentArchives, &m.msgAttachmentExecuteables, &m.msgAttachmentUndefineds}) {
        for (const Json& entry : *list) {
            try {
                files.push_back(writtenFile(entry));
            } catch (const std::exception& e) {
                qaivDebugCHATMSG(QStringLiteral("ERROR ChatMessage toJson() _attachedfiles_converted_raw: ") +
                                 QString::fromUtf8(e.what()));
            }
        }
    }
    w.add("attachedfiles", std::move(files));
    w.add("isnoti", m.isNoti);
    w.add("type", typeCode(m.msgType));
    Json schedules = Json::array();
    for (const KorvSchedule& sched : m.korvSchedule) schedules.push_back(sched.toJson());
    w.add("schedule", std::move(schedules));
    w.add("insertdate", korv::formatUtcText(m.insertDate));
    w.add("modifydate", korv::formatUtcText(m.modifyDate));
    std::string mentionText;
    for (qsizetype i = 0; i < m.mentions.size(); ++i) {
        if (i) mentionText += ',';
        mentionText += std::to_string(m.mentions[i]);
    }
    w.add("mentions", std::move(mentionText));
    w.add("is_edited", m.isEdited);
    w.add("edited_at", optDate(m.editedAt));
    w.add("is_protected", m.isProtected);
    w.add("protected_at", optDate(m.protectedAt));
    w.add("is_my_report", m.isMyReport);
    w.add("protection_origin", optText(m.protectionOrigin));
    w.add("report_session_id", optText(m.reportSessionId));
    w.add("verdict_reason", optText(m.verdictReason));
    w.add("verdict_summary", optText(m.verdictSummary));
    if (m.reanalyzeInfo) {
        const ReanalyzeInfo& r = *m.reanalyzeInfo;
        w.add("reanalyze_status", optText(r.status));
        w.add("reanalyze_requested_at", optDate(r.requestedAt));
        w.add("reanalyze_result_at", optDate(r.resultAt));
        w.add("reanalyze_score", optValue(r.score));
        w.add("reanalyze_reason", optText(r.reason));
    }
    w.add("is_deleted", m.isDeleted);
    w.add("deleted_at", optDate(m.deletedAt));
    w.add("is_mentioned", m.isMentioned);
    w.add("is_mention_read", m.isMentionRead);
    w.add("msg_version", m.msgVersion);
    w.add("contains_pii", optValue(m.containsPii));
    w.add("pii_score", optValue(m.piiScore));
    w.add("pii_version", optValue(m.piiVersion));
    w.add("original_before_protection", optText(m.originalBeforeProtection));
    w.add("pii_context_detected", optValue(m.piiContextDetected));
    w.add("pii_context_data", optText(m.piiContextData));
    w.add("reply_count", optValue(m.replyCount));
}

}  // namespace

Json ChatMessage::toJson() const {
    Json j = Json::object();
    jr::ObjectWriter w(j, 47);
    emitMessage(*this, w);
    return j;
}

std::string ChatMessage::toJsonText() const {
    std::string out;
    out.reserve(1024);
    jr::TextObjectWriter w(out);
    emitMessage(*this, w);
    w.finish();
    return out;
}

void ChatMessage::setData(const ChatMessage& o) {
    parent = o.parent;
    isBlocked = o.isBlocked;
    isFailed = o.isFailed;
    msgcode = o.msgcode;
    boxcode = o.boxcode;
    roomcode = o.roomcode;
    usercode = o.usercode;
    rawMessage = o.isDeleted ? label("deleted_message") : o.rawMessage;
    utctime = o.utctime;
    username = o.username;
    image = o.image;
    msgType = o.msgType;
    searching_table = o.searching_table;
    msglinkDatas = o.msglinkDatas;
    msgAttachmentImages = o.msgAttachmentImages;
    msgAttachmentVideos = o.msgAttachmentVideos;
    msgAttachmentSounds = o.msgAttachmentSounds;
    msgAttachmentDocuments = o.msgAttachmentDocuments;
    msgAttachmentArchives = o.msgAttachmentArchives;
    msgAttachmentExecuteables = o.msgAttachmentExecuteables;
    msgAttachmentUndefineds = o.msgAttachmentUndefineds;
    korvSchedule = o.korvSchedule;
    mentions = o.mentions;
    cachedFilePath = o.cachedFilePath;
    isUserSide = o.isUserSide;
    isNoti = o.isNoti;
    schedulesLoaded = o.schedulesLoaded;
    isBusy = o.isBusy;
    insertDate = o.insertDate;
    modifyDate = o.modifyDate;
    isEdited = o.isEdited;
    editedAt = o.editedAt;
    isProtected = o.isProtected;
    protectedAt = o.protectedAt;
    reanalyzeInfo = o.reanalyzeInfo;
    isDeleted = o.isDeleted;
    deletedAt = o.deletedAt;
    isMentioned = o.isMentioned;
    isMentionRead = o.isMentionRead;
    failReason = o.failReason;
    containsPii = o.containsPii;
    piiScore = o.piiScore;
    piiVersion = o.piiVersion;
    piiContextDetected = o.piiContextDetected;
    piiContextData = o.piiContextData;
    if (o.replyCount) replyCount = o.replyCount;
    if (o.optimisticTempCode) optimisticTempCode = o.optimisticTempCode;
}

QString ChatMessage::message() const { return isDeleted ? label("deleted_message") : rawMessage; }

std::shared_ptr<RoomMain> ChatMessage::roomInfo() {
    if (roomInfoSettled) return roomInfoCache;
    const korv::TimePoint now = korv::nowMicros();
    if (roomInfoLastMiss && now - *roomInfoLastMiss < 2s) return nullptr;
    auto room = KORV_INTERFACE_PROVIDER::instance().getRoomInfofromRoomCode(roomcode);
    if (room) {
        roomInfoCache = std::move(room);
        roomInfoSettled = true;
        roomInfoLastMiss.reset();
        return roomInfoCache;
    }
    // Never settle on a miss: a room that loads later (after start-up, or
    // after a room list download) must still be found.
    roomInfoCache.reset();
    roomInfoLastMiss = now;
    ++roomInfoMisses;
    return nullptr;
}

QString ChatMessage::groupCode() {
    const auto room = roomInfo();
    return room ? room->groupcode : QString();
}

bool ChatMessage::hasAttachments() const {
    return !msgAttachmentImages.isEmpty() || !msgAttachmentVideos.isEmpty() || !msgAttachmentSounds.isEmpty() ||
           !msgAttachmentDocuments.isEmpty() || !msgAttachmentArchives.isEmpty() ||
           !msgAttachmentExecuteables.isEmpty() || !msgAttachmentUndefineds.isEmpty();
}

// ---- chat events

void ChatMessage::clearPiiMembers() {
    containsPii.reset();
    piiScore.reset();
    piiVersion.reset();
    piiContextDetected.reset();
    piiContextData.reset();
    _invalidatePiiSearchTokens();
}

void ChatMessage::applyChatEvents(const QList<Json>& rows) {
    if (rows.isEmpty()) return;
    const std::string code = msgcode.toStdString();
    struct Row {
        const Json* json;
        std::optional<korv::TimePoint> at;
    };
    QList<Row> mine;
    for (const Json& r : rows) {
        const Json* chatNo = jr::member(r, "CHAT_NO");
        if (chatNo && jr::textFormUtf8(*chatNo) == code) {
            const Json* at = jr::member(r, "INSERT_DATE");
            mine.append({&r, jr::isNone(at) ? std::nullopt : korv::parseDateTime(std::string_view(jr::textFormUtf8(*at)))});
        }
    }
    if (mine.isEmpty()) return;
    // Newest first; rows without a readable date count as the oldest.
    std::stable_sort(mine.begin(), mine.end(), [](const Row& a, const Row& b) {
        if (a.at && b.at) return *a.at > *b.at;
        return a.at.has_value() && !b.at.has_value();
    });
    const Json& row = *mine.first().json;
    const std::string eventType = jr::textFormUtf8(valueOrNull(row, "EVENT_TYPE"));
    const Json* newMessage = jr::member(row, "NEW_MESSAGE");
    const std::optional<QString> newText =
        jr::isNone(newMessage) ? std::nullopt : std::optional<QString>(jr::textForm(*newMessage));
    const std::optional<korv::TimePoint> eventAt = mine.first().at;

    if (eventType == "E") {
        if (!newText) return;
        if (isEdited && *newText == rawMessage) return;
        rawMessage = *newText;
        isEdited = true;
        clearPiiMembers();
        checkPii();
        ChatTranslationService::instance().invalidate(msgcode);
    } else if (eventType == "D") {
        if (isDeleted) return;
        deleteContext(eventAt);
    } else if (eventType == "X") {
        if (!newText) return;
        const bool marked = isProtected || isEdited || isMyReport || protectionOrigin.has_value();
        if (!marked && *newText == rawMessage) return;
        rawMessage = *newText;
        isProtected = false;
        protectedAt.reset();
        isEdited = false;
        editedAt.reset();
        isMyReport = false;
        protectionOrigin.reset();
        reportSessionId.reset();
        verdictReason.reset();
        verdictSummary.reset();
        clearPiiMembers();
    } else if (eventType == "P") {
        if (!newText) return;
        const QString notice = resolveProtectedMessage(*newText);
        const bool applies = !isProtected || notice != rawMessage;
        if (applies) {
            if (!isProtected && !rawMessage.isEmpty()) originalBeforeProtection = rawMessage;
            rawMessage = notice;
            isProtected = true;
            protectedAt = eventAt;
            containsPii = false;
            piiScore.reset();
            piiVersion = kCurrentPiiVersion;
            piiContextDetected.reset();
            piiContextData.reset();
            _invalidatePiiSearchTokens();
        }
        if (const Json* mentionsValue = jr::member(row, "NEW_MENTIONS");
            mentionsValue && mentionsValue->is_string() && !str(*mentionsValue).empty()) {
            const Json moderation = Json::parse(str(*mentionsValue), nullptr, false);
            if (moderation.is_object()) {
                if (jr::member(moderation, "origin")) protectionOrigin = jr::textFormOrNone(moderation, "origin");
                if (jr::member(moderation, "report_session_id")) {
                    reportSessionId = jr::textFormOrNone(moderation, "report_session_id");
                }
                if (auto reason = composeVerdictReason(moderation)) verdictReason = reason;
                if (auto summary = composeVerdictSummary(moderation)) verdictSummary = summary;
                captureOriginal(jr::textFormOrNone(moderation, "original"));
            }
        }
        bool reporterSet = false;
        const QString reporter = jr::textForm(row, "USER_CODE", QString());
        if (protectionOrigin == QStringLiteral("receiver_report") && !reporter.isEmpty() &&
            reporter == KORV_INTERFACE_PROVIDER::instance().loginUserInfo().userCode && !isMyReport) {
            isMyReport = true;
            reporterSet = true;
        }
        if (!applies && !reporterSet) return;
    } else {
        return;
    }

    ChatMessagePtr self = weak_from_this().lock();
    if (!self) self = std::make_shared<ChatMessage>(*this);
    startRecord(std::move(self), QStringLiteral("applyChatEvents:") + QString::fromStdString(eventType));
}

void ChatMessage::deleteContext(std::optional<korv::TimePoint> eventDeletedAt) {
    ChatTranslationService::instance().invalidate(msgcode);
    rawMessage = label("deleted_message");
    isDeleted = true;
    deletedAt = eventDeletedAt.value_or(korv::nowMicros());
    boxcode.reset();
    msglinkDatas.clear();
    msgAttachmentImages.clear();
    msgAttachmentVideos.clear();
    msgAttachmentSounds.clear();
    msgAttachmentDocuments.clear();
    msgAttachmentArchives.clear();
    msgAttachmentExecuteables.clear();
    msgAttachmentUndefineds.clear();
    cachedFilePath.reset();
    parent.clear();
}

void ChatMessage::captureOriginal(const std::optional<QString>& text) {
    if (!text) return;
    const QString t = text->trimmed();
    if (t.isEmpty() || t.startsWith(QLatin1Char('@'))) return;
    if (!originalBeforeProtection || originalBeforeProtection->isEmpty()) originalBeforeProtection = t;
}

EditDeletePermission ChatMessage::canEditOrDelete(const QString& userCode,
                                                  const std::optional<QStringList>& totalMembers,
                                                  const std::optional<QStringList>& unreaders) const {
    if (isProtected) return {false, false, label("chat_protected_no_edit_delete")};
    const bool own = usercode == userCode;
    if (!own && !isHALVEK_CREW_RND()) return {false, false, label("chat_edit_delete_own_only")};
    if (isDeleted) return {false, false, label("chat_already_deleted")};

    constexpr int kThreeDays = 4320;
    constexpr int kSevenDays = 10080;
    constexpr int kUnlimited = -1;
    int window = kThreeDays;
    if (unreaders && totalMembers && !totalMembers->isEmpty()) {
        int others = 0;
        for (const QString& m : *totalMembers) {
            if (m != QLatin1String("null") && m != userCode) ++others;
        }
        if (others == 0) {
            window = kUnlimited;
        } else {
            const int readers = std::clamp(others - static_cast<int>(unreaders->size()), 0, others);
            window = readers == 0 ? kUnlimited : (readers == 1 ? kSevenDays : kThreeDays);
        }
    }
    const auto elapsed = std::chrono::floor<std::chrono::minutes>(korv::nowMicros() - insertDate).count();
    bool allowed = window == kUnlimited || elapsed <= window;
    if (own && ((containsPii && *containsPii) || (piiScore && *piiScore >= 50))) allowed = true;
    if (!allowed) {
        const char* windowLabel = window == kSevenDays ? "box_dash_period_7d" : "common_duration_3days";
        return {false, false,
                korv_localization::getLocalizedLabelWithParams(QStringLiteral("chat_edit_delete_time_limit"),
                                                               {{QStringLiteral("duration"), label(windowLabel)}})};
    }
    if (!own) return {false, true, std::nullopt};
    if (hasAttachments()) return {false, true, label("chat_attachment_delete_only")};
    return {true, true, std::nullopt};
}

// ---- personal data and image analysis

void ChatMessage::checkPii() {
    if (piiVersion == kCurrentPiiVersion) return;
    QString text = rawMessage;
    const QString ocr = imageOcrText();
    if (!ocr.isEmpty()) text += QLatin1Char(' ') + ocr;
    if (text.isEmpty() || !hasAsciiLetterOrDigit(text)) {
        containsPii = false;
        piiScore = 0;
        piiVersion = kCurrentPiiVersion;
        _invalidatePiiSearchTokens();
        return;
    }
    const PiiDetection detection = PiiDetector::instance().detectWithScore(text);
    piiScore = detection.score;
    containsPii = detection.score >= 70;
    _invalidatePiiSearchTokens();
    piiVersion = kCurrentPiiVersion;
}

QString ChatMessage::searchableText() {
    if (!piiSearchTokens) piiSearchTokens = _computePiiSearchTokens();
    return piiSearchTokens->isEmpty() ? searching_table : searching_table + QLatin1Char(' ') + *piiSearchTokens;
}

QString ChatMessage::_piiCategorySemantics(const QString& category) {
    static const QHash<QString, QString> kWords{
        {QStringLiteral("EMAIL"), QStringLiteral("이메일 email")},
        {QStringLiteral("PHONE"), QStringLiteral("전화번호 phone")},
        {QStringLiteral("RRN"), QStringLiteral("주민번호 rrn")},
        {QStringLiteral("ACCOUNT"), QStringLiteral("계좌 account")},
        {QStringLiteral("CARD"), QStringLiteral("카드 card")},
        {QStringLiteral("PASSPORT"), QStringLiteral("여권 passport")},
        {QStringLiteral("LICENSE"), QStringLiteral("운전면허 license")},
        {QStringLiteral("PLATE"), QStringLiteral("차량번호 plate")},
        {QStringLiteral("IP"), QStringLiteral("ip")},
        {QStringLiteral("ADDRESS"), QStringLiteral("주소 address")},
        {QStringLiteral("BIRTH"), QStringLiteral("생년월일 birth")},
        {QStringLiteral("CREDENTIAL"), QStringLiteral("계정 credential")},
    };
    const auto it = kWords.constFind(category.toUpper());
    return it != kWords.cend() ? *it : category.toLower();
}

QString ChatMessage::_computePiiSearchTokens() const {
    const bool flagged = (containsPii && *containsPii) || (piiContextDetected && *piiContextDetected);
    if (!flagged && (!piiContextData || piiContextData->isEmpty())) return QString();
    QString words = flagged ? QStringLiteral("개인정보 PII ") : QString();
    if (!piiContextData || piiContextData->isEmpty()) return words;
    const Json finding = Json::parse(piiContextData->toStdString(), nullptr, false);
    if (!finding.is_object()) return words;
    auto textOf = [](const Json& obj, const char* key) {
        const Json* v = jr::member(obj, key);
        return jr::isNone(v) ? QString() : jr::textForm(*v);
    };
    auto appendMatch = [&](const Json& m) {
        const QString value = textOf(m, "value");
        if (!value.isEmpty()) words += QLatin1Char(' ') + value;
        const QString category = textOf(m, "category");
        if (!category.isEmpty()) words += QLatin1Char(' ') + _piiCategorySemantics(category);
    };
    if (const Json* merged = jr::member(finding, "mergedPiiMatches"); merged && merged->is_array()) {
        for (const Json& m : *merged) {
            if (m.is_object()) appendMatch(m);
        }
    }
    if (const Json* elements = jr::member(finding, "elements"); elements && elements->is_array()) {
        for (const Json& e : *elements) {
            if (!e.is_object()) continue;
            const QString value = textOf(e, "value");
            if (!value.isEmpty()) words += QLatin1Char(' ') + value;
            const QString type = textOf(e, "type");
            if (!type.isEmpty()) words += QLatin1Char(' ') + type.toLower();
        }
    }
    if (const Json* suspected = jr::member(finding, "suspectedMatches");
        suspected && suspected->is_array() && !suspected->empty()) {
        for (const Json& m : *suspected) {
            if (m.is_object()) appendMatch(m);
        }
        words += QStringLiteral(" 의심개인정보");
    }
    return words;
}

bool ChatMessage::piiSuspectedForThisMessage() const {
    if (!piiContextData || piiContextData->isEmpty()) return false;
    const Json finding = Json::parse(piiContextData->toStdString(), nullptr, false);
    const Json* suspected = jr::member(finding, "suspectedMatches");
    if (!suspected || !suspected->is_array()) return false;
    const std::string code = msgcode.toStdString();
    for (const Json& m : *suspected) {
        if (!m.is_object()) continue;
        const Json* c = jr::member(m, "msgCode");
        if (c && jr::textFormUtf8(*c) == code) return true;
    }
    return false;
}

QString ChatMessage::imageOcrText() const {
    QString out;
    for (const Json& analysis : imageAnalysisList()) {
        const Json* ocr = jr::member(analysis, "ocr");
        if (!ocr || !ocr->is_object()) continue;
        const Json* t = jr::member(*ocr, "text");
        if (!jr::isNone(t)) out += QLatin1Char(' ') + jr::textForm(*t);
    }
    return out.trimmed();
}

QList<Json> ChatMessage::imageAnalysisList() const {
    QList<Json> out;
    for (const Json& entry : msgAttachmentImages) {
        if (auto a = extractImageAnalysis(entry)) out << std::move(*a);
    }
    return out;
}

std::optional<Json> ChatMessage::extractImageAnalysis(const Json& entry) {
    const Json* a = analysisOf(jr::member(entry, "infomation"));
    if (!a) a = analysisOf(jr::member(entry, "content_data"));
    return a ? std::optional<Json>(*a) : std::nullopt;
}

void ChatMessage::injectImageAnalysis(Json& entry, const Json& analysis) {
    if (!entry.is_object()) return;
    for (const char* key : {"infomation", "content_data"}) {
        auto it = entry.find(key);
        if (it != entry.end() && it->is_object()) {
            (*it)["imageAnalysis"] = analysis;
            return;
        }
    }
}

QCoro::Task<bool> ChatMessage::ensureImageAnalysis() { co_return false; }

std::optional<QString> ChatMessage::composeReasonTitle(const std::optional<QString>& category,
                                                       const std::optional<QString>& reason,
                                                       const std::optional<QString>& severity,
                                                       const std::optional<QString>& type,
                                                       const std::optional<QString>& verdict) {
    if (auto v = trimmedNonEmpty(verdict)) return v;
    if (auto r = trimmedNonEmpty(reason)) return r;
    if (type == QStringLiteral("NSFW")) return std::nullopt;
    QStringList parts;
    if (auto c = trimmedNonEmpty(category)) parts << *c;
    if (type == QStringLiteral("PROFANITY")) parts << label("ostrel_type_profanity");
    if (type == QStringLiteral("REPORT")) parts << label("ostrel_type_report");
    const char* severityKey = nullptr;
    if (severity == QStringLiteral("HIGH")) severityKey = "ostrel_severity_high";
    if (severity == QStringLiteral("MEDIUM")) severityKey = "ostrel_severity_medium";
    if (severity == QStringLiteral("LOW")) severityKey = "ostrel_severity_low";
    if (severityKey) {
        parts << korv_localization::getLocalizedLabelWithParams(QStringLiteral("ostrel_severity_line"),
                                                                {{QStringLiteral("severity"), label(severityKey)}});
    }
    if (parts.isEmpty()) return std::nullopt;
    return parts.join(QStringLiteral(" · "));
}

std::optional<QString> ChatMessage::composeVerdictReason(const Json& moderation) {
    std::optional<QString> category, type, severity, reason;
    if (const Json* o = jr::member(moderation, "ostrel"); o && o->is_object()) {
        category = jr::textFormOrNone(*o, "category");
        type = jr::textFormOrNone(*o, "type");
        severity = jr::textFormOrNone(*o, "severity");
    }
    if (const Json* llm = jr::member(moderation, "ostrel_llm"); llm && llm->is_object()) {
        reason = jr::textFormOrNone(*llm, "reason");
    }
    return composeReasonTitle(category, reason, severity, type, jr::textFormOrNone(moderation, "verdict_reason"));
}

std::optional<QString> ChatMessage::composeVerdictSummary(const Json& moderation) {
    const Json* llm = jr::member(moderation, "ostrel_llm");
    if (!llm || !llm->is_object()) return std::nullopt;
    return trimmedNonEmpty(jr::textFormOrNone(*llm, "summary"));
}

QList<KorvSchedule>& ChatMessage::getSchedulesFromPool() {
    korvSchedule.clear();
    const QString cached = getKorvPreferString(QStringLiteral("chat_TempKorvSchedule"), roomcode, msgcode);
    if (!cached.isEmpty()) {
        const Json list = Json::parse(cached.toStdString(), nullptr, false);
        if (list.is_array()) {
            QList<KorvSchedule> parsed;
            try {
                for (const Json& s : list) parsed << KorvSchedule::fromJson(s);
                korvSchedule << parsed;
            } catch (const std::exception&) {
                // Not a list of schedule maps: no cached schedules.
            }
        }
    }
    korvSchedule << SCHEDULE_INTERFACE_PROVIDER::instance().get_ChatSchedules(roomcode, msgcode);
    if (!korvSchedule.isEmpty()) {
        korvSchedule.removeIf([](const KorvSchedule& s) { return s.isDeleted(); });
        schedulesLoaded = true;
    }
    return korvSchedule;
}
