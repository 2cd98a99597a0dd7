#include "platform/file_launcher.h"

#include <stdexcept>

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>
#include <qcoro/qcorosignal.h>

namespace korv {

namespace {
FileLauncher* g_launcher = nullptr;

void openUrlOrThrow(const QUrl& url) {
    if (!QDesktopServices::openUrl(url)) {
        throw std::runtime_error("the desktop could not open " + url.toString().toStdString());
    }
}
}  // namespace

FileLauncher& FileLauncher::instance() {
    static DesktopFileLauncher desktop;
    return g_launcher ? *g_launcher : desktop;
}

void FileLauncher::setInstance(FileLauncher* launcher) { g_launcher = launcher; }

DesktopFileLauncher::DesktopFileLauncher(QDBusConnection bus) : _bus(std::move(bus)) {}

QCoro::Task<void> DesktopFileLauncher::open(QString path) {
    openUrlOrThrow(QUrl::fromLocalFile(path));
    co_return;
}

QCoro::Task<void> DesktopFileLauncher::reveal(QString path) {
    if (_bus.isConnected()) {
        QDBusMessage call =
            QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.FileManager1"),
                                           QStringLiteral("/org/freedesktop/FileManager1"),
                                           QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
        call << QStringList{QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded)} << QString();
        QDBusPendingCallWatcher watcher(_bus.asyncCall(call, 5000));
        if (!watcher.isFinished()) co_await qCoro(&watcher, &QDBusPendingCallWatcher::finished);
        if (!watcher.isError()) co_return;
    }
    // No file manager service: open the folder instead.
    openUrlOrThrow(QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
}

QCoro::Task<void> DesktopFileLauncher::share(QString path, QString, QString, QRect) { co_await reveal(path); }

}  // namespace korv
