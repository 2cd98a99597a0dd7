// A click on a chat toast in the window as the program builds it: the room's
// live screen opens over its group home on the root navigator, and messages
// of the room on screen raise no toast.
#include <QApplication>
#include <QStackedWidget>
#include <gtest/gtest.h>

#include "common/korv_time_text.h"
#include "lib_data/box_sync/local_data_epoch.h"
#include "library_statusManager/korv_group_provider.h"
#include "library_statusManager/notifications_provider.h"
#include "models/group_main.h"
#include "services/notifications/notifications_service.h"
#include "services/notifications/windows_notification_manager.h"
#include "support/pools_over_rest_fixture.h"
#include "support/widget_snapshots.h"
#include "utils/notification_routes_app.h"
#include "utils/root_navigator.h"
#include "views/chat_room/chat_room_message_list.h"
#include "views/chat_room/korv_chat_interface_v2.h"
#include "views/mobile_main/home/korv_group_home.h"
#include "notification_fakes.h"

namespace korvtest {
namespace {

const QString kNotifiedRoom = QStringLiteral("55");

class NotificationOpensRoom : public ChatPoolOverRestTest {
protected:
    void SetUp() override {
        ChatPoolOverRestTest::SetUp();
        bumpLocalDataEpoch();
        chat = addChat(kNotifiedRoom, QStringLiteral("1"));
        chat->getRoomInfo()->joiningdate = korv::TimePoint{};
        chat->getRoomInfo()->roomname = QStringLiteral("3-2 Homeroom");
        chat->getRoomInfo()->overrideRoomName = QStringLiteral("3-2 Homeroom");
        chat->getRoomInfo()->private_ = QStringLiteral("0");
        for (qint64 c = 101; c <= 120; ++c) {
            auto m = msg(c, kNotifiedRoom, QStringLiteral("8"), QStringLiteral("message %1").arg(c));
            m->utctime = korv::formatUtcText(clock.now() - std::chrono::minutes(5));
            chat->messages << m;
            pool().append(m);
        }
        provider().setLoginState(true);
        KORV_GROUP_PROVIDER::instance().setUserGroups(
            {std::make_shared<GroupMain>(QStringLiteral("100"), QString(), QString(), QStringLiteral("Hanbit School"))});
        auto& manager = WindowsNotificationManager::instance();
        manager.reset();
        manager.setToastService(&toasts);
        manager.setAppActiveCheck([] { return true; });
        NotificationsService::setToastService(&toasts);
        NotificationsProvider::resetGuardsForTests();
        NotificationNavigation::install(&navigation);
    }
    void TearDown() override {
        NotificationNavigation::install(nullptr);
        auto& manager = WindowsNotificationManager::instance();
        manager.reset();
        manager.setToastService(nullptr);
        manager.setAppActiveCheck({});
        NotificationsService::setToastService(nullptr);
        chat->getRoomInfo()->lastRead = QStringLiteral("9223372036854775807");
        provider().setLoginState(false);
        ChatPoolOverRestTest::TearDown();
    }
    void push(const char* msgCode) {
        PushMessageRecord r;
        r.data = korv::Json{{"msgType", "instant"}, {"groupCode", "100"}, {"roomCode", kNotifiedRoom.toStdString()},
                            {"msgCode", msgCode}};
        r.notification = PushMessageRecord::Notification{QStringLiteral("3-2 Homeroom"), QStringLiteral("new message"),
                                                         QStringLiteral("qaiv_message_channel")};
        korvtest::runTask(NotificationsService::showRemoteMessageNotification(r, QStringLiteral("test"), true));
    }

    KorvChatDataPtr chat;
    notif_test::FakeToastService toasts;
    QStackedWidget stack;
    RootNavigator navigator{&stack};
    AppNotificationNavigation navigation{&navigator};
};

TEST_F(NotificationOpensRoom, AClickOpensTheLiveRoomOverItsGroupHome) {
    stack.resize(480, 800);
    navigator.push(new QWidget());  // the first route
    stack.show();

    push("120");
    ASSERT_TRUE(korvtest::waitUntil([&] { return toasts.shown.size() == 1; }));
    toasts.click(toasts.shown.first().id);

    ASSERT_TRUE(korvtest::waitUntil([&] { return qobject_cast<KorvChatInterfaceV2*>(navigator.currentScreen()) != nullptr; }));
    ASSERT_EQ(navigator.depth(), 3);
    auto* home = qobject_cast<Korv_GroupHome*>(stack.widget(1));
    ASSERT_NE(home, nullptr);
    EXPECT_EQ(home->group().groupCode, QStringLiteral("100"));
    EXPECT_TRUE(provider().isRoomMounted(kNotifiedRoom));
    EXPECT_TRUE(toasts.open.isEmpty());
    auto* screen = qobject_cast<KorvChatInterfaceV2*>(navigator.currentScreen());
    ASSERT_TRUE(korvtest::waitUntil([&] { return screen->messageList()->rows().rowCount() == 20; }));
    stack.grab().save(korvtest::widgetSnapshotDir() + QStringLiteral("/notification_opened_room.png"));

    // The room is on screen: its next message raises no toast.
    ASSERT_TRUE(korvtest::waitUntil([&] { return WindowsNotificationManager::instance().isUserInRoom(QStringLiteral("100"), kNotifiedRoom); }));
    push("121");
    korvtest::waitUntil([&] { return toasts.shown.size() > 1; }, std::chrono::milliseconds(300));
    EXPECT_EQ(toasts.shown.size(), 1);

    // A second click on a toast of the open room jumps there instead of stacking another screen.
    QPointer<QWidget> gone(screen);
    Q_EMIT screen->closeRequested();
    ASSERT_TRUE(korvtest::waitUntil([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return !gone;
    }));
    EXPECT_EQ(navigator.currentScreen(), home);
}

}  // namespace
}  // namespace korvtest
