// The auth-session guard: silent healing through the refresh gate, the notice
// for a session that cannot be renewed (once per 6 hours), the forced sign-in
// and the boot notice.
#include "auth_fixture.h"

#include <QStackedWidget>

#include "lib_data/http_helpers/http_client_with_timeout.h"
#include "lib_data/localization/korv_localization.h"
#include "services/auth_service/auth_session_guard.h"
#include "services/auth_service/main_window_auth_bridge.h"
#include "services/multi_window/multi_window_channel.h"
#include "support/scripted_dialogs.h"
#include "support/temp_dir.h"
#include "utils/app_wiring.h"
#include "utils/root_navigator.h"
#include "views/desktop_main/box/box_response_leave_guard.h"
#include "views/mobile_main/launch/qaiv_for_desktop.h"

using namespace korv;
using namespace std::chrono_literals;
using lib_korv_ui::DialogKind;

class GuardTest : public AuthTest {
protected:
    void SetUp() override {
        AuthTest::SetUp();
        TokenStore::enableRefreshForPrimaryEngine();
        dialogs = korvtest::ScriptedDialogs::install();
        stack = std::make_unique<QStackedWidget>();
        navigator = std::make_unique<RootNavigator>(stack.get());
        navigator->push(new QWidget());
        // The program's own wiring; only the goodbye to the real-time server
        // is recorded instead of sent.
        wiring = std::make_unique<korv::AppWiring>(korv::AppWiring::Options{.navigator = navigator.get()});
        KORV_INTERFACE_PROVIDER::instance().sendTerminateSignal = [this]() -> QCoro::Task<void> {
            ++terminateSignals;
            co_return;
        };
        AuthSessionGuard::_showing = false;
        AuthSessionGuard::_lastShownAt.reset();
        channel = std::make_shared<InProcessWindowChannel>(0, nullptr);
        MultiWindowChannel::setInstance(channel);
        signIn(QStringLiteral("kim@school.example"));
    }
    void TearDown() override {
        wiring.reset();
        MultiWindowChannel::setInstance(nullptr);
        korvtest::ScriptedDialogs::uninstall();
        auto& p = KORV_INTERFACE_PROVIDER::instance();
        p.setLoginState(false);
        p.setSignInInProgress(false);
        p.setLoginUserInfo(User());
        AuthTest::TearDown();
    }
    void signIn(const QString& email) {
        User user;
        user.userCode = QStringLiteral("u1");
        user.email = email;
        KORV_INTERFACE_PROVIDER::instance().setLoginUserInfo(user);
        KORV_INTERFACE_PROVIDER::instance().setLoginState(true);
    }
    void reject401() {
        routeRefresh([](const korvtest::RecordedRequest&) { return korvtest::Response::json(Json::object(), 401); });
    }
    void handle401(bool hadToken = true) {
        korvtest::runTask(AuthSessionGuard::handle401(hadToken, QStringLiteral("/getroom3Gzip")));
    }
    static QString label(const char* key) { return korv_localization::getLocalizedLabel(QString::fromLatin1(key)); }

    std::shared_ptr<korvtest::ScriptedDialogs> dialogs;
    std::unique_ptr<QStackedWidget> stack;
    std::unique_ptr<RootNavigator> navigator;
    std::shared_ptr<InProcessWindowChannel> channel;
    std::unique_ptr<korv::AppWiring> wiring;
    int terminateSignals = 0;
};

TEST_F(GuardTest, A401HealedByTheGateShowsNothingAndTheNextRequestCarriesTheNewToken) {
    loadSeeded(QStringLiteral("acc-old"), QStringLiteral("ref"), 1h);
    routeRefresh([](const korvtest::RecordedRequest&) { return rotated("acc-new", "ref-2"); });
    server.route("GET", QStringLiteral("/getroom3Gzip"), [](const korvtest::RecordedRequest& r) {
        return korvtest::Response::json(Json::object(), r.header("authorization") == "Bearer acc-old" ? 401 : 200);
    });
    HttpClientWithTimeout client(SharedHttpTransport::clientForWrapper(), 30s);
    auto send = [&]() -> int {
        return korvtest::runTask([&]() -> QCoro::Task<int> {
            auto r = co_await client.send(http::makeRequest("GET", server.url(QStringLiteral("/getroom3Gzip"))));
            co_return r->statusCode;
        }());
    };
    EXPECT_EQ(send(), 401);
    ASSERT_TRUE(korvtest::waitUntil([&] { return store().accessToken == QStringLiteral("acc-new"); }));
    EXPECT_EQ(send(), 200);
    EXPECT_EQ(refreshRequests(), 1);
    EXPECT_TRUE(dialogs->shown.empty());
}

TEST_F(GuardTest, ConfirmedInvalidSessionForcesSignInOnceTheOpenAnswerMayBeLeft) {
    loadSeeded(QStringLiteral("acc"), QStringLiteral("ref"), 1h);
    reject401();
    handle401();  // one rejection may be a race with another rotation
    EXPECT_TRUE(dialogs->shown.empty());
    EXPECT_FALSE(store().sessionConfirmedInvalid);

    clock.advance(30s);
    handle401();
    ASSERT_TRUE(store().sessionConfirmedInvalid);
    auto locked = dialogs->open(DialogKind::locked);
    ASSERT_EQ(locked.size(), 1u);
    EXPECT_EQ(locked[0]->request.title, label("login_session_needs_renewal"));
    EXPECT_EQ(locked[0]->request.text, label("please_log_in_again_for"));
    EXPECT_EQ(locked[0]->request.buttons, QStringList{label("log_in_again")});
    EXPECT_FALSE(locked[0]->dismiss());

    // An open box answer refuses to be left: nothing happens. The press is
    // over once the dialog takes the next one, which asks again.
    int asked = 0;
    const int refusing = BoxResponseLeaveGuard::registerScreen([&asked]() -> QCoro::Task<bool> {
        ++asked;
        co_return false;
    });
    locked[0]->press(0);
    locked[0]->press(0);
    ASSERT_TRUE(korvtest::waitUntil([&] { return asked == 2; }));
    EXPECT_FALSE(locked[0]->isClosed());
    EXPECT_TRUE(KORV_INTERFACE_PROVIDER::instance().isLoginState());
    BoxResponseLeaveGuard::unregisterScreen(refusing);

    channel->openWindows = {3, 4};
    locked[0]->press(0);
    ASSERT_TRUE(korvtest::waitUntil([&] { return qobject_cast<QaivForDesktop*>(navigator->currentScreen()) != nullptr; }));
    EXPECT_TRUE(locked[0]->isClosed());
    EXPECT_EQ(navigator->depth(), 1);
    EXPECT_EQ(channel->closedWindows, (QList<int>{3, 4}));
    EXPECT_FALSE(KORV_INTERFACE_PROVIDER::instance().isLoginState());
    EXPECT_EQ(KORV_INTERFACE_PROVIDER::instance().loginUserInfo().userCode, QStringLiteral("0"));
    EXPECT_FALSE(store().hasToken());
    EXPECT_FALSE(storage->contains(TokenStore::kRefreshKey));
    EXPECT_EQ(terminateSignals, 1);
    auto spinners = dialogs->ofKind(DialogKind::spinner);
    ASSERT_EQ(spinners.size(), 1u);
    EXPECT_TRUE(spinners[0]->isClosed());
    EXPECT_FALSE(AuthSessionGuard::_lastShownAt.has_value());
}

TEST_F(GuardTest, UserWithoutAccountIsAdvisedAtMostOnceEverySixHours) {
    signIn(QString());  // neither e-mail nor provider
    handle401(false);   // no token, no refresh token: told at once
    EXPECT_EQ(refreshRequests(), 0);
    auto alerts = dialogs->open(DialogKind::alert);
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0]->request.title, label("account_registration_guide"));
    handle401(false);  // still open
    alerts[0]->press(0);
    EXPECT_TRUE(alerts[0]->isClosed());
    EXPECT_FALSE(AuthSessionGuard::_showing);

    clock.advance(6h - 1s);
    handle401(false);
    EXPECT_EQ(dialogs->shown.size(), 1u);
    clock.advance(1s);
    handle401(false);
    EXPECT_EQ(dialogs->shown.size(), 2u);
    EXPECT_TRUE(KORV_INTERFACE_PROVIDER::instance().isLoginState());  // never forced out
}

TEST_F(GuardTest, NoticeIsSilentWhileSigningInBeforeSignInOrWithoutAWindow) {
    struct Case {
        const char* name;
        std::function<void(GuardTest&)> arrange;
    };
    const Case cases[] = {
        {"sign-in in progress", [](GuardTest&) { KORV_INTERFACE_PROVIDER::instance().setSignInInProgress(true); }},
        {"not signed in", [](GuardTest&) { KORV_INTERFACE_PROVIDER::instance().setLoginState(false); }},
        {"no screen yet", [](GuardTest& t) { AuthSessionGuard::navigatorKey = nullptr; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange(*this);
        handle401(false);
        EXPECT_TRUE(dialogs->shown.empty());
        EXPECT_FALSE(AuthSessionGuard::_lastShownAt.has_value());
        KORV_INTERFACE_PROVIDER::instance().setSignInInProgress(false);
        KORV_INTERFACE_PROVIDER::instance().setLoginState(true);
        AuthSessionGuard::navigatorKey = navigator.get();
    }
}

TEST_F(GuardTest, ADialogThatCannotBeShownLetsTheNextNoticeTry) {
    dialogs->failToShow = true;
    handle401(false);
    EXPECT_FALSE(AuthSessionGuard::_showing);
    EXPECT_FALSE(AuthSessionGuard::_lastShownAt.has_value());
    dialogs->failToShow = false;
    handle401(false);
    EXPECT_EQ(dialogs->open(DialogKind::locked).size(), 1u);
}

TEST_F(GuardTest, SubWindowOnlyDropsItsCachedToken) {
    KORV_INTERFACE_PROVIDER::instance().setSubWindow(true);
    MainWindowAuthBridge::_cachedToken = QStringLiteral("acc");
    MainWindowAuthBridge::_cachedAt = nowMicros();
    handle401(false);
    EXPECT_FALSE(MainWindowAuthBridge::_cachedAt.has_value());
    EXPECT_TRUE(dialogs->shown.empty());
    EXPECT_EQ(refreshRequests(), 0);
    KORV_INTERFACE_PROVIDER::instance().setSubWindow(false);
}

TEST_F(GuardTest, BootNoticeWaitsThreeSecondsAndStandsDownWhenStorageHasTokens) {
    auto boot = start(AuthSessionGuard::notifyTokenMissingAtBoot());
    seedStorage(QString(), QStringLiteral("ref-late"), 1h);
    store().loadFailed = true;  // the first load did not settle: the notice reloads
    clock.advance(3s);
    await(boot);
    EXPECT_TRUE(dialogs->shown.empty());

    storage = std::make_shared<MemorySecretStore>();
    TokenStore::resetForTesting(storage);
    boot = start(AuthSessionGuard::notifyTokenMissingAtBoot());
    clock.advance(3s);
    await(boot);
    EXPECT_EQ(dialogs->open(DialogKind::locked).size(), 1u);
}
