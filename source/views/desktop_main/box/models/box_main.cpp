#include "views/desktop_main/box/models/box_main.h"

#include <algorithm>
#include <random>

#include <QSet>

#include "common/debug_log.h"
#include "common/korv_time_text.h"
#include "lib_data/box_sync/box_sync_session.h"
#include "lib_data/korv_sqlite_db.h"
#include "library_statusManager/korv_interface_provider.h"
#include "models/json_read.h"
#include "models/user.h"
#include "views/desktop_main/box/models/box_pools.h"

namespace jr = korv::json;
using korv::Json;

namespace box_main_detail {

[[noreturn]] void fail(const std::string& what) { throw korv::RecordParseError(what); }

// A code: the value's text form; missing or null stays empty.
QString codeOf(const Json& map, const char* key) {
    const Json* v = jr::member(map, key);
    return jr::isNone(v) ? QString() : jr::textForm(*v);
}

QString requiredText(const Json& map, const char* key) {
    const Json* v = jr::member(map, key);
    if (!v || !v->is_string()) fail(std::string(key) + " is not a text");
    return jr::qstr(v->get_ref<const std::string&>());
}

korv::TimePoint requiredDate(const Json& map, const char* key) {
    const Json* v = jr::member(map, key);
    if (!v || !v->is_string()) fail(std::string(key) + " is not a date text");
    const auto t = korv::parseDateTime(std::string_view(v->get_ref<const std::string&>()));
    if (!t) fail(std::string(key) + " is not a date text");
    return *t;
}

std::optional<korv::TimePoint> optionalDate(const Json& map, const char* key) {
    const Json* v = jr::member(map, key);
    if (jr::isNone(v)) return std::nullopt;
    const QString text = jr::textForm(*v);
    if (text.isEmpty()) return std::nullopt;
    return korv::parseDateTime(QStringView(text));
}

Json dateText(korv::TimePoint t) { return jr::jtext(korv::formatUtcText(t)); }
Json optionalDateText(const std::optional<korv::TimePoint>& t) { return t ? dateText(*t) : Json(); }

Json textArray(const QStringList& list) {
    Json out = Json::array();
    for (const QString& s : list) out.push_back(jr::utf8(s));
    return out;
}

// A list of objects given as an array or as its JSON text.
std::optional<Json> objectListOf(const Json& value) {
    Json list = value;
    if (list.is_string()) list = Json::parse(list.get_ref<const std::string&>(), nullptr, false);
    if (!list.is_array()) return std::nullopt;
    for (const Json& e : list) {
        if (!e.is_object()) return std::nullopt;
    }
    return list;
}

QStringList tagsOf(const Json& map) {
    const Json* v = jr::member(map, "tags");
    QStringList out;
    if (!v) return out;
    if (v->is_array()) {
        for (const Json& e : *v) out << jr::textForm(e);
        return out;
    }
    if (!v->is_string()) fail("tags is neither a list nor a text");
    const Json decoded = Json::parse(v->get_ref<const std::string&>(), nullptr, false);
    if (decoded.is_array()) {
        for (const Json& e : decoded) out << jr::textForm(e);
        return out;
    }
    const QString text = jr::qstr(v->get_ref<const std::string&>()).trimmed();
    if (!text.startsWith(QLatin1Char('[')) || !text.endsWith(QLatin1Char(']'))) return out;
    const QString inner = text.mid(1, text.size() - 2).trimmed();
    if (inner.isEmpty()) return out;
    for (const QString& piece : inner.split(QLatin1Char(','))) out << piece.trimmed();
    return out;
}

QStringList sequenceOf(const Json& map, const char* key) {
    QStringList out;
    const Json* v = jr::member(map, key);
    if (!v || !v->is_array()) return out;
    for (const Json& e : *v) {
        if (!e.is_null()) out << jr::textForm(e);
    }
    return out;
}

bool settingTrue(const Json* v) {
    if (!v) return false;
    if (v->is_boolean()) return v->get<bool>();
    if (v->is_number()) return *v == Json(1);
    if (v->is_string()) {
        const std::string& s = v->get_ref<const std::string&>();
        return s == "Y" || s == "1" || s == "true";
    }
    return false;
}

bool notifySetting(const Json& map) {
    const Json* v = jr::member(map, "settings");
    if (jr::isNone(v)) return false;
    Json settings = *v;
    if (settings.is_string()) settings = Json::parse(settings.get_ref<const std::string&>(), nullptr, false);
    if (!settings.is_object()) return false;
    return settingTrue(jr::member(settings, "notifyOnResponse"));
}

QString signedInCode() { return KORV_INTERFACE_PROVIDER::instance().loginUserInfo().userCode; }


int parentIndexOf(const Json& item) {
    const Json* v = jr::member(item, "parentindex");
    if (jr::isNone(v)) return -1;
    return static_cast<int>(jr::parseInt(QStringView(jr::textForm(*v))).value_or(-1));
}

QString textOfMember(const Json& item, const char* key) {
    const Json* v = jr::member(item, key);
    return v ? jr::textForm(*v) : QStringLiteral("null");
}

qint64 rescodeNumber(const QString& code) { return jr::parseInt(QStringView(code)).value_or(0); }

void sortNewestFirst(QList<BoxResponsePtr>& list) {
    std::stable_sort(list.begin(), list.end(),
                     [](const BoxResponsePtr& a, const BoxResponsePtr& b) { return a->moditydate > b->moditydate; });
}

}  // namespace box_main_detail

using namespace box_main_detail;

// ---------------------------------------------------------------------------
// Approval information

ApprovalInfo ApprovalInfo::fromJson(const Json& map) {
    if (!map.is_object()) fail("approval_info is not a map");
    auto texts = [&](const char* key) {
        const Json* v = jr::member(map, key);
        if (!v || !v->is_array()) fail(std::string("approval_info ") + key + " is not a list");
        QStringList out;
        for (const Json& e : *v) {
            if (!e.is_string()) fail(std::string("approval_info ") + key + " holds a non-text");
            out << jr::qstr(e.get_ref<const std::string&>());
        }
        return out;
    };
    auto integer = [&](const char* key) {
        const Json* v = jr::member(map, key);
        if (!v || !v->is_number_integer()) fail(std::string("approval_info ") + key + " is not an integer");
        return v->get<int>();
    };
    auto boolean = [&](const char* key) {
        const Json* v = jr::member(map, key);
        if (!v || !v->is_boolean()) fail(std::string("approval_info ") + key + " is not a boolean");
        return v->get<bool>();
    };
    ApprovalInfo a;
    a.approval = texts("approval");
    a.forward = texts("forward");
    a.approval_count = integer("approval_count");
    a.approval_order = integer("approval_order");
    a.approval_status = requiredText(map, "approval_status");
    const Json* turn = jr::member(map, "approval_order_usercode");
    if (!turn || (!turn->is_null() && !turn->is_string())) fail("approval_info approval_order_usercode");
    if (turn->is_string()) a.approval_order_usercode = jr::qstr(turn->get_ref<const std::string&>());
    a.requset_user_response = integer("requset_user_response");
    a.this_user_response = integer("this_user_response");
    a.this_user_response_status = requiredText(map, "this_user_response_status");
    a.isapprovaltarget = boolean("isapprovaltarget");
    a.isforwardtarget = boolean("isforwardtarget");
    return a;
}

Json ApprovalInfo::toJson() const {
    Json out = Json::object();
    jr::ObjectWriter w(out, 11);
    w.add("approval", textArray(approval));
    w.add("forward", textArray(forward));
    w.add("approval_count", approval_count);
    w.add("approval_order", approval_order);
    w.add("approval_status", approval_status);
    w.add("approval_order_usercode", jr::optText(approval_order_usercode));
    w.add("requset_user_response", requset_user_response);
    w.add("this_user_response", this_user_response);
    w.add("this_user_response_status", this_user_response_status);
    w.add("isapprovaltarget", isapprovaltarget);
    w.add("isforwardtarget", isforwardtarget);
    return out;
}

bool ApprovalInfo::isApprovalFinished() const {
    return approval_status == QLatin1String("APPROVED") || approval_status == QLatin1String("REJECTED");
}

// ---------------------------------------------------------------------------
// Responses

BoxUserResponse BoxUserResponse::fromJson(const Json& map) {
    if (!map.is_object()) fail("a box response is not a map");
    BoxUserResponse r;
    if (const Json* v = jr::member(map, "response"); !jr::isNone(v) && !(v->is_string() && v->get_ref<const std::string&>().empty())) {
        const auto list = objectListOf(*v);
        if (!list) fail("response is not a list of objects");
        r.response = *list;
    }
    if (const Json* v = jr::member(map, "sketch"); !jr::isNone(v) && !(v->is_string() && v->get_ref<const std::string&>().empty())) {
        r.sketch = objectListOf(*v).value_or(Json::array());
    }
    r.rescode = codeOf(map, "rescode");
    r.groupcode = codeOf(map, "groupcode");
    r.boxcode = codeOf(map, "boxcode");
    r.sendercode = codeOf(map, "sendercode");
    r.usercode = codeOf(map, "usercode");
    const QString del = codeOf(map, "del_yn");
    r.del_yn = del.isEmpty() ? QStringLiteral("N") : del;
    r.tcomment = codeOf(map, "tcomment");
    r.status = requiredText(map, "status");
    r.insertdate = requiredDate(map, "insertdate");
    r.moditydate = requiredDate(map, "moditydate");
    r.responsedate = optionalDate(map, "responsedate");
    return r;
}

Json BoxUserResponse::toJson() const {
    Json out = Json::object();
    jr::ObjectWriter w(out, 13);
    w.add("rescode", rescode);
    w.add("groupcode", groupcode);
    w.add("sendercode", sendercode);
    w.add("boxcode", boxcode);
    w.add("usercode", usercode);
    w.add("response", response);
    w.add("tcomment", tcomment);
    w.add("sketch", sketch);
    w.add("status", status);
    w.add("insertdate", dateText(insertdate));
    w.add("moditydate", dateText(moditydate));
    w.add("responsedate", optionalDateText(responsedate));
    w.add("del_yn", del_yn);
    return out;
}

BoxUserResponse BoxUserResponse::reset(const QString& rescode, const QString& groupcode, const QString& sendercode,
                                       const QString& usercode, const QString& boxcode) {
    BoxUserResponse r;
    r.rescode = rescode;
    r.groupcode = groupcode;
    r.sendercode = sendercode;
    r.usercode = usercode;
    r.boxcode = boxcode;
    r.insertdate = korv::nowMicros();
    r.moditydate = r.insertdate;
    return r;
}

BoxUserResponse BoxUserResponse::copyWith(std::optional<Json> newSketch, std::optional<QString> tComment) const {
    BoxUserResponse r = *this;
    if (newSketch) r.sketch = *newSketch;
    if (tComment) r.tcomment = *tComment;
    r.statusWriteGeneration = 0;
    r.submissionDateFloor.reset();
    return r;
}

void BoxUserResponse::setData(const BoxUserResponse& newer) {
    usercode = newer.usercode;
    response = newer.response;
    tcomment = newer.tcomment;
    sketch = newer.sketch;
    status = newer.status;
    insertdate = newer.insertdate;
    moditydate = newer.moditydate;
    const bool olderThanFloor = submissionDateFloor && newer.responsedate && *newer.responsedate <= *submissionDateFloor;
    if (!olderThanFloor) responsedate = newer.responsedate;
    del_yn = newer.del_yn;
}

bool BoxUserResponse::hasWrittenContent() const {
    if (!sketch.empty() || !tcomment.trimmed().isEmpty()) return true;
    for (const Json& entry : response) {
        const Json* v = jr::member(entry, "value");
        if (jr::isNone(v)) continue;
        if (v->is_string()) {
            if (!jr::qstr(v->get_ref<const std::string&>()).trimmed().isEmpty()) return true;
        } else if (v->is_array() || v->is_object()) {
            if (!v->empty()) return true;
        } else {
            return true;
        }
    }
    return false;
}

Json BoxUserResponse::getSketchData(int page) const {
    Json out = Json::array();
    const QString pageText = QString::number(page);
    for (const Json& entry : sketch) {
        const Json* data = jr::member(entry, "content_data");
        if (!data || !data->is_array() || data->empty()) continue;
        for (const Json& element : *data) {
            const Json* p = jr::member(element, "pageindex");
            if (p && jr::textForm(*p) == pageText) {
                const Json* user = jr::member(entry, "usercode");
                out.push_back(Json{{"usercode", user ? *user : Json()}, {"sketch_information", element}});
                break;
            }
        }
    }
    return out;
}

std::shared_ptr<BoxMain> BoxUserResponse::getParent() {
    if (BoxPtr pooled = BoxPools::instance().box(boxcode)) {
        _pooledParent = pooled;
        _copiedParent.reset();
        return pooled;
    }
    if (_copiedParent) return _copiedParent;
    return _pooledParent.lock();
}

std::shared_ptr<BoxMain> BoxUserResponse::getCopiedParent() {
    const BoxPtr pooled = BoxPools::instance().box(boxcode);
    if (!pooled) return nullptr;
    auto copy = std::make_shared<BoxMain>(BoxMain::fromJson(pooled->toJson()));
    copy->_refreshResponseListFromPool();
    _copiedParent = copy;
    return copy;
}

BoxResponseFacts BoxUserResponse::toFacts() const {
    BoxResponseFacts f;
    f.rescode = rescode;
    f.boxcode = boxcode;
    f.groupcode = groupcode;
    f.usercode = usercode;
    f.status = status;
    f.del_yn = del_yn;
    f.tcomment = tcomment;
    f.response = response;
    f.sketchCount = static_cast<int>(sketch.size());
    f.insertdate = insertdate;
    f.moditydate = moditydate;
    return f;
}

std::optional<BoxResponsePtr> selectPriorityResponse(const QList<BoxResponsePtr>& responses) {
    QList<BoxResponsePtr> kept;
    for (const BoxResponsePtr& r : responses) {
        if (r->del_yn != QLatin1String("Y") && !r->isTemporary()) kept << r;
    }
    if (kept.isEmpty()) return std::nullopt;
    std::stable_sort(kept.begin(), kept.end(), [](const BoxResponsePtr& a, const BoxResponsePtr& b) {
        return rescodeNumber(a->rescode) < rescodeNumber(b->rescode);
    });
    for (const BoxResponsePtr& r : kept) {
        if (r->status != QLatin1String("DONE")) return r;
    }
    return kept.last();
}

std::optional<Json> responseEntryForContent(const BoxUserResponse* response, const Json& content) {
    if (!response) return std::nullopt;
    const Json* page = jr::member(content, "pageindex");
    const Json* index = jr::member(content, "index");
    const Json* parent = jr::member(content, "parentindex");
    auto same = [](const Json* a, const Json* b) { return a && b && *a == *b; };
    for (const Json& entry : response->response) {
        if (same(jr::member(entry, "pageindex"), page) && same(jr::member(entry, "index"), index) &&
            same(jr::member(entry, "parentindex"), parent)) {
            return entry;
        }
    }
    return std::nullopt;
}

std::optional<Json> responseValueForContent(const BoxUserResponse* response, const Json& content) {
    const auto entry = responseEntryForContent(response, content);
    if (!entry) return std::nullopt;
    const Json* v = jr::member(*entry, "value");
    return v ? std::optional<Json>(*v) : std::nullopt;
}

bool hasRecentSubmit(const QList<BoxResponsePtr>& responses) {
    std::optional<korv::TimePoint> latest;
    for (const BoxResponsePtr& r : responses) {
        if (r->del_yn == QLatin1String("Y") || r->status != QLatin1String("DONE")) continue;
        const korv::TimePoint t = r->responsedate.value_or(r->moditydate);
        if (!latest || t > *latest) latest = t;
    }
    if (!latest) return false;
    const korv::TimePoint now = korv::nowMicros();
    return *latest <= now && now - *latest < std::chrono::hours(12);
}

bool boxHasDeadlineResponseItems(const Json& contents) {
    if (!contents.is_array()) return false;
    for (const Json& item : contents) {
        if (!jr::member(item, "bnecessity")) continue;
        const Json* type = jr::member(item, "type");
        if (type && *type == Json("image")) {
            const Json* accepts = jr::member(item, "acceptsinput");
            if (accepts && ((accepts->is_boolean() && !accepts->get<bool>()) || (accepts->is_number() && *accepts == Json(0)))) {
                continue;
            }
        }
        return true;
    }
    return false;
}

// ---------------------------------------------------------------------------
// Boxes

BoxMain BoxMain::fromJson(const Json& map) {
    if (!map.is_object()) fail("a box is not a map");
    BoxMain b;
    b.tags = tagsOf(map);
    if (const Json* v = jr::member(map, "contents")) b.contents = objectListOf(*v).value_or(Json::array());
    if (const Json* v = jr::member(map, "options")) {
        const auto options = objectListOf(*v);
        if (!options) fail("options is not a list of objects");
        b.options = *options;
    }
    if (const Json* canvas = jr::member(map, "canvas"); !jr::isNone(canvas)) {
        Json value = *canvas;
        if (value.is_string()) {
            value = Json::parse(value.get_ref<const std::string&>(), nullptr, false);
            if (value.is_discarded()) fail("canvas is not JSON text");
        }
        if (!value.is_object()) fail("canvas is not a map");
        b.canvas = std::move(value);
    }
    b.boxcode = codeOf(map, "boxcode");
    b.groupcode = codeOf(map, "groupcode");
    b.usercode = codeOf(map, "usercode");
    b.receivers.boxcode = b.boxcode;
    b.receivers.groupcode = b.groupcode;
    if (const Json* p = jr::member(map, "properties");
        !jr::isNone(p) && !(p->is_string() && p->get_ref<const std::string&>().empty())) {
        if (!p->is_string()) fail("properties is not a text");
        const Json props = Json::parse(p->get_ref<const std::string&>(), nullptr, false);
        if (!props.is_object()) fail("properties is not a JSON object text");
        for (auto it = props.begin(); it != props.end(); ++it) {
            const QString key = jr::qstr(it.key()).toUpper();
            if (it->is_null()) continue;
            if (key == QLatin1String("RECEIVERS")) {
                b.receivers = it->is_object() ? BoxReciversObject::fromJson(b.boxcode, *it) : BoxReciversObject{};
                if (!it->is_object()) b.receivers.boxcode = b.boxcode;
            } else if (key == QLatin1String("APPROVALSEQUENCE")) {
                const Json* has = jr::member(*it, "hasapproval");
                if (!jr::isNone(has) && !has->is_boolean()) fail("hasapproval is not a boolean");
                b.hasApproval = !jr::isNone(has) && has->get<bool>();
                b.approvalSequence = sequenceOf(*it, "approvalseq");
                b.forwardSequence = sequenceOf(*it, "forwardseq");
            }
        }
    }
    b.notifyOnResponse = notifySetting(map);
    if (const Json* c = jr::member(map, "contentcompatibility"); !jr::isNone(c)) {
        if (c->is_string()) {
            const Json decoded = Json::parse(c->get_ref<const std::string&>(), nullptr, false);
            if (!decoded.is_discarded()) b.contentRequirements = decoded;
        } else {
            b.contentRequirements = *c;
        }
    }
    b.type = requiredText(map, "type");
    if (b.type == QLatin1String("RCV_BOXMESSAGE")) b.type = QStringLiteral("BOXMESSAGE");
    if (b.type == QLatin1String("RCV_FORM_BOXMESSAGE")) b.type = QStringLiteral("FORM_BOXMESSAGE");
    b.title = requiredText(map, "title");
    b.desc = codeOf(map, "desc");
    if (const Json* status = jr::member(map, "status"); !jr::isNone(status)) {
        if (!status->is_string()) fail("status is not a text");
        b.status = jr::qstr(status->get_ref<const std::string&>());
    }
    b.insertdate = requiredDate(map, "insertdate");
    b.moditydate = requiredDate(map, "moditydate");
    b.lastResponseAt = optionalDate(map, "lastresponseat");
    const QString del = codeOf(map, "del_yn");
    b.del_yn = del.isEmpty() ? QStringLiteral("N") : del;
    b.storedScheduledCloseDate = optionalDate(map, "scheduledclosedate");
    if (const Json* info = jr::member(map, "approval_info"); !jr::isNone(info)) b._approvalInfo = ApprovalInfo::fromJson(*info);
    return b;
}

QString BoxMain::propertiesText() const {
    Json sequence = Json::object();
    {
        jr::ObjectWriter w(sequence, 3);
        w.add("hasapproval", hasApproval);
        w.add("approvalseq", textArray(approvalSequence));
        w.add("forwardseq", textArray(forwardSequence));
    }
    Json props = Json::object();
    jr::ObjectWriter w(props, 2);
    w.add("receivers", receivers.toJson());
    w.add("approvalsequence", std::move(sequence));
    return jr::qstr(props.dump());
}

Json BoxMain::toJson() const {
    Json out = Json::object();
    jr::ObjectWriter w(out, 24);
    w.add("boxcode", boxcode);
    w.add("groupcode", groupcode);
    w.add("usercode", usercode);
    w.add("type", type);
    w.add("title", title);
    w.add("tags", textArray(tags));
    w.add("desc", desc);
    w.add("contents", contents);
    w.add("options", options);
    w.add("canvas", canvas ? *canvas : Json());
    w.add("status", jr::optText(status));
    w.add("insertdate", dateText(insertdate));
    w.add("moditydate", dateText(moditydate));
    w.add("lastresponseat", optionalDateText(lastResponseAt));
    const auto deadline = scheduledCloseDate();
    w.add("scheduledclosedate", deadline ? jr::jtext(korv::formatIsoDateTime(*deadline, true)) : Json());
    w.add("del_yn", del_yn);
    Json settings = Json::object();
    settings["notifyOnResponse"] = notifyOnResponse;
    w.add("settings", std::move(settings));
    if (contentRequirements) w.add("contentcompatibility", *contentRequirements);
    w.add("properties", propertiesText());
    w.add("hasapproval", hasApproval);
    w.add("approvalseq", textArray(approvalSequence));
    w.add("forwardseq", textArray(forwardSequence));
    const auto info = approval_info();
    w.add("approval_info", info ? info->toJson() : Json());
    return out;
}

BoxMain BoxMain::reset(const QString& groupcode, const QString& usercode) {
    BoxMain b;
    b.boxcode = QStringLiteral("0");
    b.groupcode = groupcode;
    b.usercode = usercode;
    b.type = QStringLiteral("PRIVATE");
    b.insertdate = korv::nowMicros();
    b.moditydate = b.insertdate;
    b.receivers.groupcode = groupcode;
    b.receivers.boxcode = b.boxcode;
    return b;
}

void BoxMain::setData(const BoxMain& newer) {
    type = newer.type;
    title = newer.title;
    tags = newer.tags;
    desc = newer.desc;
    contents = newer.contents;
    options = newer.options;
    canvas = newer.canvas;
    status = newer.status;
    insertdate = newer.insertdate;
    moditydate = newer.moditydate;
    lastResponseAt = newer.lastResponseAt;
    storedScheduledCloseDate = newer.isFormBox() ? std::nullopt : newer.storedScheduledCloseDate;
    del_yn = newer.del_yn;
    receivers = newer.receivers;
    hasApproval = newer.hasApproval;
    approvalSequence = newer.approvalSequence;
    forwardSequence = newer.forwardSequence;
    notifyOnResponse = newer.notifyOnResponse;
    contentRequirements = newer.contentRequirements;
    _approvalInfo.reset();
}

QList<QList<std::pair<QString, QVariant>>> BoxMain::summery() const {
    auto date = [](korv::TimePoint t) { return QVariant(korv::formatUtcText(t)); };
    QList<std::pair<QString, QVariant>> m{
        {QStringLiteral("class"), QStringLiteral("BoxMain")},
        {QStringLiteral("boxcode"), boxcode},
        {QStringLiteral("groupcode"), groupcode},
        {QStringLiteral("usercode"), usercode},
        {QStringLiteral("type"), type},
        {QStringLiteral("title"), title},
        {QStringLiteral("tags"), tags},
        {QStringLiteral("description"), desc},
        {QStringLiteral("contents.length"), static_cast<int>(contents.size())},
        {QStringLiteral("options.length"), static_cast<int>(options.size())},
        {QStringLiteral("canvas"), canvas ? QVariant(jr::qstr(canvas->dump())) : QVariant()},
        {QStringLiteral("status"), status ? QVariant(*status) : QVariant()},
        {QStringLiteral("insertdate"), date(insertdate)},
        {QStringLiteral("modifydate"), date(moditydate)},
        {QStringLiteral("lastresponseat"), lastResponseAt ? date(*lastResponseAt) : QVariant()},
        {QStringLiteral("del_yn"), del_yn},
        {QStringLiteral("receivers"), jr::qstr(receivers.toJson().dump())},
        {QStringLiteral("hasapproval"), hasApproval},
        {QStringLiteral("approvalseq"), approvalSequence},
        {QStringLiteral("forwardseq"), forwardSequence}};
    return {m};
}

Json BoxMain::duplicateJson() const {
    static std::mt19937 generator{std::random_device{}()};
    std::uniform_int_distribution<int> fiveDigits(10000, 99999);
    Json copy = toJson();
    copy["boxcode"] = "temporary_boxcode_" + std::to_string(fiveDigits(generator));
    copy["type"] = "PRIVATE";
    copy["scheduledclosedate"] = nullptr;
    copy["title"] = jr::utf8(title + QStringLiteral("_사본"));
    return copy;
}

std::optional<korv::TimePoint> BoxMain::scheduledCloseDate() const {
    if (isFormBox()) return std::nullopt;
    return storedScheduledCloseDate;
}

// ---- rules

bool BoxMain::isSubmissionDeadlineElapsed() const {
    const auto deadline = scheduledCloseDate();
    return deadline && !(korv::nowMicros() < *deadline);
}

bool BoxMain::isResponseLocked() const {
    return status && (*status == QLatin1String("LOCKED") || *status == QLatin1String("CLOSED"));
}

bool BoxMain::canModifySubmission() const {
    if (status && *status == QLatin1String("CLOSED")) return false;
    return !isSubmissionDeadlineElapsed();
}

bool BoxMain::canEditInputForm() const {
    return !type.contains(QLatin1String("FORM_BOXMESSAGE")) && !isSubmissionDeadlineElapsed();
}

bool BoxMain::isInformationalMessage() const {
    if (!type.contains(QLatin1String("BOXMESSAGE")) || hasApproval) return false;
    if (type.contains(QLatin1String("FORM_BOXMESSAGE"))) return true;
    return !hasResponseInputItems();
}

bool BoxMain::hasResponseInputItems() const { return boxHasDeadlineResponseItems(contents); }

bool BoxMain::hasInputItems() const {
    if (!contents.is_array() || contents.empty()) return false;
    return std::any_of(contents.begin(), contents.end(), [](const Json& i) { return jr::member(i, "bnecessity"); });
}

bool BoxMain::canManageResponseLock() const {
    return type == QLatin1String("BOXMESSAGE") && !isInformationalMessage() && canModifySubmission();
}

bool BoxMain::showResponseLock() const {
    if (type.contains(QLatin1String("FORM_BOXMESSAGE"))) return false;
    return !isInformationalMessage() && isResponseLocked() && !isSubmissionDeadlineElapsed();
}

bool BoxMain::isReceivedBox() const { return usercode != signedInCode(); }

// ---- responses

void BoxMain::setResponseList(QList<BoxResponsePtr> list) const {
    _responseList = std::move(list);
    _approvalInfo.reset();
}

QList<BoxResponsePtr> BoxMain::_refreshResponseListFromPool() const {
    setResponseList(BoxPools::instance().responsesOfBox(boxcode));
    return _responseList;
}

std::optional<BoxResponsePtr> BoxMain::getResponseByresCode(const std::optional<QString>& code) const {
    if (!code) return std::nullopt;
    QList<BoxResponsePtr> found;
    for (const BoxResponsePtr& r : _responseList) {
        if (r->rescode == *code) found << r;
    }
    if (found.isEmpty()) return std::nullopt;
    sortNewestFirst(found);
    return found.first();
}

QList<BoxResponsePtr> BoxMain::getResponsesByUserCode(const QString& code) const {
    QList<BoxResponsePtr> found;
    for (const BoxResponsePtr& r : _responseList) {
        if (r->usercode == code) found << r;
    }
    sortNewestFirst(found);
    return found;
}

int BoxMain::getResponseCountByUser(const QString& code) const {
    return static_cast<int>(std::count_if(_responseList.begin(), _responseList.end(), [&](const BoxResponsePtr& r) {
        return r->usercode == code && r->del_yn != QLatin1String("Y") && !r->isTemporary();
    }));
}

QString BoxMain::getStatusByUser(const QString& code) const {
    QList<BoxResponsePtr> mine;
    for (const BoxResponsePtr& r : _responseList) {
        if (r->usercode == code && r->del_yn != QLatin1String("Y")) mine << r;
    }
    if (mine.isEmpty()) return QStringLiteral("UNREAD");
    const auto priority = selectPriorityResponse(mine);
    return priority ? (*priority)->status : mine.first()->status;
}

QString BoxMain::getStatus() const {
    if (hasApproval) {
        const bool finished = status && (*status == QLatin1String("APPROVED") || *status == QLatin1String("DONE") ||
                                         *status == QLatin1String("REJECTED"));
        return finished ? QStringLiteral("DONE") : QStringLiteral("WORKING");
    }
    for (const BoxResponsePtr& r : _responseList) {
        if (r->status != QLatin1String("DONE") && r->status != QLatin1String("REJECT")) return QStringLiteral("WORKING");
    }
    return QStringLiteral("DONE");
}

// ---- approval information

std::optional<ApprovalInfo> BoxMain::approval_info() const {
    if (!_approvalInfo && hasApproval) return getApprovalInfo();
    return _approvalInfo;
}

std::optional<ApprovalInfo> BoxMain::getApprovalInfo() const {
    if (!hasApproval) {
        const bool hasBlock = contents.is_array() && std::any_of(contents.begin(), contents.end(), [](const Json& i) {
                                  const Json* t = jr::member(i, "type");
                                  return t && *t == Json("approval");
                              });
        if (hasBlock) const_cast<BoxMain*>(this)->hasApproval = true;
        return std::nullopt;
    }
    const Json* block = nullptr;
    if (contents.is_array()) {
        for (const Json& item : contents) {
            const Json* t = jr::member(item, "type");
            if (t && *t == Json("approval") && parentIndexOf(item) < 0) {
                block = &item;
                break;
            }
        }
    }
    const QString me = signedInCode();
    int order = 0;
    int ownerAt = -1;
    int mineAt = -1;
    QString myStatus = QStringLiteral("UNDEFINED");
    if (block) {
        const QString blockIndex = textOfMember(*block, "index");
        QList<const Json*> approvalSlots;
        for (const Json& item : contents) {
            if (approvalSlots.size() >= approvalSequence.size()) break;
            const Json* p = jr::member(item, "parentindex");
            if (p && jr::textForm(*p) == blockIndex) approvalSlots << &item;
        }
        const QList<BoxResponsePtr> list = _refreshResponseListFromPool();
        for (int i = 0; i < list.size(); ++i) {
            if (list[i]->usercode == usercode) ownerAt = i;
            if (list[i]->usercode == me) mineAt = i;
        }
        if (mineAt >= 0) myStatus = list[mineAt]->status;
        if (ownerAt >= 0) {
            const Json& entries = list[ownerAt]->response;
            for (const Json* slot : approvalSlots) {
                const Json* t = jr::member(*slot, "type");
                if (!t || *t != Json("signature")) break;
                const QString slotIndex = textOfMember(*slot, "index");
                const Json* match = nullptr;
                int matches = 0;
                for (const Json& e : entries) {
                    if (textOfMember(e, "index") == slotIndex) {
                        match = &e;
                        ++matches;
                    }
                }
                if (matches != 1) break;
                const Json* v = jr::member(*match, "value");
                if (!v || !v->is_string() || jr::qstr(v->get_ref<const std::string&>()).trimmed().isEmpty()) break;
                ++order;
            }
        }
    }
    ApprovalInfo a;
    a.approval = approvalSequence;
    a.forward = forwardSequence;
    a.approval_count = static_cast<int>(approvalSequence.size());
    a.approval_order = order;
    if (status && (*status == QLatin1String("REJECTED") || *status == QLatin1String("APPROVED"))) {
        a.approval_status = *status;
    } else {
        a.approval_status = order < a.approval_count ? QStringLiteral("WORKING") : QStringLiteral("APPROVED");
    }
    if (order < a.approval_count) a.approval_order_usercode = approvalSequence.at(order);
    a.requset_user_response = ownerAt;
    a.this_user_response = mineAt;
    a.this_user_response_status = myStatus;
    a.isapprovaltarget = approvalSequence.contains(me);
    a.isforwardtarget = forwardSequence.contains(me);
    _approvalInfo = a;
    return a;
}

QCoro::Task<QList<BoxResponsePtr>> BoxMain::getResponses(QString desc, bool replaceAll, bool useOnlyPool) {
    Q_UNUSED(desc);
    Q_UNUSED(replaceAll);
    Q_UNUSED(useOnlyPool);
    if (!type.contains(QLatin1String("MESSAGE"))) co_return {};
    co_return _refreshResponseListFromPool();
}

BoxFacts BoxMain::toFacts() const {
    BoxFacts f;
    f.boxcode = boxcode;
    f.groupcode = groupcode;
    f.usercode = usercode;
    f.type = type;
    f.title = title;
    f.tags = tags;
    f.desc = desc;
    f.contents = contents;
    f.status = status.value_or(QString());
    f.insertdate = insertdate;
    f.moditydate = moditydate;
    f.lastresponseat = lastResponseAt;
    f.scheduledclosedate = scheduledCloseDate();
    f.del_yn = del_yn;
    f.receiverUserCodes = receivers.userCodeList;
    f.hasApproval = hasApproval;
    f.approvalSequence = approvalSequence;
    if (_approvalInfo) {
        BoxApprovalFacts a;
        a.approval = _approvalInfo->approval;
        a.approval_count = _approvalInfo->approval_count;
        a.approval_order = _approvalInfo->approval_order;
        a.approval_status = _approvalInfo->approval_status;
        a.approval_order_usercode = _approvalInfo->approval_order_usercode;
        a.isapprovaltarget = _approvalInfo->isapprovaltarget;
        a.isforwardtarget = _approvalInfo->isforwardtarget;
        a.this_user_response_status = _approvalInfo->this_user_response_status;
        f.approvalInfo = a;
    }
    f.notifyOnResponse = notifyOnResponse;
    for (const BoxResponsePtr& r : _responseList) f.responseList << r->toFacts();
    return f;
}
