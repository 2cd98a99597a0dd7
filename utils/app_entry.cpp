// The entry point: decides the window kind, runs that kind's start-up steps
// in their order and puts the first screen up. Every real object is created or
// installed by the wiring (utils/app_wiring.cpp).
#include "utils/app_entry.h"

#include <exception>

#include <QApplication>
#include <QDebug>
#include <QEvent>
#include <QFile>
#include <QLabel>
#include <QLocale>
#include <QMainWindow>
#include <QScreen>
#include <QStackedWidget>
#include <QPointer>
#include <QTimer>
#include <QDir>

#include "common/local_time_zone.h"
#include "common/debug_log.h"
#include "lib_data/edr_sqlite_db.h"
#include "lib_data/korv_sqlite_db.h"
#include "lib_data/localization/korv_localization.h"
#include "lib_data/sqlite/sqlite_database.h"
#include "library_communication/korv_communication_service_infomation.h"
#include "library_statusManager/korv_device_provider.h"
#include "library_statusManager/korv_interface_provider.h"
#include "library_widgets/group_image/group_image_template_preview.h"
#include "library_widgets/text_attachment/text_attachment_rich_body.h"
#include "library_widgets/text_attachment/text_attachment_viewer.h"
#include "views/media_viewer/media_viewer_tool.h"
#include "platform/async.h"
#include "platform/deep_link_inbox.h"
#include "platform/single_instance.h"
#include "platform/tls_trust.h"
#include "services/auth_service/token_store.h"
#include "services/multi_window/auxiliary_window_app.h"
#include "services/multi_window/group_box_window.h"
#include "services/multi_window/local_window_channel.h"
#include "services/multi_window/window_language_sync.h"
#include "services/multi_window/window_scope_registry.h"
#include "utils/app_wiring.h"
#include "utils/group_routes.h"
#include "utils/launch_routes.h"
#include "utils/main_window_frame.h"
#include "utils/root_navigator.h"
#include "models/json_read.h"

namespace korv {

namespace {

QString errorText(const std::exception& e) { return QString::fromUtf8(e.what()); }

// The platform's locale as the label lookup's fallback, kept current.
void takeUiLocale() {
    const QStringList parts = QLocale().name().split(QLatin1Char('_'));
    korv_localization::setCachedLocale(korv_localization::LocaleValue{parts.value(0), parts.value(1)});
}

class LocaleChangeWatcher final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == QCoreApplication::instance() && event->type() == QEvent::LocaleChange) takeUiLocale();
        return false;
    }
};

void trackUiLocale(QApplication& app) {
    takeUiLocale();
    app.installEventFilter(new LocaleChangeWatcher(&app));
}

// Version and build from the application version ("1.4.2+57"); not awaited by
// anything, so a missing build number changes nothing.
void initPackageInfo() { takePackageInfo(PackageInfo::fromApplication()); }

// The SQLite library answers before anything relies on it.
void checkSqlite() {
    auto db = sqlite::Database::open(QStringLiteral(":memory:"));
    db.close();
}


// A further window: reads its start line from standard input, proves itself
// to the main window and takes its start argument from the answer. None when
// the main window cannot be reached or refuses it.
std::optional<LocalWindowClient::Welcome> joinMainWindow(LocalWindowClient& client) {
    QFile input;
    if (!input.open(stdin, QIODevice::ReadOnly)) return std::nullopt;
    const auto bootstrap = LocalWindowClient::readBootstrap(input);
    if (!bootstrap) return std::nullopt;
    return QCoro::waitFor(client.connectToMain(bootstrap->first, bootstrap->second));
}

// Says once on the console that the window has painted its first frame.
class FirstPaintMarker final : public QObject {
public:
    FirstPaintMarker(QWidget* widget, const char* marker) : QObject(widget), _marker(marker) {
        widget->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && _marker) {
            qInfo().noquote() << _marker;
            _marker = nullptr;
        }
        return false;
    }

private:
    const char* _marker;
};

// The tools a tool window can show; their screens come with their features.
}  // namespace

std::map<QString, AuxiliaryToolBuilder> auxiliaryToolTable() {
    return {{QStringLiteral("text_attachment"), &text_attachment_viewer::buildTextAttachmentTool},
            {QStringLiteral("media_viewer"), &buildMediaViewerTool}};
}

void takePackageInfo(const PackageInfo& info) {
    auto& session = KORV_INTERFACE_PROVIDER::instance();
    session.setVersionInfo(info);
    bool ok = false;
    const int build = info.buildNumber.toInt(&ok, 10);
    if (ok) session.setBuildNumber(build);
    qaivDebugPrint(QStringLiteral("VERSION: ") + info.version + QLatin1Char('+') + info.buildNumber);
}

// The main window and the group box window: the session's start-up steps
// (the box window without the main window's own), then the first screen.
int runWindow(QApplication& app, const QStringList& arguments, bool subWindow, SingleInstanceGuard* single,
              LocalWindowClient* client) {
    loadExtraTrustedCaFromSettings();
    KORV_INTERFACE_PROVIDER::instance().loadPreferenceStore();

    // Only the main window refreshes tokens; every window loads them.
    if (!subWindow) TokenStore::enableRefreshForPrimaryEngine();
    runDetached(TokenStore::instance().loadFromStorage(), "loadFromStorage");
    // The student-record key comes from the secret store; sub-windows load it on first use.
    if (!subWindow) EdrDatabaseHelper::instance().startPreparingKey();

    QMainWindow window;
    auto* stack = new QStackedWidget(&window);
    window.setCentralWidget(stack);
    RootNavigator navigator(stack);
    AppWiring wiring(AppWiring::Options{.subWindow = subWindow, .mainWindow = &window, .navigator = &navigator});
    MultiWindowHandlerHub& hub = MultiWindowHandlerHub::install(false);

    // The main window starts the further windows and carries their calls.
    std::unique_ptr<LocalWindowHost> host;
    if (!subWindow) {
        host = std::make_unique<LocalWindowHost>(QApplication::applicationFilePath(),
                                                 [&hub](WindowCaller caller, QString method, Json args) {
                                                     return hub.handle(caller, method, args);
                                                 });
        host->listen();
        // New windows are placed on the main window's screen.
        host->placement = [&window]() -> std::optional<WindowFitMetrics> {
            const QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
            if (!screen) return std::nullopt;
            const QSize decoration = window.frameGeometry().size() - window.geometry().size();
            return WindowFitMetrics{QRectF(screen->availableGeometry()), QSizeF(decoration)};
        };
        MultiWindowChannel::setInstance(std::shared_ptr<MultiWindowChannel>(host.get(), [](MultiWindowChannel*) {}));
        WindowScopeRegistry::setCloser([&host](int windowId, WindowCloseReason) { return host->closeWindow(windowId); });
    }
    // The link follows the window's lifecycle from the start; it connects on
    // the first signal it sends.
    KORV_SOCKETSERVICE_PROVIDER::instance();

    if (!subWindow) {
        try {
            checkSqlite();
        } catch (const std::exception& e) {
            qaivDebugPrint(QStringLiteral("ERROR SQLite check: ") + errorText(e));
            throw;
        }
    }
    try {
        trackUiLocale(app);
    } catch (const std::exception& e) {
        qaivDebugPrint(QStringLiteral("ERROR ui locale: ") + errorText(e));
    }
    runDetached(restoreDebugFlagFromPrefs(), "restoreDebugFlagFromPrefs");
    try {
        korv_localization::loadForcedLanguage();
        WindowLanguageSync::instance().syncFromStore();
        if (subWindow) runDetached(WindowLanguageSync::instance().restoreFromMain(), "restoreFromMain");
    } catch (const std::exception& e) {
        qaivDebugPrint(QStringLiteral("forced language not loaded: ") + errorText(e));
    }

    if (subWindow) {
        // The group box window: its group answers "whichGroup"; its screens
        // come with the box window.
        qInfo().noquote() << "[SUBWINDOW] windowId:" << currentWindowId();
        const Json start = Json::parse(arguments.value(2).toStdString(), nullptr, false);
        const Json args3 = start.is_object() && start.contains("args3") ? start["args3"] : Json::object();
        const Json group = args3.is_object() && args3.contains("groupinfo") ? args3["groupinfo"] : Json::object();
        const QString groupCode = korv::json::stringMember(group, "groupcode");
        if (!groupCode.isEmpty()) hub.groupCode = groupCode;
        window.setWindowTitle(korv::json::stringMember(group, "groupname"));
        auto* frame = new QLabel(korv::json::stringMember(group, "groupname"));
        frame->setAlignment(Qt::AlignCenter);
        stack->addWidget(frame);
        new FirstPaintMarker(frame, "[SUBWINDOW] first frame painted");
        const QRect area = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->availableGeometry()
                                                            : QRect(0, 0, 1440, 1024);
        const GroupBoxWindowFrame boxFrame = groupBoxWindowFrame(area);
        window.setMinimumSize(boxFrame.minimum);
        window.setGeometry(boxFrame.geometry);
        window.show();
        // The main window's placement, title and raise requests apply from here.
        if (client) client->follow(&window);
        const int code = app.exec();
        MultiWindowChannel::setInstance(nullptr);
        return code;
    }

    initPackageInfo();
    window.setWindowTitle(buildWindowTitle(QLocale::system().language(), QApplication::applicationVersion()));
    const QRect work = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->availableGeometry()
                                                        : QRect(0, 0, 400, 980);
    window.setGeometry(mainWindowGeometry(work));
    window.setMinimumSize(kMainWindowMinWidth, std::min(kMainWindowMinHeight, std::max(work.height() - 20, 1)));
    // A group box window's minimum height follows this window's height.
    GroupBoxWindowLauncher::openingViewHeight = [&window] { return std::optional<double>(window.height()); };
    new MainWindowEvents(&window, [&host] {
        if (host) host->closeAll();
    });
    if (single) {
        QObject::connect(single, &SingleInstanceGuard::raiseRequested, &window, [&window] {
            raiseMainWindow(&window);
            qInfo().noquote() << "[RUNNER] raised by a later start";
        });
        // ---- deep links: links a later start handed over reach their waiters.
        QObject::connect(single, &SingleInstanceGuard::linksReceived, &window,
                         [](const QStringList& links) { DeepLinkInbox::instance().offer(links); });
    }

    QWidget* launch = launch_routes::makeLaunchScreen(navigator);
    // ---- scripted sign-in: with "--sign-in-stdin" the address and the
    // password come on standard input, a line each (never on the command
    // line), and are typed into the login screen once the launch leaves
    // nobody signed in.
    if (arguments.contains(QStringLiteral("--sign-in-stdin"))) {
        QFile input;
        if (input.open(stdin, QIODevice::ReadOnly)) {
            const QString email = QString::fromUtf8(input.readLine()).trimmed();
            QString password = QString::fromUtf8(input.readLine());
            while (password.endsWith(QLatin1Char('\n')) || password.endsWith(QLatin1Char('\r'))) password.chop(1);
            launch_routes::signInWhenLaunched(navigator, launch, email, password);
        }
    }
    // ---- scripted group entry: "--enter-group <code>" enters that group
    // once the group list shows it (a run that checks the way in).
    if (const qsizetype at = arguments.indexOf(QStringLiteral("--enter-group")); at >= 0 && at + 1 < arguments.size()) {
        group_routes::enterGroupWhenListed(arguments.at(at + 1));
    }
    // ---- screens to pictures: "--screens-to <dir>" saves the window as a PNG
    // each time another screen comes to the front and once it has drawn its
    // content (a run that shows the way in step by step).
    if (const qsizetype at = arguments.indexOf(QStringLiteral("--screens-to")); at >= 0 && at + 1 < arguments.size()) {
        const QString dir = arguments.at(at + 1);
        QDir().mkpath(dir);
        auto* shots = new int(0);
        QObject::connect(stack, &QObject::destroyed, [shots] { delete shots; });
        const auto save = [dir, shots](QWidget* screen) {
            const QString name = screen->objectName().isEmpty() ? QStringLiteral("screen") : screen->objectName();
            const QString file = dir + QStringLiteral("/%1_%2.png").arg(++*shots, 2, 10, QLatin1Char('0')).arg(name);
            screen->grab().save(file);
            qInfo().noquote() << "[SCREEN]" << file;
        };
        QObject::connect(stack, &QStackedWidget::currentChanged, stack, [stack, save](int) {
            QPointer<QWidget> front = stack->currentWidget();
            // The screen fills in after its first frame; a picture taken at once shows it empty.
            QTimer::singleShot(250, stack, [front, save] {
                if (front) save(front);
            });
        });
    }
    navigator.push(launch);
    // Developer screen of the built-in group images (there is no developer
    // menu yet): "--group-image-preview" opens it over the first screen.
    if (arguments.contains(QLatin1String("--group-image-preview"))) {
        navigator.push(new GroupImageTemplatePreviewScreen());
    }
    window.show();
    qInfo().noquote() << "[RUNNER] main window shown";
    const int code = app.exec();
    GroupBoxWindowLauncher::openingViewHeight = {};
    MultiWindowChannel::setInstance(nullptr);
    WindowScopeRegistry::setCloser({});
    return code;
}

int runKorvaniApp(int argc, char** argv) {
    korv::settleLocalTimeZone();
    // The reader's private page scheme and the web view's shared GL contexts
    // must be set before the application object exists.
    TextAttachmentRichBody::registerUrlScheme();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Korvani"));
    QApplication::setApplicationName(QStringLiteral("Korvani"));
    QApplication::setApplicationVersion(QStringLiteral(KORV_APP_VERSION "+" KORV_APP_BUILD));

    QStringList arguments = QApplication::arguments().mid(1);
    const bool subWindow = arguments.value(0) == QLatin1String("multi_window");
    setCurrentWindowId(subWindow ? arguments.value(1).toInt() : 0);
    AuxiliaryWindowService::log = [](const QString& line) { qaivDebugAUXWINDOW(line); };

    // One main window per user: a later start raises it and ends.
    std::unique_ptr<SingleInstanceGuard> single;
    std::unique_ptr<LocalWindowClient> client;
    std::shared_ptr<MultiWindowChannel> channel;
    if (!subWindow) {
        single = std::make_unique<SingleInstanceGuard>();
        // ---- deep links: a later start hands its app links to this copy.
        switch (single->acquire(arguments)) {
            case SingleInstanceGuard::Outcome::first: break;
            case SingleInstanceGuard::Outcome::handedOver: return 0;
            case SingleInstanceGuard::Outcome::denied:
                qInfo().noquote() << "[RUNNER] single-instance lock unavailable; not starting";
                return 1;
        }
    } else {
        client = std::make_unique<LocalWindowClient>();
        channel = std::shared_ptr<MultiWindowChannel>(client.get(), [](MultiWindowChannel*) {});
        MultiWindowChannel::setInstance(channel);
        // Calls may follow the welcome at once: the hub is ready before it. A
        // tool window's hub answers only the protocol and the language.
        client->onWelcome = [](const LocalWindowClient::Welcome& w) {
            setCurrentWindowId(w.windowId);
            MultiWindowHandlerHub::install(
                AuxiliaryWindowSpec::isAuxiliary(Json::parse(w.argument.toStdString(), nullptr, false)));
        };
        client->handler = [](WindowCaller caller, QString method, Json args) {
            return MultiWindowHandlerHub::instance().handle(caller, method, args);
        };
        const auto welcome = joinMainWindow(*client);
        if (!welcome) {
            qaivDebugPrint(QStringLiteral("[SUBWINDOW] main window not reached; ending"));
            return 1;
        }
        arguments = {QStringLiteral("multi_window"), QString::number(welcome->windowId), welcome->argument};
        QObject::connect(client.get(), &LocalWindowClient::closeRequested, &app, &QApplication::quit);
        QObject::connect(client.get(), &LocalWindowClient::disconnected, &app, &QApplication::quit);

        // A tool window runs only its own start-up.
        AuxiliaryWindowStart start;
        start.arguments = arguments;
        start.tools = auxiliaryToolTable();
        start.onSpec = [](const AuxiliaryWindowSpec& spec) {
            korv_localization::setCachedLocale(korv_localization::LocaleValue{spec.language, QString()});
            korv_localization::applyForcedLanguage(spec.language.isEmpty() ? std::nullopt
                                                                           : std::optional<QString>(spec.language));
        };
        start.placeShell = [window = client.get()](QWidget* shell) { window->follow(shell); };
        // The hub was installed at the welcome, lightweight for a tool window.
        start.prepare = []() -> QCoro::Task<void> { co_await WindowLanguageSync::instance().restoreFromMain(); };
        const bool claimed = QCoro::waitFor(runAuxiliaryWindow(std::move(start)));
        if (claimed) {
            const int code = app.exec();
            MultiWindowChannel::setInstance(nullptr);
            return code;
        }
    }
    return runWindow(app, arguments, subWindow, single.get(), client.get());
}


}  // namespace korv
