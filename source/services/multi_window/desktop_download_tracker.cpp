#include "services/multi_window/desktop_download_tracker.h"

#include <QFileInfo>

#include "lib_data/lib_korv_data_shared_preference.h"
#include "platform/async.h"

namespace desktop_download_detail {
const QString kFileCachePreference = QStringLiteral("chat_FileCache");
}

DesktopDownloadTracker& DesktopDownloadTracker::instance() {
    static auto* tracker = new DesktopDownloadTracker();
    return *tracker;
}

QString DesktopDownloadTracker::keyOf(const QString& scope1, const QString& scope2) {
    return scope1 + QLatin1Char('|') + scope2;
}

void DesktopDownloadTracker::setTracked(const QString& key, bool tracked) {
    // Deferred: resolve runs while a bubble lays out, never notify from inside it.
    korv::postMicrotask([this, key, tracked] {
        const bool had = _tracked.contains(key);
        if (had == tracked) return;
        if (tracked) _tracked.insert(key);
        else _tracked.remove(key);
        Q_EMIT changed();
    });
}

std::optional<QString> DesktopDownloadTracker::resolve(const QString& scope1, const QString& scope2) {
    const QString path = getKorvPreferString(desktop_download_detail::kFileCachePreference, scope1, scope2);
    if (path.isEmpty()) return std::nullopt;
    const QFileInfo info(path);
    if (info.exists() && info.isFile()) {
        instance().setTracked(keyOf(scope1, scope2), true);
        return path;
    }
    removeKorvPreferRecord(desktop_download_detail::kFileCachePreference, scope1, scope2);
    instance().setTracked(keyOf(scope1, scope2), false);
    return std::nullopt;
}

void DesktopDownloadTracker::record(const QString& scope1, const QString& scope2, const QString& path) {
    setKorvPreferString(desktop_download_detail::kFileCachePreference, scope1, scope2, path);
    instance().setTracked(keyOf(scope1, scope2), !path.isEmpty());
}

bool DesktopDownloadTracker::isTracked(const QString& scope1, const QString& scope2) {
    return instance()._tracked.contains(keyOf(scope1, scope2));
}

void DesktopDownloadTracker::notifyAdded(const QString& scope1, const QString& scope2) {
    if (!isTracked(scope1, scope2)) instance().setTracked(keyOf(scope1, scope2), true);
}

void DesktopDownloadTracker::clearForLogout() {
    auto& t = instance();
    if (t._tracked.isEmpty()) return;
    t._tracked.clear();
    Q_EMIT t.changed();
}

void DesktopDownloadTracker::clearForTesting() { instance()._tracked.clear(); }
