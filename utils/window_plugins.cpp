#include "utils/window_plugins.h"

namespace korv {

const std::array<WindowPlugin, 20>& windowPluginTable() {
    using K = WindowPluginKind;
    static const std::array<WindowPlugin, 20> table{{
        {K::deepLinks, "deep_links", false},
        {K::audioPlayback, "audio_playback", false},
        {K::connectivity, "connectivity", true},
        {K::fileDrop, "file_drop", true},
        {K::multiWindowHost, "multi_window_host", false},
        {K::filePickers, "file_pickers", true},
        {K::cloudBackendCore, "cloud_backend_core", true},
        {K::bluetooth, "bluetooth_le", false},
        {K::webView, "web_view", true},
        {K::systemLocale, "system_locale", true},
        {K::secureStorage, "secure_storage", true},
        {K::webRtc, "webrtc", true},
        {K::localNotifications, "local_notifications", false},
        {K::clipboard, "clipboard", true},
        {K::permissions, "permissions", true},
        {K::printing, "printing", true},
        {K::microphone, "microphone_recording", false},
        {K::sharing, "sharing", true},
        {K::trayIcon, "tray_icon", false},
        {K::urlLauncher, "url_launcher", true},
    }};
    return table;
}

WindowPluginRegistry& WindowPluginRegistry::instance() {
    static WindowPluginRegistry registry;
    return registry;
}

void WindowPluginRegistry::add(const WindowPlugin& plugin) {
    if (_kinds.contains(plugin.kind)) return;
    if (auto it = installers.find(plugin.kind); it != installers.end() && it->second) it->second();
    _kinds.append(plugin.kind);
    _order.append(QString::fromLatin1(plugin.name));
}

void WindowPluginRegistry::registerAll() {
    for (const WindowPlugin& plugin : windowPluginTable()) add(plugin);
}

void WindowPluginRegistry::registerSubWindow() {
    for (const WindowPlugin& plugin : windowPluginTable()) {
        if (plugin.inSubWindows) add(plugin);
    }
}

bool WindowPluginRegistry::has(WindowPluginKind kind) const { return _kinds.contains(kind); }

void WindowPluginRegistry::clear() {
    _order.clear();
    _kinds.clear();
    installers.clear();
}

}  // namespace korv
