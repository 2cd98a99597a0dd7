#include "utils/launch_routes.h"

#include <QLineEdit>
#include <QPushButton>

#include "common/debug_log.h"
#include "library_statusManager/korv_auth_provider.h"
#include "utils/group_routes.h"
#include "utils/root_navigator.h"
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
    return screen;
}

QaivLoginScreen* makeLoginScreen(RootNavigator& navigator) {
    auto* screen = new QaivLoginScreen();
    QObject::connect(screen, &QaivLoginScreen::closeRequested, screen, [&navigator, screen] { navigator.pop(screen); });
    QObject::connect(screen, &QaivLoginScreen::signedIn, screen,
                     [&navigator] {
                         qaivDebugPrint(QStringLiteral("[LOGIN] 로그인 완료 — 홈으로"));
                         navigator.replaceAll(group_routes::makeHome(navigator));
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
