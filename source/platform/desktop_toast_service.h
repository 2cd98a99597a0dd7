#pragma once
// The desktop toast service: shows a toast (title, body, silent flag) and
// reports clicks on it and its closing. On Linux desktops toasts go to the
// freedesktop notification server over the session bus; where none answers,
// the app shell falls back to its tray icon's balloon messages.
#include <optional>

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

namespace korv {

struct DesktopToastRequest {
    QString identifier;  // the caller's key, only for logs and the server's category hint
    QString title;
    QString body;
    bool silent = false;
};

class DesktopToastService : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~DesktopToastService() override = default;

    // Prepares the service for the application name; false when it cannot show toasts.
    virtual QCoro::Task<bool> initialize(QString appName) = 0;
    // Shows a toast; its id, or nothing when the service refused it.
    virtual QCoro::Task<std::optional<quint32>> show(DesktopToastRequest request) = 0;
    // Closes a toast shown earlier (unknown ids are ignored).
    virtual void close(quint32 id) = 0;

Q_SIGNALS:
    void activated(quint32 id);
    void closed(quint32 id, const QString& reason);
};

// Toasts over org.freedesktop.Notifications on the given bus (the session
// bus in the program, a private bus in tests).
class FreedesktopToastService : public DesktopToastService {
    Q_OBJECT
public:
    explicit FreedesktopToastService(QDBusConnection bus = QDBusConnection::sessionBus(), QObject* parent = nullptr);

    QCoro::Task<bool> initialize(QString appName) override;
    QCoro::Task<std::optional<quint32>> show(DesktopToastRequest request) override;
    void close(quint32 id) override;

    // The body as plain text for servers that read markup.
    static QString escapeBody(const QString& body);

private Q_SLOTS:
    void onActionInvoked(quint32 id, const QString& actionKey);
    void onNotificationClosed(quint32 id, quint32 reason);

private:
    QDBusConnection _bus;
    QString _appName = QStringLiteral("Korvani");
    bool _connected = false;
};

}  // namespace korv
