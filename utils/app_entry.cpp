// The entry point: decides the window kind, runs that kind's start-up steps
// in their order and puts the first screen up. Every real object is created or
// installed by the wiring (utils/app_wiring.cpp).
#include "utils/app_entry.h"

#include <exception>

#include <QApplication>
#include <QEvent>
#include <QLocale>
#include <QMainWindow>
#include <QStackedWidget>

#include "common/debug_log.h"
#include "lib_data/edr_sqlite_db.h"
#include "lib_data/korv_sqlite_db.h"
#include "lib_data/localization/korv_localization.h"
#include "lib_data/sqlite/sqlite_database.h"
#include "library_communication/korv_communication_service_infomation.h"
#include "library_statusManager/korv_device_provider.h"
#include "library_statusManager/korv_interface_provider.h"
#include "platform/async.h"
#include "platform/tls_trust.h"
#include "services/auth_service/token_store.h"
#include "utils/app_wiring.h"
#include "utils/root_navigator.h"
#include "views/mobile_main/launch/qaiv_for_desktop.h"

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

}  // namespace

void takePackageInfo(const PackageInfo& info) {
    auto& session = KORV_INTERFACE_PROVIDER::instance();
    session.setVersionInfo(info);
    bool ok = false;
    const int build = info.buildNumber.toInt(&ok, 10);
    if (ok) session.setBuildNumber(build);
    qaivDebugPrint(QStringLiteral("VERSION: ") + info.version + QLatin1Char('+') + info.buildNumber);
}

int runKorvaniApp(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Korvani"));
    QApplication::setApplicationName(QStringLiteral("Korvani"));
    QApplication::setApplicationVersion(QStringLiteral(KORV_APP_VERSION "+" KORV_APP_BUILD));

    const bool subWindow = argc > 1 && QString::fromLocal8Bit(argv[1]) == QLatin1String("multi_window");
    loadExtraTrustedCaFromSettings();
    KORV_INTERFACE_PROVIDER::instance().loadPreferenceStore();

    // Only the main window refreshes tokens; every window loads them.
    if (!subWindow) TokenStore::enableRefreshForPrimaryEngine();
    runDetached(TokenStore::instance().loadFromStorage(), "loadFromStorage");
    // The student-record key comes from the secret store; sub-windows load it on first use.
    if (!subWindow) EdrDatabaseHelper::instance().startPreparingKey();

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Korvani"));
    window.resize(1200, 800);
    auto* stack = new QStackedWidget(&window);
    window.setCentralWidget(stack);
    RootNavigator navigator(stack);
    AppWiring wiring(AppWiring::Options{.subWindow = subWindow, .mainWindow = &window, .navigator = &navigator});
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
    } catch (const std::exception& e) {
        qaivDebugPrint(QStringLiteral("forced language not loaded: ") + errorText(e));
    }
    if (!subWindow) initPackageInfo();

    navigator.push(new QaivForDesktop());
    window.show();
    return app.exec();
}

}  // namespace korv
