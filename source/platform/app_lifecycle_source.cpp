#include "platform/app_lifecycle_source.h"
#include "platform/app_lifecycle_bus.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QEvent>
#include <QGuiApplication>
#include <QWindow>

QString appLifecycleStateName(AppLifecycleState state) {
    switch (state) {
        case AppLifecycleState::detached: return QStringLiteral("detached");
        case AppLifecycleState::resumed: return QStringLiteral("resumed");
        case AppLifecycleState::inactive: return QStringLiteral("inactive");
        case AppLifecycleState::hidden: return QStringLiteral("hidden");
        case AppLifecycleState::paused: return QStringLiteral("paused");
    }
    return QStringLiteral("detached");
}

void AppLifecycleSource::reportState(AppLifecycleState state) {
    _state = state;
    Q_EMIT stateChanged(state);
}

namespace {

const QString kLifecycleLogin1 = QStringLiteral("org.freedesktop.login1");

// Qt's application state, top-level window minimise and restore, and
// logind's PrepareForSleep and session Lock/Unlock signals.
class PlatformLifecycleSource final : public AppLifecycleSource {
public:
    explicit PlatformLifecycleSource(QDBusConnection bus) {
        if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
            reportStateQuietly(app->applicationState());
            connect(app, &QGuiApplication::applicationStateChanged, this,
                    [this](Qt::ApplicationState s) { reportState(map(s)); });
            app->installEventFilter(this);
        }
        _bus = bus;
        if (!_bus.isConnected()) return;
        _bus.connect(kLifecycleLogin1, QStringLiteral("/org/freedesktop/login1"),
                     QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"), this,
                     SLOT(onPrepareForSleep(bool)));
        // "session/auto" names the caller's session only in calls; logind
        // signals Lock and Unlock from the session's own path, which this
        // process's id leads to.
        QDBusMessage ask = QDBusMessage::createMethodCall(kLifecycleLogin1, QStringLiteral("/org/freedesktop/login1"),
                                                          QStringLiteral("org.freedesktop.login1.Manager"),
                                                          QStringLiteral("GetSessionByPID"));
        ask << quint32(QCoreApplication::applicationPid());
        auto* watcher = new QDBusPendingCallWatcher(_bus.asyncCall(ask), this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
            w->deleteLater();
            const QDBusPendingReply<QDBusObjectPath> reply = *w;
            if (reply.isError()) return;
            const QString session = reply.value().path();
            const QString sessionIface = QStringLiteral("org.freedesktop.login1.Session");
            _bus.connect(kLifecycleLogin1, session, sessionIface, QStringLiteral("Lock"), this, SLOT(onLock()));
            _bus.connect(kLifecycleLogin1, session, sessionIface, QStringLiteral("Unlock"), this, SLOT(onUnlock()));
        });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::WindowStateChange) {
            auto* window = qobject_cast<QWindow*>(watched);
            if (window && !window->transientParent()) {
                const bool minimized = window->windowStates().testFlag(Qt::WindowMinimized);
                if (minimized != _minimized) {
                    _minimized = minimized;
                    reportMethod(minimized ? QStringLiteral("onAppMinimized") : QStringLiteral("onAppRestored"));
                }
            }
        }
        return AppLifecycleSource::eventFilter(watched, event);
    }

private:
    static AppLifecycleState map(Qt::ApplicationState s) {
        switch (s) {
            case Qt::ApplicationActive: return AppLifecycleState::resumed;
            case Qt::ApplicationInactive: return AppLifecycleState::inactive;
            case Qt::ApplicationHidden: return AppLifecycleState::hidden;
            case Qt::ApplicationSuspended: return AppLifecycleState::paused;
        }
        return AppLifecycleState::resumed;
    }
    void reportStateQuietly(Qt::ApplicationState s) { AppLifecycleSource::reportState(map(s)); }

    bool _minimized = false;
    QDBusConnection _bus{QString()};
};

}  // namespace

AppLifecycleSource& AppLifecycleSource::platform() {
    static AppLifecycleSource* source = new PlatformLifecycleSource(QDBusConnection::systemBus());
    return *source;
}

std::unique_ptr<AppLifecycleSource> lifecycleSourceOverBus(QDBusConnection bus) {
    return std::make_unique<PlatformLifecycleSource>(std::move(bus));
}
