#pragma once
// Handing files to the desktop: open with the default application, show in
// the file manager, share. Linux has no share sheet, so sharing shows the
// file in the file manager, from where the user passes it on.
#include <QDBusConnection>
#include <QRect>
#include <QString>
#include <qcoro/qcorotask.h>

namespace korv {

class FileLauncher {
public:
    virtual ~FileLauncher() = default;
    // Each fails (throws std::runtime_error) when the desktop refused.
    virtual QCoro::Task<void> open(QString path) = 0;
    virtual QCoro::Task<void> reveal(QString path) = 0;
    virtual QCoro::Task<void> share(QString path, QString mimeType, QString subject, QRect anchor) = 0;

    static FileLauncher& instance();
    // Tests install their own; nullptr restores the desktop one. Not owned.
    static void setInstance(FileLauncher* launcher);
};

// The freedesktop file manager interface (org.freedesktop.FileManager1
// ShowItems) over the session bus, with opening the folder as fallback.
class DesktopFileLauncher final : public FileLauncher {
public:
    explicit DesktopFileLauncher(QDBusConnection bus = QDBusConnection::sessionBus());
    QCoro::Task<void> open(QString path) override;
    QCoro::Task<void> reveal(QString path) override;
    QCoro::Task<void> share(QString path, QString mimeType, QString subject, QRect anchor) override;

private:
    QDBusConnection _bus;
};

}  // namespace korv
