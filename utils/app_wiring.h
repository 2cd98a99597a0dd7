#pragma once
// The composition root: every real object of the program is created or
// installed here, in start-up order, and uninstalled again when the wiring
// goes. main() builds one for the life of the window; a test builds one to
// prove that nothing a built subsystem provides is left on a placeholder.
#include <memory>

class QWidget;
class RootNavigator;
class AppShell;
class SessionCoreSink;
class ChatPoolsSink;
class BoxSyncSignalSink;
class FeatureProvidersSink;
namespace bubbles::box {
class BoxBubbleSink;
}
class ADMIN_CENTRAL_PROVIDER;
class KEY_INTERFACE_PROVIDER;
class AppChatListRoutes;
class KorvTrayIcon;
class AppChatSendUi;
class AppDesktopToasts;
class AppNotificationNavigation;
class AppMediaViewer;
class EdrRecordSink;

namespace board {
class BoardContext;
}

namespace korv {

class AppReactionSource;

class AppWiring {
public:
    struct Options {
        // A box window or tool window: no database, no token refresh.
        bool subWindow = false;
        QWidget* mainWindow = nullptr;
        RootNavigator* navigator = nullptr;
    };

    explicit AppWiring(const Options& options);
    ~AppWiring();
    AppWiring(const AppWiring&) = delete;
    AppWiring& operator=(const AppWiring&) = delete;

    // The window's own state objects, handed to the screens that read them.
    ADMIN_CENTRAL_PROVIDER& adminCentral() const { return *_adminCentral; }
    KEY_INTERFACE_PROVIDER& keyboard() const { return *_keyboard; }
    // The main window's board objects; none in a sub-window.
    board::BoardContext* boardContext() const { return _board.get(); }

private:
    std::unique_ptr<SessionCoreSink> _session;
    std::unique_ptr<ChatPoolsSink> _pools;
    std::unique_ptr<BoxSyncSignalSink> _boxSignals;
    std::unique_ptr<bubbles::box::BoxBubbleSink> _boxBubbles;
    std::unique_ptr<FeatureProvidersSink> _providers;
    std::unique_ptr<AppShell> _shell;
    std::unique_ptr<ADMIN_CENTRAL_PROVIDER> _adminCentral;
    std::unique_ptr<KEY_INTERFACE_PROVIDER> _keyboard;
    std::unique_ptr<AppChatListRoutes> _chatListRoutes;
    // The main window's tray icon, where the desktop has a tray.
    std::unique_ptr<KorvTrayIcon> _tray;
    // The outgoing pipeline's screens (alerts, sheets, picker, progress).
    std::unique_ptr<AppChatSendUi> _chatSendUi;
    // Desktop notifications of the main window and where a click leads.
    std::unique_ptr<AppDesktopToasts> _toasts;
    std::unique_ptr<AppNotificationNavigation> _notificationNavigation;
    std::unique_ptr<AppMediaViewer> _mediaViewer;

    // The reaction provider behind the bubbles and the room's bundle rules.
    std::unique_ptr<AppReactionSource> _reactions;
    // The student-record pools behind the link's record signals.
    std::unique_ptr<EdrRecordSink> _edr;
    // The main window's board objects (none in a sub-window).
    std::unique_ptr<board::BoardContext> _board;
};

}  // namespace korv
