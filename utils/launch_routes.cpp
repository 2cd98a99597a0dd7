#include "utils/launch_routes.h"

#include <QLineEdit>
#include <QPushButton>

#include "common/debug_log.h"
#include "library_statusManager/korv_auth_provider.h"
#include "utils/root_navigator.h"
#include "views/mobile_main/launch/korv_signed_in_home.h"
#include "views/mobile_main/launch/qaiv_for_desktop.h"
#include "views/mobile_main/launch/welcome_user_screen.h"
#include "views/mobile_main/login/qaiv_login_screen.h"

namespace launch_routes {

QWidget* makeLaunchScreen(RootNavigator& navigator) {
    auto* screen = new QaivForDesktop();
    QObject::connect(screen, &QaivForDesktop::welcomeRequested, screen,
                     [&navigator] { navigator.replaceAll(makeWelcomeScreen(navigator)); });
    QObject::connect(screen, &QaivForDesktop::loginRequested, screen,
                     [&navigator] { navigator.push(makeLoginScreen(navigator)); });
    return screen;
}

QWidget* makeWelcomeScreen(RootNavigator& navigator) {
    auto* screen = new WelcomeUserScreen(false);
    QObject::connect(screen, &WelcomeUserScreen::loginRequested, screen,
                     [&navigator] { navigator.push(makeLoginScreen(navigator)); });
    return screen;
}

QaivLoginScreen* makeLoginScreen(RootNavigator& navigator) {
    auto* screen = new QaivLoginScreen();
    QObject::connect(screen, &QaivLoginScreen::closeRequested, screen, [&navigator, screen] { navigator.pop(screen); });
    // The group list is not built: the signed-in home stands in for it.
    QObject::connect(screen, &QaivLoginScreen::signedIn, screen,
                     [&navigator] {
                         qaivDebugPrint(QStringLiteral("[LOGIN] 로그인 완료 — 홈으로"));
                         navigator.replaceAll(new KorvSignedInHome());
                     });
    return screen;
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
