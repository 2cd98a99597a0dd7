#include "platform/desktop_toast_service.h"

#include <QPointer>

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

#include "platform/async.h"

namespace korv {

namespace desktop_toast_detail {
const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");

// Waits for a D-Bus answer without blocking the event loop.
QCoro::Task<QDBusMessage> callAsync(QDBusConnection bus, QDBusMessage call) {
    auto done = Completer<QDBusMessage>::create();
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 5000));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [done](QDBusPendingCallWatcher* w) {
        done->complete(w->reply());
        w->deleteLater();
    });
    co_return co_await done->wait();
}

QString closeReason(quint32 reason) {
    switch (reason) {
    case 1: return QStringLiteral("expired");
    case 2: return QStringLiteral("userCanceled");
    case 3: return QStringLiteral("applicationHidden");
    default: return QStringLiteral("unknown");
    }
}
}  // namespace desktop_toast_detail

FreedesktopToastService::FreedesktopToastService(QDBusConnection bus, QObject* parent)
    : DesktopToastService(parent), _bus(std::move(bus)) {}

QString FreedesktopToastService::escapeBody(const QString& body) { return body.toHtmlEscaped(); }

QCoro::Task<bool> FreedesktopToastService::initialize(QString appName) {
    using namespace desktop_toast_detail;
    _appName = appName;
    if (!_bus.isConnected()) co_return false;
    const QDBusMessage ask = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("GetCapabilities"));
    // The server may take seconds to answer; the service can be gone by then.
    const QPointer<FreedesktopToastService> self(this);
    const QDBusMessage reply = co_await callAsync(_bus, ask);
    if (!self || reply.type() != QDBusMessage::ReplyMessage) co_return false;
    if (!_connected) {
        _connected = _bus.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                                  SLOT(onActionInvoked(quint32, QString)));
        _connected = _bus.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                                  SLOT(onNotificationClosed(quint32, quint32))) &&
                     _connected;
    }
    co_return _connected;
}

QCoro::Task<std::optional<quint32>> FreedesktopToastService::show(DesktopToastRequest request) {
    using namespace desktop_toast_detail;
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    QVariantMap hints;
    hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("korvani"));
    hints.insert(QStringLiteral("category"), QStringLiteral("im.received"));
    if (request.silent) hints.insert(QStringLiteral("suppress-sound"), true);
    // The default action is what a click on the toast's body invokes.
    const QStringList actions{QStringLiteral("default"), QStringLiteral("Open")};
    call << _appName << quint32(0) << QString() << request.title << escapeBody(request.body) << actions << hints
         << qint32(-1);
    const QDBusMessage reply = co_await callAsync(_bus, call);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) co_return std::nullopt;
    co_return reply.arguments().constFirst().toUInt();
}

void FreedesktopToastService::close(quint32 id) {
    using namespace desktop_toast_detail;
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("CloseNotification"));
    call << id;
    _bus.asyncCall(call);
}

void FreedesktopToastService::onActionInvoked(quint32 id, const QString& actionKey) {
    if (actionKey == QLatin1String("default")) Q_EMIT activated(id);
}

void FreedesktopToastService::onNotificationClosed(quint32 id, quint32 reason) {
    Q_EMIT closed(id, desktop_toast_detail::closeReason(reason));
}

}  // namespace korv
