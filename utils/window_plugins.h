#pragma once
// The platform services a window offers its screens, registered per window
// kind in a fixed order: the main window all twenty, every further window
// (box window, tool window) the thirteen that work without the main
// window's own (deep links, audio playback, the window host, Bluetooth,
// local notifications, recording and the tray icon stay in the main window).
#include <array>
#include <functional>
#include <map>

#include <QList>
#include <QString>

namespace korv {

enum class WindowPluginKind {
    deepLinks,
    audioPlayback,
    connectivity,
    fileDrop,
    multiWindowHost,
    filePickers,
    cloudBackendCore,
    bluetooth,
    webView,
    systemLocale,
    secureStorage,
    webRtc,
    localNotifications,
    clipboard,
    permissions,
    printing,
    microphone,
    sharing,
    trayIcon,
    urlLauncher,
};

struct WindowPlugin {
    WindowPluginKind kind;
    // The registration name the window's registry keeps it under.
    const char* name;
    bool inSubWindows;
};

// The twenty, in registration order.
const std::array<WindowPlugin, 20>& windowPluginTable();

class WindowPluginRegistry {
public:
    using Installer = std::function<void()>;

    // The registry of this window.
    static WindowPluginRegistry& instance();

    // Registers one plugin: runs the installer given for its kind, if any,
    // and records it. A plugin is registered once; a repeat does nothing.
    void add(const WindowPlugin& plugin);
    // The main window: all twenty. Further windows: their thirteen.
    void registerAll();
    void registerSubWindow();

    bool has(WindowPluginKind kind) const;
    QList<QString> registeredNames() const { return _order; }

    // What registering a kind installs in this process (set by the wiring).
    std::map<WindowPluginKind, Installer> installers;

    void clear();

private:
    QList<QString> _order;
    QList<WindowPluginKind> _kinds;
};

}  // namespace korv
