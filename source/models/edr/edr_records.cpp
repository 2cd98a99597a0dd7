#include "models/edr/edr_records.h"

#include <algorithm>
#include <array>

#include "common/korv_time_text.h"
#include "models/json_read.h"

using korv::Json;
using korv::RecordParseError;
namespace jr = korv::json;

namespace {

constexpr std::array<const char*, 8> kScopeNames = {"EDR_MAIN",  "EDR_TAB",        "EDR_SECTION",
                                                    "EDR_ACTIVITY", "EDR_ACTIVITY_CONTENT", "EDR_FINAL",
                                                    "EDR_PERMISSION", "EDR_USER"};

[[noreturn]] void wrongKind(std::string_view key, const char* wanted, const Json& v) {
    throw RecordParseError("student record member \"" + std::string(key) + "\" is " + jr::kindName(v) + ", not " +
                           wanted);
}

// Codes and flags: the text form of any value, "null" when missing or null.
QString edrCode(const Json& obj, std::string_view key) {
    const Json* v = jr::member(obj, key);
    return jr::isNone(v) ? QStringLiteral("null") : jr::textForm(*v);
}
std::optional<QString> edrOptionalCode(const Json& obj, std::string_view key) {
    const Json* v = jr::member(obj, key);
    if (jr::isNone(v)) return std::nullopt;
    return jr::textForm(*v);
}
// Titles and texts: strings only, "" when missing or null.
QString edrText(const Json& obj, std::string_view key) {
    const Json* v = jr::member(obj, key);
    if (jr::isNone(v)) return QString();
    if (!v->is_string()) wrongKind(key, "a string", *v);
    return jr::qstr(v->get_ref<const std::string&>());
}
int edrInt(const Json& obj, std::string_view key) {
    const Json* v = jr::member(obj, key);
    if (jr::isNone(v)) return 0;
    if (!v->is_number_integer()) wrongKind(key, "an integer", *v);
    return static_cast<int>(v->get<std::int64_t>());
}
korv::TimePoint edrDate(const Json& obj, std::string_view key) {
    const Json* v = jr::member(obj, key);
    if (jr::isNone(v)) throw RecordParseError("student record date \"" + std::string(key) + "\" is missing");
    if (!v->is_string()) wrongKind(key, "a date text", *v);
    const auto t = korv::parseDateTime(std::string_view(v->get_ref<const std::string&>()));
    if (!t) throw RecordParseError("student record date \"" + std::string(key) + "\" does not read");
    return *t;
}
QStringList edrStringList(const Json& list, std::string_view key) {
    QStringList out;
    for (const Json& e : list) {
        if (!e.is_string()) wrongKind(key, "a list of strings", list);
        out << jr::qstr(e.get_ref<const std::string&>());
    }
    return out;
}
// An image name without its extension; "default" when none is left.
QString edrImageName(const Json& obj, std::string_view key) {
    const Json* v = jr::member(obj, key);
    if (!v) return QStringLiteral("default");
    QStringList pieces = jr::textForm(*v).split(QLatin1Char('.'));
    const auto firstEmpty = std::find(pieces.begin(), pieces.end(), QString());
    if (firstEmpty != pieces.end()) pieces.erase(firstEmpty);
    return pieces.isEmpty() ? QStringLiteral("default") : pieces.first();
}
Json jsonText(const QString& s) { return jr::jtext(s); }
Json jsonDate(korv::TimePoint t) { return jr::jtext(edr_json::dateText(t)); }
Json jsonList(const QStringList& list) {
    Json out = Json::array();
    for (const QString& s : list) out.push_back(jr::jtext(s));
    return out;
}

bool allDigits(const QString& s) {
    if (s.isEmpty()) return false;
    return std::all_of(s.begin(), s.end(), [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); });
}

}  // namespace

QString edrDataScopeName(EdrDataScope scope) { return QLatin1String(kScopeNames.at(static_cast<size_t>(scope))); }

std::optional<EdrDataScope> edrDataScopeFromName(const QString& name) {
    for (size_t i = 0; i < kScopeNames.size(); ++i) {
        if (name == QLatin1String(kScopeNames[i])) return static_cast<EdrDataScope>(i);
    }
    return std::nullopt;
}

QString permissionTypeName(PermissionType type) {
    return type == PermissionType::MODIFY ? QStringLiteral("MODIFY") : QStringLiteral("VIEW");
}
QString permissionScopeName(PermissionScope scope) {
    switch (scope) {
    case PermissionScope::ALL: return QStringLiteral("ALL");
    case PermissionScope::TAB: return QStringLiteral("TAB");
    case PermissionScope::SECTION: return QStringLiteral("SECTION");
    }
    return QString();
}
QString permissionOriginName(PermissionOrigin origin) {
    switch (origin) {
    case PermissionOrigin::none: return QStringLiteral("none");
    case PermissionOrigin::explicitGrant: return QStringLiteral("explicit");
    case PermissionOrigin::inherited: return QStringLiteral("inherited");
    }
    return QString();
}
std::optional<PermissionType> permissionTypeFromText(const QString& text) {
    const QString up = text.toUpper();
    if (up == QLatin1String("VIEW")) return PermissionType::VIEW;
    if (up == QLatin1String("MODIFY")) return PermissionType::MODIFY;
    return std::nullopt;
}
std::optional<PermissionScope> permissionScopeFromText(const QString& text) {
    const QString up = text.toUpper();
    if (up == QLatin1String("ALL")) return PermissionScope::ALL;
    if (up == QLatin1String("TAB")) return PermissionScope::TAB;
    if (up == QLatin1String("SECTION")) return PermissionScope::SECTION;
    return std::nullopt;
}
QString edrEnumText(EdrDataScope scope) { return QStringLiteral("EdrDataScope.") + edrDataScopeName(scope); }
QString edrEnumText(PermissionType type) { return QStringLiteral("PermissionType.") + permissionTypeName(type); }
QString edrEnumText(PermissionScope scope) { return QStringLiteral("PermissionScope.") + permissionScopeName(scope); }

QString edr_json::dateText(korv::TimePoint t) { return korv::formatIsoDateTime(t, false); }

bool edrCodeLess(const QString& a, const QString& b) {
    if (allDigits(a) && allDigits(b)) {
        // Long digit runs compare by length first, so no number overflows.
        QStringView x(a), y(b);
        while (x.size() > 1 && x.front() == QLatin1Char('0')) x = x.mid(1);
        while (y.size() > 1 && y.front() == QLatin1Char('0')) y = y.mid(1);
        if (x.size() != y.size()) return x.size() < y.size();
        return x.compare(y) < 0;
    }
    return a < b;
}

// ---------------------------------------------------------------- EdrMain

EdrMain EdrMain::fromJson(const Json& json) {
    EdrMain r;
    r.no = edrCode(json, "no");
    r.groupcode = edrCode(json, "groupcode");
    r.usercode = edrCode(json, "usercode");
    r.edrtitle = edrText(json, "edrtitle");
    r.insertdate = edrDate(json, "insertdate");
    r.modifydate = edrDate(json, "modifydate");
    r.del_yn = edrCode(json, "del_yn");
    return r;
}

Json EdrMain::toJson() const {
    Json j = Json::object();
    j["no"] = jsonText(no);
    j["groupcode"] = jsonText(groupcode);
    j["usercode"] = jsonText(usercode);
    j["edrtitle"] = jsonText(edrtitle);
    j["insertdate"] = jsonDate(insertdate);
    j["modifydate"] = jsonDate(modifydate);
    j["del_yn"] = jsonText(del_yn);
    return j;
}

// ---------------------------------------------------------------- EdrTab

EdrTab EdrTab::fromJson(const Json& json) {
    EdrTab r;
    r.no = edrCode(json, "no");
    r.edrcode = edrCode(json, "edrcode");
    r.usercode = edrCode(json, "usercode");
    r.tabtitle = edrText(json, "tabtitle");
    r.limits = edrInt(json, "limits");
    const Json* tags = jr::member(json, "tags");
    if (!jr::isNone(tags)) {
        if (!tags->is_string()) wrongKind("tags", "a string", *tags);
        for (const QString& piece : jr::qstr(tags->get_ref<const std::string&>()).split(QLatin1Char(',')))
            r.tags << piece.trimmed();
    }
    r.tabdesc = edrText(json, "tabdesc");
    r.tabcontent = edrText(json, "tabcontent");
    r.insertdate = edrDate(json, "insertdate");
    r.modifydate = edrDate(json, "modifydate");
    r.del_yn = edrCode(json, "del_yn");
    return r;
}

Json EdrTab::toJson() const {
    Json j = Json::object();
    j["no"] = jsonText(no);
    j["edrcode"] = jsonText(edrcode);
    j["usercode"] = jsonText(usercode);
    j["tabtitle"] = jsonText(tabtitle);
    j["limits"] = limits;
    j["tags"] = jsonText(tags.join(QLatin1Char(',')));
    j["tabdesc"] = jsonText(tabdesc);
    j["tabcontent"] = jsonText(tabcontent);
    j["insertdate"] = jsonDate(insertdate);
    j["modifydate"] = jsonDate(modifydate);
    j["del_yn"] = jsonText(del_yn);
    return j;
}

Json EdrTab::toJsonForCreate() const {
    Json j = Json::object();
    j["edrcode"] = jsonText(edrcode);
    j["usercode"] = jsonText(usercode);
    j["tabtitle"] = jsonText(tabtitle);
    j["limits"] = std::to_string(limits);
    j["tags"] = jsonList(tags).dump();
    j["tabdesc"] = jsonText(tabdesc);
    j["tabcontent"] = jsonText(tabcontent);
    j["insertdate"] = jsonDate(insertdate);
    j["modifydate"] = jsonDate(modifydate);
    return j;
}

// ---------------------------------------------------------------- EdrSection

EdrSection EdrSection::fromJson(const Json& json) {
    EdrSection r;
    r.no = edrCode(json, "no");
    r.tabcode = edrCode(json, "tabcode");
    r.sectiontitle = edrText(json, "sectiontitle");
    r.limits = edrInt(json, "limits");
    r.displayorder = edrInt(json, "displayorder");
    r.insertdate = edrDate(json, "insertdate");
    r.modifydate = edrDate(json, "modifydate");
    r.del_yn = edrCode(json, "del_yn");
    return r;
}

Json EdrSection::toJson() const {
    Json j = Json::object();
    j["no"] = jsonText(no);
    j["tabcode"] = jsonText(tabcode);
    j["sectiontitle"] = jsonText(sectiontitle);
    j["limits"] = limits;
    j["displayorder"] = displayorder;
    j["insertdate"] = jsonDate(insertdate);
    j["modifydate"] = jsonDate(modifydate);
    j["del_yn"] = jsonText(del_yn);
    return j;
}

// ---------------------------------------------------------------- EdrActivity

EdrActivity EdrActivity::fromJson(const Json& json) {
    EdrActivity r;
    r.no = edrCode(json, "no");
    r.sectioncode = edrCode(json, "sectioncode");
    r.activitytitle = edrText(json, "activitytitle");
    r.activitydesc = edrText(json, "activitydesc");
    const Json* codes = jr::member(json, "boxcodes");
    if (!jr::isNone(codes)) {
        if (codes->is_array()) {
            r.boxcodes = edrStringList(*codes, "boxcodes");
        } else if (codes->is_string()) {
            const Json inner = Json::parse(codes->get_ref<const std::string&>(), nullptr, false);
            if (!inner.is_array()) wrongKind("boxcodes", "a JSON array text", *codes);
            r.boxcodes = edrStringList(inner, "boxcodes");
        } else {
            wrongKind("boxcodes", "a list of strings", *codes);
        }
    }
    r.displayorder = edrInt(json, "displayorder");
    r.insertdate = edrDate(json, "insertdate");
    r.modifydate = edrDate(json, "modifydate");
    r.del_yn = edrCode(json, "del_yn");
    return r;
}

Json EdrActivity::toJson() const {
    Json j = Json::object();
    j["no"] = jsonText(no);
    j["sectioncode"] = jsonText(sectioncode);
    j["activitytitle"] = jsonText(activitytitle);
    j["activitydesc"] = jsonText(activitydesc);
    j["boxcodes"] = jsonList(boxcodes);
    j["displayorder"] = displayorder;
    j["insertdate"] = jsonDate(insertdate);
    j["modifydate"] = jsonDate(modifydate);
    j["del_yn"] = jsonText(del_yn);
    return j;
}

// ---------------------------------------------------------------- EdrActivityContent

EdrActivityContent EdrActivityContent::fromJson(const Json& json) {
    EdrActivityContent r;
    r.no = edrCode(json, "no");
    r.activitycode = edrCode(json, "activitycode");
    r.studentusercode = edrCode(json, "studentusercode");
    r.writerusercode = edrCode(json, "writerusercode");
    r.content = edrText(json, "content");
    r.displayorder = edrInt(json, "displayorder");
    r.insertdate = edrDate(json, "insertdate");
    r.modifydate = edrDate(json, "modifydate");
    r.del_yn = edrCode(json, "del_yn");
    return r;
}

Json EdrActivityContent::toJson() const {
    Json j = Json::object();
    j["no"] = jsonText(no);
    j["activitycode"] = jsonText(activitycode);
    j["studentusercode"] = jsonText(studentusercode);
    j["writerusercode"] = jsonText(writerusercode);
    j["content"] = jsonText(content);
    j["displayorder"] = displayorder;
    j["insertdate"] = jsonDate(insertdate);
    j["modifydate"] = jsonDate(modifydate);
    j["del_yn"] = jsonText(del_yn);
    return j;
}

// ---------------------------------------------------------------- EdrFinal

EdrFinal EdrFinal::fromJson(const Json& json) {
    EdrFinal r;
    r.no = edrCode(json, "no");
    r.edrcode = edrCode(json, "edrcode");
    r.groupcode = edrCode(json, "groupcode");
    r.writerusercode = edrCode(json, "writerusercode");
    r.studentusercode = edrCode(json, "studentusercode");
    r.tabcode = edrOptionalCode(json, "tabcode");
    r.sectioncode = edrOptionalCode(json, "sectioncode");
    r.finalcontent = edrText(json, "finalcontent");
    r.insertdate = edrDate(json, "insertdate");
    r.modifydate = edrDate(json, "modifydate");
    r.del_yn = edrCode(json, "del_yn");
    return r;
}

Json EdrFinal::toJson() const {
    const auto optional = [](const std::optional<QString>& code) {
        return code && !code->isEmpty() ? jsonText(*code) : Json(nullptr);
    };
    Json j = Json::object();
    j["no"] = jsonText(no);
    j["edrcode"] = jsonText(edrcode);
    j["groupcode"] = jsonText(groupcode);
    j["writerusercode"] = jsonText(writerusercode);
    j["studentusercode"] = jsonText(studentusercode);
    j["tabcode"] = optional(tabcode);
    j["sectioncode"] = optional(sectioncode);
    j["finalcontent"] = jsonText(finalcontent);
    j["insertdate"] = jsonDate(insertdate);
    j["modifydate"] = jsonDate(modifydate);
    j["del_yn"] = jsonText(del_yn);
    return j;
}

// ---------------------------------------------------------------- EdrUser

EdrUser EdrUser::fromJson(const Json& json) {
    EdrUser r;
    r.no = edrCode(json, "no");
    r.edrcode = edrCode(json, "edrcode");
    r.groupcode = edrCode(json, "groupcode");
    r.usercode = edrCode(json, "usercode");
    r.usertype = edrCode(json, "usertype");
    r.username = edrCode(json, "username");
    r.userdesc = edrCode(json, "userdesc");
    r.usergrade = edrCode(json, "usergrade");
    r.userclass = edrCode(json, "userclass");
    r.usernumber = edrCode(json, "usernumber");
    r.userimage = edrImageName(json, "userimage");
    r.userimagebg = edrImageName(json, "userimagebg");
    r.insertdate = edrDate(json, "insertdate");
    r.modifydate = edrDate(json, "modifydate");
    r.del_yn = edrCode(json, "del_yn");
    return r;
}

Json EdrUser::toJson() const {
    Json j = Json::object();
    j["no"] = jsonText(no);
    j["edrcode"] = jsonText(edrcode);
    j["groupcode"] = jsonText(groupcode);
    j["usercode"] = jsonText(usercode);
    j["usertype"] = jsonText(usertype);
    j["username"] = jsonText(username);
    j["userdesc"] = jsonText(userdesc);
    j["usergrade"] = jsonText(usergrade);
    j["userclass"] = jsonText(userclass);
    j["usernumber"] = jsonText(usernumber);
    j["userimage"] = jsonText(userimage);
    j["userimagebg"] = jsonText(userimagebg);
    j["insertdate"] = jsonDate(insertdate);
    j["modifydate"] = jsonDate(modifydate);
    j["del_yn"] = jsonText(del_yn);
    return j;
}

// ---------------------------------------------------------------- EdrPermission

EdrPermission EdrPermission::fromJson(const Json& json) {
    EdrPermission r;
    r.no = edrCode(json, "no");
    r.edrcode = edrCode(json, "edrcode");
    r.usercode = edrCode(json, "usercode");
    const Json* type = jr::member(json, "permission");
    const auto t = jr::isNone(type) ? std::nullopt : permissionTypeFromText(jr::textForm(*type));
    if (!t) throw RecordParseError("student record permission names no right");
    r.permission = *t;
    const Json* scope = jr::member(json, "permissionscope");
    const auto s = jr::isNone(scope) ? std::nullopt : permissionScopeFromText(jr::textForm(*scope));
    if (!s) throw RecordParseError("student record permission names no scope");
    r.permissionscope = *s;
    r.tabcode = edrCode(json, "tabcode");
    r.sectioncode = edrCode(json, "sectioncode");
    r.insertdate = edrDate(json, "insertdate");
    r.modifydate = edrDate(json, "modifydate");
    r.del_yn = edrCode(json, "del_yn");
    return r;
}

Json EdrPermission::toJson() const {
    Json j = Json::object();
    j["no"] = jsonText(no);
    j["edrcode"] = jsonText(edrcode);
    j["usercode"] = jsonText(usercode);
    j["permission"] = jsonText(permissionTypeName(permission));
    j["permissionscope"] = jsonText(permissionScopeName(permissionscope));
    j["tabcode"] = jsonText(tabcode);
    j["sectioncode"] = jsonText(sectioncode);
    j["insertdate"] = jsonDate(insertdate);
    j["modifydate"] = jsonDate(modifydate);
    j["del_yn"] = jsonText(del_yn);
    return j;
}

void EdrPermission::setData(const EdrPermission& other) {
    permission = other.permission;
    permissionscope = other.permissionscope;
    tabcode = other.tabcode;
    sectioncode = other.sectioncode;
    modifydate = other.modifydate;
    del_yn = other.del_yn;
}
