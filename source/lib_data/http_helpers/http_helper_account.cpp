// Account and user routes of the general client.
#include <QCoreApplication>

#include "lib_data/http_helpers/http_helper.h"
#include "lib_data/http_helpers/http_helper_p.h"
#include "lib_data/localization/korv_localization.h"
#include "library_statusManager/korv_device_provider.h"

using namespace korv::rest_detail;
using korv::Json;
namespace rest = korv::rest;
namespace jr = korv::json;

namespace {


Registration failedRegistration(const QString& mail, const char* label) {
    Registration r;
    r.result = false;
    r.mail = mail;
    r.authkey = QStringLiteral("0");
    r.errorCode = QStringLiteral("NETWORK_ERROR");
    r.errorMessage = korv_localization::getLocalizedLabel(QString::fromLatin1(label));
    return r;
}


}  // namespace

QCoro::Task<QList<User>> HttpHelper::loginUser(QString email, QString password) {
    co_return (co_await loginUserDetailed(std::move(email), std::move(password))).value;
}

// The sign-in with how it ended: a screen tells a server that refused the
// request from one it could not reach.
QCoro::Task<RestResult<QList<User>>> HttpHelper::loginUserDetailed(QString email, QString password) {
    const FormFields fields{{QStringLiteral("email"), email}, {QStringLiteral("pass"), password}};
    const Answer a = co_await rest::exchange(_client, rest::formRequest(url("loginuser"), fields));
    if (a.status != 200) {
        logPlain(QStringLiteral("loginUser"), a.status, a.text());
        co_return failedResult<QList<User>>(a);
    }
    const Json decoded = rest::parseJson(a.text());
    const Json& list = rest::requireList(decoded, "loginUser");
    if (!list.empty() && list.at(0).is_object()) {
        // A copy: the sink may be replaced while the store writes.
        const HttpHelper::LoginTokenSink sink = loginTokenSink();
        if (sink) co_await sink(list.at(0));
    }
    co_return RestResult<QList<User>>::success(listOf<User>(list, "loginUser", User::fromJson));
}

QCoro::Task<QList<Token>> HttpHelper::set_Request_DeviceInformation(QString userCode, QString deviceId) {
    if (userCode == QLatin1String("0")) co_return {};
    auto info = KORV_DEVICE_PROVIDER::instance().packageInfo();
    if (!info || info->version == QLatin1String("Unknown")) {
        info = PackageInfo::fromApplication();
        KORV_DEVICE_PROVIDER::instance().setPackageInfo(info);
    }
    const FormFields fields{{QStringLiteral("sendercode"), signedInCode()},
                            {QStringLiteral("usercode"), userCode},
                            {QStringLiteral("uuid"), deviceId},
                            {QStringLiteral("ver"), info->version + QStringLiteral(".+") + info->buildNumber},
                            {QStringLiteral("platform"), QStringLiteral("windows")},
                            {QStringLiteral("token"), QString()},
                            {QStringLiteral("apn_token"), QString()},
                            {QStringLiteral("voip_token"), QString()}};
    const Answer a = co_await rest::exchange(_client, rest::formRequest(url("set_deviceinformation"), fields));
    if (a.status != 200) {
        logWithRequest(QStringLiteral("set_Request_DeviceInformation"), a.status, rest::fieldsText(fields), a.text());
        co_return {};
    }
    co_return listOf<Token>(rest::parseJson(a.text()), "set_Request_DeviceInformation", Token::fromJson);
}

namespace {
QCoro::Task<QList<Registration>> mailRoute(rest::ClientPtr client, const char* route, QString method, QString receiver) {
    try {
        const FormFields fields{{QStringLiteral("receiver"), receiver}};
        const Answer a = co_await rest::exchange(client, rest::formRequest(url(route), fields));
        if (a.status != 200) {
            logPlain(method, a.status, a.text());
            co_return oneElement(failedRegistration(receiver, "server_comm_error"));
        }
        co_return listOf<Registration>(rest::parseJson(a.text()), route, Registration::fromJson);
    } catch (...) {
        qaivDebugPrint(QStringLiteral("ERROR: HttpHelp.") + method + QStringLiteral("() exception: ") +
                       exceptionText(std::current_exception()));
    }
    co_return oneElement(failedRegistration(receiver, "network_check_error"));
}

QCoro::Task<QList<Result>> resultRoute(rest::ClientPtr client, const char* route, QString method, FormFields fields) {
    const Answer a = co_await rest::exchange(client, rest::formRequest(url(route), fields));
    if (a.status != 200) {
        logPlain(method, a.status, a.text());
        co_return {};
    }
    co_return listOf<Result>(rest::parseJson(a.text()), route, Result::fromJson);
}

// A form route whose answer is handed back as decoded, in a one-element list.
QCoro::Task<QList<Json>> wrappedAnswer(rest::ClientPtr client, const char* route, QString method, FormFields fields) {
    const Answer a = co_await rest::exchange(client, rest::formRequest(url(route), fields));
    if (a.status != 200) {
        logWithRequest(method, a.status, rest::fieldsText(fields), a.text());
        co_return {};
    }
    co_return oneElement(rest::parseJson(a.text()));
}
}  // namespace

QCoro::Task<QList<Registration>> HttpHelper::sendMail(QString receiver) {
    co_return co_await mailRoute(_client, "sendmail", QStringLiteral("sendMail"), receiver);
}

QCoro::Task<QList<Registration>> HttpHelper::sendMailCheck(QString receiver) {
    co_return co_await mailRoute(_client, "sendmailck", QStringLiteral("sendMailCheck"), receiver);
}

QCoro::Task<QList<Result>> HttpHelper::regUser(QString email, QString password, QString authCode, QString userCode) {
    const FormFields fields{{QStringLiteral("email"), email},
                            {QStringLiteral("pass"), password},
                            {QStringLiteral("usercode"), userCode},
                            {QStringLiteral("authcode"), authCode}};
    co_return co_await resultRoute(_client, "reguser", QStringLiteral("regUser"), fields);
}

QCoro::Task<QList<Result>> HttpHelper::passReset(QString email, QString password, QString authCode) {
    const FormFields fields{{QStringLiteral("email"), email}, {QStringLiteral("pass"), password},
                            {QStringLiteral("authcode"), authCode}};
    co_return co_await resultRoute(_client, "passreset", QStringLiteral("passReset"), fields);
}

QCoro::Task<QList<Result>> HttpHelper::delUser(QString email, QString userCode) {
    const FormFields fields{{QStringLiteral("email"), email}, {QStringLiteral("usercode"), userCode}};
    co_return co_await resultRoute(_client, "deluser", QStringLiteral("delUser"), fields);
}

QCoro::Task<QList<Json>> HttpHelper::setUserBlock(QString method, QString groupCode, QString userCode, QString otherCode) {
    const FormFields fields{{QStringLiteral("method"), method},
                            {QStringLiteral("groupcode"), groupCode},
                            {QStringLiteral("usercode"), userCode},
                            {QStringLiteral("othercode"), otherCode}};
    co_return co_await wrappedAnswer(_client, "setuserblock", QStringLiteral("setUserBlock"), fields);
}

QCoro::Task<QList<Json>> HttpHelper::updateRelationUsers(QString groupCode, QString userCode, QString otherCode) {
    const FormFields fields{{QStringLiteral("method"), QStringLiteral("remove")},
                            {QStringLiteral("groupcode"), groupCode},
                            {QStringLiteral("usercode"), userCode},
                            {QStringLiteral("othercode"), otherCode}};
    co_return co_await wrappedAnswer(_client, "updaterelationusers", QStringLiteral("updateRelationUsers"), fields);
}

QCoro::Task<RestResult<Json>> HttpHelper::getBlockDelta(QString userCode, QString since) {
    const FormFields fields{{QStringLiteral("usercode"), userCode}, {QStringLiteral("since"), since}};
    const Answer a = co_await rest::exchange(_client, rest::formRequest(url("getblockdelta"), fields));
    if (a.status != 200) {
        logWithRequest(QStringLiteral("getBlockDelta"), a.status, rest::fieldsText(fields), a.text());
        co_return failedResult<Json>(a);
    }
    co_return decodedResult<Json>(QStringLiteral("getBlockDelta"),
                                  [&] { return rest::requireObject(rest::parseJson(a.text()), "getBlockDelta"); });
}

QCoro::Task<QList<Json>> HttpHelper::getInvitationsForUser(QString groupCode, QString userCode) {
    const FormFields fields{{QStringLiteral("groupcode"), groupCode}, {QStringLiteral("usercode"), userCode}};
    const Answer a = co_await rest::exchange(_client, rest::formRequest(url("getinvitationsforuser"), fields));
    if (a.status != 200) {
        logWithRequest(QStringLiteral("getInvitationsForUser"), a.status, rest::fieldsText(fields), a.text());
        co_return {};
    }
    co_return mapsOf(rest::parseJson(a.text()), "getInvitationsForUser");
}

QCoro::Task<QList<InviteCode>> HttpHelper::setInviteCodeForRelationUser(QString jsonText) {
    const QByteArray body = jsonText.toUtf8();
    const Answer a = co_await rest::exchange(_client, rest::jsonRequest(url("setinvitecodeforrelationuser"), body));
    if (a.status != 200) {
        logWithRequest(QStringLiteral("setInviteCodeForRelationUser"), a.status, jsonText, a.text());
        co_return {};
    }
    co_return listOf<InviteCode>(rest::parseJson(a.text()), "setInviteCodeForRelationUser", InviteCode::fromJson);
}

QCoro::Task<std::optional<Json>> HttpHelper::admin_updateUserInfomations(QString jsonText) {
    const Answer a = co_await rest::exchange(_client, rest::jsonRequest(url("updateuserinformations"), jsonText.toUtf8()));
    if (a.status != 200) {
        logWithRequest(QStringLiteral("admin_updateUserInfomations"), a.status, jsonText, a.text());
        co_return std::nullopt;
    }
    Json decoded = rest::parseJson(a.text());
    qaivDebugPrint(QStringLiteral("admin_updateUserInfomations.result ") + rest::mapText(decoded));
    co_return decoded;
}

QCoro::Task<RestResult<QList<User>>> HttpHelper::getGroupUsers(QString groupCode, QString logTag, QString modifyDate) {
    if (signedInCode() == QLatin1String("0")) co_return RestResult<QList<User>>{};
    Json body = Json::object();
    body["groupcode"] = groupCode.toStdString();
    body["usercode"] = signedInCode().toStdString();
    body["modifydate"] = http_helper_utils::syncServerTimeZone(modifyDate).toStdString();
    body["desc"] = logTag.toStdString();
    const Answer a = co_await rest::exchange(_client, rest::gzipJsonRequest(url("getgroupuserGzip"), body));
    if (a.status != 200) {
        logShort(QStringLiteral("getGroupUsers"), a.status, rest::mapText(body), a.text());
        co_return failedResult<QList<User>>(a);
    }
    co_return decodedResult<QList<User>>(QStringLiteral("getGroupUsers"),
                                         [&] { return knownUsersOf(_decodeGzipResponse(a), "getGroupUsers"); });
}

QCoro::Task<RestResult<QList<User>>> HttpHelper::getGroupTempUsers(QString groupCode) {
    Json body = Json::object();
    body["groupcode"] = groupCode.toStdString();
    body["usercode"] = signedInCode().toStdString();
    const Answer a = co_await rest::exchange(_client, rest::gzipJsonRequest(url("getgroupusertempGzip"), body));
    if (a.status != 200) {
        logWithRequest(QStringLiteral("getGroupTempUsers"), a.status, rest::mapText(body), a.text());
        co_return failedResult<QList<User>>(a);
    }
    co_return decodedResult<QList<User>>(QStringLiteral("getGroupTempUsers"), [&] {
        return listOf<User>(orNull(_decodeGzipResponse(a)), "getGroupTempUsers", User::fromJson);
    });
}

QCoro::Task<RecordTempUsersResult> HttpHelper::recordTemporaryUsersDetailed(QString jsonText) {
    const Answer a = co_await rest::exchange(_client, rest::jsonRequest(url("recordtemporaryusers"), jsonText.toUtf8()));
    if (a.status != 200) throw std::runtime_error("Faild to reSetUsers...");
    co_return record_temp_users_response::parseRecordTempUsersResponse(rest::parseJson(a.text()));
}

namespace {
// The member codes of the first element; none when it has none.
QStringList memberCodesOf(const Json& decoded) {
    const Json& list = rest::requireList(decoded, "getCodesOfRoomMembers");
    QStringList out;
    if (list.empty()) return out;
    const Json* codes = jr::member(list.at(0), "membercodes");
    if (jr::isNone(codes)) return out;
    for (const Json& c : rest::requireList(*codes, "membercodes")) out << textOf(c);
    return out;
}
}  // namespace

QCoro::Task<RestResult<QStringList>> HttpHelper::getCodesOfRoomMembers(QString roomCode) {
    const FormFields fields{{QStringLiteral("roomcode"), roomCode}, {QStringLiteral("usercode"), signedInCode()}};
    const Answer a = co_await rest::exchange(_client, rest::formRequest(url("getcodelistofroommember"), fields));
    if (a.status != 200) {
        logShort(QStringLiteral("getCodesOfRoomMembers"), a.status, rest::fieldsText(fields), a.text());
        co_return failedResult<QStringList>(a);
    }
    co_return decodedResult<QStringList>(QStringLiteral("getCodesOfRoomMembers"),
                                         [&] { return memberCodesOf(rest::parseJson(a.text())); });
}

namespace record_temp_users_response {

namespace {
std::optional<qint64> integerOf(const Json& v) {
    if (v.is_number_integer() || v.is_number_unsigned()) return v.get<qint64>();
    if (v.is_number_float()) return static_cast<qint64>(std::trunc(v.get<double>()));
    const QString text = v.is_null() ? QString() : textOf(v);
    return jr::parseInt(QStringView(text));
}
}  // namespace

RecordTempUsersResult parseRecordTempUsersResponse(const Json& decoded) {
    RecordTempUsersResult r;
    if (!decoded.is_array() || decoded.empty() || !decoded.at(0).is_object()) return r;
    const Json& first = decoded.at(0);
    const Json* code = jr::member(first, "code");
    r.code = static_cast<int>(code ? integerOf(*code).value_or(-1) : -1);
    const Json* nos = jr::member(first, "nos");
    if (nos && nos->is_array()) {
        for (const Json& item : *nos) {
            const auto n = integerOf(item);
            r.nos << (n && *n >= 1 ? QString::number(*n) : QString());
        }
    }
    return r;
}

std::optional<QStringList> createdNosByIndex(int requestCount, const QStringList& nos) {
    if (requestCount <= 0 || requestCount != nos.size()) return std::nullopt;
    for (const QString& n : nos) {
        if (n.isEmpty()) return std::nullopt;
    }
    return nos;
}

}  // namespace record_temp_users_response
