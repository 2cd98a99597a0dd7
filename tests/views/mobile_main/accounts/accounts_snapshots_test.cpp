// The account screens rendered to pictures (both themes, Korean and English)
// for a person to look at: build/<preset>/widget_snapshots/accounts_*.png.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QLineEdit>

#include "lib_data/localization/korv_localization.h"
#include "models/server_results.h"
#include "platform/app_settings.h"
#include "support/widget_snapshots.h"
#include "views/mobile_main/accounts/korv_member_registration_page.h"
#include "views/mobile_main/accounts/kyc_button.h"
#include "views/mobile_main/accounts/password_reset_page.h"
#include "views/mobile_main/accounts/social_login_buttons.h"
#include "views/mobile_main/launch/welcome_user_screen.h"
#include "views/mobile_main/login/qaiv_login_screen.h"

namespace {

// A code answer as the server gives it, for the address.
void answerWithCode(const QString& address) {
    Registration r;
    r.result = true;
    r.mail = address;
    r.authkey = QStringLiteral("1234567");
    regList() = {r};
}

QWidget* sized(QWidget* w, int height = 860) {
    w->resize(400, height);
    w->show();
    // The layouts settle (nested ones one round at a time) before the picture.
    for (int i = 0; i < 4; ++i) QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    return w;
}

TEST(AccountScreens, RenderToPictures) {
    auto& settings = korv::AppSettings::instance();
    for (const char* lang : {"ko", "en"}) {
        korv_localization::applyForcedLanguage(QString::fromLatin1(lang));
        const QString suffix = QLatin1Char('_') + QString::fromLatin1(lang);
        korvtest::snapshotInBothThemes(QStringLiteral("accounts_registration_start") + suffix, [] {
            auto* page = new KorvMemberRegistrationPage();
            page->state().chooseAgeGroup(KorvMemberRegistrationState::AgeGroup::under14);
            page->state().setGuardianAgreed(true);
            return sized(page);
        });
        korvtest::snapshotInBothThemes(QStringLiteral("accounts_registration_filled") + suffix, [] {
            auto* page = new KorvMemberRegistrationPage();
            auto& s = page->state();
            s.chooseAgeGroup(KorvMemberRegistrationState::AgeGroup::over14);
            s.onResultFunction(korv::Json{{"pk", 3}, {"age", 30}, {"ok", true}});
            const QString address = QStringLiteral("new.member@korvani.example");
            page->emailField()->setText(address);
            s.setEmail(address);
            answerWithCode(address);
            page->codeField()->setText(QStringLiteral("1234567"));
            s.setCode(QStringLiteral("1234567"));
            page->passwordField()->setText(QStringLiteral("Secret#1"));
            s.setPassword(QStringLiteral("Secret#1"));
            page->passwordConfirmField()->setText(QStringLiteral("Secret#"));
            s.setPasswordConfirm(QStringLiteral("Secret#"));
            return sized(page);
        });
        korvtest::snapshotInBothThemes(QStringLiteral("accounts_password_reset") + suffix, [] {
            const QString address = QStringLiteral("member@korvani.example");
            auto* page = new PasswordResetPage(address);
            answerWithCode(address);
            page->codeField()->setText(QStringLiteral("1234567"));
            page->state().setCode(QStringLiteral("1234567"));
            page->passwordField()->setText(QStringLiteral("Secret#1"));
            page->state().setPassword(QStringLiteral("Secret#1"));
            page->passwordConfirmField()->setText(QStringLiteral("Secret#1"));
            page->state().setPasswordConfirm(QStringLiteral("Secret#1"));
            return sized(page);
        });
        korvtest::snapshotInBothThemes(QStringLiteral("accounts_login_after_registration") + suffix, [] {
            return sized(new QaivLoginScreen(QStringLiteral("new.member@korvani.example"), true), 720);
        });
        korvtest::snapshotInBothThemes(QStringLiteral("accounts_welcome_desktop") + suffix,
                                       [] { return sized(new WelcomeUserScreen(false), 720); });
        korvtest::snapshotInBothThemes(QStringLiteral("accounts_easy_login") + suffix,
                                       [] { return sized(new MobileEasyLoginPage(), 600); });
        korvtest::snapshotInBothThemes(QStringLiteral("accounts_certification") + suffix,
                                       [] { return sized(new KorvIdentityCertification(User()), 480); });
        settings.setValue(korv::AppSettings::kUiPlatformKind, QStringLiteral("phone"));
        korvtest::snapshotInBothThemes(QStringLiteral("accounts_welcome_phone") + suffix,
                                       [] { return sized(new WelcomeUserScreen(false), 900); });
        korvtest::snapshotInBothThemes(QStringLiteral("accounts_login_phone") + suffix,
                                       [] { return sized(new QaivLoginScreen(), 720); });
        settings.setValue(korv::AppSettings::kUiPlatformKind, QStringLiteral("desktop"));
    }
    regList().clear();
    korv_localization::applyForcedLanguage(std::nullopt);
    SUCCEED();
}

}  // namespace
