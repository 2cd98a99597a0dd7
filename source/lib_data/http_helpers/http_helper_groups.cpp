// Group, organisation, audience and invitation routes of the general client.
#include "lib_data/http_helpers/http_helper.h"
#include "lib_data/http_helpers/http_helper_p.h"
#include "services/groups/audience_profile_write_result.h"

using namespace korv::rest_detail;
using korv::Json;
namespace rest = korv::rest;
namespace jr = korv::json;

namespace {

const QString kInterestBase = QStringLiteral("api/interest-group");

Json interestBody(const QString& userCode, const QString& groupCode, std::optional<qint64> orgId) {
    Json body = Json::object();
    body["userCode"] = userCode.toStdString();
    if (orgId) {
        body["orgId"] = *orgId;
    } else {
        body["groupCode"] = groupCode.toStdString();
    }
    return body;
}

// The organisation answer: the server's object with its status, whatever the
// status; fixed maps for a request that threw or an answer that is not an object.
QCoro::Task<Json> orgAnswer(rest::ClientPtr client, korv::http::RequestPtr request, bool search) {
    auto fixed = [search](const QString& message, int status) {
        Json out = Json::object();
        out["ok"] = false;
        if (search) out["results"] = Json::array();
        out["message"] = message.toStdString();
        out["statusCode"] = status;
        return out;
    };
    Answer a;
    try {
        a = co_await rest::exchange(client, request);
    } catch (const std::exception& e) {
        co_return fixed(QString::fromUtf8(e.what()), 0);
    }
    const std::optional<Json> decoded = rest::tryParseJson(a.text().toUtf8());
    if (!decoded || !decoded->is_object()) co_return fixed(QStringLiteral("invalid response"), a.status);
    Json out = *decoded;
    if (search) out["ok"] = true;
    out["statusCode"] = a.status;
    co_return out;
}

void logAudience(const QString& method, int status, const QString& body) {
    qaivDebugPrint(QStringLiteral("ERROR: HttpHelper.") + method + QStringLiteral("() [") + QString::number(status) +
                   QStringLiteral("] ") + body);
}

QCoro::Task<Answer> postAudienceJson(rest::ClientPtr client, QString route, Json body, korv::Micros timeout) {
    auto request = rest::jsonRequest(url(route), rest::jsonBytes(body));
    const korv::TaskContext none;
    co_return co_await rest::exchange(client, request, none, timeout);
}

}  // namespace

QCoro::Task<QList<GroupMain>> HttpHelper::getInterestGroups(QString userCode) {
    Json body = Json::object();
    body["userCode"] = userCode.toStdString();
    const Answer a = co_await rest::exchange(_client, rest::jsonRequest(url(kInterestBase + QStringLiteral("/list")),
                                                                        rest::jsonBytes(body)));
    if (a.status != 200) {
        logPlain(QStringLiteral("getInterestGroups"), a.status, a.text());
        co_return {};
    }
    const Json decoded = rest::parseJson(a.text());
    const Json* data = jr::member(decoded, "data");
    if (!isTrue(decoded, "success") || !data || !data->is_array()) co_return {};
    QList<GroupMain> out;
    for (const Json& e : *data) out << GroupMain::fromInterestJson(HttpHelper::dynamicToMapData(e));
    co_return out;
}

QCoro::Task<std::optional<GroupMain>> HttpHelper::addInterestGroup(QString userCode, QString groupCode,
                                                                   std::optional<qint64> orgId) {
    const Answer a = co_await rest::exchange(
        _client, rest::jsonRequest(url(kInterestBase + QStringLiteral("/add")), rest::jsonBytes(interestBody(userCode, groupCode, orgId))));
    if (a.status != 200) {
        logPlain(QStringLiteral("addInterestGroup"), a.status, a.text());
        co_return std::nullopt;
    }
    const Json decoded = rest::parseJson(a.text());
    const Json* data = jr::member(decoded, "data");
    const Json* group = data ? jr::member(*data, "group") : nullptr;
    if (!isTrue(decoded, "success") || jr::isNone(group)) co_return std::nullopt;
    co_return GroupMain::fromInterestJson(HttpHelper::dynamicToMapData(*group));
}

QCoro::Task<bool> HttpHelper::removeInterestGroup(QString userCode, QString groupCode, std::optional<qint64> orgId) {
    const Answer a = co_await rest::exchange(
        _client, rest::jsonRequest(url(kInterestBase + QStringLiteral("/remove")), rest::jsonBytes(interestBody(userCode, groupCode, orgId))));
    if (a.status != 200) {
        logPlain(QStringLiteral("removeInterestGroup"), a.status, a.text());
        co_return false;
    }
    co_return isTrue(rest::parseJson(a.text()), "success");
}

QCoro::Task<Json> HttpHelper::searchOrgMeta(QString query, int limit) {
    const FormFields query_{{QStringLiteral("q"), query}, {QStringLiteral("limit"), QString::number(limit)}};
    auto request = rest::bareRequest("GET", url(QStringLiteral("v2/searchOrgMeta"), query_));
    co_return co_await orgAnswer(_client, request, true);
}

QCoro::Task<Json> HttpHelper::getOrgMetaStewardGroups(qint64 orgId, QString userCode) {
    const FormFields query{{QStringLiteral("usercode"), userCode}, {QStringLiteral("org_id"), QString::number(orgId)}};
    auto request = rest::bareRequest("GET", url(QStringLiteral("get_org_meta_steward_groups"), query));
    co_return co_await orgAnswer(_client, request, false);
}

QCoro::Task<Json> HttpHelper::updateOrgMetaStewardGroups(qint64 orgId, QStringList stewardGroupCodes, QString userCode) {
    Json body = Json::object();
    body["usercode"] = userCode.toStdString();
    body["org_id"] = orgId;
    body["steward_group_codes"] = Json::array();
    for (const QString& g : stewardGroupCodes) body["steward_group_codes"].push_back(g.toStdString());
    co_return co_await orgAnswer(
        _client, rest::jsonRequest(url(QStringLiteral("update_org_meta_steward_groups")), rest::jsonBytes(body)), false);
}

QCoro::Task<Json> HttpHelper::adminUpdateOrgId(QString groupCode, std::optional<qint64> orgId, QString userCode) {
    Json body = Json::object();
    body["usercode"] = userCode.toStdString();
    body["groupcode"] = groupCode.toStdString();
    body["org_id"] = orgId ? Json(*orgId) : Json();
    co_return co_await orgAnswer(_client, rest::jsonRequest(url(QStringLiteral("admin_update_org_id")), rest::jsonBytes(body)),
                                 false);
}

QCoro::Task<Json> HttpHelper::updateOrgMetaCmsConfig(Json cmsConfig, qint64 orgId, QString userCode) {
    Json body = Json::object();
    body["usercode"] = userCode.toStdString();
    body["org_id"] = orgId;
    body["cms_config"] = std::move(cmsConfig);
    co_return co_await orgAnswer(
        _client, rest::jsonRequest(url(QStringLiteral("update_org_meta_cms_config")), rest::jsonBytes(body)), false);
}

QCoro::Task<std::optional<Json>> HttpHelper::getAudienceProfiles(QString groupCode, QString modifyDate) {
    try {
        Json body = Json::object();
        body["groupcode"] = groupCode.toStdString();
        body["modifydate"] = modifyDate.toStdString();
        const Answer a = co_await postAudienceJson(_client, QStringLiteral("api/audience-profile/list"), body,
                                                   std::chrono::seconds(12));
        if (a.status == 200) {
            const std::optional<Json> decoded = rest::tryParseJson(a.text().toUtf8());
            if (decoded && decoded->is_object()) co_return *decoded;
            co_return std::nullopt;
        }
        if (a.status == 403 && !a.isSynthetic()) {
            qaivDebugAUDIENCE(QStringLiteral("HttpHelper.getAudienceProfiles() 403 — 구성원이 아닌 그룹, 이번 로그인 동안 다시 묻지 않음"));
            Json marker = Json::object();
            marker["_korvani_forbidden_not_member"] = true;
            co_return marker;
        }
        logAudience(QStringLiteral("getAudienceProfiles"), a.status, a.text());
    } catch (...) {
        qaivDebugPrint(QStringLiteral("ERROR: HttpHelper.getAudienceProfiles() ") + exceptionText(std::current_exception()));
    }
    co_return std::nullopt;
}

QCoro::Task<AudienceProfileWriteResult> HttpHelper::upsertAudienceProfile(QString groupCode, QString profileId,
                                                                          QString name, Json policy,
                                                                          QString defaultForType) {
    try {
        Json body = Json::object();
        body["groupcode"] = groupCode.toStdString();
        body["profileid"] = profileId.toStdString();
        body["name"] = name.toStdString();
        body["policy"] = std::move(policy);
        body["default_for_type"] = defaultForType.toStdString();
        const Answer a = co_await postAudienceJson(_client, QStringLiteral("api/audience-profile/upsert"), body,
                                                   std::chrono::seconds(30));
        if (a.status != 200) logAudience(QStringLiteral("upsertAudienceProfile"), a.status, a.text());
        co_return audience_profile_write_result::audienceProfileWriteResultOf(a.status, a.body, a.isSynthetic());
    } catch (...) {
        qaivDebugPrint(QStringLiteral("ERROR: HttpHelper.upsertAudienceProfile() ") + exceptionText(std::current_exception()));
    }
    co_return AudienceProfileWriteResult::unknown;
}

QCoro::Task<AudienceProfileWriteResult> HttpHelper::deleteAudienceProfile(QString groupCode, QString profileId) {
    try {
        Json body = Json::object();
        body["groupcode"] = groupCode.toStdString();
        body["profileid"] = profileId.toStdString();
        const Answer a = co_await postAudienceJson(_client, QStringLiteral("api/audience-profile/delete"), body,
                                                   std::chrono::seconds(30));
        if (a.status != 200) logAudience(QStringLiteral("deleteAudienceProfile"), a.status, a.text());
        co_return audience_profile_write_result::audienceProfileWriteResultOf(a.status, a.body, a.isSynthetic());
    } catch (...) {
        qaivDebugPrint(QStringLiteral("ERROR: HttpHelper.deleteAudienceProfile() ") + exceptionText(std::current_exception()));
    }
    co_return AudienceProfileWriteResult::unknown;
}

QCoro::Task<std::optional<Json>> HttpHelper::setAudienceProfile(QString groupCode, QString userCode, QString profileId) {
    try {
        const FormFields fields{{QStringLiteral("groupcode"), groupCode},
                                {QStringLiteral("usercode"), userCode},
                                {QStringLiteral("profileid"), profileId}};
        const Answer a = co_await rest::exchange(_client, rest::formRequest(url(QStringLiteral("setaudienceprofile")), fields));
        if (a.status != 200) {
            logAudience(QStringLiteral("setAudienceProfile"), a.status, a.text());
            co_return std::nullopt;
        }
        const Json decoded = rest::parseJson(a.text());
        if (decoded.is_array() && !decoded.empty() && decoded.at(0).is_object()) co_return decoded.at(0);
    } catch (...) {
        qaivDebugPrint(QStringLiteral("ERROR: HttpHelper.setAudienceProfile() ") + exceptionText(std::current_exception()));
    }
    co_return std::nullopt;
}

QCoro::Task<QList<InviteCode>> HttpHelper::ckInviteCode(QString userCode, QString inviteCode) {
    const FormFields fields{{QStringLiteral("usercode"), userCode}, {QStringLiteral("invitecode"), inviteCode}};
    const Answer a = co_await rest::exchange(_client, rest::formRequest(url(QStringLiteral("ckinvitecode")), fields));
    if (a.status != 200) {
        logWithRequest(QStringLiteral("ckInviteCode"), a.status, rest::fieldsText(fields), a.text());
        co_return {};
    }
    co_return listOf<InviteCode>(rest::parseJson(a.text()), "ckInviteCode", InviteCode::fromJson);
}

QCoro::Task<QList<InviteCode>> HttpHelper::setInviteCode(QString jsonText) {
    const Answer a = co_await rest::exchange(_client, rest::jsonRequest(url(QStringLiteral("setinvitecode")), jsonText.toUtf8()));
    if (a.status != 200) {
        logShort(QStringLiteral("setInviteCode"), a.status, jsonText, a.text());
        co_return {};
    }
    co_return listOf<InviteCode>(rest::parseJson(a.text()), "setInviteCode", InviteCode::fromJson);
}

QCoro::Task<QList<User>> HttpHelper::getUserRoomAllGroup(QString groupCode) {
    const FormFields fields{{QStringLiteral("groupcode"), groupCode}, {QStringLiteral("roomtype"), QStringLiteral("1")}};
    const Answer a = co_await rest::exchange(_client, rest::formRequest(url(QStringLiteral("getuserroomallgroup")), fields));
    if (a.status != 200) {
        logWithRequest(QStringLiteral("getUserRoomAllGroup"), a.status, rest::fieldsText(fields), a.text());
        co_return {};
    }
    co_return listOf<User>(rest::parseJson(a.text()), "getUserRoomAllGroup", User::fromJson);
}

QCoro::Task<QList<RoomMain>> HttpHelper::getRoomGroup(QString groupCode) {
    const FormFields fields{{QStringLiteral("groupcode"), groupCode}};
    const Answer a = co_await rest::exchange(_client, rest::formRequest(url(QStringLiteral("getroomgroup")), fields));
    if (a.status != 200) {
        logWithRequest(QStringLiteral("getRoomGroup"), a.status, rest::fieldsText(fields), a.text());
        co_return {};
    }
    co_return listOf<RoomMain>(rest::parseJson(a.text()), "getRoomGroup", RoomMain::fromJson);
}
