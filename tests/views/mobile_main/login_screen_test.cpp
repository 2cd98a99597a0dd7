// The e-mail login screen against the demo school on the loopback servers:
// refusals and a server that is down end the attempt with an alert and the
// screen idle, a success stores the user (without tokens), loads the
// session, announces the sign-in on the real-time link and leads on.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "lib_data/http_helpers/auth_session_hooks.h"
#include "lib_data/localization/korv_localization.h"
#include "library_statusManager/korv_group_provider.h"
#include "platform/app_settings.h"
#include "support/demo_school.h"
#include "support/log_capture.h"
#include "support/pools_over_rest_fixture.h"
#include "support/realtime_server.h"
#include "support/scripted_dialogs.h"
#include "views/mobile_main/login/qaiv_login_screen.h"

namespace {

using korv::Json;
using lib_korv_ui::DialogKind;

class LoginScreen : public korvtest::ChatPoolOverRestTest {
protected:
    void SetUp() override {
        ChatPoolOverRestTest::SetUp();
        dialogs = korvtest::ScriptedDialogs::install();
        school.install(routes);
        // Nobody signed in; the token of a sign-in is what requests carry.
        provider().setLoginUserInfo(User());
        provider().setLoginState(false);
        provider().coldStartHooks = {};
        KORV_GROUP_PROVIDER::instance().clear();
        HttpHelper::setLoginTokenSink([this](Json first) -> QCoro::Task<void> {
            token = QString::fromStdString(first.value("access_token", ""));
            co_return;
        });
        korv::AuthSessionHooks::instance() = {};
        korv::AuthSessionHooks::instance().getValidAccessToken = [this]() -> QCoro::Task<std::optional<QString>> {
            co_return token.isEmpty() ? std::nullopt : std::optional<QString>(token);
        };
        screen = std::make_unique<QaivLoginScreen>();
        screen->resize(420, 760);
        screen->show();
    }
    void TearDown() override {
        screen.reset();
        HttpHelper::setLoginTokenSink({});
        korvtest::ScriptedDialogs::uninstall();
        provider().setLoginState(false);
        provider().setLoginProcess(false, QStringLiteral("test"));
        KORV_GROUP_PROVIDER::instance().clear();
        ChatPoolOverRestTest::TearDown();
    }

    void type(const QString& email, const QString& password) {
        screen->emailField()->setText(email);
        screen->passwordField()->setText(password);
    }
    // Presses Enter in the password field and waits until the attempt has
    // ended; with passTime the test clock moves on for the transport's pauses.
    void submitAndWait(bool passTime = false) {
        bool ended = false;
        const auto a = QObject::connect(&screen->state(), &QaivLoginState::attemptEnded, [&] { ended = true; });
        const auto b = QObject::connect(&screen->state(), &QaivLoginState::signedIn, [&] { ended = true; });
        QTest::keyClick(screen->passwordField(), Qt::Key_Return);
        EXPECT_TRUE(korvtest::waitUntil([&] {
            if (passTime) clock.advance(std::chrono::milliseconds(500));
            return ended;
        }, std::chrono::seconds(60)));
        QObject::disconnect(a);
        QObject::disconnect(b);
    }
    QStringList alertTexts() const {
        QStringList out;
        for (const auto& d : dialogs->ofKind(DialogKind::alert)) out << d->request.text;
        return out;
    }
    static QString label(const char* key) { return korv_localization::getLocalizedLabel(QString::fromLatin1(key)); }
    // An answer that does not come while a test runs.
    static korvtest::Response silent() {
        korvtest::Response r = korvtest::Response::json(Json::array());
        r.delayBeforeHead = std::chrono::minutes(5);
        return r;
    }

    const korvtest::DemoSchool school{korvtest::DemoSchoolSize{.users = 30, .rooms = 8, .messages = 120}};
    std::shared_ptr<korvtest::ScriptedDialogs> dialogs;
    std::unique_ptr<QaivLoginScreen> screen;
    QString token;
};

TEST_F(LoginScreen, RefusalsAndInvalidAddressesEndWithTheirAlertAndTheFieldsKept) {
    const auto demo = korvtest::DemoSchool::account();
    struct Case {
        QString email, password;
        const char* alert;
        bool sent;
    };
    const Case cases[] = {
        {demo.email, QStringLiteral("wrong"), "login_password_mismatch", true},
        {QStringLiteral("nobody@korvani.example"), QStringLiteral("x"), "not_registered_account", true},
        {QStringLiteral("no-at-sign.example"), QStringLiteral("x"), "invalid_email_message", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.alert);
        dialogs->shown.clear();
        const int before = routes.count(QStringLiteral("loginuser"));
        type(c.email, c.password);
        submitAndWait();
        EXPECT_EQ(alertTexts(), QStringList{label(c.alert)});
        EXPECT_EQ(routes.count(QStringLiteral("loginuser")) - before, c.sent ? 1 : 0);
        EXPECT_FALSE(screen->state().isLoggingIn());
        EXPECT_FALSE(screen->isProcessingShown());
        EXPECT_EQ(screen->passwordField()->text(), c.password);
        EXPECT_FALSE(provider().isLoginState());
    }
}

TEST_F(LoginScreen, AnAddressIsSentWithoutBlanksInLowerCase) {
    type(QStringLiteral("  De mo@Korvani.EXAMPLE "), QStringLiteral("wrong"));
    submitAndWait();
    EXPECT_EQ(screen->emailField()->text(), QStringLiteral("demo@korvani.example"));
    EXPECT_EQ(routes.lastCall(QStringLiteral("loginuser")).text("email"), QStringLiteral("demo@korvani.example"));
    // The password goes as typed.
    EXPECT_EQ(routes.lastCall(QStringLiteral("loginuser")).text("pass"), QStringLiteral("wrong"));
}

TEST_F(LoginScreen, AServerThatIsDownOrNeverAnswersEndsTheAttemptWithAnAlert) {
    const auto demo = korvtest::DemoSchool::account();
    for (const bool down : {true, false}) {
        SCOPED_TRACE(down ? "down" : "silent");
        dialogs->shown.clear();
        if (down) {
            korv::AppSettings::instance().setValue(korv::AppSettings::kRestPort, 1);
        } else {
            korv::AppSettings::instance().setValue(korv::AppSettings::kRestPort, server.httpsPort());
            routes.setAnswer(QStringLiteral("loginuser"), [](const korvtest::RestCall&) { return silent(); });
        }
        type(demo.email, demo.password);
        submitAndWait(true);
        EXPECT_EQ(alertTexts(), QStringList{label("network_check_error")});
        EXPECT_FALSE(screen->state().isLoggingIn());
        EXPECT_FALSE(screen->isProcessingShown());
        EXPECT_FALSE(provider().isLoginState());
    }
}

TEST_F(LoginScreen, ASecondEnterWhileAnAttemptRunsAndShiftEnterSendNothing) {
    routes.setAnswer(QStringLiteral("loginuser"), [](const korvtest::RestCall&) {
        korvtest::Response r = korvtest::Response::json(Json::array({Json{{"resultcode", "2"}}}));
        r.delayBeforeHead = std::chrono::milliseconds(300);
        return r;
    });
    type(korvtest::DemoSchool::account().email, QStringLiteral("x"));
    QTest::keyClick(screen->passwordField(), Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_FALSE(screen->state().isLoggingIn());
    submitAndWait();
    QTest::keyClick(screen->passwordField(), Qt::Key_Return);
    QTest::keyClick(screen->passwordField(), Qt::Key_Return);
    ASSERT_TRUE(korvtest::waitUntil([&] { return !screen->state().isLoggingIn(); }));
    EXPECT_EQ(routes.count(QStringLiteral("loginuser")), 2);
}

TEST_F(LoginScreen, ASuccessStoresTheUserLoadsTheSessionAnnouncesItAndLeadsOn) {
    korvtest::RealtimeServer link;
    ASSERT_TRUE(link.start());
    korv::AppSettings::instance().setValue(korv::AppSettings::kSocketTlsPort, link.tlsPort());
    korvtest::LogCapture log;
    bool ledOn = false;
    QObject::connect(screen.get(), &QaivLoginScreen::signedIn, screen.get(), [&] { ledOn = true; });
    bool processingSeen = false;
    QObject::connect(&provider(), &KORV_INTERFACE_PROVIDER::changed, screen.get(),
                     [&] { processingSeen = processingSeen || screen->isProcessingShown(); });

    const auto demo = korvtest::DemoSchool::account();
    type(demo.email, demo.password);
    submitAndWait();

    ASSERT_TRUE(ledOn) << alertTexts().join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(processingSeen);
    EXPECT_TRUE(dialogs->shown.empty());
    EXPECT_TRUE(provider().isLoginState());
    EXPECT_EQ(provider().loginUserInfo().userCode, demo.userCode);
    // The credentials left the fields; the groups of the school arrived.
    EXPECT_TRUE(screen->emailField()->text().isEmpty());
    EXPECT_TRUE(screen->passwordField()->text().isEmpty());
    EXPECT_EQ(KORV_GROUP_PROVIDER::instance().userGroups().size(), 5);
    EXPECT_TRUE(log.has(QStringLiteral("gate isLoginProcess=false")));
    EXPECT_FALSE(provider().isLoginProcess());

    // The stored user row has no token; no log line names one.
    ASSERT_FALSE(token.isEmpty());
    const auto rows = korvtest::run(db->queryAllRows(QStringLiteral("korv_user"), QStringLiteral("usercode ASC")));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows.front().value("usercode", ""), demo.userCode.toStdString());
    EXPECT_EQ(rows.front().dump().find(token.toStdString()), std::string::npos);
    EXPECT_EQ(rows.front().dump().find("refresh"), std::string::npos);
    for (const QString& line : log.lines) EXPECT_FALSE(line.contains(token)) << line.toStdString();

    // The sign-in was announced as this user, from the group list.
    ASSERT_TRUE(korvtest::waitUntil([&] { return !link.presenceWith("LOGIN()").is_null(); }));
    EXPECT_EQ(link.presenceWith("LOGIN()").value("usercode", ""), demo.userCode.toStdString());
    EXPECT_EQ(link.presenceWith("LOGIN()").value("groupcode", ""), "grouplist");
}

TEST_F(LoginScreen, AFailedFlushEndsTheAttemptWithAnAlert) {
    // The previous account's database cannot be reset: it lies where nothing can be written.
    KorvDatabaseHelper broken(QStringLiteral("/proc/korvani-no-such-folder/app"));
    provider().setDatabaseHelper(&broken);
    const auto demo = korvtest::DemoSchool::account();
    type(demo.email, demo.password);
    submitAndWait();
    provider().setDatabaseHelper(db.get());
    EXPECT_EQ(alertTexts(), QStringList{label("login_failed_msg")});
    EXPECT_FALSE(screen->state().isLoggingIn());
    EXPECT_FALSE(screen->isProcessingShown());
    EXPECT_FALSE(provider().isLoginState());
    EXPECT_FALSE(provider().isLoginProcess());
}

}  // namespace

namespace {

TEST(LoginScreenModes, AfterARegistrationTheAddressIsFixedAndOnlyThePasswordIsAsked) {
    QaivLoginScreen afterRegistration(QStringLiteral("new@korvani.example"), true);
    afterRegistration.show();
    QApplication::setActiveWindow(&afterRegistration);
    EXPECT_TRUE(afterRegistration.emailField()->isReadOnly());
    EXPECT_FALSE(afterRegistration.emailField()->isClearButtonEnabled());
    EXPECT_FALSE(afterRegistration.findChild<QWidget*>(QStringLiteral("loginBack"))->isVisibleTo(&afterRegistration));
    EXPECT_TRUE(korvtest::waitUntil([&] { return afterRegistration.passwordField()->hasFocus(); }));
    int closes = 0;
    QObject::connect(&afterRegistration, &QaivLoginScreen::closeRequested, [&] { ++closes; });
    QTest::keyClick(&afterRegistration, Qt::Key_Escape);
    EXPECT_EQ(closes, 0);

    // From the welcome screen Escape goes back.
    QaivLoginScreen fromWelcome;
    QObject::connect(&fromWelcome, &QaivLoginScreen::closeRequested, [&] { ++closes; });
    QTest::keyClick(&fromWelcome, Qt::Key_Escape);
    EXPECT_EQ(closes, 1);
}

}  // namespace
