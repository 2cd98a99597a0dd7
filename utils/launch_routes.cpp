#include "utils/launch_routes.h"

#include <QLineEdit>
#include <QPushButton>

#include "common/debug_log.h"
#include "library_statusManager/korv_auth_provider.h"
#include "utils/group_routes.h"
#include "utils/root_navigator.h"
#include "views/mobile_main/accounts/korv_member_registration_page.h"
#include "views/mobile_main/accounts/password_reset_page.h"
#include "views/mobile_main/accounts/social_login_buttons.h"
#include "views/mobile_main/launch/qaiv_for_desktop.h"
#include "views/mobile_main/home/korv_home.h"
#include "views/mobile_main/launch/welcome_user_screen.h"
#include "views/mobile_main/login/qaiv_login_screen.h"

namespace launch_routes {

// ---- accounts: the welcome screen's ways to registration and the easy login.
namespace accounts_routes {
void connectWelcome(RootNavigator& navigator, WelcomeUserScreen* welcome) {
    QObject::connect(welcome, &WelcomeUserScreen::signUpRequested, welcome,
                     [&navigator] { navigator.push(makeRegistrationPage(navigator)); });
    QObject::connect(welcome, &WelcomeUserScreen::easyLoginRequested, welcome,
                     [&navigator] { navigator.push(makeEasyLoginPage(navigator)); });
}
}  // namespace accounts_routes

QWidget* makeLaunchScreen(RootNavigator& navigator) {
    auto* screen = new QaivForDesktop();
    QObject::connect(screen, &QaivForDesktop::welcomeRequested, screen,
                     [&navigator] { navigator.replaceAll(makeWelcomeScreen(navigator)); });
    QObject::connect(screen, &QaivForDesktop::loginRequested, screen,
                     [&navigator] { navigator.push(makeLoginScreen(navigator)); });
    // ---- accounts: the launch screen shows the signed-in home by itself once
    // a provider sign-in on its welcome content set the login state.
    if (auto* welcome = screen->findChild<WelcomeUserScreen*>()) accounts_routes::connectWelcome(navigator, welcome);
    // The signed-in home's pages.
    QObject::connect(screen, &QaivForDesktop::homeCreated, screen,
                     [&navigator](Korv_Home* home) { group_routes::wireHome(navigator, home); });
    group_routes::wireHome(navigator, screen->home());
    return screen;
}

QWidget* makeWelcomeScreen(RootNavigator& navigator) {
    auto* screen = new WelcomeUserScreen(false);
    QObject::connect(screen, &WelcomeUserScreen::loginRequested, screen,
                     [&navigator] { navigator.push(makeLoginScreen(navigator)); });
    // ---- accounts: a provider sign-in leads to the launch screen, which
    // shows the signed-in session's home.
    accounts_routes::connectWelcome(navigator, screen);
    QObject::connect(screen, &WelcomeUserScreen::signedIn, screen,
                     [&navigator] { navigator.replaceAll(makeLaunchScreen(navigator)); });
    return screen;
}

QaivLoginScreen* makeLoginScreen(RootNavigator& navigator, const QString& initialEmail, bool fromRegistration) {
    auto* screen = new QaivLoginScreen(initialEmail, fromRegistration);
    QObject::connect(screen, &QaivLoginScreen::closeRequested, screen, [&navigator, screen] { navigator.pop(screen); });
    // ---- accounts: the password reset and the registration.
    QObject::connect(screen, &QaivLoginScreen::passwordResetRequested, screen, [&navigator](const QString& email) {
        navigator.push(makePasswordResetPage(navigator, email));
    });
    QObject::connect(screen, &QaivLoginScreen::signUpRequested, screen,
                     [&navigator] { navigator.push(makeRegistrationPage(navigator)); });
    QObject::connect(screen, &QaivLoginScreen::signedIn, screen,
                     [&navigator] {
                         qaivDebugPrint(QStringLiteral("[LOGIN] 로그인 완료 — 홈으로"));
                         navigator.replaceAll(group_routes::makeHome(navigator));
                     });
    return screen;
}

// ---- accounts
QWidget* makeRegistrationPage(RootNavigator& navigator) {
    auto* page = new KorvMemberRegistrationPage();
    QObject::connect(page, &KorvMemberRegistrationPage::closeRequested, page, [&navigator, page] { navigator.pop(page); });
    QObject::connect(page, &KorvMemberRegistrationPage::registered, page, [&navigator](const QString& email) {
        // Every route above the first goes; the login screen follows it.
        while (navigator.depth() > 1) navigator.pop(navigator.currentScreen());
        navigator.push(makeLoginScreen(navigator, email, true));
    });
    QObject::connect(page, &KorvMemberRegistrationPage::policyRequested, page, [](const QString& key) {
        qaivDebugPrint(QStringLiteral("[ACCOUNTS] not wired: policy page ") + key);
    });
    return page;
}

QWidget* makePasswordResetPage(RootNavigator& navigator, const QString& initialEmail) {
    auto* page = new PasswordResetPage(initialEmail);
    QObject::connect(page, &PasswordResetPage::closeRequested, page, [&navigator, page] { navigator.pop(page); });
    return page;
}

QWidget* makeEasyLoginPage(RootNavigator& navigator) {
    auto* page = new MobileEasyLoginPage();
    QObject::connect(page, &MobileEasyLoginPage::closeRequested, page, [&navigator, page] { navigator.pop(page); });
    return page;
}

void signInWhenLaunched(RootNavigator& navigator, QWidget* launchScreen, const QString& email,
                        const QString& password) {
    auto* launch = qobject_cast<QaivForDesktop*>(launchScreen);
    if (!launch) return;
    QObject::connect(launch, &QaivForDesktop::launchFinished, launch, [&navigator, email, password](bool) {
        if (KORV_LOGIN_INTERFACE().loginState()) return;
        QaivLoginScreen* login = makeLoginScreen(navigator);
        navigator.push(login);
        login->emailField()->setText(email);
        login->passwordField()->setText(password);
        login->loginButton()->click();
    });
}

}  // namespace launch_routes
