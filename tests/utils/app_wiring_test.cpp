#include <gtest/gtest.h>
#include <QMainWindow>
#include <QPointer>
#include <QStackedWidget>
#include "lib_data/http_helpers/auth_session_hooks.h"
#include "lib_data/http_helpers/http_helper.h"
#include "library_communication/sinks/app_shell_sink.h"
#include "services/ai_service/open_ai_service.h"
#include "library_communication/sinks/audience_sink.h"
#include "services/groups/audience_profile_store.h"
#include "library_communication/sinks/box_signal_sink.h"
#include "library_communication/sinks/call_state_sink.h"
#include "library_communication/sinks/chat_services_sink.h"
#include "library_communication/sinks/edr_sink.h"
#include "services/edr_service/edr_record_sink.h"
#include "library_communication/sinks/media_viewer_sink.h"
#include "library_communication/sinks/open_screens_sink.h"
#include "library_communication/sinks/pool_sink.h"
#include "library_communication/sinks/provider_sink.h"
#include "library_communication/sinks/session_sink.h"
#include "lib_data/localization/korv_localization.h"
#include "library_statusManager/emotion_interface_provider.h"
#include "library_statusManager/korv_interface_provider.h"
#include "library_statusManager/schedule_interface_provider.h"
#include "lib_data/korv_sqlite_db.h"
#include "library_widgets/bubbles/reaction_sheet.h"
#include "services/chat_room/image_coalesce_rule.h"
#include "library_statusManager/notifications_provider.h"
#include "models/user.h"
#include "platform/secret_store.h"
#include "services/auth_service/auth_session_guard.h"
#include "services/auth_service/token_store.h"
#include "services/chat_send/chat_send_ui.h"
#include "services/pii_masking/pii_detector.h"
#include "support/rest_fixture.h"
#include "support/scripted_dialogs.h"
#include "services/notifications/windows_notification_manager.h"
#include "utils/app_provider_sink.h"
#include "library_widgets/text_attachment/text_attachment_viewer.h"
#include "support/temp_dir.h"
#include "utils/app_entry.h"
#include "utils/app_wiring.h"
#include "utils/notification_routes_app.h"
#include "library_widgets/bubbles/bubble_list_model.h"
#include "library_widgets/reply_thread/reply_thread_sheet.h"
#include "models/chat_message.h"
#include "utils/chat_room_action_screens_app.h"
#include "utils/root_navigator.h"
#include "utils/window_plugins.h"
#include "library_widgets/bubbles/box/box_bubble_sink.h"
#include "views/desktop_main/box/models/box_data_sinks.h"
#include "views/desktop_main/box/models/box_pools.h"
#include "utils/media_viewer_app.h"
#include "services/multi_window/attachment_expiry_service.h"
#include "services/multi_window/desktop_download_tracker.h"
#include "views/media_viewer/media_viewer_tool.h"
#include "views/media_viewer/media_viewer_window_service.h"
#include "lib_data/board_database_helper.h"
#include "utils/board_download_ui_app.h"
#include "services/board/board_context.h"
#include "services/board/board_downloads.h"
#include "services/board/board_blocs.h"
#include "services/board/local_board_data_source.h"

using namespace korvtest;
using korv::Json;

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
        // The audience profile store.
        {"AudienceSink", AudienceSink::isInstalled()},
        // The student-record pools.
        {"EdrSink", EdrSink::isInstalled()},
        // The media viewer's owner service.
        {"MediaViewerSink", MediaViewerSink::isInstalled()},
        // Not built yet: calls and the chat message services.
        {"CallStateSink", CallStateSink::isInstalled()},
        {"ChatServicesSink", ChatServicesSink::isInstalled()},
    };
}
constexpr int kBuiltSinks = 9;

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
        EXPECT_EQ(&AudienceSink::instance(), static_cast<AudienceSink*>(&AudienceProfileStore::instance()));
        EXPECT_NE(dynamic_cast<EdrRecordSink*>(&EdrSink::instance()), nullptr);
        EXPECT_TRUE(KORV_INTERFACE_PROVIDER::instance().coldStartHooks.loadEdrPools);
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
        // Credentials are scored by the credential processor, not flatly.
        EXPECT_TRUE(PiiDetector::instance().hasCredentialProcessor());
        EXPECT_EQ(PiiDetector::instance().detectWithScore(QStringLiteral("아이디: abcd1234")).score, 55);
    }
    for (const auto& s : sinks()) EXPECT_FALSE(s.installed) << s.name;
    EXPECT_FALSE(KORV_INTERFACE_PROVIDER::instance().coldStartHooks.loadEdrPools);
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
    // The box window's record screens stand on the real record pools too.
    EXPECT_NE(dynamic_cast<EdrRecordSink*>(&EdrSink::instance()), nullptr);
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
        EXPECT_TRUE(ScheduleContextSink::isInstalled());
    }
    EXPECT_FALSE(ChatSendUiSink::isInstalled());
    EXPECT_FALSE(ScheduleContextSink::isInstalled());
}

// Notifications: the link's notification calls reach the notification
// service, toasts have a service, and a click routes on this navigator.
TEST_F(AppWiringTest, InstallsTheDesktopNotifications) {
    {
        korv::AppWiring wiring({.subWindow = false, .mainWindow = &window, .navigator = &navigator});
        EXPECT_NE(dynamic_cast<AppProviderSink*>(&ProviderSink::instance()), nullptr);
        EXPECT_NE(dynamic_cast<AppNotificationNavigation*>(&NotificationNavigation::instance()), nullptr);
        EXPECT_NE(WindowsNotificationManager::instance().toastService(), nullptr);
        EXPECT_TRUE(KORV_INTERFACE_PROVIDER::instance().moveToCIF);
    }
    EXPECT_FALSE(NotificationNavigation::isInstalled());
    EXPECT_EQ(WindowsNotificationManager::instance().toastService(), nullptr);
    EXPECT_FALSE(KORV_INTERFACE_PROVIDER::instance().moveToCIF);
}

// A reply count tapped in a room opens the real thread sheet over the window;
// a message picked in it closes the sheet, then the room jumps to it.
TEST_F(AppWiringTest, ReplyCountOpensTheThreadSheetAndAPickJumpsAfterItCloses) {
    auto* page = new QWidget;
    navigator.push(page);
    window.resize(400, 600);
    window.show();
    const auto at = korv::TimePoint(std::chrono::seconds(1'770'000'000));
    auto parent = std::make_shared<ChatMessage>(std::nullopt, "p", "100", "", "T1", "R1", "", "U1", at);
    auto reply = std::make_shared<ChatMessage>(std::nullopt, "r", "101", "", "T1", "R1", "", "U1", at);
    reply->parent = QStringLiteral("100");
    QStringList jumps;
    {
        korv::AppWiring wiring({.subWindow = false, .mainWindow = &window, .navigator = &navigator});
        ASSERT_TRUE(chat_room_actions::ChatRoomActionScreens::isInstalled());
        EXPECT_NE(dynamic_cast<AppChatRoomActionScreens*>(&chat_room_actions::ChatRoomActionScreens::instance()),
                  nullptr);
        chat_room_actions::ChatRoomActionScreens::instance().openReplyThread(
            page, {reply}, QStringLiteral("G1"), parent, [&jumps](QString code) { jumps << code; });
        reply_thread::ReplyThreadSheet* sheet = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (sheet = window.findChild<reply_thread::ReplyThreadSheet*>()) != nullptr; }));
        EXPECT_EQ(sheet->model()->rowCount(), 2);
        EXPECT_TRUE(jumps.isEmpty());
        QPointer<reply_thread::ReplyThreadSheet> alive(sheet);
        Q_EMIT sheet->messagePicked(reply);
        ASSERT_TRUE(waitUntil([&] { return !jumps.isEmpty(); }));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(alive);
        EXPECT_EQ(jumps, QStringList{QStringLiteral("101")});
    }
    EXPECT_FALSE(chat_room_actions::ChatRoomActionScreens::isInstalled());
}

// A tool window of kind "text_attachment" starts the real reader, which
// refuses a payload that does not name a supported file by its absolute path.
TEST(AppToolTable, TextAttachmentWindowsRunTheReader) {
    const auto tools = korv::auxiliaryToolTable();
    ASSERT_EQ(tools.count(QStringLiteral("text_attachment")), 1u);
    const auto& build = tools.at(QStringLiteral("text_attachment"));
    AuxiliaryWindowSpec spec;
    spec.kind = QStringLiteral("text_attachment");
    spec.payload = korv::Json{{"filename", "notes.md"}, {"path", "notes.md"}};
    EXPECT_THROW(delete build(spec), AuxiliaryFormatError);
    korvtest::TempDir dir;
    spec.payload = korv::Json{{"filename", "notes.md"}, {"path", dir.file(QStringLiteral("notes.md")).toStdString()}};
    std::unique_ptr<QWidget> view(build(spec));
    EXPECT_NE(qobject_cast<TextAttachmentViewer*>(view.get()), nullptr);
}

// The media viewer: the link's events, the chat room's and the reply
// thread's picture taps reach one real owner, and a tool window of kind
// "media_viewer" runs the real viewer, which needs its ticket.
TEST_F(AppWiringTest, InstallsTheMediaViewerOwnerAndItsToolWindow) {
    {
        korv::AppWiring wiring({.subWindow = false, .mainWindow = &window, .navigator = &navigator});
        ASSERT_TRUE(MediaViewerSink::isInstalled());
        EXPECT_NE(dynamic_cast<AppMediaViewer*>(&MediaViewerSink::instance()), nullptr);
        EXPECT_NE(dynamic_cast<AppMediaViewer*>(&ChatMediaViewerSink::instance()), nullptr);
        EXPECT_NE(dynamic_cast<AppMediaViewer*>(&reply_thread::ReplyThreadMediaSink::instance()), nullptr);
        EXPECT_NE(dynamic_cast<AppMediaViewer*>(&RoomImageItemSink::instance()), nullptr);
        EXPECT_TRUE(MediaViewerWindowService::hooks().share && MediaViewerWindowService::hooks().jump);

        // Expired addresses and saved downloads go with the account at logout.
        AttachmentExpiryService::markExpired(QStringLiteral("https://h/gone"));
        ASSERT_TRUE(waitUntil([] { return AttachmentExpiryService::isExpired(QStringLiteral("https://h/gone")); }));
        DesktopDownloadTracker::notifyAdded(QStringLiteral("500"), QStringLiteral("17"));
        ASSERT_TRUE(waitUntil([] { return DesktopDownloadTracker::isTracked(QStringLiteral("500"), QStringLiteral("17")); }));
        run(KORV_INTERFACE_PROVIDER::instance().flushAllLocalData(false));
        EXPECT_FALSE(AttachmentExpiryService::isExpired(QStringLiteral("https://h/gone")));
        EXPECT_FALSE(DesktopDownloadTracker::isTracked(QStringLiteral("500"), QStringLiteral("17")));
    }
    EXPECT_FALSE(ChatMediaViewerSink::isInstalled());
    EXPECT_FALSE(reply_thread::ReplyThreadMediaSink::isInstalled());
    EXPECT_FALSE(RoomImageItemSink::isInstalled());
    EXPECT_FALSE(MediaViewerWindowService::hooks().share);

    const auto tools = korv::auxiliaryToolTable();
    const auto& build = tools.at(QStringLiteral("media_viewer"));
    AuxiliaryWindowSpec spec;
    spec.kind = QStringLiteral("media_viewer");
    for (const korv::Json& payload : {korv::Json::object(), korv::Json{{"bridgeTicket", 5}}}) {
        spec.payload = payload;
        try {
            delete build(spec);
            ADD_FAILURE() << "built without a ticket";
        } catch (const AuxiliaryFormatError& e) {
            EXPECT_STREQ(e.what(), "missing_media_ticket");
        }
    }
    spec.payload = korv::Json{{"bridgeTicket", "t"}, {"initialId", "1:0:IMAGE"}};
    std::unique_ptr<QWidget> view(build(spec));
    EXPECT_NE(qobject_cast<MediaViewerTool*>(view.get()), nullptr);
}

// The schedule and reaction providers behind the link's sink, the bubbles'
// reaction source, the room rules' reaction question and the cold start's
// local loads: a room's reactions fetched through the sink reach the bubbles.
TEST_F(AppWiringTest, InstallsTheScheduleAndReactionProviders) {
    auto& session = KORV_INTERFACE_PROVIDER::instance();
    // A database of this test's own: a sub-window wiring blocks the default one.
    TempDir dir;
    KorvDatabaseHelper db(dir.file(QStringLiteral("app")));
    session.setDatabaseHelper(&db);
    {
        korv::AppWiring wiring({.subWindow = false, .mainWindow = &window, .navigator = &navigator});
        EXPECT_TRUE(ChatReactionsSink::isInstalled());
        ASSERT_NE(bubbles::bubbleReactionSource(), nullptr);
        EXPECT_TRUE(session.coldStartHooks.loadLocalSchedulesAndReactions && session.coldStartHooks.reconcileSchedules);

        signIn(QStringLiteral("7"));
        const Json reaction{{"emotioncode", "31"}, {"usercode", "8"},  {"parenttype", "MSG"}, {"parentcode", "901"},
                            {"origincode", "55"},  {"del_yn", "N"},    {"emotioninfo", "[{\"expression\":\"👍\"}]"}};
        rest.setJson(QStringLiteral("getemotion"), Json::array({reaction}));
        run(ProviderSink::instance().getEmotionAsList(QStringLiteral("7"), QStringLiteral("55")));
        EXPECT_EQ(rest.count(QStringLiteral("getemotion")), 1);
        const auto groups = bubbles::bubbleReactionSource()->summaryFor(QStringLiteral("55"), QStringLiteral("901"));
        ASSERT_EQ(groups.size(), 1);
        EXPECT_EQ(groups[0].expression, QStringLiteral("👍"));
        EXPECT_TRUE(ChatReactionsSink::instance().hasReactionUsers(QStringLiteral("55"), QStringLiteral("901")));

        // A reaction given in the room is sent through the provider.
        rest.setJson(QStringLiteral("setemotion"), Json::array({reaction}));
        run(bubbles::bubbleReactionSource()->setEmotionAsList(QStringLiteral("insert"), QStringLiteral("7"),
                                                              QStringLiteral("901"), QStringLiteral("[{\"expression\":\"👍\"}]"),
                                                              QStringLiteral("55"), QStringLiteral("N"), QString()));
        EXPECT_EQ(rest.count(QStringLiteral("setemotion")), 1);

        // The cold start's hooks: the stored pools come back, and schedules
        // of rooms the user left go.
        auto& schedules = SCHEDULE_INTERFACE_PROVIDER::instance();
        const auto stored = KorvSchedule::fromJson(
            Json{{"id", 4}, {"start", "2024-03-05 09:00"}, {"paren_type", "CHAT"}, {"parent_code", 901}, {"origin_code", 66}});
        ASSERT_TRUE(run(schedules.recordKorvSchedule({stored})));
        EXPECT_TRUE(waitUntil([this, &db] {
            return run(db.queryAllRows(QStringLiteral("korv_emotionpool"), QString())).size() == 1;
        }));
        schedules.clearAllSchedulesMemory();
        EMOTION_INTERFACE_PROVIDER::instance().clear();
        run(session.coldStartHooks.loadLocalSchedulesAndReactions());
        EXPECT_EQ(schedules.schedulePool().size(), 1);
        EXPECT_EQ(EMOTION_INTERFACE_PROVIDER::instance().getSummaryForMSG(QStringLiteral("55"), QStringLiteral("901")).size(), 1);
        EXPECT_EQ(run(session.coldStartHooks.reconcileSchedules({100}, {55})), 1);
        EXPECT_TRUE(schedules.schedulePool().isEmpty());
        EMOTION_INTERFACE_PROVIDER::instance().clear();
        schedules.clearAllSchedulesMemory();
    }
    session.setDatabaseHelper(nullptr);
    EXPECT_FALSE(ChatReactionsSink::isInstalled());
    EXPECT_EQ(bubbles::bubbleReactionSource(), nullptr);
    EXPECT_FALSE(session.coldStartHooks.loadLocalSchedulesAndReactions);
}

// The box data layer sits behind the box bubble, the box signals and the
// reconnect, restores the pools at start-up and forgets them at logout.
TEST_F(AppWiringTest, InstallsTheBoxDataLayer) {
    auto& session = KORV_INTERFACE_PROVIDER::instance();
    TempDir dir;
    KorvDatabaseHelper db(dir.file(QStringLiteral("app")));
    session.setDatabaseHelper(&db);
    {
        korv::AppWiring wiring({.subWindow = false, .mainWindow = &window, .navigator = &navigator});
        EXPECT_NE(dynamic_cast<BoxPoolSignalSink*>(&BoxSignalSink::instance()), nullptr);
        EXPECT_NE(dynamic_cast<BoxSessionSink*>(&SessionSink::instance()), nullptr);
        ASSERT_NE(dynamic_cast<BoxBubblePoolSink*>(&bubbles::box::BoxBubbleSink::instance()), nullptr);
        ASSERT_TRUE(session.coldStartHooks.restoreBoxPoolFromLocal && session.coldStartHooks.startLoginBoxPass &&
                    session.coldStartHooks.startPhaseBBoxPass && session.coldStartHooks.markFullBoxSyncOwed);

        const Json stored{{"boxcode", "900"}, {"groupcode", "100"}, {"usercode", "7"}, {"type", "BOXMESSAGE"},
                          {"title", "T"}, {"insertdate", "2024-01-01T00:00:00Z"}, {"moditydate", "2024-01-02T00:00:00Z"}};
        run(model_box_main::recordBox({BoxMain::fromJson(stored)}));
        BoxPools::instance().clear();
        const auto sizes = run(session.coldStartHooks.restoreBoxPoolFromLocal());
        EXPECT_EQ(sizes.first, 1);
        EXPECT_EQ(bubbles::box::BoxBubbleSink::instance().pooledBoxes(QStringLiteral("900")).size(), 1);

        run(session.flushAllLocalData(false));
        EXPECT_TRUE(BoxPools::instance().userBoxPool().isEmpty());
    }
    EXPECT_FALSE(bubbles::box::BoxBubbleSink::isInstalled());
    EXPECT_FALSE(session.coldStartHooks.startLoginBoxPass);
    session.setDatabaseHelper(nullptr);
}

// The main window has one board context for its board pages, and a board
// notification reaches the board's navigator through the wiring. A sub-window
// has no board. (The logout flush's reset of the board file: ReloginFlush.)
TEST_F(AppWiringTest, MainWindowHasOneBoardContextForItsBoardPages) {
    korvtest::TempDir boardDir;
    BoardDatabaseHelper::setStorageDirectory(boardDir.path());
    {
        korv::AppWiring wiring({.subWindow = false, .mainWindow = &window, .navigator = &navigator});
        ASSERT_NE(wiring.boardContext(), nullptr);
        EXPECT_EQ(board::BoardContext::current(), wiring.boardContext());
        // Made on first use and kept (nothing here reaches the network).
        EXPECT_EQ(&wiring.boardContext()->localStore(), &wiring.boardContext()->localStore());
        EXPECT_EQ(&wiring.boardContext()->commentBloc("a1"), &wiring.boardContext()->commentBloc("a1"));
        EXPECT_NE(dynamic_cast<AppNotificationNavigation*>(&NotificationNavigation::instance()), nullptr);
        EXPECT_NE(dynamic_cast<board_download_ui::BoardDownloadUiImpl*>(&board::BoardDownloadUi::instance()), nullptr);
    }
    EXPECT_EQ(board::BoardContext::current(), nullptr);
    EXPECT_FALSE(board::BoardDownloadUi::isInstalled());
    korv::AppWiring sub({.subWindow = true, .mainWindow = &window, .navigator = &navigator});
    EXPECT_EQ(sub.boardContext(), nullptr);
    BoardDatabaseHelper::setStorageDirectory(QString());
}
