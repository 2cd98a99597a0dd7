#include "utils/app_entry.h"

#include <QApplication>
#include <QMainWindow>
#include <QStackedWidget>

#include "common/debug_log.h"
#include "lib_data/transfer_helper_box.h"
#include "library_statusManager/korv_interface_provider.h"
#include "library_statusManager/notifications_provider.h"
#include "platform/tls_trust.h"
#include "services/auth_service/auth_session_guard.h"
#include "services/auth_service/token_store.h"
#include "utils/root_navigator.h"
#include "views/mobile_main/launch/qaiv_for_desktop.h"

namespace korv {

int runKorvaniApp(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Korvani"));
    QApplication::setApplicationName(QStringLiteral("Korvani"));

    loadExtraTrustedCaFromSettings();
    const bool subWindow = argc > 1 && QString::fromLocal8Bit(argv[1]) == QLatin1String("multi_window");
    if (!subWindow) TokenStore::enableRefreshForPrimaryEngine();
    // Canvas files left by an earlier run (sub-windows may still use theirs).
    if (!subWindow) runDetached(transfer_helper::sweepBoxCanvasTemp(), "sweepBoxCanvasTemp");
    runDetached(TokenStore::instance().loadFromStorage(), "loadFromStorage");
    auto init = KORV_INTERFACE_PROVIDER::instance().initialize();
    auto restore = restoreDebugFlagFromPrefs();

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Korvani"));
    window.resize(1200, 800);
    auto* stack = new QStackedWidget(&window);
    window.setCentralWidget(stack);
    RootNavigator navigator(stack);
    AuthSessionGuard::navigatorKey = &navigator;
    navigator.push(new QaivForDesktop());
    NotificationsProvider::setContext(&window);
    window.show();
    const int code = app.exec();
    AuthSessionGuard::navigatorKey = nullptr;
    return code;
}

}  // namespace korv
