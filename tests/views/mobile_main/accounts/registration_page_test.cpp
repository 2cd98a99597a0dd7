// The registration page against the account desk on the loopback server:
// the verification gate, the mailed code sent and checked by the server
// (expired and used-up codes refused there), and a registration that binds
// the verification record and leads to an e-mail login that signs in.
#include <gtest/gtest.h>

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>

#include "accounts_fixture.h"
#include "support/realtime_server.h"
#include "utils/launch_routes.h"
#include "utils/root_navigator.h"
#include "views/mobile_main/accounts/korv_member_registration_page.h"
#include "views/mobile_main/accounts/kyc_button.h"
#include "views/mobile_main/login/qaiv_login_screen.h"

namespace {

using korv::Json;
using State = KorvMemberRegistrationState;

class RegistrationPage : public korvtest::AccountsTest {
protected:
    void SetUp() override {
        AccountsTest::SetUp();
        page = std::make_unique<KorvMemberRegistrationPage>();
        page->resize(420, 900);
        page->show();
    }
    void TearDown() override {
        page.reset();
        AccountsTest::TearDown();
    }
    State& state() { return page->state(); }
    void verifyAdult() {
        page->findChild<QWidget*>(QStringLiteral("regOver14"))->setProperty("checked", true);
        state().onResultFunction(Json{{"pk", 77}, {"age", 30}, {"ok", true}});
        ASSERT_TRUE(state().isVerified());
    }
    // Types the address, sends the code and waits for the answer.
    void requestCode(const QString& typed) {
        page->emailField()->setFocus();
        page->emailField()->clear();
        QTest::keyClicks(page->emailField(), typed);
        const int before = routes.count(QStringLiteral("sendmail"));
        page->sendCodeButton()->click();
        ASSERT_TRUE(korvtest::waitUntil([&] {
            return routes.count(QStringLiteral("sendmail")) > before && !state().isProcessing();
        }));
    }
    void typeInto(QLineEdit* field, const QString& text) {
        field->clear();
        QTest::keyClicks(field, text);
    }

    std::unique_ptr<KorvMemberRegistrationPage> page;
};

TEST_F(RegistrationPage, TheFormWaitsForTheVerificationThatSuitsTheAgeGroup) {
    // Before verification the form is faint and closed, the hint names the missing step.
    EXPECT_FALSE(page->emailField()->isEnabled());
    EXPECT_FALSE(page->sendCodeButton()->isEnabled());
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(page->emailField()->parentWidget()->graphicsEffect());
    ASSERT_NE(effect, nullptr);
    EXPECT_DOUBLE_EQ(effect->opacity(), 0.5);
    auto* hint = page->findChild<QLabel*>(QStringLiteral("regHint"));
    EXPECT_TRUE(hint->text().endsWith(label("age_verification_required")));
    state().chooseAgeGroup(State::AgeGroup::under14);
    EXPECT_TRUE(hint->text().endsWith(label("guardian_consent_required")));
    EXPECT_FALSE(page->guardianButton()->isVisibleTo(page.get()));
    state().setGuardianAgreed(true);
    EXPECT_TRUE(page->guardianButton()->isVisibleTo(page.get()));
    state().chooseAgeGroup(State::AgeGroup::over14);
    EXPECT_TRUE(hint->text().endsWith(label("identity_verification_required")));
    EXPECT_TRUE(page->identityButton()->isVisibleTo(page.get()));

    struct Case {
        const char* name;
        bool guardian;
        Json result;
        bool verified;
        const char* status;  // "" for none
        bool proofNotice;
    };
    const Case cases[] = {
        {"identity 14", false, Json{{"pk", 5}, {"age", 14}, {"ok", true}}, false, "kyc_guardian_required", false},
        {"no ok member", false, Json{{"pk", 6}, {"age", 40}}, false, "", false},
        {"identity 15", false, Json{{"pk", 7}, {"age", 15}, {"ok", true}}, true, "kyc_identity_verified", false},
        {"guardian 18", true, Json{{"guardian_age", 18}, {"ok", true}}, false, "kyc_guardian_required", false},
        {"guardian 25", true, Json{{"guardian_age", 25}, {"ok", true}}, true, "kyc_guardian_verified", true},
        {"guardian 31", true, Json{{"guardian_age", 31}, {"ok", true}}, true, "kyc_guardian_verified", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        page = std::make_unique<KorvMemberRegistrationPage>();
        dialogs->shown.clear();
        state().chooseAgeGroup(c.guardian ? State::AgeGroup::under14 : State::AgeGroup::over14);
        if (c.guardian) state().onGVResultFunction(c.result);
        else state().onResultFunction(c.result);
        EXPECT_EQ(state().isVerified(), c.verified);
        EXPECT_EQ(state().verificationStatusKey(), QString::fromLatin1(c.status));
        EXPECT_EQ(page->emailField()->isEnabled(), c.verified);
        EXPECT_EQ(dialogs->shown.size(), c.proofNotice ? 1u : 0u);
        if (!c.guardian) EXPECT_EQ(state().kycRecordId(), c.result.value("pk", -1));
    }
}

TEST_F(RegistrationPage, TheIdentityPageAnswersThroughTheDeepLinkAndAForeignAnswerIsIgnored) {
    state().chooseAgeGroup(State::AgeGroup::over14);
    desk.setKycPerson({.age = 33, .guardianAge = 0, .ok = true});
    page->identityButton()->click();
    ASSERT_TRUE(korvtest::waitUntil([&] { return !pages.isEmpty(); }));
    EXPECT_EQ(pages.first().path(), QStringLiteral("/kyc/start"));
    EXPECT_TRUE(page->identityButton()->isWaiting());

    // An answer made for another attempt changes nothing.
    QUrl forged(desk.visitPage(pages.first()));
    QUrlQuery q(forged);
    q.removeQueryItem(QStringLiteral("state"));
    q.addQueryItem(QStringLiteral("state"), QStringLiteral("someone-else"));
    forged.setQuery(q);
    DeepLinkInbox::instance().offer({forged.toString()});
    EXPECT_FALSE(state().isVerified());
    EXPECT_TRUE(page->identityButton()->isWaiting());

    answerNextPage();
    ASSERT_TRUE(korvtest::waitUntil([&] { return state().isVerified(); }));
    EXPECT_EQ(state().verifiedAge(), 33);
    EXPECT_GT(state().kycRecordId(), 0);
    EXPECT_FALSE(page->identityButton()->isWaiting());
}

TEST_F(RegistrationPage, TheCodeIsSentForTheNormalisedAddressAndMatchesOnlyWhileTheAddressStays) {
    verifyAdult();
    requestCode(QStringLiteral(" New.Member@Korvani.EXAMPLE "));
    const QString address = QStringLiteral("new.member@korvani.example");
    EXPECT_EQ(routes.lastCall(QStringLiteral("sendmail")).text("receiver"), address);
    EXPECT_EQ(page->emailField()->text(), address);
    EXPECT_EQ(alertTexts().value(0), korv_localization::getLocalizedLabelWithParams(
                                         QStringLiteral("reg_verification_code_sent"), {{QStringLiteral("email"), address}}));
    ASSERT_TRUE(page->codeField()->isVisibleTo(page.get()));

    const QString code = desk.mailedCode(address);
    ASSERT_EQ(code.size(), 7);
    for (const QString& typed : {code.left(6), code + QLatin1Char('1')}) {
        typeInto(page->codeField(), typed);
        EXPECT_FALSE(state().isEmailVerified()) << typed.toStdString();
        EXPECT_FALSE(page->passwordField()->isVisibleTo(page.get()));
    }
    typeInto(page->codeField(), code);
    EXPECT_TRUE(state().isEmailVerified());
    EXPECT_TRUE(page->passwordField()->isVisibleTo(page.get()));
    typeInto(page->passwordField(), QStringLiteral("Secret#123"));
    typeInto(page->passwordConfirmField(), QStringLiteral("Secret#12"));
    EXPECT_FALSE(page->completeButton()->isVisibleTo(page.get()));
    QTest::keyClick(page->passwordConfirmField(), Qt::Key_3);
    EXPECT_TRUE(page->completeButton()->isVisibleTo(page.get()));

    // Another address drops the code and both passwords.
    QTest::keyClick(page->emailField(), Qt::Key_X);
    EXPECT_FALSE(state().isEmailVerified());
    EXPECT_TRUE(page->codeField()->text().isEmpty());
    EXPECT_TRUE(page->passwordField()->text().isEmpty());
    EXPECT_TRUE(page->passwordConfirmField()->text().isEmpty());
    EXPECT_FALSE(page->passwordField()->isVisibleTo(page.get()));
    EXPECT_FALSE(page->codeField()->isVisibleTo(page.get()));
}

TEST_F(RegistrationPage, AnExpiredCodeIsRefusedByTheServerAndTheFormGoesBackToTheCodeRequest) {
    verifyAdult();
    requestCode(QStringLiteral("late@korvani.example"));
    typeInto(page->codeField(), desk.mailedCode(QStringLiteral("late@korvani.example")));
    typeInto(page->passwordField(), QStringLiteral("pw"));
    typeInto(page->passwordConfirmField(), QStringLiteral("pw"));
    clock.advance(std::chrono::minutes(11));
    dialogs->shown.clear();
    page->completeButton()->click();
    ASSERT_TRUE(korvtest::waitUntil([&] { return !alertTexts().isEmpty(); }));
    EXPECT_EQ(alertTexts(), QStringList{label("reg_email_not_verified_retry")});
    EXPECT_EQ(routes.lastCall(QStringLiteral("reguser")).text("authcode").size(), 7);
    EXPECT_FALSE(state().hasCodeAnswer());
    EXPECT_TRUE(page->codeField()->text().isEmpty());
    EXPECT_FALSE(page->passwordField()->isVisibleTo(page.get()));
    EXPECT_FALSE(desk.account(QStringLiteral("late@korvani.example")));
}

TEST_F(RegistrationPage, ARequestThatFailsEndsWithAnAlertAndTheFormUsableAgain) {
    verifyAdult();
    requestCode(QStringLiteral("down@korvani.example"));
    typeInto(page->codeField(), desk.mailedCode(QStringLiteral("down@korvani.example")));
    typeInto(page->passwordField(), QStringLiteral("pw"));
    typeInto(page->passwordConfirmField(), QStringLiteral("pw"));
    routes.setStatus(QStringLiteral("reguser"), 500);
    dialogs->shown.clear();
    page->completeButton()->click();
    ASSERT_TRUE(korvtest::waitUntil([&] { return !alertTexts().isEmpty(); }));
    EXPECT_EQ(alertTexts(), QStringList{label("network_check_error")});
    EXPECT_TRUE(page->completeButton()->isVisibleTo(page.get()));
    EXPECT_TRUE(state().isEmailVerified());
}

TEST_F(RegistrationPage, ARegistrationBindsTheVerificationAndLeadsToALoginThatSignsIn) {
    // The sign-in announces itself on the real-time link.
    korvtest::RealtimeServer link;
    ASSERT_TRUE(link.start());
    korv::AppSettings::instance().setValue(korv::AppSettings::kSocketTlsPort, link.tlsPort());
    QStackedWidget stack;
    stack.resize(420, 900);
    RootNavigator navigator(&stack);
    navigator.push(launch_routes::makeWelcomeScreen(navigator));
    navigator.push(launch_routes::makeRegistrationPage(navigator));
    page.reset();
    auto* registration = qobject_cast<KorvMemberRegistrationPage*>(navigator.currentScreen());
    ASSERT_NE(registration, nullptr);
    stack.show();
    auto& s = registration->state();
    s.chooseAgeGroup(State::AgeGroup::over14);
    desk.setKycPerson({.age = 20, .guardianAge = 0, .ok = true});
    registration->identityButton()->click();
    answerNextPage();
    ASSERT_TRUE(korvtest::waitUntil([&] { return s.isVerified(); }));

    const QString address = QStringLiteral("fresh@korvani.example");
    registration->emailField()->setText(address);
    s.setEmail(address);
    registration->sendCodeButton()->click();
    ASSERT_TRUE(korvtest::waitUntil([&] { return s.hasCodeAnswer() && !s.isProcessing(); }));
    typeInto(registration->codeField(), desk.mailedCode(address));
    typeInto(registration->passwordField(), QStringLiteral("Fresh#2026"));
    typeInto(registration->passwordConfirmField(), QStringLiteral("Fresh#2026"));
    closeAlerts();
    registration->completeButton()->click();
    ASSERT_TRUE(korvtest::waitUntil([&] { return !dialogs->open(lib_korv_ui::DialogKind::alert).empty(); }));
    EXPECT_EQ(dialogs->open(lib_korv_ui::DialogKind::alert).front()->request.text, label("registration_complete"));
    ASSERT_TRUE(desk.account(address));
    const QString member = desk.account(address)->userCode;
    EXPECT_EQ(desk.boundRecords().values(), QStringList{member});
    // The login follows once the alert is closed.
    closeAlerts();
    ASSERT_TRUE(korvtest::waitUntil([&] { return qobject_cast<QaivLoginScreen*>(navigator.currentScreen()) != nullptr; }));
    EXPECT_EQ(navigator.depth(), 2);
    auto* login = qobject_cast<QaivLoginScreen*>(navigator.currentScreen());
    EXPECT_EQ(login->emailField()->text(), address);
    EXPECT_TRUE(login->emailField()->isReadOnly());

    login->passwordField()->setText(QStringLiteral("Fresh#2026"));
    bool signedIn = false;
    QObject::connect(login, &QaivLoginScreen::signedIn, login, [&] { signedIn = true; });
    login->loginButton()->click();
    ASSERT_TRUE(korvtest::waitUntil([&] { return signedIn || !alertTexts().filter(label("login_password_mismatch")).isEmpty(); },
                                    std::chrono::seconds(60)));
    EXPECT_TRUE(provider().isLoginState());
    EXPECT_EQ(provider().loginUserInfo().userCode, member);
}

// The desk's own rules, as every client meets them: a code is good for a
// while and for a few wrong tries, then only a new code helps.
TEST_F(RegistrationPage, TheServerVoidsACodeAfterItsWrongTriesOrItsLifetime) {
    desk.addAccount({QStringLiteral("known@korvani.example"), QStringLiteral("old"), QStringLiteral("9500")});
    struct Case {
        const char* name;
        bool reset;
        int wrongTries;
        std::chrono::minutes wait;
        const char* expected;
    };
    const Case cases[] = {
        {"registration, four wrong tries", false, 4, std::chrono::minutes(0), "0"},
        {"registration, five wrong tries", false, 5, std::chrono::minutes(0), "2"},
        {"registration, expired", false, 0, std::chrono::minutes(11), "2"},
        {"reset, five wrong tries", true, 5, std::chrono::minutes(0), "2"},
        {"reset, within its lifetime", true, 0, std::chrono::minutes(9), "0"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString address = c.reset ? QStringLiteral("known@korvani.example")
                                         : QStringLiteral("try%1@korvani.example").arg(++n);
        auto helper = HttpHelper::create();
        const auto sent = korvtest::run(c.reset ? helper->sendMailCheck(address) : helper->sendMail(address));
        ASSERT_EQ(sent.size(), 1);
        const QString code = sent.first().authkey;
        const auto attempt = [&](const QString& typed) {
            const auto answer = korvtest::run(c.reset ? helper->passReset(address, QStringLiteral("new"), typed)
                                                      : helper->regUser(address, QStringLiteral("pw"), typed, QStringLiteral("0")));
            return answer.isEmpty() ? QString() : answer.first().resultcode;
        };
        for (int i = 0; i < c.wrongTries; ++i) EXPECT_EQ(attempt(QStringLiteral("0000000")), QStringLiteral("2"));
        clock.advance(c.wait);
        EXPECT_EQ(attempt(code), QString::fromLatin1(c.expected));
    }
}

}  // namespace
