// Desktop notifications end to end on a private session bus: the toasts reach
// a notification server of the test's own, one per room, none for the room
// on screen, and a click on one (the server's ActionInvoked signal) routes
// into its room.
#include <QDBusConnection>
#include <QDBusMessage>
#include <gtest/gtest.h>

#include "library_statusManager/notification_navigation.h"
#include "library_statusManager/notifications_provider.h"
#include "platform/desktop_toast_service.h"
#include "services/notifications/notifications_service.h"
#include "services/notifications/windows_notification_manager.h"
#include "support/log_capture.h"
#include "support/pools_over_rest_fixture.h"
#include "support/private_bus.h"
#include "notification_fakes.h"

namespace {

// Stands in for the desktop's notification server.
class FakeNotificationServer : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Toast {
        QString summary;
        QString body;
        QStringList actions;
    };
    QMap<uint, Toast> open;
    int notifyCalls = 0;

    uint idOf(const QString& summary) const {
        for (auto it = open.begin(); it != open.end(); ++it) {
            if (it->summary == summary) return it.key();
        }
        return 0;
    }

public Q_SLOTS:
    QStringList GetCapabilities() { return {QStringLiteral("body"), QStringLiteral("actions")}; }
    uint Notify(const QString&, uint, const QString&, const QString& summary, const QString& body,
                const QStringList& actions, const QVariantMap&, int) {
        ++notifyCalls;
        open.insert(_next, Toast{summary, body, actions});
        return _next++;
    }
    void CloseNotification(uint id) {
        if (open.remove(id) > 0) Q_EMIT NotificationClosed(id, 3);
    }

Q_SIGNALS:
    void ActionInvoked(uint id, const QString& actionKey);
    void NotificationClosed(uint id, uint reason);

private:
    uint _next = 1;
};

PushMessageRecord chatPush(const QString& group, const QString& room, const QString& msg, const QString& title) {
    PushMessageRecord r;
    r.data = korv::Json{{"msgType", "instant"},
                        {"groupCode", group.toStdString()},
                        {"roomCode", room.toStdString()},
                        {"msgCode", msg.toStdString()}};
    r.notification = PushMessageRecord::Notification{title, QStringLiteral("text of ") + msg,
                                                     QStringLiteral("qaiv_message_channel")};
    return r;
}

class DesktopNotifications : public korvtest::ChatPoolOverRestTest {
protected:
    void SetUp() override {
        ChatPoolOverRestTest::SetUp();
        ASSERT_FALSE(bus.address.isEmpty()) << "dbus-daemon did not start";
        server = QDBusConnection::connectToBus(bus.address, QStringLiteral("notification-server"));
        client = QDBusConnection::connectToBus(bus.address, QStringLiteral("notification-client"));
        ASSERT_TRUE(server.isConnected() && client.isConnected());
        ASSERT_TRUE(server.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &fake,
                                          QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals));
        ASSERT_TRUE(server.registerService(QStringLiteral("org.freedesktop.Notifications")));
        toasts = std::make_unique<korv::FreedesktopToastService>(client);
        auto& manager = WindowsNotificationManager::instance();
        manager.reset();
        manager.setToastService(toasts.get());
        manager.setAppActiveCheck([] { return true; });
        manager.setForegroundRaiser([this] { ++raised; });
        NotificationsService::setToastService(toasts.get());
        NotificationNavigation::install(&navigation);
        NotificationsProvider::resetGuardsForTests();
    }
    void TearDown() override {
        auto& manager = WindowsNotificationManager::instance();
        manager.reset();
        manager.setToastService(nullptr);
        manager.setAppActiveCheck({});
        manager.setForegroundRaiser({});
        NotificationsService::setToastService(nullptr);
        NotificationNavigation::install(nullptr);
        toasts.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("notification-server"));
        QDBusConnection::disconnectFromBus(QStringLiteral("notification-client"));
        ChatPoolOverRestTest::TearDown();
    }
    void push(const PushMessageRecord& record) {
        korvtest::runTask(NotificationsService::showRemoteMessageNotification(record, QStringLiteral("test"), true));
    }
    // The server signals a click on the toast's default action.
    void clickOnServer(uint id) {
        QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/Notifications"),
                                                         QStringLiteral("org.freedesktop.Notifications"),
                                                         QStringLiteral("ActionInvoked"));
        signal << id << QStringLiteral("default");
        ASSERT_TRUE(server.send(signal));
    }

    korvtest::PrivateBus bus;
    QDBusConnection server{QString()};
    QDBusConnection client{QString()};
    FakeNotificationServer fake;
    std::unique_ptr<korv::FreedesktopToastService> toasts;
    notif_test::RecordingNavigation navigation;
    int raised = 0;
};

TEST_F(DesktopNotifications, OneToastPerRoomNoneForTheOpenRoomAndAClickOpensTheRoom) {
    addChat(QStringLiteral("R1"), QStringLiteral("1"), QStringLiteral("100"));
    addChat(QStringLiteral("R2"), QStringLiteral("2"), QStringLiteral("100"));
    korvtest::runTask(NotificationsService::initializeLocalNotifications());
    ASSERT_TRUE(NotificationsService::isToastServiceReady());
    korvtest::LogCapture log;

    push(chatPush("100", "R1", "11", "Room one"));
    ASSERT_TRUE(korvtest::waitUntil([&] { return fake.notifyCalls == 1; }));
    const uint first = fake.idOf(QStringLiteral("Room one"));
    push(chatPush("100", "R1", "12", "Room one"));
    push(chatPush("100", "R2", "21", "Room two"));
    auto& manager = WindowsNotificationManager::instance();
    ASSERT_TRUE(korvtest::waitUntil([&] {
        return fake.open.size() == 2 && manager.lastShownMessage(QStringLiteral("m_100_R1")) == QStringLiteral("12") &&
               manager.lastShownMessage(QStringLiteral("m_100_R2")) == QStringLiteral("21");
    }));
    EXPECT_EQ(fake.notifyCalls, 3);
    // The newer message of R1 replaced the older toast.
    EXPECT_FALSE(fake.open.contains(first));
    const uint second = fake.idOf(QStringLiteral("Room one"));
    EXPECT_EQ(fake.open.value(second).body, QStringLiteral("text of 12"));
    EXPECT_EQ(fake.open.value(second).actions.value(0), QStringLiteral("default"));

    // The same message again, and a message of the room on screen: no toast.
    push(chatPush("100", "R1", "12", "Room one"));
    const int marker = 0;
    provider().enterRoomPresence(QStringLiteral("100"), QStringLiteral("R2"), &marker);
    push(chatPush("100", "R2", "22", "Room two"));
    ASSERT_TRUE(korvtest::waitUntil([&] { return log.has(QStringLiteral("User is in room m_100_R2")); }));
    EXPECT_TRUE(log.has(QStringLiteral("Message 12 already shown for room m_100_R1")));
    EXPECT_EQ(fake.notifyCalls, 3);
    provider().leaveRoomPresence(&marker);

    // A click on R1's toast opens R1 at message 12 and brings the window forward.
    clickOnServer(second);
    ASSERT_TRUE(korvtest::waitUntil([&] { return navigation.rooms.size() == 1; }));
    EXPECT_EQ(navigation.openedRoomCode(0), QStringLiteral("R1"));
    EXPECT_EQ(navigation.rooms.at(0).initialMessageCode, QStringLiteral("12"));
    EXPECT_EQ(raised, 1);
    EXPECT_FALSE(fake.open.contains(second));
    // A late click on the replaced toast is stale and opens nothing.
    clickOnServer(first);
    ASSERT_TRUE(korvtest::waitUntil([&] { return log.has(QStringLiteral("Stale notification handler")); }));
    EXPECT_EQ(navigation.rooms.size(), 1);

    // Reading R2 closes its toast on the server.
    korvtest::runTask(WindowsNotificationManager::instance().closeAllNotificationsForRoomCode(QStringLiteral("R2")));
    ASSERT_TRUE(korvtest::waitUntil([&] { return fake.open.isEmpty(); }));
}

TEST_F(DesktopNotifications, TheBodyReachesTheServerAsPlainText) {
    korvtest::runTask(NotificationsService::initializeLocalNotifications());
    addChat(QStringLiteral("R1"), QStringLiteral("1"), QStringLiteral("100"));
    PushMessageRecord r = chatPush("100", "R1", "31", "T");
    r.notification->body = QStringLiteral("<a href=\"http://x\">click</a> & <b>me</b>");
    push(r);
    ASSERT_TRUE(korvtest::waitUntil([&] { return fake.notifyCalls == 1; }));
    EXPECT_EQ(fake.open.first().body,
              QStringLiteral("&lt;a href=&quot;http://x&quot;&gt;click&lt;/a&gt; &amp; &lt;b&gt;me&lt;/b&gt;"));
}

}  // namespace

#include "desktop_notifications_test.moc"
