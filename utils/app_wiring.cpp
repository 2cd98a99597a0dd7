#include "utils/app_wiring.h"
#include <QApplication>
#include <QSystemTrayIcon>
#include "common/debug_log.h"
#include "utils/media_viewer_app.h"
#include "views/media_viewer/photo_editor.h"
#include "library_widgets/bubbles/media/media_watch.h"
#include "services/multi_window/attachment_expiry_service.h"
#include "services/multi_window/desktop_download_tracker.h"
#include "common/korv_json.h"
#include "lib_data/box_sync/box_fetch.h"
#include "lib_data/http_helpers/auth_session_hooks.h"
#include "lib_data/http_helpers/http_helper.h"
#include "lib_data/korv_sqlite_db.h"
#include "platform/async.h"
#include "platform/connectivity.h"
#include "platform/file_launcher.h"
#include "platform/secret_store.h"
#include "library_communication/korv_communication_service_infomation.h"
#include "library_statusManager/admin_central_provider.h"
#include "library_statusManager/badge_provider.h"
#include "library_statusManager/key_interface_provider.h"
#include "library_statusManager/korv_group_provider.h"
#include "library_statusManager/chat_event_interface_provider.h"
#include "library_statusManager/emotion_interface_provider.h"
#include "library_statusManager/schedule_interface_provider.h"
#include "library_statusManager/korv_interface_provider.h"
#include "library_statusManager/notifications_provider.h"
#include "library_statusManager/session_core_sinks.h"
#include "library_widgets/bubbles/box/box_bubble.h"
#include "library_widgets/bubbles/bubble_translations.h"
#include "library_widgets/bubbles/reaction_sheet.h"
#include "library_widgets/foundation/korv_theme.h"
#include "library_widgets/korv_dialogs.h"
#include "library_widgets/shell/korv_tray_icon.h"
#include "services/auth_service/auth_session_defaults.h"
#include "utils/board_download_ui_app.h"
#include "services/board/board_context.h"
#include "services/auth_service/auth_session_guard.h"
#include "services/auth_service/token_store.h"
#include "services/groups/audience_profile_store.h"
#include "services/groups/group_leave_service.h"
#include "services/chat_room/chat_room_screens_sink.h"
#include "services/ai_service/open_ai_service.h"
#include "services/schedule/schedule_parser.h"
#include "services/schedule/schedule_extraction_service.h"
#include "services/schedule/school_local_stores.h"
#include "services/multi_window/multi_window_channel.h"
#include "services/multi_window/window_bridge.h"
#include "services/multi_window/window_scope_registry.h"
#include "library_statusManager/notification_navigation.h"
#include "library_statusManager/unread_message_status.h"
#include "services/notifications/windows_notification_manager.h"
#include "utils/app_provider_sink.h"
#include "utils/app_reaction_source.h"
#include "utils/app_shell.h"
#include "utils/notification_routes_app.h"
#include "utils/chat_list_routes_app.h"
#include "utils/chat_attachment_screens_app.h"
#include "utils/chat_room_action_screens_app.h"
#include "utils/chat_room_routes_app.h"
#include "utils/chat_send_ui_app.h"
#include "services/chat_send/chat_message_send.h"
#include "services/chat_send/chat_upload_progress_registry.h"
#include "services/edr_service/edr_pool_sync.h"
#include "services/edr_service/edr_providers.h"
#include "services/edr_service/edr_record_sink.h"
#include "utils/root_navigator.h"
#include "views/desktop_main/box/models/box_data_sinks.h"
#include "views/mobile_main/launch/qaiv_service_check.h"
#include "utils/window_plugins.h"

namespace {
class ParserScheduleContexts final : public ScheduleContextSink {
public:
    QCoro::Task<QString> extractScheduleContexts(QString pagesText) override {
        return ScheduleParser::extractScheduleContextsInBackground(std::move(pagesText));
    }
};
}  // namespace

namespace korv {

AppWiring::AppWiring(const Options& options)
    : _session(std::make_unique<BoxSessionSink>()),
      _pools(std::make_unique<ChatPoolsSink>()),
      _boxSignals(std::make_unique<BoxPoolSignalSink>()),
      _boxBubbles(std::make_unique<BoxBubblePoolSink>()),
      _providers(std::make_unique<AppProviderSink>()),
      _shell(std::make_unique<AppShell>(options.mainWindow)),
      // Per-window state: the box window's group, user and selections, and
      // the keys held over the box screens; they live as long as the window.
      _adminCentral(std::make_unique<ADMIN_CENTRAL_PROVIDER>()),
      _keyboard(std::make_unique<KEY_INTERFACE_PROVIDER>()) {
    auto& session = KORV_INTERFACE_PROVIDER::instance();

    // The window kind: a sub-window never opens the local database.
    session.setSubWindow(options.subWindow);
    if (options.subWindow) KorvDatabaseHelper::setSubWindowMode();

    // Requests carry the session's token; a 401 goes to the auth-session guard,
    // which leads back through the main window's navigator.
    AuthSessionHooks::instance() = authSessionDefaults();
    HttpHelper::setLoginTokenSink([](Json first) { return TokenStore::instance().saveFromLoginMap(first); });
    AuthSessionGuard::navigatorKey = options.navigator;
    // A session restored at start-up checks its token and keeps it renewed.
    session.onStoredSessionRestored = [](const QString& userCode) {
        runDetached(AuthSessionGuard::bootTokenCheck(userCode), "bootTokenCheck");
        TokenStore::instance().startAutoRenew();
    };

    // The session core behind the real-time link. The link's other neighbours
    // (calls, student records, audience profiles, media viewer, open screens,
    // chat message services) are not built yet and answer neutrally.
    SessionSink::install(_session.get());
    PoolSink::install(_pools.get());
    BoxSignalSink::install(_boxSignals.get());
    ProviderSink::install(_providers.get());
    // The box data layer: pools, sync and lookups behind the box bubble, the
    // box signals and the reconnect; restored and synced at start-up,
    // forgotten at logout.
    bubbles::box::BoxBubbleSink::install(_boxBubbles.get());
    installBoxSessionSteps(session);
    AppShellSink::install(_shell.get());

    // The logout flush: other windows close first, the link says goodbye and
    // the tokens go with a terminate; box fetches hold off while it runs.
    session.sendTerminateSignal = [] {
        return KORV_SOCKETSERVICE_PROVIDER::instance().sendTerminateSignalToServer(QStringLiteral("LOGOUT()"));
    };
    session.clearTokens = [] { return TokenStore::instance().clear(); };
    session.addFlushStep(KORV_INTERFACE_PROVIDER::FlushStage::closeWindows, QStringLiteral("window scopes"),
                         []() -> QCoro::Task<void> {
                             const WindowScopeMatch everyWindow;
                             co_await WindowScopeRegistry::invalidate(everyWindow, WindowCloseReason::logout);
                         });
    box_sync::setLogoutFlushProbe([] { return KORV_INTERFACE_PROVIDER::instance().isFlushingLocalData(); });

    // Groups and the user pool: the provider reaches the session through its
    // callbacks, and a switch of the current group closes the windows bound
    // to the group left.
    session.installGroupProviderCallbacks();
    KORV_GROUP_PROVIDER::instance().invalidateGroupWindows = [](const QString& oldGroupCode) {
        WindowScopeMatch match;
        match.group = oldGroupCode;
        runDetached(
            []([[maybe_unused]] WindowScopeMatch m) -> QCoro::Task<void> {
                co_await WindowScopeRegistry::invalidate(m, WindowCloseReason::groupSwitch);
            }(match),
            "group switch window scopes");
    };

    // Removal from a group other than the current one: its local data go
    // quietly, and on the group list the link's location becomes "grouplist".
    session.cleanupLocalGroupData = [](QString groupCode) {
        return GroupLeaveService::cleanupLocalGroupData(std::move(groupCode));
    };
    session.setLinkLocationGroup = [](const QString& groupCode) {
        KORV_SOCKETSERVICE_PROVIDER::instance().presenceSignal["groupcode"] = groupCode.toStdString();
    };

    // Schedule extractions still running become stale; the school caches
    // empty the timetable rows, then the meal articles.
    session.addFlushStep(KORV_INTERFACE_PROVIDER::FlushStage::featureStores, QStringLiteral("schedule extraction"),
                         []() -> QCoro::Task<void> {
                             ScheduleExtractionService::clearExtracting();
                             co_return;
                         });
    session.addFlushStep(KORV_INTERFACE_PROVIDER::FlushStage::featureStores, QStringLiteral("school timetables"),
                         [] { return SchoolTimetableLocalStore::instance().flushForLogout(); });
    session.addFlushStep(KORV_INTERFACE_PROVIDER::FlushStage::featureStores, QStringLiteral("school meals"),
                         [] { return SchoolMealLocalStore::instance().flushForLogout(); });

    // Audience profiles: the link's refreshes and notices reach the store,
    // and logout forgets every group's profiles.
    AudienceSink::install(&AudienceProfileStore::instance());
    session.addFlushStep(KORV_INTERFACE_PROVIDER::FlushStage::featureStores, QStringLiteral("audience profiles"),
                         []() -> QCoro::Task<void> {
                             try {
                                 AudienceProfileStore::instance().clear();
                             } catch (const std::exception& e) {
                                 qaivDebugAUDIENCE(QStringLiteral("[audience-policy] flush 초기화 실패 (무시): ") +
                                                   QString::fromUtf8(e.what()));
                             }
                             co_return;
                         });

    // ---- windows: window requests are answered for the signed-in account
    // only, and ticket revocations are logged in the window area.
    MultiWindowHandlerHub::accountCode = [] { return KORV_INTERFACE_PROVIDER::instance().loginUserInfo().userCode; };
    // Tool-window requests through the bridge: the same account, read anew
    // before and after each request.
    WindowBridge::currentAccount = MultiWindowHandlerHub::accountCode;
    WindowScopeRegistry::setLog([](const QString& line) { qaivDebugAUXWINDOW(line); });

    // Chat events: the socket's signals reach the global event sync through the
    // session sink above; a change of the connection kinds the platform reports
    // lifts the sync's back-off after repeated blocking.
    CHAT_EVENT_INTERFACE_PROVIDER::instance().setConnectivitySource(
        [](std::function<void(const QStringList&)> deliver) {
            Connectivity& link = Connectivity::instance();
            QObject::connect(&link, &Connectivity::changed, &link, [deliver, &link] { deliver(link.kinds()); });
            deliver(link.kinds());
        });

    if (options.mainWindow) NotificationsProvider::setContext(options.mainWindow);

    // ---- service check: a full-screen notice is a page of this window's
    // navigator, over whatever is open.
    if (options.navigator) {
        RootNavigator* navigator = options.navigator;
        qaiv_service::pushPage = [navigator](QWidget* page) { navigator->push(page); };
        // ---- chat tab: the pages it opens (member list) on this navigator.
        _chatListRoutes = std::make_unique<AppChatListRoutes>(navigator);
        ChatListRoutesSink::install(_chatListRoutes.get());
        // ---- chat room screen: rooms opened from lists, profiles and
        // notifications are pushed on this navigator.
        chat_room_routes::install(navigator);
    }

    // ---- app-wide alerts (the schedule client's failure notice to staff):
    // over the page on top of this window's navigator, else over the context
    // the screens registered.
    NotificationsProvider::setAppAlertPresenter([navigator = options.navigator](const QString& title,
                                                                                const QString& text) {
        QWidget* context = navigator ? navigator->overlay() : nullptr;
        if (!context) {
            try {
                context = NotificationsProvider::getContext();
            } catch (const std::logic_error& e) {
                qaivDebugPrint(QStringLiteral("[WIRING] app alert without a context: ") + QString::fromUtf8(e.what()));
            }
        }
        runDetached(lib_korv_ui::showKorvAdaptiveAlert(context, title, text), "app alert");
    });

    // ---- tray: the main window's tray icon shows the unread total where the
    // desktop has a tray; without one the badge provider only keeps the count.
    const auto installTray = [this, mainWindow = options.mainWindow] {
        if (!QSystemTrayIcon::isSystemTrayAvailable()) return;
        _tray = std::make_unique<KorvTrayIcon>(mainWindow);
        Badgeprovider::setSystemTray(_tray.get());
    };

    // ---- notifications (main window): toasts go to the desktop's
    // notification server, else to the tray's balloons; a click brings this
    // window forward and opens the room over its group home on this
    // navigator. Every entry point that opens a room by payload (group list,
    // room creation, profiles) goes through the same router.
    if (!options.subWindow) {
        _toasts = std::make_unique<AppDesktopToasts>(options.mainWindow, [this]() -> QSystemTrayIcon* {
            return _tray ? _tray->systemTray() : nullptr;
        });
        runDetached(_toasts->start(), "desktop toasts");
        // The board's objects of this window; a board notification opens its
        // article through the navigation below.
        _board = std::make_unique<board::BoardContext>();
        board::BoardContext::install(_board.get());
        // Attachment downloads speak through notices and a progress dialog of the asking window.
        static board_download_ui::BoardDownloadUiImpl boardDownloadUi;
        board::BoardDownloadUi::install(&boardDownloadUi);
        _notificationNavigation = std::make_unique<AppNotificationNavigation>(options.navigator);
        NotificationNavigation::install(_notificationNavigation.get());
        session.moveToCIF = [](QString payload, QString description, std::shared_ptr<KorvChatData> newChatData,
                               bool force) {
            return NotificationsProvider::moveToCIF(payload, description, force, false, newChatData);
        };
        NotificationsProvider::setRemovedFromGroupPresenter(
            [window = QPointer<QWidget>(options.mainWindow), navigator = options.navigator](const QString& groupCode,
                                                                                            const QString& groupName) {
                notification_routes::showRemovedFromGroup(window, navigator, groupCode, groupName);
            });
        // The server lists nothing unread: every toast goes.
        setUnreadStatusNotificationCloser([] {
            runDetached(WindowsNotificationManager::instance().closeAllNotifications(), "unread status: close toasts");
        });
        // The account's toasts do not outlive it.
        session.addFlushStep(KORV_INTERFACE_PROVIDER::FlushStage::featureStores, QStringLiteral("desktop notifications"),
                             []() -> QCoro::Task<void> {
                                 WindowsNotificationManager::instance().reset();
                                 co_return;
                             });
    }

    // ---- outgoing messages: the send pipeline reaches this window's screens
    // (alerts, the preview sheet, the share picker, the progress overlay)
    // through its sink; the session's link previews and upload handles go at
    // logout. Sends enter through ChatSendService::instance().
    _chatSendUi = std::make_unique<AppChatSendUi>();
    ChatSendUiSink::install(_chatSendUi.get());
    session.addFlushStep(KORV_INTERFACE_PROVIDER::FlushStage::featureStores, QStringLiteral("chat send state"),
                         []() -> QCoro::Task<void> {
                             sessionLinkPreviews().clear();
                             ChatUploadProgressRegistry::instance().clear();
                             co_return;
                         });

    // ---- chat room: the real-time link reaches the open room's message list
    // (deep sync after a reconnect); the other open screens are not built yet.
    static ChatRoomScreensSink chatRoomScreens;
    OpenScreensSink::install(&chatRoomScreens);

    // ---- chat room attachments: the room's pick, drop and paste flows reach
    // the file dialog and the preview sheet.
    static AppChatAttachmentScreens chatAttachmentScreens;
    ChatAttachmentScreensSink::install(&chatAttachmentScreens);

    // ---- schedule extraction: the AI client sends only the lines of linked
    // pages that carry dates, found by the local parser off the UI thread.
    static ParserScheduleContexts scheduleContexts;
    ScheduleContextSink::install(&scheduleContexts);

    // ---- chat room bubble actions: the screens built so far (the reply
    // thread); the others keep the seam's neutral answers.
    static AppChatRoomActionScreens chatRoomActionScreens;
    chat_room_actions::ChatRoomActionScreens::install(&chatRoomActionScreens);

    // ---- media viewer: the real-time link's media events, the chat room's
    // and the reply thread's picture taps reach the owner service, which
    // opens the viewer window and answers its requests.
    _mediaViewer = std::make_unique<AppMediaViewer>(options.mainWindow, options.navigator, options.subWindow);
    MediaViewerSink::install(_mediaViewer.get());
    ChatMediaViewerSink::install(_mediaViewer.get());
    reply_thread::ReplyThreadMediaSink::install(_mediaViewer.get());
    RoomImageItemSink::install(_mediaViewer.get());
    // Expired addresses and saved downloads belong to the account.
    session.addFlushStep(KORV_INTERFACE_PROVIDER::FlushStage::featureStores, QStringLiteral("attachment states"),
                         []() -> QCoro::Task<void> {
                             AttachmentExpiryService::clearForLogout();
                             bubbles::media::AttachmentProbe::clearSeenChecks();
                             DesktopDownloadTracker::clearForLogout();
                             removeEditedPhotos();
                             co_return;
                         });

    // ---- chat bubbles: the text bubbles translate through the translation
    // service, and the row under a bubble reads reactions (from the reaction
    // provider) and schedules.
    static bubbles::ProviderBottomSource bubbleBottom;
    bubbles::setBubbleBottomSource(&bubbleBottom);
    _reactions = std::make_unique<AppReactionSource>();
    bubbles::setBubbleReactionSource(_reactions.get());
    ChatReactionsSink::install(_reactions.get());

    // ---- schedules and reactions at cold start: the local pools first, then
    // (after the membership query) the schedules of rooms and groups left.
    session.coldStartHooks.loadLocalSchedulesAndReactions = []() -> QCoro::Task<void> {
        auto& schedules = SCHEDULE_INTERFACE_PROVIDER::instance();
        co_await schedules.initSchedulePoolFromLocalDB();
        co_await schedules.loadAllPersonalSettings();
        co_await EMOTION_INTERFACE_PROVIDER::instance().initEmotionPoolFromLocalDB();
    };
    session.coldStartHooks.reconcileSchedules = [](QList<qint64> groupCodes,
                                                   QList<qint64> roomCodes) -> QCoro::Task<int> {
        const QSet<qint64> groups(groupCodes.begin(), groupCodes.end());
        const QSet<qint64> rooms(roomCodes.begin(), roomCodes.end());
        co_return co_await SCHEDULE_INTERFACE_PROVIDER::instance().reconcileSchedules(groups, rooms);
    };
    bubbles::setBubbleTranslations(&bubbles::ChatTranslationBubbles::instance());

    // ---- student records: the link's record signals reach the pools in every
    // window; the box window syncs documents and rights at start-up, and
    // logout empties the pools (the record database is reset with the rest).
    _edr = std::make_unique<EdrRecordSink>();
    EdrSink::install(_edr.get());
    session.coldStartHooks.loadEdrPools = [] { return loadEdrPoolsAtStart(); };
    session.addFlushStep(KORV_INTERFACE_PROVIDER::FlushStage::featureStores, QStringLiteral("record pools"),
                         []() -> QCoro::Task<void> {
                             clearAllEdrProvidersWithoutNotify();
                             co_return;
                         });

    // ---- platform services per window kind, in their fixed order: the main
    // window all of them, a further window those that work without the main
    // window's own. Registering one starts what this program has for it.
    auto& plugins = WindowPluginRegistry::instance();
    plugins.installers[WindowPluginKind::connectivity] = [] { Connectivity::instance(); };
    plugins.installers[WindowPluginKind::secureStorage] = [] { SecretStore::instance(); };
    plugins.installers[WindowPluginKind::urlLauncher] = [] { FileLauncher::instance(); };
    plugins.installers[WindowPluginKind::trayIcon] = installTray;
    if (options.subWindow) {
        plugins.registerSubWindow();
    } else {
        plugins.registerAll();
    }
}

AppWiring::~AppWiring() {
    setUnreadStatusNotificationCloser({});  // notifications block
    NotificationsProvider::setRemovedFromGroupPresenter({});
    KORV_INTERFACE_PROVIDER::instance().moveToCIF = {};
    NotificationNavigation::install(nullptr);
    _notificationNavigation.reset();
    board::BoardContext::install(nullptr);
    if (_board) board::BoardDownloadUi::install(nullptr);
    _board.reset();
    _toasts.reset();
    Badgeprovider::setSystemTray(nullptr);
    _tray.reset();
    NotificationsProvider::setAppAlertPresenter({});
    ChatListRoutesSink::install(nullptr);
    chat_room_routes::uninstall();  // chat room screen block
    ChatSendUiSink::install(nullptr);
    OpenScreensSink::install(nullptr);  // chat room block
    ChatAttachmentScreensSink::install(nullptr);  // chat room attachments block
    ScheduleContextSink::install(nullptr);
    chat_room_actions::ChatRoomActionScreens::install(nullptr);  // chat room bubble actions block
    MediaViewerSink::install(nullptr);  // media viewer block
    ChatMediaViewerSink::install(nullptr);
    reply_thread::ReplyThreadMediaSink::install(nullptr);
    RoomImageItemSink::install(nullptr);
    _mediaViewer.reset();
    bubbles::setBubbleBottomSource(nullptr);  // chat bubbles block
    bubbles::setBubbleReactionSource(nullptr);
    ChatReactionsSink::install(nullptr);
    _reactions.reset();
    bubbles::setBubbleTranslations(nullptr);
    bubbles::box::clearBoxBubbleStates();
    EdrSink::install(nullptr);  // student records block
    KORV_INTERFACE_PROVIDER::instance().coldStartHooks.loadEdrPools = {};
    _edr.reset();
    bubbles::box::BoxBubbleSink::install(nullptr);
    uninstallBoxSessionSteps(KORV_INTERFACE_PROVIDER::instance());
    WindowPluginRegistry::instance().clear();
    qaiv_service::pushPage = {};
    auto& session = KORV_INTERFACE_PROVIDER::instance();
    session.sendTerminateSignal = {};
    session.clearTokens = {};
    session.clearFlushSteps();
    session.coldStartHooks.loadLocalSchedulesAndReactions = {};
    session.coldStartHooks.reconcileSchedules = {};
    session.cleanupLocalGroupData = {};
    session.setLinkLocationGroup = {};
    MultiWindowHandlerHub::accountCode = {};
    WindowBridge::currentAccount = {};
    WindowScopeRegistry::setLog({});
    session.onStoredSessionRestored = {};
    CHAT_EVENT_INTERFACE_PROVIDER::instance().setConnectivitySource({});
    box_sync::setLogoutFlushProbe({});
    auto& groups = KORV_GROUP_PROVIDER::instance();
    groups.invalidateGroupWindows = {};
    groups.getLoginUser = {};
    groups.getBaseUser = {};
    groups.calcUserRoomCodes = {};
    groups.onSelfRemovedFromGroup = {};
    groups.onGroupDataChanged = {};
    groups.onBulkSyncDone = {};
    groups.onUserInfoUpdated = {};
    AudienceSink::install(nullptr);
    AppShellSink::install(nullptr);
    ProviderSink::install(nullptr);
    BoxSignalSink::install(nullptr);
    PoolSink::install(nullptr);
    SessionSink::install(nullptr);
    AuthSessionGuard::navigatorKey = nullptr;
    HttpHelper::setLoginTokenSink({});
    AuthSessionHooks::instance() = {};
}

}  // namespace korv
