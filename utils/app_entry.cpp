#include "utils/app_entry.h"

#include <QApplication>
#include <QMainWindow>

#include "common/debug_log.h"
#include "library_statusManager/korv_interface_provider.h"
#include "platform/tls_trust.h"

namespace korv {

int runKorvaniApp(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Korvani"));
    QApplication::setApplicationName(QStringLiteral("Korvani"));

    loadExtraTrustedCaFromSettings();
    auto init = KORV_INTERFACE_PROVIDER::instance().initialize();
    auto restore = restoreDebugFlagFromPrefs();

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Korvani"));
    window.resize(1200, 800);
    window.show();
    return app.exec();
}

}  // namespace korv
