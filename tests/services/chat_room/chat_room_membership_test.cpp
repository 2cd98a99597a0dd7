// When the user may no longer be in the open room: the membership check on
// entry against the loopback server, a kick or deletion pushed by the server,
// removal found by failed sends, and a room whose creation failed.
#include <QWidget>

#include "library_communication/korv_communication_service_infomation.h"
#include "lib_data/localization/korv_localization.h"
#include "platform/app_lifecycle_source.h"
#include "services/chat_room/chat_presence_controller.h"
#include "support/pools_over_rest_fixture.h"

using korv::Json;

namespace korvtest {
namespace {

const QString kRoute = QStringLiteral("getcodelistofroommember");

class ChatRoomMembershipTest : public ChatPoolOverRestTest {
protected:
    void SetUp() override {
        ChatPoolOverRestTest::SetUp();
        socket = std::make_unique<KORV_SOCKETSERVICE_PROVIDER>(KORV_SOCKETSERVICE_PROVIDER::Sources{&lifecycle, nullptr});
        chat = addChat(QStringLiteral("55"), QStringLiteral("1"));
        room()->private_ = QStringLiteral("0");
        room()->roomname = QStringLiteral("Maths");
        screen = std::make_unique<QWidget>();
    }
    void TearDown() override {
        provider().leaveAnchoredRoom(presence.get());
        presence.reset();
        socket.reset();
        ChatPoolOverRestTest::TearDown();
    }

    RoomMainPtr room() { return chat->getRoomInfo(); }
    ChatPresenceController& controller() {
        ChatPresenceHooks hooks;
        hooks.contextProvider = [this]() -> QWidget* { return screen.get(); };
        hooks.showNotice = [this](QWidget*, QString title, QString text) -> QCoro::Task<void> {
            notices << title + QLatin1Char('|') + text;
            co_return;
        };
        hooks.popScreen = [this](QWidget*) { ++pops; };
        presence = std::make_unique<ChatPresenceController>(chat, hooks, socket.get());
        return *presence;
    }
    bool roomHeld() {
        const auto& held = provider().publicUserChatData();
        const bool inList = std::any_of(held.begin(), held.end(), [](const auto& c) {
            return c->heldRoomInfo() && c->heldRoomInfo()->roomcode == QLatin1String("55");
        });
        const auto& rooms = provider().roomStructure().public_;
        const bool inStructure = std::any_of(rooms.begin(), rooms.end(),
                                             [](const RoomMainPtr& r) { return r->roomcode == QLatin1String("55"); });
        return inList || inStructure;
    }
    static QString notice(const char* title, const QString& text) { return QString::fromLatin1(title) + '|' + text; }
    static QString label(const char* key) { return korv_localization::getLocalizedLabel(QString::fromLatin1(key)); }

    AppLifecycleSource lifecycle;
    std::unique_ptr<KORV_SOCKETSERVICE_PROVIDER> socket;
    KorvChatDataPtr chat;
    std::unique_ptr<QWidget> screen;
    std::unique_ptr<ChatPresenceController> presence;
    QStringList notices;
    int pops = 0;
};

// Entry is allowed only when the server or, without a usable answer, the
// room's own member list confirms the user; the room is removed from the
// device only on the server's word.
TEST_F(ChatRoomMembershipTest, EntryFailsClosedUnlessMembershipIsConfirmed) {
    struct Case {
        const char* name;
        int status;           // of the member route
        QStringList server;   // member codes it answers
        QStringList local;    // the room's held member codes
        bool closed;
        bool removed;
        const char* textKey;  // the notice shown, when closed
    };
    const QList<Case> cases = {
        {"member on the server", 200, {"7", "8"}, {}, false, false, nullptr},
        {"removed on the server", 200, {"8", "9"}, {"7", "8"}, true, true, "chat_room_deleted_notice"},
        {"no answer, member locally", 500, {}, {"7", "8"}, false, false, nullptr},
        {"no answer, not a member locally", 500, {}, {"8"}, true, false, "chat_room_membership_unconfirmed"},
        {"empty answer, member locally", 200, {}, {"7"}, false, false, nullptr},
        {"empty answer, nothing known", 200, {}, {}, true, false, "chat_room_membership_unconfirmed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!roomHeld()) chat = addChat(QStringLiteral("55"), QStringLiteral("1"));
        room()->private_ = QStringLiteral("0");
        room()->memberCodes = c.local;
        notices.clear();
        pops = 0;
        Json codes = Json::array();
        for (const QString& code : c.server) codes.push_back(code.toStdString());
        routes.setJson(kRoute, Json::array({Json{{"membercodes", codes}}}), c.status);

        EXPECT_EQ(run(controller().checkKickedAndHandle()), c.closed);
        EXPECT_EQ(pops, c.closed ? 1 : 0);
        EXPECT_EQ(roomHeld(), !c.removed);
        if (c.closed) {
            EXPECT_EQ(notices, QStringList{notice("chat_room_unavailable_title", label(c.textKey))});
        } else {
            EXPECT_TRUE(notices.isEmpty());
        }
        if (c.status == 200 && c.server.contains(QStringLiteral("7"))) {
            EXPECT_EQ(room()->memberCodes, c.server);
        }
    }
}

TEST_F(ChatRoomMembershipTest, PrivateAndNewRoomsAreNotChecked) {
    room()->private_ = QStringLiteral("3");
    EXPECT_FALSE(run(controller().checkKickedAndHandle()));
    room()->private_ = QStringLiteral("0");
    room()->roomcode = QStringLiteral("0");
    EXPECT_FALSE(run(controller().checkKickedAndHandle()));
    EXPECT_EQ(routes.count(kRoute), 0);
    EXPECT_EQ(pops, 0);
}

TEST_F(ChatRoomMembershipTest, AKickSignalClosesOnlyTheRoomItNames) {
    auto& c = controller();
    socket->shouldExecFunction_Task_Trigger = QStringLiteral("TASK_KICKED_FROM_ROOM");
    // Another room: the kicked-room data is used up, this room stays.
    socket->kickedRoomData = Json{{"roomcode", "66"}, {"kickedUserCode", "7"}};
    run(c.handleKickSignal());
    EXPECT_FALSE(socket->kickedRoomData.has_value());
    EXPECT_TRUE(roomHeld());
    // This room but another user.
    socket->kickedRoomData = Json{{"roomcode", 55}, {"kickedUserCode", "8"}};
    run(c.handleKickSignal());
    EXPECT_TRUE(roomHeld());
    EXPECT_TRUE(notices.isEmpty());

    socket->kickedRoomData = Json{{"roomcode", 55}, {"kickedUserCode", 7}, {"roomname", "Science"}};
    run(c.handleKickSignal());
    const QString text = korv_localization::getLocalizedLabelWithParams(
        QStringLiteral("chat_not_member_room_deleted_notice"), {{QStringLiteral("roomName"), QStringLiteral("Science")}});
    EXPECT_EQ(notices, QStringList{notice("chat_leave_room_title", text)});
    EXPECT_TRUE(text.contains(QStringLiteral("Science")));
    EXPECT_FALSE(roomHeld());
    EXPECT_EQ(pops, 1);
}

TEST_F(ChatRoomMembershipTest, RoomsDeletedWhileAwayCloseAndPrivateRoomsIgnoreKicks) {
    socket->shouldExecFunction_Task_Trigger = QStringLiteral("TASK_ROOMS_DELETED_ON_RESUME");
    socket->deletedRoomCodesOnResume = QStringList{QStringLiteral("55")};
    room()->private_ = QStringLiteral("3");
    run(controller().handleKickSignal());
    EXPECT_TRUE(roomHeld());

    room()->private_ = QStringLiteral("0");
    run(controller().handleKickSignal());
    EXPECT_FALSE(roomHeld());
    EXPECT_EQ(notices.size(), 1);
    EXPECT_TRUE(notices.first().contains(QStringLiteral("Maths")));
}

TEST_F(ChatRoomMembershipTest, FailedSendsAfterRemovalShowTheNoticeOnce) {
    auto& c = controller();
    // Only the open room's controller takes the pipeline's failure.
    EXPECT_FALSE(ChatPresenceController::kickedFromSend(chat));
    c.enterPresence();
    EXPECT_TRUE(ChatPresenceController::kickedFromSend(chat));
    EXPECT_TRUE(ChatPresenceController::kickedFromSend(chat));
    ASSERT_TRUE(waitUntil([&] { return pops == 1; }));
    EXPECT_EQ(notices, QStringList{notice("chat_leave_room_title", label("chat_not_member_notice"))});
    EXPECT_FALSE(roomHeld());
    run(c.handleKickedFromSend());
    EXPECT_EQ(notices.size(), 1);
}

TEST_F(ChatRoomMembershipTest, AFailedCreationClosesTheScreenOnlyWhileTheRoomHasNoCode) {
    auto& c = controller();
    c.enterPresence();
    ChatPresenceController::roomCreateFailed(chat);
    EXPECT_EQ(pops, 0);
    room()->roomcode = QString();
    ChatPresenceController::roomCreateFailed(chat);
    EXPECT_EQ(pops, 1);
}

}  // namespace
}  // namespace korvtest
