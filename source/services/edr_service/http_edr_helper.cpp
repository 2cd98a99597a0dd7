#include "services/edr_service/http_edr_helper.h"

#include "lib_data/http_helpers/http_helper.h"
#include "lib_data/http_helpers/http_helper_p.h"
#include "lib_data/http_helpers/shared_http_transport.h"

using korv::Json;
using korv::rest::Answer;
using korv::rest::FormFields;
namespace rest = korv::rest;
namespace jr = korv::json;

namespace {

constexpr auto kEdrTimeout = std::chrono::seconds(30);

QUrl edrUrl(const char* route) { return rest::routeUrl(QString::fromLatin1(route)); }
Json edrText(const QString& s) { return jr::jtext(s); }

korv::http::RequestPtr edrJson(const char* route, const Json& body) {
    return rest::jsonRequest(edrUrl(route), rest::jsonBytes(body));
}
korv::http::RequestPtr edrForm(const char* route, const FormFields& fields) {
    return rest::formRequest(edrUrl(route), fields);
}
QString edrListText(const QStringList& list) {
    Json a = Json::array();
    for (const QString& s : list) a.push_back(jr::jtext(s));
    return QString::fromStdString(a.dump());
}
QString nowText() { return edr_json::dateText(korv::nowMicros()); }

template <class T>
HttpEdrHelper::Fetched<T> notSent() {
    return HttpEdrHelper::Fetched<T>::failure(rest::Status());
}

// A fetch answer: every element through the record reader; one that does
// not read fails the whole answer (the caller's sync fails with it).
template <class T, class F>
HttpEdrHelper::Fetched<T> fetchedOf(const Answer& a, const char* route, F fromJson) {
    if (a.status != 200) {
        qaivDebugEDR(QStringLiteral("[EDR_HTTP] ") + QLatin1String(route) + QStringLiteral(" 실패 ") +
                     rest::statusOf(a).text());
        return HttpEdrHelper::Fetched<T>::failure(rest::statusOf(a));
    }
    const Json decoded = rest::parseJson(a.text());
    QList<T> out;
    for (const Json& e : rest::requireList(decoded, route)) out << fromJson(e);
    return HttpEdrHelper::Fetched<T>::success(std::move(out));
}

Json sinceBody(const char* key, const QString& value, const HttpEdrHelper::Since& since) {
    Json body = Json::object();
    body[key] = edrText(value);
    if (since) body["modifydate"] = edrText(edr_json::dateText(*since));
    return body;
}

// The decoded answer object (a copy, so nothing refers into a temporary).
Json edrObjectOf(const Answer& a, const char* what) {
    const Json decoded = rest::parseJson(a.text());
    return rest::requireObject(decoded, what);
}

Json lockFailure(int status) {
    Json m = Json::object();
    m["success"] = false;
    m["message"] = status == 400 ? "input 매개변수 오류" : "네트워크/서버 오류";
    return m;
}

}  // namespace

// The general lane, as the other REST clients: it feeds the network budget.
HttpEdrHelper::HttpEdrHelper() : _client(rest::budgetObservedClient(korv::PoolLane::general, kEdrTimeout)) {}

std::optional<QString> HttpEdrHelper::actingUserCode() {
    const QString code = KORV_INTERFACE_PROVIDER::instance().loginUserInfo().userCode;
    if (code.isEmpty() || code == QLatin1String("0")) return std::nullopt;
    return code;
}

std::optional<QString> HttpEdrHelper::insertedCode(const Json& answer) {
    if (!answer.is_object()) return std::nullopt;
    const Json* v = jr::member(answer, "insertedRecordNo");
    if (jr::isNone(v)) return std::nullopt;
    const QString code = jr::textForm(*v);
    if (code.isEmpty() || code == QLatin1String("null") || code == QLatin1String("0")) return std::nullopt;
    return code;
}

// ---------------------------------------------------------------- fetches

QCoro::Task<HttpEdrHelper::Fetched<EdrMain>> HttpEdrHelper::getEdrMain(QString userCode, Since since) {
    const auto me = actingUserCode();
    if (!me || *me != userCode) co_return notSent<EdrMain>();
    const Json body = sinceBody("usercode", *me, since);
    const Answer a = co_await rest::exchange(_client, edrJson("api/edr/getedrmain", body));
    auto result = fetchedOf<EdrMain>(a, "getedrmain", EdrMain::fromJson);
    QStringList codes;
    for (const EdrMain& m : std::as_const(result.value)) codes << m.no;
    qaivDebugEDR(QStringLiteral("getEdrMain: ") + QString::number(result.value.size()) + QStringLiteral(" [") +
                 codes.join(QLatin1Char(',')) + QLatin1Char(']'));
    co_return result;
}

QCoro::Task<HttpEdrHelper::Fetched<EdrUser>> HttpEdrHelper::getEdrUserListByEdrCode(QString edrCode, Since since) {
    const Json body = sinceBody("edrcode", edrCode, since);
    const Answer a = co_await rest::exchange(_client, edrJson("api/edr/getedruser", body));
    co_return fetchedOf<EdrUser>(a, "getedruser", EdrUser::fromJson);
}

QCoro::Task<HttpEdrHelper::Fetched<EdrPermission>> HttpEdrHelper::getEdrPermissionList(QString userCode,
                                                                                         Since since) {
    const auto me = actingUserCode();
    if (!me || *me != userCode) co_return notSent<EdrPermission>();
    const Json body = sinceBody("usercode", *me, since);
    const Answer a = co_await rest::exchange(_client, edrJson("api/edr/getedrpermission", body));
    co_return fetchedOf<EdrPermission>(a, "getedrpermission", EdrPermission::fromJson);
}

QCoro::Task<HttpEdrHelper::Fetched<EdrTab>> HttpEdrHelper::getEdrTabListByEdrCode(QString edrCode, Since since) {
    const Json body = sinceBody("edrcode", edrCode, since);
    const Answer a = co_await rest::exchange(_client, edrJson("api/edr/getedrtab", body));
    co_return fetchedOf<EdrTab>(a, "getedrtab", EdrTab::fromJson);
}

QCoro::Task<HttpEdrHelper::Fetched<EdrSection>> HttpEdrHelper::getEdrSectionListByTabCodes(QStringList tabCodes,
                                                                                            Since since) {
    const Json body = sinceBody("tabcodes", tabCodes.join(QLatin1Char(',')), since);
    const Answer a = co_await rest::exchange(_client, edrJson("api/edr/getedrsection", body));
    co_return fetchedOf<EdrSection>(a, "getedrsection", EdrSection::fromJson);
}

QCoro::Task<HttpEdrHelper::Fetched<EdrActivity>> HttpEdrHelper::getEdrActivitiesBySectionCodes(
    QStringList sectionCodes, Since since) {
    const Json body = sinceBody("sectioncodes", sectionCodes.join(QLatin1Char(',')), since);
    const Answer a = co_await rest::exchange(_client, edrJson("api/edr/getedractivity", body));
    co_return fetchedOf<EdrActivity>(a, "getedractivity", EdrActivity::fromJson);
}

QCoro::Task<HttpEdrHelper::Fetched<EdrActivityContent>> HttpEdrHelper::getEdrActivityContentsByActivityCodes(
    QStringList activityCodes, Since since) {
    const Json body = sinceBody("activitycodes", activityCodes.join(QLatin1Char(',')), since);
    const Answer a = co_await rest::exchange(_client, edrJson("api/edr/getedractivitycontent", body));
    co_return fetchedOf<EdrActivityContent>(a, "getedractivitycontent", EdrActivityContent::fromJson);
}

QCoro::Task<HttpEdrHelper::Fetched<EdrFinal>> HttpEdrHelper::getEdrfinalListByEdrCode(QString edrCode, Since since) {
    const Json body = sinceBody("edrcode", edrCode, since);
    const Answer a = co_await rest::exchange(_client, edrJson("api/edr/getedrfinal", body));
    co_return fetchedOf<EdrFinal>(a, "getedrfinal", EdrFinal::fromJson);
}

QCoro::Task<QList<Json>> HttpEdrHelper::getDefaultEdrPreset() {
    const Answer a = co_await rest::exchange(_client, edrJson("api/edr/getedrpreset/default", Json::object()));
    if (a.status != 200) co_return QList<Json>();
    const Json decoded = rest::parseJson(a.text());
    QList<Json> out;
    for (const Json& e : rest::requireList(decoded, "getedrpreset")) out << e;
    co_return out;
}

// ---------------------------------------------------------------- creates

QCoro::Task<std::optional<QString>> HttpEdrHelper::createEdrMain(EdrMain document) {
    const auto me = actingUserCode();
    if (!me) co_return std::nullopt;
    document.usercode = *me;
    const Json body = document.toJson();
    const Answer a = co_await rest::exchange(_client, edrJson("api/edr/createedrmain", body));
    if (a.status != 200) co_return std::nullopt;
    co_return insertedCode(rest::parseJson(a.text()));
}

QCoro::Task<std::optional<QString>> HttpEdrHelper::createEdrTab(EdrTab tab) {
    const auto me = actingUserCode();
    if (!me) co_return std::nullopt;
    tab.usercode = *me;
    FormFields fields;
    const Json form = tab.toJsonForCreate();
    for (auto it = form.begin(); it != form.end(); ++it) fields.append({QString::fromStdString(it.key()), jr::textForm(*it)});
    const Answer a = co_await rest::exchange(_client, edrForm("api/edr/createedrtab", fields));
    if (a.status != 200) co_return std::nullopt;
    co_return insertedCode(rest::parseJson(a.text()));
}

QCoro::Task<Json> HttpEdrHelper::createEdrSection(int limits, QString sectionTitle, QString tabCode) {
    const QString now = nowText();
    const FormFields fields{{QStringLiteral("tabcode"), tabCode},
                            {QStringLiteral("sectiontitle"), sectionTitle},
                            {QStringLiteral("limits"), QString::number(limits)},
                            {QStringLiteral("insertdate"), now},
                            {QStringLiteral("modifydate"), now}};
    const Answer a = co_await rest::exchange(_client, edrForm("api/edr/createedrsection", fields));
    if (a.status != 200) co_return Json::object();
    co_return edrObjectOf(a, "createedrsection");
}

QCoro::Task<Json> HttpEdrHelper::createEdrActivity(QString activityDesc, QString activityTitle, QStringList boxCodes,
                                                   QString sectionCode) {
    const QString now = nowText();
    const FormFields fields{{QStringLiteral("sectioncode"), sectionCode},
                            {QStringLiteral("activitytitle"), activityTitle},
                            {QStringLiteral("activitydesc"), activityDesc},
                            {QStringLiteral("boxcodes"), edrListText(boxCodes)},
                            {QStringLiteral("insertdate"), now},
                            {QStringLiteral("modifydate"), now}};
    const Answer a = co_await rest::exchange(_client, edrForm("api/edr/createedractivity", fields));
    qaivDebugEDR(QStringLiteral("activity db 추가 [") + QString::number(a.status) + QLatin1Char(']'));
    if (a.status != 200) co_return Json::object();
    co_return edrObjectOf(a, "createedractivity");
}

QCoro::Task<Json> HttpEdrHelper::createEdrActivityContent(EdrActivityContent content) {
    const auto me = actingUserCode();
    if (!me) co_return Json::object();
    content.writerusercode = *me;
    const Json body = content.toJson();
    const Answer a = co_await rest::exchange(_client, edrJson("api/edr/createedractivitycontent", body));
    if (a.status != 200) co_return Json::object();
    co_return edrObjectOf(a, "createedractivitycontent");
}

QCoro::Task<QList<Json>> HttpEdrHelper::createEdrActivityContentBulk(QList<EdrActivityContent> contents) {
    const auto me = actingUserCode();
    if (!me) co_return QList<Json>();
    Json list = Json::array();
    for (EdrActivityContent& c : contents) {
        c.writerusercode = *me;
        list.push_back(c.toJson());
    }
    Json body = Json::object();
    body["activityContentLst"] = std::move(list);
    const Answer a = co_await rest::exchange(_client, edrJson("api/edr/createedractivitycontent/bulk", body));
    if (a.status != 200) co_return QList<Json>();
    const Json decoded = rest::parseJson(a.text());
    QList<Json> out;
    for (const Json& e : rest::requireList(decoded, "createedractivitycontent/bulk")) out << e;
    co_return out;
}

QCoro::Task<Json> HttpEdrHelper::createEdrFinal(QString edrCode, QString finalContent, QString groupCode,
                                                QString sectionCode, QString studentUserCode) {
    const auto me = actingUserCode();
    if (!me) co_return Json::object();
    const QString now = nowText();
    const FormFields fields{{QStringLiteral("edrcode"), edrCode},
                            {QStringLiteral("groupcode"), groupCode},
                            {QStringLiteral("studentusercode"), studentUserCode},
                            {QStringLiteral("writerusercode"), *me},
                            {QStringLiteral("finalcontent"), finalContent},
                            {QStringLiteral("insertdate"), now},
                            {QStringLiteral("modifydate"), now},
                            {QStringLiteral("sectioncode"), sectionCode}};
    const Answer a = co_await rest::exchange(_client, edrForm("api/edr/createedrfinal", fields));
    if (a.status != 200) co_return Json::object();
    co_return edrObjectOf(a, "createedrfinal");
}

QCoro::Task<Json> HttpEdrHelper::createEdrUser(QString edrCode, User user) {
    const QString now = nowText();
    Json body = Json::object();
    body["edrcode"] = edrText(edrCode);
    body["groupcode"] = edrText(user.groupCode);
    body["usercode"] = edrText(user.userCode);
    body["usertype"] = edrText(user.userType);
    body["insertdate"] = edrText(now);
    body["modifydate"] = edrText(now);
    const Answer a = co_await rest::exchange(_client, edrJson("api/edr/createedruser", body));
    if (a.status != 200) co_return Json::object();
    co_return edrObjectOf(a, "createedruser");
}

QCoro::Task<std::optional<QString>> HttpEdrHelper::createEdrPermission(EdrPermission permission) {
    const QString now = nowText();
    FormFields fields{{QStringLiteral("edrcode"), permission.edrcode},
                      {QStringLiteral("usercode"), permission.usercode},
                      {QStringLiteral("permission"), permissionTypeName(permission.permission)},
                      {QStringLiteral("permissionscope"), permissionScopeName(permission.permissionscope)},
                      {QStringLiteral("insertdate"), now},
                      {QStringLiteral("modifydate"), now}};
    if (edrCodeGiven(permission.tabcode)) fields.append({QStringLiteral("tabcode"), permission.tabcode});
    if (edrCodeGiven(permission.sectioncode)) fields.append({QStringLiteral("sectioncode"), permission.sectioncode});
    const Answer a = co_await rest::exchange(_client, edrForm("api/edr/createedrpermission", fields));
    if (a.status != 200) co_return std::nullopt;
    co_return insertedCode(rest::parseJson(a.text()));
}

// ---------------------------------------------------------------- updates and deletes

namespace {
QCoro::Task<bool> edrFormOk(rest::ClientPtr client, const char* route, FormFields fields) {
    const Answer a = co_await rest::exchange(client, edrForm(route, fields));
    co_return a.status == 200;
}
QCoro::Task<bool> edrJsonOk(rest::ClientPtr client, const char* route, Json body) {
    const Answer a = co_await rest::exchange(client, edrJson(route, body));
    co_return a.status == 200;
}
}  // namespace

QCoro::Task<bool> HttpEdrHelper::updateEdrMain(QString edrCode, QString edrTitle) {
    const FormFields fields{{QStringLiteral("edrcode"), edrCode}, {QStringLiteral("edrtitle"), edrTitle}};
    co_return co_await edrFormOk(_client, "api/edr/updateedrmain", fields);
}

QCoro::Task<bool> HttpEdrHelper::updateEdrTab(QString tabCode, QString tabTitle, QStringList tags, QString tabDesc,
                                              QString tabContent, int limits) {
    const FormFields fields{{QStringLiteral("tabcode"), tabCode},         {QStringLiteral("tabtitle"), tabTitle},
                            {QStringLiteral("tags"), edrListText(tags)},  {QStringLiteral("tabdesc"), tabDesc},
                            {QStringLiteral("tabcontent"), tabContent}, {QStringLiteral("limits"), QString::number(limits)}};
    co_return co_await edrFormOk(_client, "api/edr/updateedrtab", fields);
}

QCoro::Task<bool> HttpEdrHelper::updateEdrsection(int displayOrder, QString sectionCode,
                                                  std::optional<QString> sectionTitle, std::optional<int> limits) {
    FormFields fields{{QStringLiteral("sectioncode"), sectionCode}};
    if (sectionTitle) fields.append({QStringLiteral("sectiontitle"), *sectionTitle});
    if (limits) fields.append({QStringLiteral("limits"), QString::number(*limits)});
    fields.append({QStringLiteral("displayorder"), QString::number(displayOrder)});
    co_return co_await edrFormOk(_client, "api/edr/updateedrsection", fields);
}

QCoro::Task<bool> HttpEdrHelper::updateEdrActivity(QString activityCode, std::optional<int> displayOrder,
                                                   std::optional<QString> activityTitle,
                                                   std::optional<QString> activityDesc) {
    FormFields fields{{QStringLiteral("activitycode"), activityCode}};
    if (activityTitle) fields.append({QStringLiteral("activitytitle"), *activityTitle});
    if (activityDesc) fields.append({QStringLiteral("activitydesc"), *activityDesc});
    if (displayOrder) fields.append({QStringLiteral("displayorder"), QString::number(*displayOrder)});
    co_return co_await edrFormOk(_client, "api/edr/updateedractivity", fields);
}

QCoro::Task<bool> HttpEdrHelper::updateEdrActivityContent(QString activityContentCode, QString content) {
    const FormFields fields{{QStringLiteral("activitycontentcode"), activityContentCode},
                            {QStringLiteral("content"), content}};
    co_return co_await edrFormOk(_client, "api/edr/updateedractivitycontent", fields);
}

QCoro::Task<bool> HttpEdrHelper::updateBulkEdrActivityContents(QList<Json> updates) {
    Json list = Json::array();
    for (const Json& u : std::as_const(updates)) list.push_back(u);
    Json body = Json::object();
    body["updates"] = std::move(list);
    const Answer a = co_await rest::exchange(_client, edrJson("api/edr/updateedractivitycontent/bulk", body));
    if (a.status != 200) {
        qaivDebugEDR(QStringLiteral("Bulk update 실패: [") + QString::number(a.status) + QStringLiteral("] ") +
                     QString::number(a.body.size()) + QStringLiteral(" bytes"));
    }
    co_return a.status == 200;
}

QCoro::Task<bool> HttpEdrHelper::updateEdrFinal(QString finalCode, QString finalContent, QString groupCode) {
    const auto me = actingUserCode();
    if (!me) co_return false;
    const FormFields fields{{QStringLiteral("finalcode"), finalCode},
                            {QStringLiteral("groupcode"), groupCode},
                            {QStringLiteral("writerusercode"), *me},
                            {QStringLiteral("finalcontent"), finalContent}};
    co_return co_await edrFormOk(_client, "api/edr/updateedrFinal", fields);
}

QCoro::Task<bool> HttpEdrHelper::deleteEdrMain(QString edrCode) {
    const FormFields fields{{QStringLiteral("edrmaincode"), edrCode}};
    co_return co_await edrFormOk(_client, "api/edr/deleteedrmain", fields);
}

QCoro::Task<bool> HttpEdrHelper::deleteEdrUser(QString edrCode, QString groupCode, QString userCode) {
    Json body = Json::object();
    body["edrcode"] = edrText(edrCode);
    body["groupcode"] = edrText(groupCode);
    body["usercode"] = edrText(userCode);
    co_return co_await edrJsonOk(_client, "api/edr/deleteedruser", body);
}

QCoro::Task<bool> HttpEdrHelper::deleteEdrPermission(QString permissionCode) {
    const FormFields fields{{QStringLiteral("permissioncode"), permissionCode}};
    co_return co_await edrFormOk(_client, "api/edr/deleteedrpermission", fields);
}

QCoro::Task<bool> HttpEdrHelper::deleteEdrTab(QString tabCode) {
    const FormFields fields{{QStringLiteral("tabcode"), tabCode}};
    co_return co_await edrFormOk(_client, "api/edr/deleteedrtab", fields);
}

QCoro::Task<bool> HttpEdrHelper::deleteEdrSection(QString sectionCode) {
    const FormFields fields{{QStringLiteral("sectioncode"), sectionCode}};
    co_return co_await edrFormOk(_client, "api/edr/deleteedrsection", fields);
}

QCoro::Task<bool> HttpEdrHelper::deleteEdrActivity(QString activityCode) {
    const FormFields fields{{QStringLiteral("activitycode"), activityCode}};
    co_return co_await edrFormOk(_client, "api/edr/deleteedractivity", fields);
}

QCoro::Task<bool> HttpEdrHelper::deleteEdrActivityContent(QString activityContentCode) {
    const FormFields fields{{QStringLiteral("activitycontentcode"), activityContentCode}};
    co_return co_await edrFormOk(_client, "api/edr/deleteedractivitycontent", fields);
}

QCoro::Task<bool> HttpEdrHelper::deleteEdrFinal(QString finalCode) {
    const FormFields fields{{QStringLiteral("finalcode"), finalCode}};
    co_return co_await edrFormOk(_client, "api/edr/deleteedrFinal", fields);
}

// ---------------------------------------------------------------- locks

namespace {
QCoro::Task<Json> edrLockRoute(rest::ClientPtr client, const char* route, QString edrDataNo, EdrDataScope scope) {
    const auto me = HttpEdrHelper::actingUserCode();
    if (!me) co_return lockFailure(0);
    Json body = Json::object();
    body["edrdatascope"] = edrText(edrDataScopeName(scope));
    body["edrdatano"] = edrText(edrDataNo);
    body["usercode"] = edrText(*me);
    const Answer a = co_await rest::exchange(client, edrJson(route, body));
    if (a.status != 200) co_return lockFailure(a.status);
    co_return edrObjectOf(a, route);
}
}  // namespace

QCoro::Task<Json> HttpEdrHelper::lockEdrData(QString edrDataNo, EdrDataScope scope) {
    co_return co_await edrLockRoute(_client, "api/edr/redis/lock", edrDataNo, scope);
}

QCoro::Task<Json> HttpEdrHelper::unlockEdrData(QString edrDataNo, EdrDataScope scope) {
    co_return co_await edrLockRoute(_client, "api/edr/redis/unlock", edrDataNo, scope);
}

// ---------------------------------------------------------------- language model

namespace {
QCoro::Task<Json> edrModelRoute(rest::ClientPtr client, const char* route, Json body) {
    try {
        const Answer a = co_await rest::exchange(client, edrJson(route, body));
        const Json decoded = rest::parseJson(a.text());
        if (a.status >= 200 && a.status <= 299) {
            if (!decoded.is_object()) throw rest::FormatError("model answer is not an object");
            co_return decoded;
        }
        const Json* error = decoded.is_object() ? jr::member(decoded, "error") : nullptr;
        const QString what = error ? jr::textForm(*error) : QStringLiteral("status ") + QString::number(a.status);
        throw EdrModelError("model request failed [" + std::to_string(a.status) + "]: " + what.toStdString());
    } catch (const EdrModelError&) {
        throw;
    } catch (const std::exception& e) {
        throw EdrModelError(std::string("model request failed: ") + e.what());
    }
}
}  // namespace

QCoro::Task<Json> HttpEdrHelper::getGptResponse(QString modelName, QString systemMsg, QString userMsg) {
    Json body = Json::object();
    body["systemmsg"] = edrText(systemMsg);
    body["usermsg"] = edrText(userMsg);
    body["gptmodelversion"] = edrText(modelName);
    co_return co_await edrModelRoute(_client, "api/edr/gpt/chat", std::move(body));
}

QCoro::Task<Json> HttpEdrHelper::getGptResponseCanAttachImg(QStringList imageUrls, QString systemMsg,
                                                            QString userMsg) {
    qaivDebugEDR(QStringLiteral("getGptResponseCanAttachImg"));
    Json urls = Json::array();
    for (const QString& u : std::as_const(imageUrls)) urls.push_back(jr::jtext(u));
    Json body = Json::object();
    body["systemmsg"] = edrText(systemMsg);
    body["usermsg"] = edrText(userMsg);
    body["imageurls"] = std::move(urls);
    co_return co_await edrModelRoute(_client, "api/edr/gpt/chat/multimodal", std::move(body));
}

// ---------------------------------------------------------------- document service

QCoro::Task<std::optional<QString>> HttpEdrHelper::pdfPageExtract(QString code, QString userCode) {
    HttpHelper general;
    co_return co_await general.pdfPageExtract(std::move(code), std::move(userCode));
}

QCoro::Task<std::optional<QStringList>> HttpEdrHelper::pdfPagesToJpg(QString code, QString userCode) {
    std::optional<QStringList> urls;
    try {
        Json body = Json::object();
        body["usercode"] = edrText(userCode);
        body["code"] = edrText(code);
        const Answer a = co_await rest::exchange(_client, edrJson("pdfpagestoimages", body));
        const Json decoded = rest::parseJson(a.text());
        const Json* outer = jr::member(decoded, "result");
        const Json* inner = outer && outer->is_object() ? jr::member(*outer, "result") : nullptr;
        if (inner && inner->is_array()) {
            urls = QStringList();
            for (const Json& page : *inner) urls->append(jr::textForm(page));
        }
    } catch (const std::exception& e) {
        // Both document-service calls log under the name their callers know.
        const std::exception_ptr error = std::current_exception();
        QString kind = QStringLiteral("Unknown Error: ");
        if (rest::isTimeout(error)) {
            kind = QStringLiteral("Timeout Error: ");
        } else if (rest::isClientError(error)) {
            kind = QStringLiteral("Client Error: ");
        }
        qaivDebugPrint(QStringLiteral("pdfPageExtract: ") + kind + QString::fromUtf8(e.what()));
    }
    co_return urls;
}
