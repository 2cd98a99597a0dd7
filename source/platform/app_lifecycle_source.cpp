#include "platform/app_lifecycle_source.h"

#include <QDBusConnection>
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

// Qt's application state, top-level window minimise and restore, and
// logind's PrepareForSleep and session Lock/Unlock signals.
class PlatformLifecycleSource final : public AppLifecycleSource {
public:
    PlatformLifecycleSource() {
        if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
            reportStateQuietly(app->applicationState());
            connect(app, &QGuiApplication::applicationStateChanged, this,
                    [this](Qt::ApplicationState s) { reportState(map(s)); });
            app->installEventFilter(this);
        }
        QDBusConnection bus = QDBusConnection::systemBus();
        if (bus.isConnected()) {
            const QString service = QStringLiteral("org.freedesktop.login1");
            bus.connect(service, QStringLiteral("/org/freedesktop/login1"),
                        QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"), this,
                        SLOT(onPrepareForSleep(bool)));
            const QString session = QStringLiteral("/org/freedesktop/login1/session/auto");
            const QString sessionIface = QStringLiteral("org.freedesktop.login1.Session");
            bus.connect(service, session, sessionIface, QStringLiteral("Lock"), this, SLOT(onLock()));
            bus.connect(service, session, sessionIface, QStringLiteral("Unlock"), this, SLOT(onUnlock()));
        }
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
};

}  // namespace

AppLifecycleSource& AppLifecycleSource::platform() {
    static AppLifecycleSource* source = new PlatformLifecycleSource();
    return *source;
}
