#include <gtest/gtest.h>

#include <QMainWindow>
#include <QStackedWidget>

#include "lib_data/http_helpers/auth_session_hooks.h"
#include "lib_data/http_helpers/http_helper.h"
#include "library_communication/sinks/app_shell_sink.h"
#include "library_communication/sinks/audience_sink.h"
#include "library_communication/sinks/box_signal_sink.h"
#include "library_communication/sinks/call_state_sink.h"
#include "library_communication/sinks/chat_services_sink.h"
#include "library_communication/sinks/edr_sink.h"
#include "library_communication/sinks/media_viewer_sink.h"
#include "library_communication/sinks/open_screens_sink.h"
#include "library_communication/sinks/pool_sink.h"
#include "library_communication/sinks/provider_sink.h"
#include "library_communication/sinks/session_sink.h"
#include "lib_data/localization/korv_localization.h"
#include "library_statusManager/korv_interface_provider.h"
#include "library_statusManager/notifications_provider.h"
#include "models/user.h"
#include "platform/secret_store.h"
#include "services/auth_service/auth_session_guard.h"
#include "services/auth_service/token_store.h"
#include "services/chat_send/chat_send_ui.h"
#include "services/pii_masking/pii_detector.h"
#include "support/rest_fixture.h"
#include "support/scripted_dialogs.h"
#include "utils/app_wiring.h"
#include "utils/root_navigator.h"
#include "utils/window_plugins.h"

using namespace korvtest;

namespace {

struct SinkState {
    const char* name;
    bool installed;
};

// Every seam of the real-time link. A sink whose subsystem is built must be
// installed by the wiring; when a subsystem below is built, install its sink
// in AppWiring and move it up.
QList<SinkState> sinks() {
    return {
        {"SessionSink", SessionSink::isInstalled()},
        {"PoolSink", PoolSink::isInstalled()},
        {"BoxSignalSink", BoxSignalSink::isInstalled()},
        {"ProviderSink", ProviderSink::isInstalled()},
        {"AppShellSink", AppShellSink::isInstalled()},
        // The open chat room's message list (the other open screens answer neutrally).
        {"OpenScreensSink", OpenScreensSink::isInstalled()},
        // Not built yet: calls, student records, audience profiles, the media
        // viewer and the chat message services.
        {"CallStateSink", CallStateSink::isInstalled()},
        {"EdrSink", EdrSink::isInstalled()},
        {"AudienceSink", AudienceSink::isInstalled()},
        {"MediaViewerSink", MediaViewerSink::isInstalled()},
        {"ChatServicesSink", ChatServicesSink::isInstalled()},
    };
}
constexpr int kBuiltSinks = 6;

class AppWiringTest : public RestTest {
protected:
    void SetUp() override {
        RestTest::SetUp();
        signOut();
        TokenStore::resetForTesting(std::make_shared<korv::MemorySecretStore>());
    }
    void TearDown() override {
        TokenStore::resetForTesting(std::make_shared<korv::MemorySecretStore>());
        RestTest::TearDown();
    }
    QMainWindow window;
    QStackedWidget* stack = new QStackedWidget(&window);
    RootNavigator navigator{stack};
};

}  // namespace

TEST_F(AppWiringTest, InstallsEverythingABuiltSubsystemProvidesAndUninstallsIt) {
    {
        korv::AppWiring wiring({.subWindow = false, .mainWindow = &window, .navigator = &navigator});
        const auto all = sinks();
        for (int i = 0; i < all.size(); ++i) {
            EXPECT_EQ(all[i].installed, i < kBuiltSinks) << all[i].name;
        }
        EXPECT_EQ(AppShellSink::instance().overlayHost(), &window);
        EXPECT_TRUE(HttpHelper::loginTokenSink());
        const auto& hooks = korv::AuthSessionHooks::instance();
        EXPECT_TRUE(hooks.getValidAccessToken && hooks.peekAccessToken && hooks.mainWindowToken && hooks.handle401);
        EXPECT_EQ(AuthSessionGuard::navigatorKey, &navigator);
        auto& session = KORV_INTERFACE_PROVIDER::instance();
        EXPECT_TRUE(session.sendTerminateSignal && session.clearTokens);
        EXPECT_TRUE(session.cleanupLocalGroupData && session.setLinkLocationGroup);
        EXPECT_FALSE(session.isSubWindow());
        // The process-wide detector is the real one: a message with a number is flagged.
        EXPECT_EQ(PiiDetector::instance().detectWithScore(QStringLiteral("연락처 010-1234-5678")).score, 100);
    }
    for (const auto& s : sinks()) EXPECT_FALSE(s.installed) << s.name;
    EXPECT_FALSE(HttpHelper::loginTokenSink());
    EXPECT_EQ(AuthSessionGuard::navigatorKey, nullptr);
    EXPECT_FALSE(KORV_INTERFACE_PROVIDER::instance().sendTerminateSignal);
    EXPECT_FALSE(KORV_INTERFACE_PROVIDER::instance().cleanupLocalGroupData);
}

// The e-mail sign-in stores the tokens it is given, and the next request of
// any client carries them: through the program's own wiring, not a test hook.
TEST_F(AppWiringTest, SignInStoresTokensThatTheNextCallCarries) {
    korv::AppWiring wiring({.subWindow = false, .mainWindow = &window, .navigator = &navigator});
    TokenStore::enableRefreshForPrimaryEngine();
    rest.addToken(QStringLiteral("tok-fresh"), QStringLiteral("7"));
    rest.setJson(QStringLiteral("loginuser"),
                 korv::Json::array({korv::Json{{"usercode", "7"},
                                               {"access_token", "tok-fresh"},
                                               {"refresh_token", "ref-1"},
                                               {"expires_in", 3600}}}));
    const auto users = run(HttpHelper::create()->loginUser(QStringLiteral("me@x"), QStringLiteral("pw")));
    ASSERT_EQ(users.value(0).userCode, QStringLiteral("7"));
    KORV_INTERFACE_PROVIDER::instance().setLoginUserInfo(users.value(0));

    const auto me = run(HttpHelper::create()->getUser(QStringLiteral("7")));
    const RestCall call = rest.lastCall(QStringLiteral("getuser"));
    EXPECT_EQ(call.user, QStringLiteral("7")) << "the request went without the stored token";
    EXPECT_EQ(call.request.header("Authorization"), QByteArray("Bearer tok-fresh"));
}

// The platform services each window kind offers, in their fixed order; a
// further window has none of the main window's own.
TEST_F(AppWiringTest, RegistersThePlatformServicesOfEachWindowKindInOrder) {
    using korv::WindowPluginKind;
    auto& plugins = korv::WindowPluginRegistry::instance();
    {
        korv::AppWiring wiring({.subWindow = false, .mainWindow = &window, .navigator = &navigator});
        EXPECT_EQ(plugins.registeredNames(),
                  (QList<QString>{"deep_links", "audio_playback", "connectivity", "file_drop", "multi_window_host",
                                  "file_pickers", "cloud_backend_core", "bluetooth_le", "web_view", "system_locale",
                                  "secure_storage", "webrtc", "local_notifications", "clipboard", "permissions",
                                  "printing", "microphone_recording", "sharing", "tray_icon", "url_launcher"}));
    }
    EXPECT_TRUE(plugins.registeredNames().isEmpty());
    korv::AppWiring wiring({.subWindow = true, .mainWindow = &window, .navigator = &navigator});
    EXPECT_EQ(plugins.registeredNames(),
              (QList<QString>{"connectivity", "file_drop", "file_pickers", "cloud_backend_core", "web_view",
                              "system_locale", "secure_storage", "webrtc", "clipboard", "permissions", "printing",
                              "sharing", "url_launcher"}));
    for (WindowPluginKind mainOnly : {WindowPluginKind::deepLinks, WindowPluginKind::audioPlayback,
                                      WindowPluginKind::multiWindowHost, WindowPluginKind::bluetooth,
                                      WindowPluginKind::localNotifications, WindowPluginKind::microphone,
                                      WindowPluginKind::trayIcon})
        EXPECT_FALSE(plugins.has(mainOnly));
}

// An app-wide alert (the schedule client's notice to staff) is a dialog over
// the navigator's page while the wiring stands, and only a log line after.
TEST_F(AppWiringTest, AppAlertsAreDialogsOverTheNavigatorsPage) {
    auto dialogs = korvtest::ScriptedDialogs::install();
    auto* page = new QWidget;
    navigator.push(page);
    {
        korv::AppWiring wiring({.subWindow = false, .mainWindow = &window, .navigator = &navigator});
        NotificationsProvider::showAppAlert(QStringLiteral("notification"), QStringLiteral("12토큰 사용."));
        ASSERT_TRUE(waitUntil([&] { return !dialogs->shown.empty(); }));
        const auto& alert = dialogs->shown.front();
        EXPECT_EQ(alert->request.kind, lib_korv_ui::DialogKind::alert);
        EXPECT_EQ(alert->request.title, korv_localization::getLocalizedLabel(QStringLiteral("notification")));
        EXPECT_EQ(alert->request.text, QStringLiteral("12토큰 사용."));
        EXPECT_EQ(alert->context, navigator.overlay());
        alert->press(0);
    }
    NotificationsProvider::showAppAlert(QStringLiteral("notification"), QStringLiteral("late"));
    EXPECT_EQ(dialogs->shown.size(), 1u);
    korvtest::ScriptedDialogs::uninstall();
}

// The outgoing pipeline reaches this window's screens through the wiring.
TEST_F(AppWiringTest, InstallsTheSendPipelinesScreens) {
    {
        korv::AppWiring wiring({.subWindow = false, .mainWindow = &window, .navigator = &navigator});
        EXPECT_TRUE(ChatSendUiSink::isInstalled());
    }
    EXPECT_FALSE(ChatSendUiSink::isInstalled());
}
