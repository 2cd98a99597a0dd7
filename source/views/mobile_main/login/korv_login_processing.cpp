#include "views/mobile_main/login/korv_login_processing.h"

#include <QPointer>
#include <QWidget>

#include "common/debug_log.h"
#include "common/korv_wait.h"
#include "lib_data/http_helpers/http_helper.h"
#include "lib_data/korv_sqlite_db.h"
#include "library_communication/korv_communication_service_infomation.h"
#include "library_statusManager/korv_interface_provider.h"
#include "library_widgets/korv_dialogs.h"
#include "platform/async.h"
#include "platform/net_errors.h"
#include "views/mobile_main/launch/qaiv_for_desktop.h"

namespace login_processing {

namespace processing_detail {

// The login signal may wait for the real-time link; the sign-in does not
// wait longer than this for it.
constexpr auto kSignalWait = std::chrono::seconds(10);

QCoro::Task<void> loadAndAnnounce(const TagSink& tag) {
    auto& session = KORV_INTERFACE_PROVIDER::instance();
    auto loaded = session.loadAppInitData(KORV_INTERFACE_PROVIDER::LoadAppInitOptions{});
    co_await std::move(loaded);
    if (tag) tag(QStringLiteral("FETCHING_END"));
    const korv::Json signal = QaivForDesktop::entrySignal(QStringLiteral("LOGIN()"), false);
    auto& link = KORV_SOCKETSERVICE_PROVIDER::instance();
    link.presenceSignal = signal;
    auto taken = korv::startDetached([](korv::Json s) -> QCoro::Task<korv::Unit> {
        co_await KORV_SOCKETSERVICE_PROVIDER::instance().sendSignal(std::move(s), QStringLiteral("LOGIN()"));
        co_return korv::Unit{};
    }(signal));
    if (co_await korv::waitForSignalUpTo(taken, kSignalWait)) {
        qaivDebugPrint(QStringLiteral("[LOGIN] 로그인 신호 대기 상한 — 연결되면 전송됨"));
    }
    if (tag) tag(QStringLiteral("DONE"));
    session.setLoginState(true);
}

}  // namespace processing_detail

QCoro::Task<Outcome> signIn(User user, std::optional<korv::Json> tokenAnswer, TagSink tag) {
    if (user.userCode == QLatin1String("0")) co_return Outcome::noMember;
    auto& session = KORV_INTERFACE_PROVIDER::instance();
    session.setLoginUserInfo(user);
    qaivDebugPrint(QStringLiteral("기존 로컬 데이터 삭제( 로그인 성공된 캐이스)"));
    std::exception_ptr failure;
    try {
        co_await session.flushAllLocalData(false);
        if (tokenAnswer && !tokenAnswer->value("access_token", std::string()).empty()) {
            // A copy: the sink may be replaced while the store writes.
            const HttpHelper::LoginTokenSink sink = HttpHelper::loginTokenSink();
            if (sink) co_await sink(*tokenAnswer);
        }
        KorvDatabaseHelper* db = session.databaseHelper();
        if (!db) throw std::runtime_error("no local database in this window");
        // The record's JSON carries no tokens.
        const korv::Json row{{"usercode", user.userCode.toStdString()}, {"data", user.toJson().dump()}};
        co_await db->insert(QStringLiteral("korv_user"), user.userCode, row);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        qaivDebugPrint(QStringLiteral("[LOGIN] 로컬 데이터 정리/저장 실패: ") + korv::errorText(failure));
        try {
            co_await session.flushAllLocalData(false);
        } catch (...) {
            qaivDebugPrint(QStringLiteral("[LOGIN] 실패 후 정리 실패: ") + korv::errorText(std::current_exception()));
        }
        session.setLoginState(false);
        co_return Outcome::storeFailed;
    }

    if (tag) tag(QStringLiteral("FETCHING_SART"));
    session.setLoginProcess(true, QStringLiteral("accountLogin:fetch-begin"));
    session.notifyListeners();
    bool done = false;
    try {
        co_await processing_detail::loadAndAnnounce(tag);
        done = true;
    } catch (...) {
        qaivDebugPrint(QStringLiteral("❌ 로그인 데이터 로드 중 오류: ") + korv::errorText(std::current_exception()));
    }
    session.setLoginProcess(false, QStringLiteral("accountLogin:fetch-end"));
    session.notifyListeners();
    co_return done ? Outcome::signedIn : Outcome::loadFailed;
}

}  // namespace login_processing

QCoro::Task<bool> loginProcessing(User user, std::optional<korv::Json> tokenAnswer) {
    login_processing::TagSink noTags;
    const auto outcome = co_await login_processing::signIn(std::move(user), std::move(tokenAnswer), std::move(noTags));
    co_return outcome == login_processing::Outcome::signedIn;
}

void showLoginFailedDialog(QWidget* context) {
    if (!context) return;
    korv::runDetached(lib_korv_ui::showKorvAdaptiveAlert(context, QString(), QString(),
                                                         QStringLiteral("login_failed_msg")),
                      "showLoginFailedDialog");
}
