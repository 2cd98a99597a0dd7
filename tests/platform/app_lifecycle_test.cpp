// What the application hears of its life: Qt's application state, and sleep,
// wake and screen lock from logind, here a stand-in on a bus of the test's
// own that signals from a session path as the real one does.
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QGuiApplication>
#include <QProcess>

#include "platform/app_lifecycle_bus.h"
#include "support/private_bus.h"
#include "support/task_runner.h"

namespace {

const QString kSessionPath = QStringLiteral("/org/freedesktop/login1/session/_7");

// The logind manager's one call the source makes.
class FakeLogindManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")
public Q_SLOTS:
    QDBusObjectPath GetSessionByPID(uint pid) {
        askedPid = pid;
        return QDBusObjectPath(kSessionPath);
    }

public:
    uint askedPid = 0;
};

// The test's own bus; the connections made to it go with it.
class LifecycleBus : public korvtest::PrivateBus {
public:
    ~LifecycleBus() {
        QDBusConnection::disconnectFromBus(QStringLiteral("lifecycle-logind"));
        QDBusConnection::disconnectFromBus(QStringLiteral("lifecycle-app"));
    }
};

void emitSignal(QDBusConnection& bus, const QString& path, const char* iface, const char* name, QVariantList args = {}) {
    QDBusMessage message = QDBusMessage::createSignal(path, QString::fromLatin1(iface), QString::fromLatin1(name));
    message.setArguments(args);
    ASSERT_TRUE(bus.send(message));
}

}  // namespace

TEST(AppLifecycle, LogindSleepWakeAndTheSessionsLockReachTheApplication) {
    LifecycleBus bus;
    ASSERT_FALSE(bus.address.isEmpty());
    QDBusConnection logind = QDBusConnection::connectToBus(bus.address, QStringLiteral("lifecycle-logind"));
    ASSERT_TRUE(logind.isConnected());
    FakeLogindManager manager;
    ASSERT_TRUE(logind.registerObject(QStringLiteral("/org/freedesktop/login1"), &manager, QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(logind.registerService(QStringLiteral("org.freedesktop.login1")));

    QDBusConnection appBus = QDBusConnection::connectToBus(bus.address, QStringLiteral("lifecycle-app"));
    const auto source = lifecycleSourceOverBus(appBus);
    QStringList heard;
    QObject::connect(source.get(), &AppLifecycleSource::methodCalled, [&](const QString& m) { heard << m; });
    // The source has asked which session is this process's.
    ASSERT_TRUE(korvtest::waitUntil([&] { return manager.askedPid != 0; }, std::chrono::seconds(10)));
    EXPECT_EQ(manager.askedPid, uint(QCoreApplication::applicationPid()));

    // Each event is sent until it is heard: the subscriptions settle
    // asynchronously after the answer.
    const auto deliver = [&](const QString& path, const char* iface, const char* name, QVariantList args,
                             const char* expected) {
        return korvtest::waitUntil(
            [&] {
                if (heard.contains(QString::fromLatin1(expected))) return true;
                emitSignal(logind, path, iface, name, args);
                return false;
            },
            std::chrono::seconds(10));
    };
    const QString manager_path = QStringLiteral("/org/freedesktop/login1");
    EXPECT_TRUE(deliver(manager_path, "org.freedesktop.login1.Manager", "PrepareForSleep", {true}, "onSystemSleep"));
    EXPECT_TRUE(deliver(manager_path, "org.freedesktop.login1.Manager", "PrepareForSleep", {false}, "onSystemWake"));
    EXPECT_TRUE(deliver(kSessionPath, "org.freedesktop.login1.Session", "Lock", {}, "onScreenLocked"));
    EXPECT_TRUE(deliver(kSessionPath, "org.freedesktop.login1.Session", "Unlock", {}, "onScreenUnlocked"));

    // Another session's lock is not this user's.
    heard.clear();
    emitSignal(logind, QStringLiteral("/org/freedesktop/login1/session/_9"), "org.freedesktop.login1.Session", "Lock");
    EXPECT_TRUE(deliver(kSessionPath, "org.freedesktop.login1.Session", "Unlock", {}, "onScreenUnlocked"));
    EXPECT_FALSE(heard.contains(QStringLiteral("onScreenLocked")));
}

TEST(AppLifecycle, QtApplicationStatesMapToTheLifecycleStates) {
    const auto source = lifecycleSourceOverBus(QDBusConnection(QString()));
    QList<AppLifecycleState> states;
    QObject::connect(source.get(), &AppLifecycleSource::stateChanged, [&](AppLifecycleState s) { states << s; });
    // Qt reports application state changes through its platform layer.
    for (Qt::ApplicationState s : {Qt::ApplicationInactive, Qt::ApplicationHidden, Qt::ApplicationSuspended,
                                   Qt::ApplicationActive}) {
        QMetaObject::invokeMethod(qGuiApp, "applicationStateChanged", Qt::DirectConnection, Q_ARG(Qt::ApplicationState, s));
    }
    EXPECT_EQ(states, (QList<AppLifecycleState>{AppLifecycleState::inactive, AppLifecycleState::hidden,
                                                AppLifecycleState::paused, AppLifecycleState::resumed}));
    EXPECT_EQ(source->currentState(), AppLifecycleState::resumed);
    EXPECT_EQ(appLifecycleStateName(AppLifecycleState::paused), QStringLiteral("paused"));
}

#include "app_lifecycle_test.moc"
