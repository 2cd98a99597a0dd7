#include "lib_data/http_helpers/http_helper.h"

#include "common/staff_checks.h"
#include "common/user_display_names.h"
#include "lib_data/http_helpers/http_helper_p.h"
#include "lib_data/http_helpers/shared_http_transport.h"
#include "lib_data/localization/korv_localization.h"
#include "platform/app_settings.h"
#include "platform/net_errors.h"

using namespace korv::rest_detail;
using korv::Json;
namespace rest = korv::rest;
namespace jr = korv::json;

namespace {

std::function<std::unique_ptr<HttpHelper>()>& generalFactory() {
    static std::function<std::unique_ptr<HttpHelper>()> f;
    return f;
}

HttpHelper::LoginTokenSink& tokenSinkSlot() {
    static HttpHelper::LoginTokenSink sink;
    return sink;
}


}  // namespace

QString toString(QaivServiceStatus status) {
    static const char* const names[] = {"running", "maintenance", "newversion", "newversion_test", "unknown", "broken"};
    return QStringLiteral("QaivServiceStatus.") + QString::fromLatin1(names[static_cast<int>(status)]);
}

HttpHelper::HttpHelper()
    : _client(rest::budgetObservedClient(korv::PoolLane::general, std::chrono::seconds(30))),
      _longClient(rest::requestClient(korv::PoolLane::long_, std::chrono::seconds(120))) {}

std::unique_ptr<HttpHelper> HttpHelper::create() {
    if (auto& f = generalFactory()) return f();
    return std::make_unique<HttpHelper>();
}

void HttpHelper::setFactory(std::function<std::unique_ptr<HttpHelper>()> f) { generalFactory() = std::move(f); }

void HttpHelper::setLoginTokenSink(LoginTokenSink sink) { tokenSinkSlot() = std::move(sink); }

HttpHelper::LoginTokenSink HttpHelper::loginTokenSink() { return tokenSinkSlot(); }

const QStringList& HttpHelper::routeNames() {
    static const QStringList names{
        QStringLiteral("status"), QStringLiteral("webextract"), QStringLiteral("pdfextract"),
        QStringLiteral("api/school-schedule"), QStringLiteral("get_meal_articles_v2"),
        QStringLiteral("set_meal_article"), QStringLiteral("get_timetables"),
        QStringLiteral("get_timetablesbyclassinfo"), QStringLiteral("get_teachertimetables"),
        QStringLiteral("setuserblock"), QStringLiteral("getblockdelta"), QStringLiteral("set_deviceinformation"),
        QStringLiteral("removetoken"), QStringLiteral("sendmail"), QStringLiteral("sendmailck"),
        QStringLiteral("reguser"), QStringLiteral("deluser"), QStringLiteral("passreset"),
        QStringLiteral("loginuser"), QStringLiteral("getuser"), QStringLiteral("getuserbygroupcode"),
        QStringLiteral("updateuserinformation"), QStringLiteral("updateuserinformations"),
        QStringLiteral("updateroominfo"), QStringLiteral("updateuserroominformation"),
        QStringLiteral("recordtemporaryusers"), QStringLiteral("getcodelistofroommember"),
        QStringLiteral("getuserroomallgroup"), QStringLiteral("setinvitecode"),
        QStringLiteral("setinvitecodeforrelationuser"), QStringLiteral("updaterelationusers"),
        QStringLiteral("getinvitationsforuser"), QStringLiteral("ckinvitecode"), QStringLiteral("getgroup3Gzip"),
        QStringLiteral("getgroupuserGzip"), QStringLiteral("getgroupuserbulkGzip"),
        QStringLiteral("api/group-sync/member-summary"), QStringLiteral("api/chat-translation/message"),
        QStringLiteral("api/chat-translation/auto-state"), QStringLiteral("api/chat-translation/bulk-lookup"),
        QStringLiteral("api/chat-translation/batch"), QStringLiteral("getgroupusertempGzip"),
        QStringLiteral("api/interest-group"), QStringLiteral("getroom3Gzip"), QStringLiteral("getroombyroomcode"),
        QStringLiteral("getprivateroom"), QStringLiteral("makechatroom"), QStringLiteral("makechatroom2"),
        QStringLiteral("api/project-room"), QStringLiteral("getroomgroup"), QStringLiteral("getupdatedpublicrooms"),
    };
    return names;
}

std::optional<Json> HttpHelper::_decodeGzipResponse(const rest::Answer& answer) {
    return http_helper_utils::decodeGzipResponse(answer.body);
}

Json HttpHelper::dynamicToMapData(const Json& decoded) {
    Json out = Json::object();
    if (!decoded.is_object()) return out;
    for (auto it = decoded.begin(); it != decoded.end(); ++it) out[it.key()] = it.value();
    return out;
}

// ---------------------------------------------------------------------------
// Service status

QCoro::Task<ServiceStatusAnswer> HttpHelper::checkServer() {
    ServiceStatusAnswer out;
    std::exception_ptr failure;
    try {
        const Answer a =
            co_await rest::exchangeWithin(_client, rest::bareRequest("GET", rest::routeUrl(QStringLiteral("status"))),
                                          std::chrono::seconds(3));
        const Json decoded = rest::parseJson(a.text());
        const Json* message = jr::member(decoded, "message");
        qaivDebugPrint(QStringLiteral("checkServer() respose:") + (message ? textOf(*message) : QStringLiteral("null")) +
                       QStringLiteral(" response.statusCode: ") + QString::number(a.status));
        if (a.status == 200) {
            const Json* dataMember = jr::member(decoded, "data");
            if (!dataMember || !dataMember->is_object()) throw rest::FormatError("checkServer: no data object");
            const Json& data = *dataMember;
            const QString task = stringMember(data, "task");
            const bool devBuild = korv::AppSettings::instance().text(korv::AppSettings::kBuildFlavour).contains(
                QLatin1String("dev"));
            if (task == QLatin1String("NEW_VERSION") || (task == QLatin1String("NEW_VERSION_TEST") && devBuild)) {
                out.state = QaivServiceStatus::newversion;
            } else {
                out.state = QaivServiceStatus::running;
            }
            out.data = decoded;
        } else if (a.status == 503) {
            if (decoded.is_object() && stringMember(decoded, "error") == QLatin1String("network_error")) {
                out.state = QaivServiceStatus::broken;
            } else {
                out.state = QaivServiceStatus::maintenance;
                out.data = decoded;
            }
        } else {
            out.state = QaivServiceStatus::unknown;
            out.data = decoded;
        }
        co_return out;
    } catch (...) {
        failure = std::current_exception();
    }
    out.state = QaivServiceStatus::broken;
    out.data.reset();
    const bool crew = isHALVEK_CREW();
    if (rest::isTimeout(failure)) {
        qaivDebugPrint(QStringLiteral("Timeout Error: ") + exceptionText(failure));
    } else if (rest::isClientError(failure)) {
        qaivDebugPrint(QStringLiteral("Client Error: ") + exceptionText(failure));
        if (crew) {
            korv::runDetached(HALVEK_CREWMESSAGE(QStringLiteral(
                                  "서버와의 연결이 불안정합니다. 같은 오류가 반복되면 개발팀에 바로 알려 주세요.")),
                              "HALVEK_CREWMESSAGE");
        }
    } else {
        qaivDebugPrint(QStringLiteral("Unknown Error: ") + exceptionText(failure));
        if (crew) {
            korv::runDetached(
                HALVEK_CREWMESSAGE(korv_localization::getLocalizedLabel(QStringLiteral("net_zelt_unstable"))),
                "HALVEK_CREWMESSAGE");
        }
    }
    co_return out;
}

// ---------------------------------------------------------------------------
// Users, groups and rooms

QCoro::Task<QList<RoomMain>> HttpHelper::getPrivateRoom(QString userCode, QString groupCode, QString otherUserCode) {
    const FormFields fields{{QStringLiteral("groupcode"), groupCode},
                            {QStringLiteral("usercode"), userCode},
                            {QStringLiteral("otherusercode"), otherUserCode}};
    const Answer a = co_await rest::exchange(_client, rest::formRequest(rest::routeUrl(QStringLiteral("getprivateroom")), fields));
    if (a.status != 200) {
        logWithRequest(QStringLiteral("getPrivateRoom"), a.status, rest::fieldsText(fields), a.text());
        co_return {};
    }
    co_return listOf<RoomMain>(rest::parseJson(a.text()), "getPrivateRoom", RoomMain::fromJson);
}

QCoro::Task<RestResult<QList<User>>> HttpHelper::getUser(QString userCode) {
    FormFields fields;
    const QString me = signedInCode();
    if (me != QLatin1String("0")) fields << qMakePair(QStringLiteral("sendercode"), me);
    fields << qMakePair(QStringLiteral("usercode"), userCode);
    const Answer a = co_await rest::exchange(_client, rest::formRequest(rest::routeUrl(QStringLiteral("getuser")), fields));
    if (a.status != 200) {
        logWithRequest(QStringLiteral("getUser"), a.status, rest::fieldsText(fields), a.text());
        co_return failedResult<QList<User>>(a);
    }
    co_return decodedResult<QList<User>>(
        QStringLiteral("getUser"), [&] { return listOf<User>(rest::parseJson(a.text()), "getUser", User::fromJson); });
}

QCoro::Task<RestResult<QList<User>>> HttpHelper::getUserByGroupCode(QString groupCode, QString userCode,
                                                                    bool withretired) {
    if (groupCode == QLatin1String("0")) co_return co_await getUser(userCode);
    const FormFields fields{{QStringLiteral("sendercode"), signedInCode()},
                            {QStringLiteral("groupcode"), groupCode},
                            {QStringLiteral("usercode"), userCode},
                            {QStringLiteral("withretired"), withretired ? QStringLiteral("true") : QStringLiteral("false")}};
    const Answer a =
        co_await rest::exchange(_client, rest::formRequest(rest::routeUrl(QStringLiteral("getuserbygroupcode")), fields));
    if (a.status != 200) {
        logWithRequest(QStringLiteral("getUserByGroupCode"), a.status, rest::fieldsText(fields), a.text());
        co_return failedResult<QList<User>>(a);
    }
    co_return decodedResult<QList<User>>(QStringLiteral("getUserByGroupCode"), [&] {
        return listOf<User>(rest::parseJson(a.text()), "getUserByGroupCode", User::fromJson);
    });
}

QCoro::Task<RestResult<QList<User>>> HttpHelper::getGroupUsersBulkDetailed(
    QStringList groupCodes, QString desc, std::optional<QString> modifyDate, QList<QPair<QString, QString>> modifydates,
    QList<QPair<QString, QStringList>> boundaryseen) {
    if (signedInCode() == QLatin1String("0")) co_return RestResult<QList<User>>{};
    Json body = Json::object();
    body["groupcodes"] = Json::array();
    for (const QString& g : groupCodes) body["groupcodes"].push_back(g.toStdString());
    body["usercode"] = signedInCode().toStdString();
    body["modifydate"] = (modifyDate ? http_helper_utils::syncServerTimeZone(*modifyDate) : QString()).toStdString();
    body["desc"] = desc.toStdString();
    if (!modifydates.isEmpty()) {
        Json m = Json::object();
        for (const auto& [g, d] : modifydates) {
            m[g.toStdString()] = (d.isEmpty() ? QString() : http_helper_utils::syncServerTimeZone(d)).toStdString();
        }
        body["modifydates"] = std::move(m);
    }
    Json seen = Json::object();
    for (const auto& [g, codes] : boundaryseen) {
        if (codes.isEmpty()) continue;
        Json list = Json::array();
        for (const QString& c : codes) list.push_back(c.toStdString());
        seen[g.toStdString()] = std::move(list);
    }
    if (!seen.empty()) body["boundaryseen"] = std::move(seen);

    const Answer a = co_await rest::exchange(
        _client, rest::gzipJsonRequest(rest::routeUrl(QStringLiteral("getgroupuserbulkGzip")), body));
    if (a.status != 200) {
        qaivDebugPrint(QStringLiteral("ERROR: getGroupUsersBulk() [") + QString::number(a.status) +
                       QStringLiteral("] requestBody: ") + rest::mapText(body) + QStringLiteral(" response.body: ") +
                       a.text());
        co_return failedResult<QList<User>>(a);
    }
    co_return decodedResult<QList<User>>(QStringLiteral("getGroupUsersBulk"),
                                         [&] { return knownUsersOf(_decodeGzipResponse(a), "getGroupUsersBulk"); });
}

QCoro::Task<QList<User>> HttpHelper::getGroupUsersBulk(QStringList groupCodes, QString desc,
                                                       std::optional<QString> modifyDate) {
    const RestResult<QList<User>> r =
        co_await getGroupUsersBulkDetailed(std::move(groupCodes), std::move(desc), modifyDate);
    co_return r.value;
}

QCoro::Task<QMap<QString, qint64>> HttpHelper::getGroupMemberSummary(QStringList groupCodes) {
    QMap<QString, qint64> out;
    if (nobodySignedIn() || groupCodes.isEmpty()) co_return out;
    try {
        Json body = Json::object();
        body["usercode"] = signedInCode().toStdString();
        body["groupcodes"] = Json::array();
        for (const QString& g : groupCodes) body["groupcodes"].push_back(g.toStdString());
        const Answer a = co_await rest::exchange(
            _client, rest::jsonRequest(rest::routeUrl(QStringLiteral("api/group-sync/member-summary")), rest::jsonBytes(body)));
        if (a.status != 200) co_return out;
        const Json decoded = rest::parseJson(a.body);
        if (!decoded.is_object() || !isTrue(decoded, "success")) co_return out;
        const Json* data = jr::member(decoded, "data");
        if (jr::isNone(data)) co_return out;
        for (const Json& e : rest::requireList(*data, "member-summary data")) {
            const Json* code = jr::member(e, "groupCode");
            if (!code || !code->is_string()) throw rest::FormatError("groupCode is not a text");
            const Json* count = jr::member(e, "memberCount");
            qint64 n = 0;
            if (count && count->is_number()) n = count->get<qint64>();
            out.insert(q(code->get<std::string>()), n);
        }
    } catch (...) {
        qaivDebugPrint(QStringLiteral("[BULK] 멤버 요약 조회 실패(무해, 다음 기회 재시도): ") +
                       exceptionText(std::current_exception()));
        out.clear();
    }
    co_return out;
}

namespace {

// The groups of a group download: a list of groups, or a map with "groups"
// and the organisation updates to join into them. Throws for another shape.
QList<GroupMain> groupsOf(const std::optional<Json>& decoded) {
    if (decoded && decoded->is_array()) {
        QList<GroupMain> groups;
        for (const Json& e : *decoded) {
            if (e.is_object()) groups << GroupMain::fromJson(e);
        }
        return groups;
    }
    if (!decoded || !decoded->is_object() || !decoded->contains("groups")) {
        qaivDebugPrint(QStringLiteral("getGroup() 알 수 없는 응답 형식: ") +
                       (decoded ? rest::kindName(*decoded) : QStringLiteral("Null")));
        throw rest::FormatError("getGroup: neither a list nor a map with groups");
    }
    std::map<qint64, std::optional<OrgMeta>> updates;
    const Json* metaUpdates = jr::member(*decoded, "org_meta_updates");
    if (metaUpdates && metaUpdates->is_array()) {
        for (const Json& m : *metaUpdates) {
            if (!m.is_object()) continue;
            try {
                OrgMeta meta = OrgMeta::fromMap(m);
                const qint64 id = meta.orgId;
                if (meta.state == QLatin1String("D")) {
                    updates[id] = std::nullopt;
                } else {
                    updates[id] = std::move(meta);
                }
            } catch (const std::exception& e) {
                qaivDebugPrint(QStringLiteral("getGroup() OrgMeta.fromMap 실패: ") + QString::fromUtf8(e.what()) +
                               QStringLiteral(", m=") + rest::mapText(m));
            }
        }
    }
    QList<GroupMain> groups;
    const Json* list = jr::member(*decoded, "groups");
    if (list && list->is_array()) {
        for (const Json& e : *list) {
            if (!e.is_object()) continue;
            GroupMain g = GroupMain::fromJson(e);
            if (g.orgId) {
                if (auto it = updates.find(*g.orgId); it != updates.end()) g.orgMeta = it->second;
            }
            groups << std::move(g);
        }
    }
    return groups;
}

}  // namespace

QCoro::Task<RestResult<QList<GroupMain>>> HttpHelper::getGroup(QString userCode, QList<qint64> forcedOrgIds,
                                                               std::optional<korv::TimePoint> metaModifyDate,
                                                               std::optional<korv::TimePoint> modifyDate) {
    if (userCode == QLatin1String("0")) co_return RestResult<QList<GroupMain>>{};
    Json body = Json::object();
    body["usercode"] = userCode.toStdString();
    body["modifydate"] = cursorText(modifyDate).toStdString();
    body["meta_modifydate"] = metaModifyDate ? Json(cursorText(metaModifyDate).toStdString()) : Json();
    if (!forcedOrgIds.isEmpty()) {
        body["meta_force_ids"] = Json::array();
        for (qint64 id : forcedOrgIds) body["meta_force_ids"].push_back(id);
    }
    const Answer a =
        co_await rest::exchange(_client, rest::gzipJsonRequest(rest::routeUrl(QStringLiteral("getgroup3Gzip")), body));
    if (a.status != 200) {
        logWithRequest(QStringLiteral("getGroup"), a.status, rest::mapText(body), a.text());
        co_return failedResult<QList<GroupMain>>(a);
    }
    co_return decodedResult<QList<GroupMain>>(QStringLiteral("getGroup"),
                                              [&] { return groupsOf(_decodeGzipResponse(a)); });
}

QCoro::Task<std::optional<Json>> HttpHelper::updateUserInfomation(FormFields fields) {
    const Answer a =
        co_await rest::exchange(_client, rest::formRequest(rest::routeUrl(QStringLiteral("updateuserinformation")), fields));
    // The fields are the user's own profile (name, memo, class...): never logged.
    if (a.status != 200) {
        qaivDebugPrint(QStringLiteral("ERROR: updateUserInfomation() [") + QString::number(a.status) + QLatin1Char(']'));
        co_return std::nullopt;
    }
    Json decoded = rest::parseJson(a.text());
    qaivDebugPrint(QStringLiteral(" apiUpdateUserInfomation accepted"));
    co_return decoded;
}

QCoro::Task<QList<GroupMain>> HttpHelper::searchGroup(QString keyword, std::optional<QString> userCode) {
    Json body = Json::object();
    body["keyword"] = keyword.toStdString();
    if (userCode) body["userCode"] = userCode->toStdString();
    const QByteArray text = rest::jsonBytes(body);
    const Answer a = co_await rest::exchange(
        _client, rest::jsonRequest(rest::routeUrl(QStringLiteral("api/interest-group/search")), text));
    if (a.status != 200) {
        logWithRequest(QStringLiteral("searchGroup"), a.status, QString::fromUtf8(text), a.text());
        co_return {};
    }
    const Json decoded = rest::parseJson(a.text());
    const Json* data = jr::member(decoded, "data");
    if (!isTrue(decoded, "success") || !data || !data->is_array()) co_return {};
    QList<GroupMain> out;
    for (const Json& e : *data) out << GroupMain::fromJson(e);
    co_return out;
}

QCoro::Task<std::optional<Json>> HttpHelper::getProjectRoomMeta(QString roomCode, QString userCode) {
    if (!rest::isPathCode(roomCode) || roomCode == QLatin1String("0")) co_return std::nullopt;
    try {
        const QUrl url = rest::routeUrl(QStringLiteral("api/project-room/") + roomCode, {{QStringLiteral("userCode"), userCode}});
        const Answer a = co_await rest::exchangeWithin(_client, rest::bareRequest("GET", url), std::chrono::seconds(5));
        if (a.status != 200) {
            logBody(QStringLiteral("getProjectRoomMeta"), a.status, a.text());
            co_return std::nullopt;
        }
        Json decoded = rest::parseJson(a.text());
        if (!decoded.is_object()) co_return std::nullopt;
        co_return decoded;
    } catch (...) {
        qaivDebugPrint(QStringLiteral("[project-room] getProjectRoomMeta error: ") + exceptionText(std::current_exception()));
    }
    co_return std::nullopt;
}

QCoro::Task<void> HttpHelper::removeToken() {
    qaivDebugPrint(QStringLiteral("삭제대상 토큰이 없습니다."));
    co_return;
}

// ---------------------------------------------------------------------------
// Meals and timetables

namespace {

// The items of an override list member: "" or absent gives none; else a text
// holding a JSON list of objects.
Json overrideList(const Json& element, const char* key) {
    const Json* v = jr::member(element, key);
    Json out = Json::array();
    if (jr::isNone(v) || (v->is_string() && v->get<std::string>().empty())) return out;
    if (!v->is_string()) throw rest::FormatError("Invalid item type");
    const Json list = Json::parse(v->get<std::string>());
    if (!list.is_array()) throw rest::FormatError("Invalid item type");
    for (const Json& item : list) {
        if (!item.is_object()) throw rest::FormatError("Invalid item type");
        out.push_back(item);
    }
    return out;
}

// Reactions with their "emotioninfo" text decoded in place.
Json reactionList(const Json& element, const char* key) {
    const Json* v = jr::member(element, key);
    Json out = Json::array();
    if (jr::isNone(v) || (v->is_string() && v->get<std::string>().empty())) return out;
    for (Json e : rest::requireList(*v, "emotion")) {
        const Json* info = jr::member(e, "emotioninfo");
        if (!info || !info->is_string()) throw rest::FormatError("emotioninfo is not a text");
        e["emotioninfo"] = Json::parse(info->get<std::string>());
        rest::requireObject(e, "emotion");
        out.push_back(std::move(e));
    }
    return out;
}

Json parsedText(const Json& element, const char* key) {
    const Json* v = jr::member(element, key);
    if (!v || !v->is_string()) throw rest::FormatError(std::string(key) + " is not a text");
    return Json::parse(v->get<std::string>());
}

Json unchanged(const Json& element, const char* key) {
    const Json* v = jr::member(element, key);
    return v ? *v : Json();
}

Json mealArticleMap(const Json& e) {
    Json m = Json::object();
    for (const char* k : {"meal_articlecode", "groupcode", "usercode", "description", "mealcode"}) {
        m[k] = memberText(e, k).toStdString();
    }
    m["override_menu"] = parsedText(e, "override_menu");
    m["override_org"] = parsedText(e, "override_org");
    m["override_cal"] = unchanged(e, "override_cal");
    m["override_nut"] = parsedText(e, "override_nut");
    m["override_images"] = overrideList(e, "override_images");
    m["override_files"] = overrideList(e, "override_files");
    m["override_links"] = overrideList(e, "override_links");
    m["emotion"] = reactionList(e, "emotion");
    for (const char* k : {"tags", "state", "insertdate", "modifydate"}) m[k] = unchanged(e, k);
    return m;
}

}  // namespace

QCoro::Task<QList<Json>> HttpHelper::getMealArticles(QString userCode, QString groupCode, QString dateTime,
                                                     QString officeCode, QString schoolCode) {
    const bool schoolMode = !officeCode.isEmpty() && !schoolCode.isEmpty();
    FormFields fields{{QStringLiteral("sendercode"), signedInCode()},
                      {QStringLiteral("usercode"), userCode},
                      {QStringLiteral("groupcode"), schoolMode ? QString() : groupCode},
                      {QStringLiteral("datetime"), dateTime},
                      {QStringLiteral("modifydate"), QString()}};
    if (schoolMode) {
        fields << qMakePair(QStringLiteral("nice_sc"), officeCode) << qMakePair(QStringLiteral("nice_sd"), schoolCode);
    }
    const Answer a = co_await rest::exchangeOr408(
        _client, rest::formRequest(rest::routeUrl(QStringLiteral("get_meal_articles_v2")), fields), std::chrono::seconds(12));
    if (a.status != 200) {
        logWithRequest(QStringLiteral("getMealArticles"), a.status, rest::fieldsText(fields), a.text());
        co_return {};
    }
    const Json decoded = rest::parseJson(a.text());
    if (schoolMode) {
        const Json* sc = jr::member(decoded, "nice_sc");
        if ((jr::isNone(sc) ? QString() : textOf(*sc)) != officeCode) co_return {};
        const Json* sd = jr::member(decoded, "nice_sd");
        if ((jr::isNone(sd) ? QString() : textOf(*sd)) != schoolCode) co_return {};
    } else if (memberText(decoded, "groupcode") != groupCode) {
        co_return {};
    }
    const Json* articles = jr::member(decoded, "meal_articles");
    if (jr::isNone(articles) || articles->empty()) co_return {};
    QList<Json> out;
    for (const Json& e : rest::requireList(*articles, "meal_articles")) out << mealArticleMap(e);
    co_return out;
}

namespace {
Json timetableRow(const Json& e) {
    Json m = Json::object();
    for (const char* k : {"time_table_code", "groupcode", "school_year", "sem", "all_ti_ymd", "grade", "class_n", "dept",
                          "subject", "per", "day_night", "week"}) {
        m[k] = memberText(e, k).toStdString();
    }
    for (const char* k : {"tags", "state", "insertdate", "modifydate"}) m[k] = unchanged(e, k);
    return m;
}
}  // namespace

QCoro::Task<QList<Json>> HttpHelper::getTimetablesByClassInfo(QString groupCode, QString userType, QString grade,
                                                              QString userClass) {
    const FormFields fields{{QStringLiteral("sendercode"), signedInCode()}, {QStringLiteral("groupcode"), groupCode},
                            {QStringLiteral("user_type"), userType},        {QStringLiteral("user_grade"), grade},
                            {QStringLiteral("user_class"), userClass},      {QStringLiteral("modifydate"), QString()}};
    const Answer a = co_await rest::exchange(
        _client, rest::formRequest(rest::routeUrl(QStringLiteral("get_timetablesbyclassinfo")), fields));
    if (a.status != 200) {
        logWithRequest(QStringLiteral("getTimetablesByClassInfo"), a.status, rest::fieldsText(fields), a.text());
        co_return {};
    }
    const Json decoded = rest::parseJson(a.text());
    if (memberText(decoded, "groupcode") != groupCode) co_return {};
    const Json* rows = jr::member(decoded, "time_tables");
    if (jr::isNone(rows) || rows->empty()) co_return {};
    QList<Json> out;
    for (const Json& e : rest::requireList(*rows, "time_tables")) out << timetableRow(e);
    co_return out;
}

QCoro::Task<QList<Json>> HttpHelper::getTimetables(QString userCode, QString groupCode, QString schoolYear,
                                                   QString dateTime, QString modifyDate, QString officeCode,
                                                   QString schoolCode) {
    const bool bySchool = !officeCode.isEmpty() && !schoolCode.isEmpty();
    auto zoned = [](const QString& t) { return t.isEmpty() ? QString() : http_helper_utils::syncServerTimeZone(t); };
    FormFields fields{{QStringLiteral("sendercode"), signedInCode()},
                      {QStringLiteral("usercode"), userCode},
                      {QStringLiteral("groupcode"), bySchool ? QString() : groupCode},
                      {QStringLiteral("schoolyear"), schoolYear},
                      {QStringLiteral("datetime"), zoned(dateTime)},
                      {QStringLiteral("modifydate"), zoned(modifyDate)}};
    if (bySchool) {
        fields << qMakePair(QStringLiteral("nice_sc"), officeCode) << qMakePair(QStringLiteral("nice_sd"), schoolCode);
    }
    const Answer a = co_await rest::exchangeOr408(
        _client, rest::formRequest(rest::routeUrl(QStringLiteral("get_timetables")), fields), std::chrono::seconds(12));
    if (a.status != 200) {
        logWithRequest(QStringLiteral("getTimetables"), a.status, rest::fieldsText(fields), a.text());
        co_return {};
    }
    const Json decoded = rest::parseJson(a.text());
    if (bySchool) {
        const Json* sc = jr::member(decoded, "nice_sc");
        const Json* sd = jr::member(decoded, "nice_sd");
        if ((jr::isNone(sc) ? QString() : textOf(*sc)) != officeCode ||
            (jr::isNone(sd) ? QString() : textOf(*sd)) != schoolCode) {
            co_return {};
        }
    } else if (memberText(decoded, "groupcode") != groupCode) {
        co_return {};
    }
    const Json* rows = jr::member(decoded, "time_tables");
    if (jr::isNone(rows) || rows->empty()) co_return {};
    QList<Json> out;
    for (const Json& e : rest::requireList(*rows, "time_tables")) out << timetableRow(e);
    co_return out;
}

QCoro::Task<QList<Json>> HttpHelper::getTeacherTimetables(QString userCode, QString groupCode, QString schoolYear,
                                                          QString semester) {
    const FormFields fields{{QStringLiteral("sendercode"), signedInCode()}, {QStringLiteral("method"), QStringLiteral("request")},
                            {QStringLiteral("usercode"), userCode},         {QStringLiteral("groupcode"), groupCode},
                            {QStringLiteral("schoolyear"), schoolYear},     {QStringLiteral("sem"), semester},
                            {QStringLiteral("datetime"), QString()},        {QStringLiteral("modifydate"), QString()}};
    const Answer a = co_await rest::exchangeOr408(
        _client, rest::formRequest(rest::routeUrl(QStringLiteral("get_teachertimetables")), fields), std::chrono::seconds(12));
    if (a.status != 200) {
        logWithRequest(QStringLiteral("getTeacherTimetables"), a.status, rest::fieldsText(fields), a.text());
        co_return {};
    }
    const Json decoded = rest::parseJson(a.text());
    const Json& list = rest::requireList(decoded, "getTeacherTimetables");
    if (list.empty()) co_return {};
    co_return oneElement(dynamicToMapData(parsedText(list.at(0), "context")));
}

QCoro::Task<QList<Json>> HttpHelper::setMealArticle(QString groupCode, QString userCode, QString mealCode,
                                                    QString articleCode, Json overrideImages) {
    if (userCode == QLatin1String("0")) co_return {};
    const QString images = overrideImages.is_string() ? q(overrideImages.get<std::string>())
                           : overrideImages.is_null() ? QString()
                                                      : QString::fromUtf8(rest::jsonBytes(overrideImages));
    const FormFields fields{{QStringLiteral("method"), QStringLiteral("modify")},
                            {QStringLiteral("editor"), signedInCode()},
                            {QStringLiteral("usercode"), userCode},
                            {QStringLiteral("articlecode"), articleCode},
                            {QStringLiteral("groupcode"), groupCode},
                            {QStringLiteral("mealcode"), mealCode},
                            {QStringLiteral("description"), QString()},
                            {QStringLiteral("override_menu"), QString()},
                            {QStringLiteral("override_org"), QString()},
                            {QStringLiteral("override_cal"), QString()},
                            {QStringLiteral("override_nut"), QString()},
                            {QStringLiteral("override_images"), images},
                            {QStringLiteral("override_files"), QString()},
                            {QStringLiteral("override_links"), QString()},
                            {QStringLiteral("tag"), QString()},
                            {QStringLiteral("state"), QStringLiteral("Y")}};
    const Answer a =
        co_await rest::exchange(_client, rest::formRequest(rest::routeUrl(QStringLiteral("set_meal_article")), fields));
    if (a.status != 200) {
        logWithRequest(QStringLiteral("setMealArticle"), a.status, rest::fieldsText(fields), a.text());
        co_return {};
    }
    QList<Json> out;
    const Json parsedList = rest::parseJson(a.text());
    for (const Json& e : rest::requireList(parsedList, "setMealArticle")) {
        const Json* code = jr::member(e, "articlecode");
        if (code && code->is_string() && code->get<std::string>() == "0") continue;
        Json row = Json::object();
        row["message"] = unchanged(e, "message");
        for (const char* k : {"articlecode", "usercode", "groupcode", "mealcode"}) row[k] = memberText(e, k).toStdString();
        for (const char* k : {"description", "override_menu", "override_org", "override_cal", "override_nut",
                              "override_images", "override_files", "override_links", "tags", "state", "modifydate"}) {
            row[k] = unchanged(e, k);
        }
        out << std::move(row);
    }
    co_return out;
}

QCoro::Task<QList<Json>> HttpHelper::getSchoolScheduleEvents(QString modifyDate, QString regionCode, QString schoolCode) {
    if (regionCode.isEmpty() || schoolCode.isEmpty()) co_return {};
    const FormFields fields{{QStringLiteral("sendercode"), signedInCode()},
                            {QStringLiteral("nice_sc"), regionCode},
                            {QStringLiteral("nice_sd"), schoolCode},
                            {QStringLiteral("from_ymd"), QString()},
                            {QStringLiteral("to_ymd"), QString()},
                            {QStringLiteral("modifydate"),
                             modifyDate.isEmpty() ? QString() : http_helper_utils::syncServerTimeZone(modifyDate)}};
    const Answer a =
        co_await rest::exchange(_client, rest::formRequest(rest::routeUrl(QStringLiteral("api/school-schedule")), fields));
    if (a.status != 200) co_return {};
    const Json decoded = rest::parseJson(a.text());
    const Json* sc = jr::member(decoded, "nice_sc");
    const Json* sd = jr::member(decoded, "nice_sd");
    if ((jr::isNone(sc) ? QString() : textOf(*sc)) != regionCode ||
        (jr::isNone(sd) ? QString() : textOf(*sd)) != schoolCode) {
        co_return {};
    }
    const Json* schedules = jr::member(decoded, "schedules");
    QList<Json> out;
    if (jr::isNone(schedules)) co_return out;
    for (const Json& e : rest::requireList(*schedules, "schedules")) {
        if (e.is_object()) out << e;
    }
    co_return out;
}
