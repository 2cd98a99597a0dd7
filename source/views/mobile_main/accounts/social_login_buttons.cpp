#include "views/mobile_main/accounts/social_login_buttons.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVBoxLayout>

#include "common/debug_log.h"
#include "lib_data/http_helpers/http_helper.h"
#include "library_statusManager/korv_auth_provider.h"
#include "library_statusManager/korv_interface_provider.h"
#include "library_widgets/foundation/korv_haptic.h"
#include "library_widgets/foundation/korv_theme.h"
#include "library_widgets/korv_dialogs.h"
#include "library_widgets/navigation/korv_navigation_bar.h"
#include "models/json_read.h"
#include "platform/app_settings.h"
#include "platform/async.h"
#include "platform/net_errors.h"
#include "services/sign_in/outside_sign_in.h"
#include "views/mobile_main/accounts/email_code_rules.h"
#include "views/mobile_main/accounts/kyc_button.h"
#include "views/mobile_main/launch/welcome_user_screen.h"
#include "views/mobile_main/login/korv_login_processing.h"

namespace social_detail {

constexpr int kGap = 12;
constexpr int kIcon = 24;
constexpr int kArrow = 14;
constexpr auto kCheckWait = std::chrono::seconds(20);

void processFailHaptic() {
    if (korv::AppSettings::isDesktopPlatform()) return;
    lib_korv_ui::KorvHaptic::lightImpact();
    QTimer::singleShot(80, [] { lib_korv_ui::KorvHaptic::mediumImpact(); });
}

void mediumHaptic() {
    if (!korv::AppSettings::isDesktopPlatform()) lib_korv_ui::KorvHaptic::mediumImpact();
}

bool loggedIn() { return KORV_LOGIN_INTERFACE().loginState(); }

}  // namespace social_detail

// ---------------------------------------------------------------- one entry

SocialLoginButton::SocialLoginButton(SocialLoginButtonConfig config, QWidget* parent)
    : QAbstractButton(parent), _config(std::move(config)) {
    setText(_config.label);
    setAccessibleName(_config.label);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setMinimumHeight(52);
    setFont(lib_korv_ui::korvFont(16, QFont::Medium));
}

QSize SocialLoginButton::sizeHint() const {
    return QSize(social_detail::kIcon + social_detail::kGap * 3 + social_detail::kArrow +
                     fontMetrics().horizontalAdvance(_config.label) + 32,
                 52);
}

void SocialLoginButton::paintEvent(QPaintEvent*) {
    const auto& theme = lib_korv_ui::KorvTheme::current();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor bg = _config.background;
    if (underMouse()) bg = bg.darker(104);
    if (isDown()) bg = bg.darker(110);
    p.setPen(QPen(hasFocus() ? theme.focus : theme.divider, hasFocus() ? 2 : 1));
    p.setBrush(bg);
    p.drawRoundedRect(box, 10, 10);
    const double left = 16;
    const QRectF icon(left, (height() - social_detail::kIcon) / 2.0, social_detail::kIcon, social_detail::kIcon);
    p.setPen(Qt::NoPen);
    p.setBrush(_config.markColor.isValid() ? _config.markColor : QColor(0xC8, 0xCB, 0xD0));
    p.drawEllipse(icon);
    p.setPen(_config.markColor.isValid() ? QColor(Qt::white) : _config.foreground);
    p.setFont(lib_korv_ui::korvFont(13, QFont::Bold));
    p.drawText(icon, Qt::AlignCenter, _config.mark.isEmpty() ? QStringLiteral("•") : _config.mark);
    p.setPen(_config.foreground);
    p.setFont(font());
    const QRectF textBox(icon.right() + social_detail::kGap, 0,
                         width() - icon.right() - social_detail::kGap * 2 - social_detail::kArrow - 16, height());
    p.drawText(textBox, Qt::AlignVCenter | Qt::AlignLeft,
               QFontMetrics(font()).elidedText(_config.label, Qt::ElideRight, int(textBox.width())));
    // The forward arrow.
    const double ax = width() - 16 - social_detail::kArrow / 2.0;
    const double ay = height() / 2.0;
    QPainterPath arrow;
    arrow.moveTo(ax - 3, ay - 6);
    arrow.lineTo(ax + 3, ay);
    arrow.lineTo(ax - 3, ay + 6);
    p.setPen(QPen(_config.foreground, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(arrow);
}

// ---------------------------------------------------------------- the block

SocialLoginButtons::SocialLoginButtons(SocialLoginButtonsConfig config, QWidget* parent)
    : QWidget(parent), _config(config) {
    setObjectName(QStringLiteral("SocialLoginButtons"));
    _column = new QVBoxLayout(this);
    _column->setContentsMargins(0, 0, 0, 0);
    _column->setSpacing(0);
    // isTablet answers false in this build: a phone shows no easy-login entry.
    if (korv::AppSettings::isDesktopPlatform()) {
        addEntry(QStringLiteral("mobile_easy_login"), {email_code::label("mobile_easy_login"), QStringLiteral("QR"), QColor(0x3D, 0x6B, 0xE0)});
        return;
    }
    const QColor offWhite(0xFA, 0xFA, 0xF7);
    addEntry(QStringLiteral("login_with_kakao"),
             {email_code::label("login_with_kakao"), QStringLiteral("💬"), QColor(0x3A, 0x1D, 0x1D), QColor(0xFE, 0xE5, 0x00)});
    addEntry(QStringLiteral("login_with_naver"),
             {email_code::label("login_with_naver"), QStringLiteral("N"), QColor(0x03, 0xC7, 0x5A), offWhite});
    addEntry(QStringLiteral("login_with_google"),
             {email_code::label("login_with_google"), QStringLiteral("G"), QColor(0x42, 0x85, 0xF4), offWhite});
}

void SocialLoginButtons::addEntry(const QString& id, SocialLoginButtonConfig config) {
    auto* button = new SocialLoginButton(std::move(config), this);
    button->setObjectName(id);
    _column->addWidget(button);
    _column->addSpacing(social_detail::kGap);
    _entries << qMakePair(id, static_cast<QAbstractButton*>(button));
    if (id == QLatin1String("mobile_easy_login")) {
        connect(button, &QAbstractButton::clicked, this, &SocialLoginButtons::easyLoginRequested);
        return;
    }
    const QString provider = id.mid(QStringLiteral("login_with_").size());
    connect(button, &QAbstractButton::clicked, this, [this, provider] { guarded(provider); });
}

QStringList SocialLoginButtons::entryIds() const {
    QStringList out;
    for (const auto& [id, button] : _entries) out << id;
    return out;
}

QAbstractButton* SocialLoginButtons::entry(const QString& id) const {
    for (const auto& [key, button] : _entries) {
        if (key == id) return button;
    }
    return nullptr;
}

void SocialLoginButtons::guarded(const QString& provider) {
    if (_isSocialLoginInProgress) {
        qaivDebugSOCIAL_LOGIN(QStringLiteral("소셜로그인 이미 처리 중 — 중복 탭 무시"));
        return;
    }
    korv::runDetached(runGuarded(provider), "socialLogin");
}

QCoro::Task<void> SocialLoginButtons::runGuarded(QString provider) {
    const QPointer<SocialLoginButtons> self(this);
    _isSocialLoginInProgress = true;
    // Every provider flow starts signed out.
    KORV_INTERFACE_PROVIDER::instance().setLoginState(false);
    std::exception_ptr failure;
    try {
        if (provider == QLatin1String("kakao")) co_await loginWithKakaoForMobile();
        else if (provider == QLatin1String("naver")) co_await loginWithNaverForMobile();
        else co_await loginWithGoogleForMobile();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) co_return;
    _isSocialLoginInProgress = false;
    if (failure) {
        qaivDebugSOCIAL_LOGIN(QStringLiteral("소셜로그인 오류: ") + korv::errorText(failure));
        Q_EMIT processing(false);
        failed("social_login_failed");
    }
}

void SocialLoginButtons::failed(const char* key) {
    social_detail::processFailHaptic();
    korv::runDetached(lib_korv_ui::showKorvAdaptiveAlert(this, QString(), QString(), QString::fromLatin1(key)),
                      "socialLoginAlert");
}

void SocialLoginButtons::endOfFlow() {
    if (!social_detail::loggedIn()) return;
    Q_EMIT signedIn();
    if (_config.moveToGroupListOnLogin) Q_EMIT moveToGroupListRequested();
}

QCoro::Task<std::optional<korv::Json>> SocialLoginButtons::providerCheck(QString route, korv::Json body) {
    auto answer = co_await HttpHelper::create()->postBareJson(korv::rest::routeUrl(route), std::move(body),
                                                              social_detail::kCheckWait);
    if (!answer.ok() || !answer.value.is_object()) {
        qaivDebugSOCIAL_LOGIN(QStringLiteral("서버 확인 실패 ") + route + QStringLiteral(": ") + answer.status.text());
        co_return std::nullopt;
    }
    co_return answer.value;
}

QCoro::Task<void> SocialLoginButtons::loginWithKakaoForMobile() {
    const QPointer<SocialLoginButtons> self(this);
    // Our layer has no KakaoTalk app to hand over to and keeps no Kakao
    // session to log out of: the account page is the only path.
    const sign_in::OutsideAnswer page = co_await sign_in::providerSignIn(this, QStringLiteral("kakao"));
    if (!self) co_return;
    if (page.outcome != sign_in::OutsideOutcome::answered) {
        qaivDebugSOCIAL_LOGIN(QStringLiteral("카카오계정으로 로그인 실패 #1 ") + page.error);
        Q_EMIT processing(false);
        failed(page.outcome == sign_in::OutsideOutcome::cancelled ? "social_login_cancelled" : "social_login_failed");
        endOfFlow();
        co_return;
    }
    qaivDebugSOCIAL_LOGIN(QStringLiteral("카카오계정으로 로그인 성공 #1"));
    const QString idToken = email_code::textOf(page.answer, "id_token");
    if (!idToken.isEmpty()) {
        // Built apart: g++ 12 miscompiles braced JSON inside an await expression.
        korv::Json body{{"idToken", idToken.toStdString()}};
        const QString route = QStringLiteral("api/oauth/kakaocheck");
        const auto answer = co_await providerCheck(route, std::move(body));
        if (!self) co_return;
        if (!answer) {
            Q_EMIT processing(false);
            failed("network_check_error");
            endOfFlow();
            co_return;
        }
        qaivDebugSOCIAL_LOGIN(QStringLiteral("kakaocheck provider=") + email_code::textOf(*answer, "provider"));
        co_await memberBranch(*answer);
        if (!self) co_return;
        Q_EMIT processing(false);
    }
    endOfFlow();
}

QCoro::Task<void> SocialLoginButtons::loginWithNaverForMobile() {
    const QPointer<SocialLoginButtons> self(this);
    // The page waits at most 180 s for the provider's answer.
    const sign_in::OutsideAnswer page = co_await sign_in::providerSignIn(this, QStringLiteral("naver"));
    if (!self) co_return;
    if (page.outcome != sign_in::OutsideOutcome::answered) {
        qaivDebugSOCIAL_LOGIN(QStringLiteral("네이버 로그인 실패: ") + page.error);
        Q_EMIT processing(false);
        if (page.outcome != sign_in::OutsideOutcome::timedOut) {
            failed(page.outcome == sign_in::OutsideOutcome::cancelled ? "social_login_cancelled" : "social_login_failed");
        }
        co_return;
    }
    const QString accessToken = email_code::textOf(page.answer, "access_token");
    korv::Json body{{"accessToken", accessToken.toStdString()}};
    const QString route = QStringLiteral("api/oauth/navercheck");
    const auto answer = co_await providerCheck(route, std::move(body));
    if (!self) co_return;
    if (!answer) {
        Q_EMIT processing(false);
        failed("network_check_error");
        co_return;
    }
    const QString email = email_code::textOf(*answer, "email");
    qaivDebugSOCIAL_LOGIN(QStringLiteral("navercheck email=") + email + QStringLiteral(" provider=") +
                          email_code::textOf(*answer, "provider"));
    if (email_code::boolOf(*answer, "success") == true && email.isEmpty()) {
        qaivDebugSOCIAL_LOGIN(QStringLiteral("네이버 이메일 미제공 — 기존 계정 매칭 불가"));
        korv::runDetached(lib_korv_ui::showKorvAdaptiveAlert(this, QString(), QString(),
                                                             QStringLiteral("naver_email_required_msg")),
                          "naverEmailAlert");
        Q_EMIT processing(false);
        co_return;
    }
    co_await memberBranch(*answer);
    if (!self) co_return;
    Q_EMIT processing(false);
    endOfFlow();
}

QCoro::Task<void> SocialLoginButtons::loginWithGoogleForMobile() {
    const QPointer<SocialLoginButtons> self(this);
    const sign_in::OutsideAnswer page = co_await sign_in::providerSignIn(this, QStringLiteral("google"));
    if (!self) co_return;
    if (page.outcome == sign_in::OutsideOutcome::cancelled) {
        qaivDebugSOCIAL_LOGIN(QStringLiteral("구글 로그인 취소됨: ") + page.error);
        Q_EMIT processing(false);
        failed("social_login_cancelled");
        co_return;
    }
    if (page.outcome == sign_in::OutsideOutcome::answered) qaivDebugSOCIAL_LOGIN(QStringLiteral("구글 로그인 성공"));
    // No server check exists for Google accounts: the flow ends on the failure path.
    qaivDebugSOCIAL_LOGIN(QStringLiteral("구글 로그인 실패: ") + (page.error.isEmpty() ? QStringLiteral("no server check") : page.error));
    Q_EMIT processing(false);
    failed("social_login_failed");
    endOfFlow();
}

QCoro::Task<void> SocialLoginButtons::memberBranch(korv::Json answer) {
    const korv::Json* info = korv::json::member(answer, "userinfo");
    if (email_code::boolOf(answer, "success") != true || !info || !info->is_object()) co_return;
    const QPointer<SocialLoginButtons> self(this);
    User user;
    try {
        user = User::fromJson(*info);
    } catch (...) {
        qaivDebugPrint(QStringLiteral("[SOCIAL] 회원 정보 해석 실패: ") + korv::errorText(std::current_exception()));
        failed("social_login_failed");
        co_return;
    }
    // The record's JSON carries no tokens.
    qaivDebugPrint(QStringLiteral("[SOCIAL] 회원 ") + QString::fromStdString(user.toJson().dump()));
    if (user.userCode == QLatin1String("0")) co_return;
    if (user.del_yn == QLatin1String("N")) {
        Q_EMIT processing(true);
        const bool ok = co_await loginProcessing(user, *info);
        if (!self) co_return;
        if (!ok) showLoginFailedDialog(this);
        social_detail::mediumHaptic();
        co_return;
    }
    if (user.del_yn != QLatin1String("P")) co_return;
    qaivDebugPrint(QStringLiteral("[SOCIAL] 본인인증 시작 usercode=") + user.userCode);
    social_detail::mediumHaptic();
    auto* page = new KorvIdentityCertification(user, window());
    page->setAttribute(Qt::WA_DeleteOnClose);
    // Taken when the page closes, before it is deleted (a queued resume
    // would be dropped with the page).
    auto result = std::make_shared<korv::Json>();
    auto closed = korv::Completer<korv::Unit>::create();
    connect(page, &QDialog::finished, page, [page, result, closed](int how) {
        if (how == QDialog::Accepted) *result = page->resultMap();
        closed->complete(korv::Unit{});
    });
    connect(page, &QObject::destroyed, this, [closed] { closed->complete(korv::Unit{}); });
    page->open();
    co_await closed->wait(this);
    qaivDebugPrint(QStringLiteral("[SOCIAL] 본인인증 결과: ") + (result->is_null() ? QStringLiteral("none") : QStringLiteral("closed")));
    if (email_code::boolOf(*result, "ok") != true) co_return;
    Q_EMIT processing(true);
    user.del_yn = QStringLiteral("N");
    const bool ok = co_await loginProcessing(user, *info);
    if (!self) co_return;
    if (!ok) showLoginFailedDialog(this);
    qaivDebugPrint(QStringLiteral("[SOCIAL] 인증 후 로그인 ") + (ok ? QStringLiteral("완료") : QStringLiteral("실패")));
}

// ---------------------------------------------------------------- easy-login page

MobileEasyLoginPage::MobileEasyLoginPage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("MobileEasyLoginPage"));
    setAutoFillBackground(true);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    lib_korv_ui::KorvNavigationBarOptions bar;
    bar.onCloseEvent = [this] { Q_EMIT closeRequested(); };
    column->addWidget(new lib_korv_ui::KorvNavigationBar(lib_korv_ui::KorvAppBarType::setting, email_code::label("mobile_easy_login"), bar, this));
    // The QR sign-in panel is not built yet: its place says so.
    auto* panel = email_code::makeLine(this, "easyLoginPanel", 14);
    panel->setAlignment(Qt::AlignCenter);
    panel->setText(email_code::label("mobile_easy_login_unavailable"));
    column->addWidget(panel, 1);
    _processing = new WelcomeUserScreen(true, this);
    _processing->hide();
    connect(&KORV_INTERFACE_PROVIDER::instance(), &KORV_INTERFACE_PROVIDER::changed, this, [this] { refresh(); });
    refresh();
}

bool MobileEasyLoginPage::isProcessingShown() const { return _processing->isVisible(); }

void MobileEasyLoginPage::refresh() {
    const bool on = KORV_INTERFACE_PROVIDER::instance().isLoginProcess();
    _processing->setGeometry(rect());
    _processing->setVisible(on);
    if (on) _processing->raise();
}

void MobileEasyLoginPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    refresh();
}
