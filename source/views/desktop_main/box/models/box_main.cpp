#include "views/desktop_main/box/models/box_main.h"

#include "common/debug_log.h"
#include "common/korv_time_text.h"
#include "lib_data/korv_sqlite_db.h"
#include "library_statusManager/korv_interface_provider.h"
#include "models/json_read.h"

namespace jr = korv::json;
using korv::Json;

namespace {

QString textFormOf(const Json& map, const char* key) {
    const Json* v = jr::member(map, key);
    return jr::isNone(v) ? QString() : jr::textForm(*v);
}

korv::TimePoint requiredDate(const Json& map, const char* key) {
    const Json* v = jr::member(map, key);
    if (!v || !v->is_string()) throw korv::RecordParseError(std::string(key) + " is not a date text");
    const auto t = korv::parseDateTime(std::string_view(v->get_ref<const std::string&>()));
    if (!t) throw korv::RecordParseError(std::string(key) + " is not a date text");
    return *t;
}

std::optional<korv::TimePoint> optionalDate(const Json& map, const char* key) {
    const Json* v = jr::member(map, key);
    if (!v || !v->is_string()) return std::nullopt;
    return korv::parseDateTime(std::string_view(v->get_ref<const std::string&>()));
}

// A list member given as an array or as the JSON text of one.
Json listOf(const Json& map, const char* key, bool strict) {
    const Json* v = jr::member(map, key);
    if (!v) return Json::array();
    Json value = *v;
    if (value.is_string()) value = Json::parse(value.get<std::string>(), nullptr, false);
    if (!value.is_array()) {
        if (strict) throw korv::RecordParseError(std::string(key) + " is not a list");
        return Json::array();
    }
    for (const Json& e : value) {
        if (!e.is_object()) {
            if (strict) throw korv::RecordParseError(std::string(key) + " holds a non-object");
            return Json::array();
        }
    }
    return value;
}

QStringList tagsOf(const Json& map) {
    const Json* v = jr::member(map, "tags");
    QStringList out;
    if (!v) return out;
    if (v->is_array()) {
        for (const Json& e : *v) out << jr::textForm(e);
        return out;
    }
    if (!v->is_string()) throw korv::RecordParseError("tags is neither a list nor a text");
    const Json decoded = Json::parse(v->get<std::string>(), nullptr, false);
    if (decoded.is_array()) {
        for (const Json& e : decoded) out << jr::textForm(e);
        return out;
    }
    const QString text = QString::fromStdString(v->get<std::string>()).trimmed();
    if (!text.startsWith(QLatin1Char('[')) || !text.endsWith(QLatin1Char(']'))) return out;
    const QString inner = text.mid(1, text.size() - 2).trimmed();
    if (inner.isEmpty()) return out;
    for (const QString& piece : inner.split(QLatin1Char(','))) out << piece.trimmed();
    return out;
}

}  // namespace

BoxUserResponse BoxUserResponse::fromJson(const Json& map) {
    if (!map.is_object()) throw korv::RecordParseError("a box response is not a map");
    BoxUserResponse r;
    r._map = map;
    r.rescode = textFormOf(map, "rescode");
    r.boxcode = textFormOf(map, "boxcode");
    r.groupcode = textFormOf(map, "groupcode");
    r.sendercode = textFormOf(map, "sendercode");
    r.usercode = textFormOf(map, "usercode");
    const Json* response = jr::member(map, "response");
    if (response) {
        Json value = *response;
        if (value.is_string()) value = Json::parse(value.get<std::string>(), nullptr, false);
        if (value.is_array()) r.response = value;
    }
    r.tcomment = textFormOf(map, "tcomment");
    r.status = textFormOf(map, "status");
    if (const Json* d = jr::member(map, "del_yn"); !jr::isNone(d)) r.del_yn = jr::textForm(*d);
    r.modifydate = optionalDate(map, "modifydate");
    return r;
}

Json BoxUserResponse::toJson() const {
    Json out = _map.is_object() ? _map : Json::object();
    out["rescode"] = rescode.toStdString();
    out["boxcode"] = boxcode.toStdString();
    out["groupcode"] = groupcode.toStdString();
    out["sendercode"] = sendercode.toStdString();
    out["usercode"] = usercode.toStdString();
    out["response"] = response;
    out["tcomment"] = tcomment.toStdString();
    out["status"] = status.toStdString();
    out["del_yn"] = del_yn.toStdString();
    return out;
}

BoxMain BoxMain::fromJson(const Json& map) {
    if (!map.is_object()) throw korv::RecordParseError("a box is not a map");
    BoxMain b;
    b.boxcode = textFormOf(map, "boxcode");
    b.groupcode = textFormOf(map, "groupcode");
    b.usercode = textFormOf(map, "usercode");
    const Json* type = jr::member(map, "type");
    if (!type || !type->is_string()) throw korv::RecordParseError("type is not a text");
    b.type = QString::fromStdString(type->get<std::string>());
    if (b.type == QLatin1String("RCV_BOXMESSAGE")) b.type = QStringLiteral("BOXMESSAGE");
    if (b.type == QLatin1String("RCV_FORM_BOXMESSAGE")) b.type = QStringLiteral("FORM_BOXMESSAGE");
    const Json* title = jr::member(map, "title");
    if (!title || !title->is_string()) throw korv::RecordParseError("title is not a text");
    b.title = QString::fromStdString(title->get<std::string>());
    b.tags = tagsOf(map);
    b.desc = textFormOf(map, "desc");
    b.contents = listOf(map, "contents", false);
    b.options = listOf(map, "options", true);
    if (const Json* canvas = jr::member(map, "canvas"); !jr::isNone(canvas)) {
        Json value = canvas->is_string() ? Json::parse(canvas->get<std::string>()) : *canvas;
        if (!value.is_object()) throw korv::RecordParseError("canvas is not a map");
        b.canvas = std::move(value);
    }
    if (const Json* status = jr::member(map, "status"); !jr::isNone(status)) b.status = jr::textForm(*status);
    b.insertdate = requiredDate(map, "insertdate");
    b.moditydate = requiredDate(map, "moditydate");
    b.storedScheduledCloseDate = optionalDate(map, "scheduledclosedate");
    if (const Json* d = jr::member(map, "del_yn"); !jr::isNone(d)) b.del_yn = jr::textForm(*d);
    if (const Json* p = jr::member(map, "properties"); p && p->is_string() && !p->get<std::string>().empty()) {
        b.properties = QString::fromStdString(p->get<std::string>());
        const Json props = Json::parse(p->get<std::string>(), nullptr, false);
        if (!props.is_object()) throw korv::RecordParseError("properties is not a JSON object text");
        for (auto it = props.begin(); it != props.end(); ++it) {
            const QString key = QString::fromStdString(it.key()).toUpper();
            if (key == QLatin1String("RECEIVERS") && it->is_object()) {
                b.receiverUserCodes = jr::textFormList(*it, "userlist");
            } else if (key == QLatin1String("APPROVALSEQUENCE") && it->is_object()) {
                b.hasApproval = jr::boolean(*it, "hasapproval", false);
                if (const Json* seq = jr::member(*it, "approvalseq"); seq && seq->is_array()) {
                    for (const Json& e : *seq) b.approvalSequence << jr::textForm(e);
                }
            }
        }
    }
    if (const Json* info = jr::member(map, "approval_info"); !jr::isNone(info)) b.approval_info = *info;
    return b;
}

Json BoxMain::toJson() const {
    Json out = Json::object();
    out["boxcode"] = boxcode.toStdString();
    out["groupcode"] = groupcode.toStdString();
    out["usercode"] = usercode.toStdString();
    out["type"] = type.toStdString();
    out["title"] = title.toStdString();
    out["tags"] = Json::array();
    for (const QString& t : tags) out["tags"].push_back(t.toStdString());
    out["desc"] = desc.toStdString();
    out["contents"] = contents;
    out["options"] = options;
    out["canvas"] = canvas ? *canvas : Json();
    out["status"] = status ? Json(status->toStdString()) : Json();
    out["insertdate"] = korv::formatUtcText(insertdate).toStdString();
    out["moditydate"] = korv::formatUtcText(moditydate).toStdString();
    const auto deadline = scheduledCloseDate();
    out["scheduledclosedate"] = deadline ? Json(korv::formatIsoDateTime(*deadline, true).toStdString()) : Json();
    out["del_yn"] = del_yn.toStdString();
    out["properties"] = properties.toStdString();
    out["approval_info"] = approval_info ? *approval_info : Json();
    return out;
}

std::optional<korv::TimePoint> BoxMain::scheduledCloseDate() const {
    if (isFormBox()) return std::nullopt;
    return storedScheduledCloseDate;
}

QCoro::Task<QList<std::shared_ptr<BoxUserResponse>>> BoxMain::getResponses(QString desc, bool replaceAll,
                                                                            bool useOnlyPool) {
    Q_UNUSED(desc);
    Q_UNUSED(replaceAll);
    Q_UNUSED(useOnlyPool);
    if (!type.contains(QLatin1String("MESSAGE"))) co_return {};
    // The response pool fills this list; until it exists the held list stands.
    co_return QList<std::shared_ptr<BoxUserResponse>>(responseList);
}

namespace model_box_main {

QCoro::Task<bool> recordBox(QList<BoxMain> boxes) {
    if (boxes.isEmpty() || korv::box_sync::logoutFlushRunning()) co_return true;
    KorvDatabaseHelper::Rows rows;
    for (const BoxMain& b : boxes) {
        rows.push_back(Json{{"boxcode", b.boxcode.toStdString()},
                            {"groupcode", b.groupcode.toStdString()},
                            {"usercode", b.usercode.toStdString()},
                            {"type", b.type.toStdString()},
                            {"data", b.toJson().dump()}});
    }
    co_return co_await KorvDatabaseHelper::instance().upsertBatchRawSQL(QStringLiteral("recordBox"), rows,
                                                                      QStringLiteral("korv_boxpool"),
                                                                      QStringLiteral("boxcode"));
}

QCoro::Task<bool> recordBoxResponse(QList<BoxUserResponse> responses) {
    if (responses.isEmpty() || korv::box_sync::logoutFlushRunning()) co_return true;
    KorvDatabaseHelper::Rows rows;
    for (const BoxUserResponse& r : responses) {
        rows.push_back(Json{{"responsecode", r.rescode.toStdString()},
                            {"boxcode", r.boxcode.toStdString()},
                            {"groupcode", r.groupcode.toStdString()},
                            {"usercode", r.usercode.toStdString()},
                            {"data", r.toJson().dump()}});
    }
    co_return co_await KorvDatabaseHelper::instance().upsertBatchRawSQL(QStringLiteral("recordBoxResponse"), rows,
                                                                      QStringLiteral("korv_boxresponsepool"),
                                                                      QStringLiteral("responsecode"));
}

void noteBoxFetchSkipped(const QString& label) { qaivDebugBOX(QStringLiteral("박스 조회 건너뜀: ") + label); }

std::optional<korv::box_sync::BoxSyncSession> boxFetchStartScopeNow(const korv::TaskContext& context,
                                                                    const QString& label) {
    const QString user = KORV_INTERFACE_PROVIDER::instance().loginUserInfo().userCode;
    const qint64 epoch = korv::box_sync::localDataEpoch();
    const auto own = context.get<korv::box_sync::BoxSyncSession>(korv::box_sync::kBoxSyncScopeKey);
    const bool stale = own && (own->userCode != user || own->epoch != epoch);
    if (user.isEmpty() || user == QLatin1String("0") || korv::box_sync::logoutFlushRunning() || stale) {
        noteBoxFetchSkipped(label);
        return std::nullopt;
    }
    return korv::box_sync::BoxSyncSession{user, epoch};
}

bool boxFetchResultMayApplyNow(const korv::box_sync::BoxSyncSession& scope, const QString& label) {
    const bool ok = korv::box_sync::boxFetchResultMayApply(scope, korv::box_sync::localDataEpoch(),
                                                           korv::box_sync::logoutFlushRunning(),
                                                           KORV_INTERFACE_PROVIDER::instance().loginUserInfo().userCode);
    if (!ok) noteBoxFetchSkipped(label);
    return ok;
}

}  // namespace model_box_main
