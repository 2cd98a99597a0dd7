#pragma once
// Where the application learns what happens to it and to the desktop: the
// application state (resumed, inactive, hidden, paused, detached) and the
// runner's window, power and lock events, delivered as the method names of
// the "app_lifecycle" channel ("onAppMinimized", "onSystemSleep", ...).
//
// The base class is also the test source: tests call report*() themselves.
#include <optional>

#include <QObject>
#include <QString>
#include <QVariantMap>

enum class AppLifecycleState { resumed, inactive, hidden, paused, detached };

// "resumed", "inactive", "hidden", "paused", "detached".
QString appLifecycleStateName(AppLifecycleState state);

class AppLifecycleSource : public QObject {
    Q_OBJECT
public:
    explicit AppLifecycleSource(QObject* parent = nullptr) : QObject(parent) {}

    // The source of this process: Qt's application state and window events,
    // and logind's sleep, wake and session lock over D-Bus where present.
    static AppLifecycleSource& platform();

    AppLifecycleState currentState() const { return _state; }

    // The answer to "getUserPresence" (displayOn, screenLocked, idleSeconds),
    // none when the runner gives none. The desktop runner answers every call
    // with an empty result.
    virtual std::optional<QVariantMap> queryUserPresence() { return _presence; }
    void setPresenceAnswer(std::optional<QVariantMap> answer) { _presence = std::move(answer); }

    void reportState(AppLifecycleState state);
    void reportMethod(const QString& method) { Q_EMIT methodCalled(method); }

Q_SIGNALS:
    void stateChanged(AppLifecycleState state);
    void methodCalled(const QString& method);

private Q_SLOTS:
    // logind's signals, connected by name over D-Bus.
    void onPrepareForSleep(bool sleeping) {
        reportMethod(sleeping ? QStringLiteral("onSystemSleep") : QStringLiteral("onSystemWake"));
    }
    void onLock() { reportMethod(QStringLiteral("onScreenLocked")); }
    void onUnlock() { reportMethod(QStringLiteral("onScreenUnlocked")); }

private:
    AppLifecycleState _state = AppLifecycleState::resumed;
    std::optional<QVariantMap> _presence;
};
