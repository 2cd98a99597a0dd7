// The room's top bar by room kind and role, and inviting members: the server
// first, then the room's own member list, then the announcement.
#include "room_actions_fixture.h"

#include "common/user_display_names.h"
#include "lib_data/localization/korv_localization.h"
#include "models/room_main.h"
#include "support/widget_snapshots.h"
#include "views/chat_room/actions/chat_app_bar.h"

namespace korvtest {
namespace {

using chat_room_actions::ChatAppBarConfig;
using chat_room_actions::ChatAppBarV2;
using chat_room_actions::ChatRoomAppBarActions;

class AppBarTest : public RoomActionsTest {
protected:
    void SetUp() override {
        RoomActionsTest::SetUp();
        addGroup(QStringLiteral("100"));
        room = chat->getRoomInfo();
    }
    std::unique_ptr<ChatAppBarV2> barFor(bool showSchedule = false) {
        ChatAppBarConfig c;
        c.chatData = chat;
        c.showSchedule = showSchedule;
        c.chromeColor = QColor(0xC9, 0xD8, 0xEA);
        return std::make_unique<ChatAppBarV2>(c);
    }
    std::unique_ptr<ChatRoomAppBarActions> actions() {
        return std::make_unique<ChatRoomAppBarActions>(
            chat, [this] { return &window; }, false, false,
            [this](QString text) -> QCoro::Task<void> {
                announced << text;
                co_return;
            },
            [](QString) {});
    }
    static void setUserType(const QString& type) {
        User me = KORV_INTERFACE_PROVIDER::instance().loginUserInfo();
        me.userType = type;
        KORV_INTERFACE_PROVIDER::instance().setLoginUserInfo(me);
    }

    RoomMainPtr room;
    QStringList announced;
};

TEST_F(AppBarTest, TheBarShowsWhatTheRoomKindAndTheUsersRoleAllow) {
    const QString myName = getUserNameFromInfomation(&KORV_INTERFACE_PROVIDER::instance().loginUserInfo());
    const struct {
        const char* privateKind;
        const char* roomType;
        const char* userType;
        bool invite, memberCount, selfBadge;
    } cases[] = {
        {"1", "2", "1", false, false, true},   // the user's own room
        {"3", "2", "1", false, false, false},  // 1:1
        {"0", "2", "2", true, true, false},    // a personal group room: everyone invites
        {"0", "1", "2", false, true, false},   // a shared room: not a student
        {"0", "1", "1", true, true, false},    // a shared room: a teacher
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.privateKind << "/" << c.roomType << "/" << c.userType);
        room->private_ = QString::fromLatin1(c.privateKind);
        room->roomtype = QString::fromLatin1(c.roomType);
        room->memberCodes = {QStringLiteral("7"), QStringLiteral("9")};
        setUserType(QString::fromLatin1(c.userType));
        auto bar = barFor();
        const auto o = bar->buildOptions();
        EXPECT_EQ(static_cast<bool>(o.onTapInvitePersonEvent), c.invite);
        EXPECT_EQ(o.visible_memberCount, c.memberCount);
        EXPECT_EQ(o.isSelfRoom, c.selfBadge);
        EXPECT_EQ(o.label_number, 2);
        EXPECT_FALSE(o.onScheduleEvent);
        EXPECT_EQ(bar->bar()->rowItemIds().contains(QStringLiteral("invite")), c.invite);
        if (QString::fromLatin1(c.privateKind) == QLatin1String("1")) EXPECT_EQ(bar->bar()->title(), myName);
    }
    EXPECT_TRUE(barFor(true)->buildOptions().onScheduleEvent);

    room->private_ = QStringLiteral("0");
    room->roomname.clear();
    room->memberCodes = {QStringLiteral("7")};
    EXPECT_EQ(chat_room_actions::resolveChatRoomTitle(*room),
              korv_localization::getLocalizedLabel(QStringLiteral("chatroom_no_partner")));
}

TEST_F(AppBarTest, InvitedMembersJoinOnlyAfterTheServerTookThem) {
    addPoolUser(QStringLiteral("100"), QStringLiteral("21"), QStringLiteral("Kim"));
    addPoolUser(QStringLiteral("100"), QStringLiteral("22"), QStringLiteral("Lee"));
    addPoolUser(QStringLiteral("100"), QStringLiteral("23"), QStringLiteral("Park"));
    room->memberCodes = {QStringLiteral("7")};
    auto a = actions();

    // The server refuses: nothing changes here and nothing is announced.
    rest.setStatus(QStringLiteral("updateuserroominformation"), 500);
    runTask(a->onInvitePersons({QStringLiteral("21")}));
    EXPECT_EQ(rest.count(QStringLiteral("updateuserroominformation")), 1);
    EXPECT_EQ(room->memberCodes, QStringList{QStringLiteral("7")});
    EXPECT_TRUE(announced.isEmpty());

    rest.resetScripts();
    runTask(a->onInvitePersons({QStringLiteral("21")}));
    EXPECT_EQ(room->memberCodes, (QStringList{QStringLiteral("7"), QStringLiteral("21")}));
    ASSERT_EQ(announced.size(), 1);
    EXPECT_TRUE(announced[0].contains(QStringLiteral("Kim")));
    const korv::Json sent = rest.lastCall(QStringLiteral("updateuserroominformation")).body;
    ASSERT_TRUE(sent.is_array());
    EXPECT_EQ(sent[0]["usercode"], "21");
    EXPECT_EQ(sent[0]["del_yn"], "N");
    EXPECT_EQ(sent[0]["force"], true);

    runTask(a->onInvitePersons({QStringLiteral("22"), QStringLiteral("23"), QStringLiteral("404")}));
    ASSERT_EQ(announced.size(), 2);
    EXPECT_TRUE(announced[1].contains(QStringLiteral("2")));
    EXPECT_TRUE(announced[1].contains(QStringLiteral("Lee")) && announced[1].contains(QStringLiteral("Park")));
    // A code the pool does not know still joins beside the found ones.
    EXPECT_TRUE(room->memberCodes.contains(QStringLiteral("404")));

    // A room not yet on the server: members are added here, nothing is sent or announced.
    const int updates = rest.count(QStringLiteral("updateuserroominformation"));
    room->roomcode = QStringLiteral("0");
    runTask(a->onInvitePersons({QStringLiteral("21")}));
    EXPECT_EQ(rest.count(QStringLiteral("updateuserroominformation")), updates);
    EXPECT_EQ(announced.size(), 2);
}

TEST_F(AppBarTest, SnapshotOfTheBar) {
    room->private_ = QStringLiteral("0");
    room->roomtype = QStringLiteral("1");
    room->roomname = QStringLiteral("3-2 Homeroom");
    room->memberCodes = {QStringLiteral("7"), QStringLiteral("8"), QStringLiteral("9")};
    const QImage light = snapshotInBothThemes(QStringLiteral("chat_room_app_bar"), [this]() -> QWidget* {
        auto* bar = barFor(true).release();
        bar->resize(900, bar->sizeHint().height());
        return bar;
    });
    EXPECT_FALSE(light.isNull());
}

}  // namespace
}  // namespace korvtest
