#pragma once
// The general REST client: one method per server route. Only the routes the
// shared records and the session call are declared so far; until the request
// client is wired each answers its neutral value (an empty list) after
// logging. Every caller makes a new client through create(), so tests can
// install their own. Its ordinary requests go through a budget-observed
// client (each exchange rates the line); long transfers use the long lane,
// which rates nothing.
#include <functional>
#include <memory>
#include <optional>

#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

#include "common/korv_json.h"
#include "models/invite_code.h"
#include "models/user.h"

namespace korv {
class BudgetObservedClient;
class HttpClientWithTimeout;
}  // namespace korv

class HttpHelper {
public:
    HttpHelper();
    virtual ~HttpHelper();

    static std::unique_ptr<HttpHelper> create();
    // Replaces what create() makes; an empty function restores the default.
    static void setFactory(std::function<std::unique_ptr<HttpHelper>()> factory);

    // Removes this device's push token on the server. The desktop has none:
    // it only logs that there is nothing to remove. Never raises.
    virtual QCoro::Task<void> removeToken();

    // "setinvitecode": the codes the server issued.
    virtual QCoro::Task<QList<InviteCode>> setInviteCode(QString jsonText);
    // "getinvitationsforuser": the answer's maps unchanged.
    virtual QCoro::Task<QList<korv::Json>> getInvitationsForUser(QString groupCode, QString userCode);
    // "setinvitecodeforrelationuser".
    virtual QCoro::Task<QList<InviteCode>> setInviteCodeForRelationUser(QString jsonText);
    // "getgroupuserGzip": the group's users changed since the watermark.
    virtual QCoro::Task<QList<User>> getGroupUsers(QString groupCode, QString logTag, QString modifyDate);
    virtual QCoro::Task<QList<korv::Json>> setMealArticle(QString groupCode, QString userCode, QString mealCode,
                                                          QString articleCode, korv::Json overrideImages);
    virtual QCoro::Task<QList<korv::Json>> getMealArticles(QString userCode, QString groupCode, QString dateTime,
                                                           QString officeCode, QString schoolCode);
    virtual QCoro::Task<QList<korv::Json>> getTimetables(QString userCode, QString groupCode, QString schoolYear,
                                                         QString dateTime, QString modifyDate, QString officeCode,
                                                         QString schoolCode);
    virtual QCoro::Task<QList<korv::Json>> getTeacherTimetables(QString userCode, QString groupCode,
                                                                QString schoolYear, QString semester);
    // "webextract": the server's readable text of a web page; none when the
    // answer has no "result" text or the request fails (30 s).
    virtual QCoro::Task<std::optional<QString>> webPageExtract(QString url, QString usercode);

    korv::BudgetObservedClient& client() { return *_client; }
    korv::HttpClientWithTimeout& longClient() { return *_longClient; }

private:
    std::shared_ptr<korv::BudgetObservedClient> _client;
    std::shared_ptr<korv::HttpClientWithTimeout> _longClient;
};
