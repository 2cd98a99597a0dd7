#pragma once
// The routes of signing in: the launch screen, the welcome screen, the e-mail
// login screen and the signed-in home, each made with its ways onward wired
// to the window's navigator.
#include <QString>

class QWidget;
class QaivLoginScreen;
class RootNavigator;

namespace launch_routes {

// The launch screen; a failed launch leads to the welcome screen as the only
// route, its "login" button to the login screen.
QWidget* makeLaunchScreen(RootNavigator& navigator);
// The welcome screen in normal mode as a route of its own.
QWidget* makeWelcomeScreen(RootNavigator& navigator);
// The e-mail login screen pushed over the current screen; a sign-in makes the
// signed-in home the only route, its close action goes back. After a
// registration it comes with the new address and without a way back.
QaivLoginScreen* makeLoginScreen(RootNavigator& navigator, const QString& initialEmail = QString(),
                                 bool fromRegistration = false);
// ---- accounts: the registration page (a registration leaves the first route
// and the login screen with the new address), the password reset page and
// the mobile easy-login page, each closing itself.
QWidget* makeRegistrationPage(RootNavigator& navigator);
QWidget* makePasswordResetPage(RootNavigator& navigator, const QString& initialEmail);
QWidget* makeEasyLoginPage(RootNavigator& navigator);
// A scripted sign-in: once the launch screen's launch has ended with nobody
// signed in, the login screen is opened, filled and submitted as a user would.
void signInWhenLaunched(RootNavigator& navigator, QWidget* launchScreen, const QString& email,
                        const QString& password);

}  // namespace launch_routes
