// The open room's presence as the real-time server sees it: entry, leaving,
// a screen over the room, hiding the window, and a room that replaced another.
#include "library_communication/socket_fixture.h"
#include "library_statusManager/korv_interface_provider.h"
#include "models/korv_chat_data.h"
#include "models/room_main.h"
#include "services/chat_room/chat_presence_controller.h"

namespace korvtest {
namespace {

class ChatPresenceSignalTest : public SocketTest {
protected:
    void SetUp() override {
        SocketTest::SetUp();
        KORV_DEVICE_PROVIDER::instance().buildNumber = 812;
    }
    void TearDown() override {
        controllers.clear();
        KORV_INTERFACE_PROVIDER::instance().clearActiveRoom();
        KORV_DEVICE_PROVIDER::instance().buildNumber = KORV_DEVICE_PROVIDER::kDefaultBuildNumber;
        SocketTest::TearDown();
    }

    ChatPresenceController& open(const QString& room, const QString& roomType = QStringLiteral("1")) {
        auto info = std::make_shared<RoomMain>(QStringLiteral("100"), korv::TimePoint{}, korv::TimePoint{},
                                               korv::TimePoint{}, room, QString(), QString(), QStringLiteral("Room"),
                                               roomType);
        info->private_ = QStringLiteral("0");
        KorvChatData::Init init;
        init.groupCode = QStringLiteral("100");
        init.roomInfo = info;
        init.roomType = roomType;
        auto chat = KorvChatData::create(init);
        controllers.push_back(std::make_unique<ChatPresenceController>(chat, ChatPresenceHooks{}, service.get()));
        return *controllers.back();
    }
    bool arrived(const char* description) { return !server.presenceWith(description).is_null(); }
    static QStringList descriptions(const QList<korv::Json>& frames) {
        QStringList out;
        for (const auto& f : frames) out << QString::fromStdString(f.value("description", std::string()));
        return out;
    }

    std::vector<std::unique_ptr<ChatPresenceController>> controllers;
};

TEST_F(ChatPresenceSignalTest, EnteringRegistersTheRoomAndLeavingMovesToTheChatList) {
    const int c = connect();
    auto& room = open(QStringLiteral("55"));
    room.onEnter();
    ASSERT_TRUE(waitUntil([&] { return arrived("CIF_V2.onEnter()"); }));
    EXPECT_EQ(server.presenceWith("CIF_V2.onEnter()")["roomcode"], "55");
    // The map, in its order, is also the service's presence for the heartbeat.
    EXPECT_EQ(service->presenceSignal, (korv::Json{{"connectionCode", "msc"}, {"buildnumber", 812}, {"groupcode", "100"},
                                   {"roomcode", "55"}, {"usercode", "7"}, {"receivers", korv::Json::array()},
                                   {"username", "Me"}, {"msgcode", nullptr}, {"description", "CIF_V2.onEnter()"},
                                   {"state", "online"}}));
    // The user is at the screen: a fast heartbeat and the entry announcement for this room.
    ASSERT_TRUE(waitUntil([&] { return !server.framesWithCode("mts", c).isEmpty(); }));
    const korv::Json task = server.framesWithCode("mts", c).first();
    EXPECT_EQ(task["task"]["taskcode"], "USER_ENTERING");
    EXPECT_EQ(task["target_roomcodes"], korv::Json::array({"55"}));
    EXPECT_EQ(task["task"]["data"], (korv::Json{{"method", "USER_ENTERING"}, {"groupcode", "100"},
                                                {"roomcode", "55"}, {"usercode", "7"}}));
    EXPECT_EQ(service->heartbeatInterval(), 5);
    auto& session = KORV_INTERFACE_PROVIDER::instance();
    EXPECT_EQ(session.activeRoomCode(), QStringLiteral("55"));
    EXPECT_EQ(session.anchoredRoomCode(), QStringLiteral("55"));
    EXPECT_EQ(ChatPresenceController::active(), &room);

    room.onExit();
    ASSERT_TRUE(waitUntil([&] { return arrived("CIF_V2.onExit→public_chatlist"); }));
    EXPECT_EQ(server.presenceWith("CIF_V2.onExit→public_chatlist")["roomcode"], "public_chatlist");
    EXPECT_EQ(service->presenceSignal["roomcode"], "public_chatlist");
    EXPECT_EQ(service->heartbeatInterval(), 10);
    EXPECT_TRUE(session.activeRoomCode().isEmpty());
    EXPECT_TRUE(session.anchoredRoomCode().isEmpty());
    EXPECT_EQ(ChatPresenceController::active(), nullptr);
}

TEST_F(ChatPresenceSignalTest, AnAbsentUserGetsTheSlowHeartbeatAndNoEntryAnnouncement) {
    connect();
    lifecycle.reportMethod(QStringLiteral("onMonitorOff"));
    ASSERT_TRUE(waitUntil([&] { return !service->desktopPresentInRoom(); }));
    auto& room = open(QStringLiteral("55"), QStringLiteral("2"));
    runTask(room.registerRoomPresence(QStringLiteral("CIF_V2.onEnter()")));
    EXPECT_EQ(service->heartbeatInterval(), 10);
    for (const auto& f : server.framesWithCode("mts")) EXPECT_NE(f["task"]["taskcode"], "USER_ENTERING");
}

TEST_F(ChatPresenceSignalTest, ACoveringScreenTakesThePresenceUntilItIsPopped) {
    connect();
    auto& room = open(QStringLiteral("55"));
    room.onEnter();
    ASSERT_TRUE(waitUntil([&] { return arrived("CIF_V2.onEnter()"); }));

    room.exitPresence();
    room.onSubChannelPushed();
    ASSERT_TRUE(waitUntil([&] { return arrived("CIF_V2.subChannel→box_subchannel"); }));
    auto& session = KORV_INTERFACE_PROVIDER::instance();
    EXPECT_TRUE(session.activeRoomCode().isEmpty());
    EXPECT_EQ(session.anchoredRoomCode(), QStringLiteral("55"));

    // Hidden while covered: nothing; resumed: the covering screen again, not the room.
    room.onAppHidden();
    room.onAppResume();
    ASSERT_TRUE(waitUntil([&] {
        return descriptions(server.framesWithCode("msc")).count(QStringLiteral("CIF_V2.subChannel→box_subchannel")) == 2;
    }));
    const QStringList sent = descriptions(framesBeforeMarker());
    EXPECT_FALSE(sent.contains(QStringLiteral("CIF_V2.hidden(desktop)")));
    EXPECT_FALSE(sent.contains(QStringLiteral("CIF_V2.onAppResume()")));

    // Back in front, then hidden: the room is marked inactive.
    room.onSubChannelPopped();
    room.enterPresence();
    room.onEnter();
    room.onAppHidden();
    ASSERT_TRUE(waitUntil([&] { return arrived("CIF_V2.hidden(desktop)"); }));
    EXPECT_EQ(server.presenceWith("CIF_V2.hidden(desktop)")["roomcode"], "inactive_55");
}

TEST_F(ChatPresenceSignalTest, ALateExitOfTheReplacedRoomLeavesTheNewRoomAlone) {
    connect();
    auto& a = open(QStringLiteral("55"));
    auto& b = open(QStringLiteral("66"), QStringLiteral("2"));
    a.onEnter();
    b.onEnter();
    ASSERT_TRUE(waitUntil([&] {
        return descriptions(server.framesWithCode("msc")).count(QStringLiteral("CIF_V2.onEnter()")) == 2;
    }));
    LogCapture lines({DebugArea::SOCKET});
    a.onExit();
    const QStringList sent = descriptions(framesBeforeMarker());
    EXPECT_FALSE(sent.contains(QStringLiteral("CIF_V2.onExit→public_chatlist")));
    EXPECT_TRUE(lines.has(QStringLiteral("[PRESENCE] early-arrival skipped — superseded by room=66")));
    auto& session = KORV_INTERFACE_PROVIDER::instance();
    EXPECT_EQ(session.activeRoomCode(), QStringLiteral("66"));
    EXPECT_EQ(session.anchoredRoomCode(), QStringLiteral("66"));
    EXPECT_EQ(ChatPresenceController::active(), &b);
    EXPECT_EQ(service->presenceSignal["roomcode"], "66");

    // The reconnect path reaches the room entered last.
    b.resendPresenceOnReconnect();
    ASSERT_TRUE(waitUntil([&] { return arrived("CIF_V2.resendPresenceOnReconnect"); }));
    EXPECT_EQ(server.presenceWith("CIF_V2.resendPresenceOnReconnect")["roomcode"], "66");
}

}  // namespace
}  // namespace korvtest
