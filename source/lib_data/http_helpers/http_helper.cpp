#include "lib_data/http_helpers/http_helper.h"

#include "common/debug_log.h"
#include "lib_data/http_helpers/budget_observed_client.h"
#include "lib_data/http_helpers/http_chat_helper.h"
#include "lib_data/http_helpers/shared_http_transport.h"

namespace {

template <class T>
std::function<std::unique_ptr<T>()>& factoryOf() {
    static std::function<std::unique_ptr<T>()> f;
    return f;
}

void notWired(const char* route) {
    qaivDebugPrint(QStringLiteral("ERROR: HttpHelp.") + QString::fromLatin1(route) +
                   QStringLiteral("() route not available in this build"));
}

}  // namespace

HttpHelper::HttpHelper()
    : _client(std::make_shared<korv::BudgetObservedClient>(
          korv::SharedHttpTransport::clientForWrapper(korv::PoolLane::general), std::chrono::seconds(30))),
      _longClient(std::make_shared<korv::HttpClientWithTimeout>(
          korv::SharedHttpTransport::clientForWrapper(korv::PoolLane::long_), std::chrono::seconds(120))) {}

HttpHelper::~HttpHelper() = default;

QCoro::Task<void> HttpHelper::removeToken() {
    qaivDebugPrint(QStringLiteral("삭제대상 토큰이 없습니다."));
    co_return;
}

std::unique_ptr<HttpHelper> HttpHelper::create() {
    if (auto& f = factoryOf<HttpHelper>()) return f();
    return std::make_unique<HttpHelper>();
}

void HttpHelper::setFactory(std::function<std::unique_ptr<HttpHelper>()> factory) {
    factoryOf<HttpHelper>() = std::move(factory);
}

QCoro::Task<QList<InviteCode>> HttpHelper::setInviteCode(QString) {
    notWired("setInviteCode");
    co_return {};
}

QCoro::Task<QList<korv::Json>> HttpHelper::getInvitationsForUser(QString, QString) {
    notWired("getInvitationsForUser");
    co_return {};
}

QCoro::Task<QList<InviteCode>> HttpHelper::setInviteCodeForRelationUser(QString) {
    notWired("setInviteCodeForRelationUser");
    co_return {};
}

QCoro::Task<QList<User>> HttpHelper::getGroupUsers(QString, QString, QString) {
    notWired("getGroupUsers");
    co_return {};
}

QCoro::Task<QList<korv::Json>> HttpHelper::setMealArticle(QString, QString, QString, QString, korv::Json) {
    notWired("setMealArticle");
    co_return {};
}

QCoro::Task<QList<korv::Json>> HttpHelper::getMealArticles(QString, QString, QString, QString, QString) {
    notWired("getMealArticles");
    co_return {};
}

QCoro::Task<QList<korv::Json>> HttpHelper::getTimetables(QString, QString, QString, QString, QString, QString,
                                                         QString) {
    notWired("getTimetables");
    co_return {};
}

QCoro::Task<QList<korv::Json>> HttpHelper::getTeacherTimetables(QString, QString, QString, QString) {
    notWired("getTeacherTimetables");
    co_return {};
}

std::unique_ptr<HttpChatHelper> HttpChatHelper::create() {
    if (auto& f = factoryOf<HttpChatHelper>()) return f();
    return std::make_unique<HttpChatHelper>();
}

void HttpChatHelper::setFactory(std::function<std::unique_ptr<HttpChatHelper>()> factory) {
    factoryOf<HttpChatHelper>() = std::move(factory);
}

QCoro::Task<QList<korv::Json>> HttpChatHelper::getArticles(QString, QString) {
    notWired("getArticles");
    co_return {};
}

QCoro::Task<QList<korv::Json>> HttpChatHelper::setChatLastRead(QString, QString, QString) {
    notWired("setChatLastRead");
    co_return {};
}
