#include "services/auth_service/auth_session_guard.h"

#include "common/debug_log.h"
#include "lib_data/http_helpers/http_helper.h"
#include "lib_data/localization/korv_localization.h"
#include "library_statusManager/korv_interface_provider.h"
#include "library_widgets/korv_dialogs.h"
#include "platform/net_errors.h"
#include "services/auth_service/main_window_auth_bridge.h"
#include "services/auth_service/token_store.h"
#include "services/multi_window/multi_window_channel.h"
#include "utils/root_navigator.h"
#include "views/desktop_main/box/box_response_leave_guard.h"

using namespace korv;

RootNavigator* AuthSessionGuard::navigatorKey = nullptr;
bool AuthSessionGuard::_showing = false;
std::optional<TimePoint> AuthSessionGuard::_lastShownAt;

namespace {
const QString kDesc = QStringLiteral("세션가드");
constexpr Micros kNoticeEvery = std::chrono::hours(6);

void log(const QString& line) { qaivDebugAUTH(line, kDesc); }

QString label(const char* key) { return korv_localization::getLocalizedLabel(QString::fromLatin1(key)); }

QCoro::Task<Unit> asUnit(QCoro::Task<void> task) {
    co_await std::move(task);
    co_return Unit{};
}
}  // namespace

QCoro::Task<void> AuthSessionGuard::handle401(bool hadToken, QString path) {
    try {
        log(QStringLiteral("401 수신 path=") + path + QStringLiteral(" hadToken=") +
            (hadToken ? QStringLiteral("true") : QStringLiteral("false")));
        if (KORV_INTERFACE_PROVIDER::instance().isSubWindow()) {
            MainWindowAuthBridge::clearCache();
            log(QStringLiteral("서브윈도우 — 캐시 폐기 후 억제(refresh/안내는 메인이 처리)"));
            co_return;
        }
        auto& store = TokenStore::instance();
        if (!hadToken && (!store.refreshToken || store.refreshToken->isEmpty())) {
            co_await _notifyAuthRequired(path);
            co_return;
        }
        const TokenRefreshOutcome outcome =
            co_await store.ensureFreshAccess(QStringLiteral("401 자가치유 path=") + path, true);
        switch (outcome) {
            case TokenRefreshOutcome::fresh:
            case TokenRefreshOutcome::reused:
                log(QStringLiteral("401 → 갱신 게이트로 자가치유(결과=") + tokenRefreshOutcomeName(outcome) +
                    QStringLiteral(", 안내 생략)"));
                break;
            case TokenRefreshOutcome::unconfirmed:
                log(QStringLiteral("401 → 갱신 미확정(네트워크/서버 사정) — 안내 없이 다음 기회 재시도"));
                break;
            case TokenRefreshOutcome::blocked:
                log(QStringLiteral("401 → 회전 금지 엔진 — 메인이 처리(안내 생략)"));
                break;
            case TokenRefreshOutcome::invalid:
                if (!TokenStore::instance().sessionConfirmedInvalid) {
                    log(QStringLiteral("401 → 확정 무효 1회(레이스 가능) — 안내 보류, 백오프 후 재확인"));
                    break;
                }
                co_await _notifyAuthRequired(path);
                break;
            case TokenRefreshOutcome::noSeed:
                co_await _notifyAuthRequired(path);
                break;
        }
    } catch (...) {
        log(QStringLiteral("401 처리 실패 path=") + path + QStringLiteral(": ") +
            korv::errorText(std::current_exception()));
    }
}

QCoro::Task<void> AuthSessionGuard::_notifyAuthRequired(QString path) {
    auto& provider = KORV_INTERFACE_PROVIDER::instance();
    // Every user whose session cannot be renewed is told, staff or not.
    if (provider.isSignInInProgress()) {
        log(QStringLiteral("재로그인 필요(로그인 진행 중 — 표시 억제) path=") + path);
        co_return;
    }
    if (!provider.isLoginState()) {
        log(QStringLiteral("재로그인 필요(로그인 전 — 표시 억제) path=") + path);
        co_return;
    }
    const TimePoint now = nowMicros();
    if (_showing || (_lastShownAt && now - *_lastShownAt < kNoticeEvery)) co_return;
    QWidget* overlay = navigatorKey ? navigatorKey->overlay() : nullptr;
    if (!overlay) {
        log(QStringLiteral("재로그인 필요 — UI 앵커 없음(로그만) path=") + path);
        co_return;
    }
    _showing = true;
    _lastShownAt = now;

    std::shared_ptr<Completer<Unit>> shown;
    try {
        if (provider.hasSignInAccount()) {
            log(QStringLiteral("재로그인 강제 안내 표시 path=") + path);
            auto onPress = []() -> QCoro::Task<bool> {
                const bool mayLeave = co_await BoxResponseLeaveGuard::confirm();
                if (!mayLeave) co_return false;
                runDetached(_performForcedRelogin(), "performForcedRelogin");
                co_return true;
            };
            shown = startDetached(asUnit(lib_korv_ui::showKorvLockedDialog(overlay, label("login_session_needs_renewal"),
                                                                           label("please_log_in_again_for"),
                                                                           label("log_in_again"), onPress)));
        } else {
            log(QStringLiteral("무계정 사용자 — 강제 불가, 계정등록 권유만 path=") + path);
            shown = startDetached(asUnit(lib_korv_ui::showKorvAdaptiveAlert(overlay, label("account_registration_guide"),
                                                                            label("for_stronger_security_we_recommend"))));
        }
    } catch (...) {
        log(QStringLiteral("재로그인 안내 표시 실패 path=") + path + QStringLiteral(": ") +
            korv::errorText(std::current_exception()));
    }
    if (!shown || shown->hasError()) {
        // The dialog could not even be shown: let the next 401 try again.
        _showing = false;
        _lastShownAt.reset();
        co_return;
    }
    shown->onComplete([](const Completer<Unit>::Result&) { _showing = false; });
}

QCoro::Task<void> AuthSessionGuard::_performForcedRelogin() {
    log(QStringLiteral("강제 재로그인 실행(로그아웃 → 로그인 화면)"));
    _lastShownAt.reset();
    std::shared_ptr<lib_korv_ui::DialogHandle> spinner;
    if (QWidget* overlay = navigatorKey ? navigatorKey->overlay() : nullptr) {
        spinner = lib_korv_ui::showKorvBlockingSpinner(overlay);
    }
    if (auto channel = MultiWindowChannel::instance()) {
        try {
            const QList<int> ids = co_await channel->subWindowIds();
            for (int id : ids) {
                try {
                    co_await channel->closeWindow(id);
                } catch (...) {
                    log(QStringLiteral("강제 재로그인 — 창 닫기 실패 id=") + QString::number(id) +
                        QStringLiteral(": ") + korv::errorText(std::current_exception()));
                }
            }
        } catch (...) {
            log(QStringLiteral("강제 재로그인 — 창 목록 받기 실패: ") + korv::errorText(std::current_exception()));
        }
    }
    try {
        HttpHelper helper;
        co_await helper.removeToken();
    } catch (...) {
        log(QStringLiteral("강제 재로그인 — 푸시 토큰 지우기 실패: ") + korv::errorText(std::current_exception()));
    }
    auto& provider = KORV_INTERFACE_PROVIDER::instance();
    provider.setAppDataLoaded(false);
    provider.setLoginState(false);
    provider.setSignInInProgress(false);
    try {
        co_await provider.flushAllLocalData(true);
    } catch (const std::exception& e) {
        log(QStringLiteral("강제 재로그인 flush 오류(로그아웃 상태로 계속): ") + QString::fromUtf8(e.what()));
        provider.setLoginState(false);
    }
    try {
        if (!navigatorKey) throw std::runtime_error("no root navigator");
        navigatorKey->resetToLaunchScreen();
    } catch (const std::exception& e) {
        log(QStringLiteral("강제 재로그인 화면 전환 실패: ") + QString::fromUtf8(e.what()));
    }
    if (spinner) spinner->close();
}

QCoro::Task<void> AuthSessionGuard::notifyTokenMissingAtBoot() {
    try {
        if (KORV_INTERFACE_PROVIDER::instance().isSubWindow()) co_return;
        co_await sleepFor(processContext(), Micros(std::chrono::seconds(3)));
        auto& store = TokenStore::instance();
        if (store.loadFailed) co_await store.loadFromStorage();
        const bool haveAccess = store.accessToken && !store.accessToken->isEmpty();
        const bool haveRefresh = store.refreshToken && !store.refreshToken->isEmpty();
        if (haveAccess || haveRefresh || store.loadFailed) {
            log(QStringLiteral("부팅 고지 취소 — 토큰 확보 또는 storage 미확정(실패=") +
                (store.loadFailed ? QStringLiteral("true") : QStringLiteral("false")) + QLatin1Char(')'));
            co_return;
        }
        co_await _notifyAuthRequired(QStringLiteral("(boot:세션복원 토큰부재)"));
    } catch (...) {
        log(QStringLiteral("부팅 시 세션 확인 실패: ") + korv::errorText(std::current_exception()));
    }
}

QCoro::Task<void> AuthSessionGuard::bootTokenCheck(QString userCode) {
    try {
        auto& store = TokenStore::instance();
        const std::optional<QString> token = co_await store.getValidAccessToken();
        const bool valid = token && !token->isEmpty();
        qaivDebugAUTH(QStringLiteral("세션복원 userCode=") + userCode + QStringLiteral(" 토큰=") +
                          (valid ? QStringLiteral("유효") : QStringLiteral("없음(재로그인 전까지 레거시)")),
                      QStringLiteral("자동로그인 토큰점검"));
        const bool haveRefresh = store.refreshToken && !store.refreshToken->isEmpty();
        if (!valid && !haveRefresh && !store.loadFailed && !KORV_INTERFACE_PROVIDER::instance().isLoginProcess()) {
            korv::runDetached(notifyTokenMissingAtBoot(), "notifyTokenMissingAtBoot");
        }
    } catch (const std::exception& e) {
        log(QStringLiteral("부팅 토큰점검 실패: ") + QString::fromUtf8(e.what()));
    }
}
