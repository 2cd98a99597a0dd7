// The box window's state: the shared rooms and members rebuilt from the
// loopback server's answers, and the receivers of the tree selection.
#include <gtest/gtest.h>

#include "lib_data/box_sync/local_data_epoch.h"
#include "library_statusManager/admin_central_provider.h"
#include "library_statusManager/box_recivers_object.h"
#include "library_statusManager/korv_group_provider.h"
#include "models/korv_chat_data.h"
#include "models/room_structure.h"
#include "support/rest_fixture.h"

using korv::Json;

namespace {

Json member(const char* code, const char* type, const char* name) {
    return Json{{"usercode", code}, {"groupcode", "100"}, {"usertype", type}, {"username", name}};
}

Json room(const char* code, const char* name, Json memberCodes) {
    return Json{{"roomcode", code}, {"roomtype", "1"}, {"groupcode", "100"}, {"roomname", name},
                {"membercodes", std::move(memberCodes)}};
}

Json membership(const char* user, const char* roomCode, const char* delYn = "N") {
    return Json{{"usercode", user}, {"resultcode", roomCode}, {"del_yn", delYn}};
}

template <class List>
QStringList codesOf(const List& list) {
    QStringList out;
    for (const auto& item : list) {
        if constexpr (requires { item->roomcode; }) {
            out << item->roomcode;
        } else {
            out << item->userCode;
        }
    }
    return out;
}

}  // namespace

class AdminCentralProvider : public korvtest::RestTest {
protected:
    void SetUp() override {
        RestTest::SetUp();
        KORV_GROUP_PROVIDER::instance().clear();
        session().groupPublicChatData().clear();
        session().publicUserChatData().clear();
        session().roomStructure().clear();
        for (const Json& u : {member("8", "1", "Teacher"), member("9", "2", "Student")}) {
            KORV_GROUP_PROVIDER::instance().userPool() << std::make_shared<User>(User::fromJson(u));
        }
    }
    void TearDown() override {
        KORV_GROUP_PROVIDER::instance().clear();
        session().groupPublicChatData().clear();
        session().publicUserChatData().clear();
        session().roomStructure().clear();
        RestTest::TearDown();
    }
    static KORV_INTERFACE_PROVIDER& session() { return KORV_INTERFACE_PROVIDER::instance(); }

    void scriptGroup() {
        rest.setJson(QStringLiteral("getgroupuserbulkGzip"),
                     Json::array({member("8", "1", "Teacher"), member("9", "2", "Student")}));
        rest.setJson(QStringLiteral("getgroupusertempGzip"),
                     Json::array({member("9", "2", "Student again"), member("12", "3", "Guest")}));
        rest.setJson(QStringLiteral("getroomgroup"),
                     Json::array({room("30", "b-room", Json::array({"8", "9", "8"})), room("10", "a-room", Json::array({"9"})),
                                  Json{{"roomcode", "40"}, {"roomtype", "2"}, {"roomname", "personal"}}}));
        rest.setJson(QStringLiteral("getuserroomallgroup"),
                     Json::array({membership("9", "30", "Y"), membership("8", "30"), membership("9", "10")}));
    }

    ADMIN_CENTRAL_PROVIDER provider;
};

TEST_F(AdminCentralProvider, RebuildsSharedRoomsMembersAndTheirChatData) {
    // A shared room the registry already holds keeps its entry and record.
    auto heldRoom = std::make_shared<RoomMain>(RoomMain::fromJson(room("30", "old name", Json::array())));
    heldRoom->roomMainTitle = QStringLiteral("kept");
    auto heldEntry = KorvChatData::create({.groupCode = QStringLiteral("100"), .roomInfo = heldRoom});
    session().groupPublicChatData() << heldEntry;
    scriptGroup();
    int notified = 0;
    QObject::connect(&provider, &ADMIN_CENTRAL_PROVIDER::changed, [&] { ++notified; });

    run(provider.infomation_update());

    EXPECT_EQ(rest.lastCall(QStringLiteral("getroomgroup")).text("groupcode"), QStringLiteral("100"));
    EXPECT_EQ(codesOf(provider.admin_roomListOurGroup), (QStringList{"10", "30"}));  // by room name
    // Students first; the temporary copy of a member is not added twice.
    EXPECT_EQ(codesOf(provider.admin_userListOurGroup), (QStringList{"9", "8", "12"}));
    EXPECT_EQ(provider.admin_userListOurGroup[0]->userName, QStringLiteral("Student"));
    const RoomMainPtr shared = provider.admin_roomListOurGroup[1];
    EXPECT_EQ(codesOf(shared->members), (QStringList{"9", "8"}));
    EXPECT_EQ(shared->memberCodes, (QStringList{"8", "9"}));

    ASSERT_EQ(session().groupPublicChatData().size(), 2);
    EXPECT_EQ(session().groupPublicChatData()[0], heldEntry);
    EXPECT_EQ(heldEntry->heldRoomInfo(), heldRoom);
    EXPECT_EQ(heldRoom->roomname, QStringLiteral("b-room"));
    EXPECT_EQ(heldRoom->roomMainTitle, QStringLiteral("kept"));
    EXPECT_EQ(codesOf(heldRoom->members), (QStringList{"8", "9"}));
    const KorvChatDataPtr added = session().groupPublicChatData()[1];
    EXPECT_EQ(added->heldRoomInfo(), provider.admin_roomListOurGroup[0]);
    EXPECT_EQ(added->groupCode, QStringLiteral("100"));
    EXPECT_EQ(notified, 1);

    // Error answers leave empty lists and add nothing; listeners still hear of it.
    for (const char* route : {"getgroupuserbulkGzip", "getgroupusertempGzip", "getroomgroup", "getuserroomallgroup"}) {
        rest.setStatus(QString::fromLatin1(route), 500);
    }
    run(provider.infomation_update());
    EXPECT_TRUE(provider.admin_roomListOurGroup.isEmpty());
    EXPECT_TRUE(provider.admin_userListOurGroup.isEmpty());
    EXPECT_EQ(session().groupPublicChatData().size(), 2);
    EXPECT_EQ(notified, 2);
}

// A logout while the rooms are fetched: the answers belong to nobody here
// any more, so nothing is written and nobody is told.
TEST_F(AdminCentralProvider, ALogoutDuringTheFetchesWritesNothing) {
    scriptGroup();
    const Json rooms = Json::array({room("30", "b-room", Json::array({"8"}))});
    rest.setAnswer(QStringLiteral("getroomgroup"), [rooms](const korvtest::RestCall&) {
        bumpLocalDataEpoch();
        return korvtest::Response::json(rooms);
    });
    int notified = 0;
    QObject::connect(&provider, &ADMIN_CENTRAL_PROVIDER::changed, [&] { ++notified; });

    run(provider.infomation_update());

    EXPECT_EQ(rest.count(QStringLiteral("getroomgroup")), 1);
    EXPECT_EQ(rest.count(QStringLiteral("getuserroomallgroup")), 0);
    EXPECT_TRUE(provider.admin_roomListOurGroup.isEmpty());
    EXPECT_TRUE(session().groupPublicChatData().isEmpty());
    EXPECT_EQ(notified, 0);
}

TEST_F(AdminCentralProvider, ReceiversOfTheTreeSelection) {
    auto chatRoom = std::make_shared<RoomMain>(RoomMain::fromJson(room("55", "r", Json::array({"8"}))));
    session().addChatDataInPublic(KorvChatData::create({.groupCode = QStringLiteral("100"), .roomInfo = chatRoom}), false);

    const struct {
        const char* name;
        QList<Json> nodes;
        QStringList users;
        QStringList rooms;
        QStringList resolvedUsers;
        int resolvedRooms;
    } cases[] = {
        {"nothing selected", {}, {}, {}, {}, 0},
        {"unchecked room gives its users only",
         {Json{{"roomcode", "55"}, {"checked", false}, {"userlist", Json::array({"55_8", "55_9"})}}},
         {"8", "9"},
         {},
         {"8", "9"},
         0},
        {"repeats count once, at their first place",
         {Json{{"roomcode", 55}, {"checked", true}, {"userlist", Json::array({"a_b_9"})}},
          Json{{"roomcode", "55"}, {"checked", true}, {"userlist", Json::array({"x_8", "y_9"})}},
          Json{{"roomcode", "77"}, {"checked", true}}},
         {"9", "8"},
         {"55", "77"},
         {"9", "8"},
         1},
        {"an id without '_' is the code; unknown users are left out",
         {Json{{"userlist", Json::array({"8", "x_404"})}}},
         {"8", "404"},
         {},
         {"8"},
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        provider.currentSelectionRTreeNodes = c.nodes;
        const BoxReciversObject r = provider.getCurrentBoxReciversObject(QStringLiteral("100"));
        EXPECT_EQ(r.groupcode, QStringLiteral("100"));
        EXPECT_EQ(r.userCodeList, c.users);
        EXPECT_EQ(r.roomCodeList, c.rooms);
        EXPECT_EQ(codesOf(r.userList), c.resolvedUsers);
        ASSERT_EQ(r.roomList.size(), c.resolvedRooms);
        if (c.resolvedRooms) {
            EXPECT_EQ(r.roomList[0], chatRoom);
        }
    }
}

TEST_F(AdminCentralProvider, StartsWithDefaultsAndKeepsItsOwnGroupCopy) {
    EXPECT_EQ(provider.currentGroupInfo().groupCode, QStringLiteral("0"));
    EXPECT_EQ(provider.userinfo.userCode, QStringLiteral("0"));
    EXPECT_TRUE(provider.userinfo.userName.isEmpty());

    GroupMain group = GroupMain::fromJson(Json{{"groupcode", "100"}, {"groupname", "School"}});
    provider.setCurrentGroupInfo(group);
    group.groupName = QStringLiteral("changed later");
    EXPECT_EQ(provider.currentGroupInfo().groupName, QStringLiteral("School"));
}
