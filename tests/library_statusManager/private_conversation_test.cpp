// Opening the conversation with a member: the pair's room on the loopback
// server decides whether the router opens it or a local room is prepared.
#include <gtest/gtest.h>

#include "library_statusManager/korv_interface_provider.h"
#include "models/korv_chat_data.h"
#include "models/room_main.h"
#include "support/pools_over_rest_fixture.h"

using korv::Json;
using namespace korvtest;

namespace {

struct RouterCall {
    Json payload;
    QString description;
    KorvChatDataPtr entry;
    bool force = false;
};

class PrivateConversation : public ChatPoolOverRestTest {
protected:
    void SetUp() override {
        ChatPoolOverRestTest::SetUp();
        provider().moveToCIF = [this](QString payload, QString description, KorvChatDataPtr entry,
                                      bool force) -> QCoro::Task<void> {
            calls << RouterCall{Json::parse(payload.toStdString()), description, std::move(entry), force};
            co_return;
        };
    }
    void TearDown() override {
        provider().moveToCIF = {};
        ChatPoolOverRestTest::TearDown();
    }
    static User other() {
        User u;
        u.userCode = QStringLiteral("8");
        u.groupCode = QStringLiteral("100");
        u.userName = QStringLiteral("Other");
        return u;
    }
    static Json room(const char* code, const char* left1 = "N", const char* left2 = "N", const char* first = "7") {
        return Json{{"roomcode", code},
                    {"groupcode", "100"},
                    {"roomtype", "2"},
                    {"private", "3"},
                    {"lastread", "0"},
                    {"private_information",
                     {{"usercode1", first}, {"usercode2", "8"}, {"urdelyn1", left1}, {"urdelyn2", left2}}}};
    }
    QList<RouterCall> calls;
};

}  // namespace

TEST_F(PrivateConversation, WhoHasLeftThePairsRoom) {
    struct Case {
        const char *first, *left1, *left2;
        bool left;
    };
    for (const Case& c : {Case{"7", "N", "Y", false}, Case{"7", "Y", "N", true}, Case{"9", "N", "N", true}}) {
        const RoomMain r = RoomMain::fromJson(room("55", c.left1, c.left2, c.first));
        EXPECT_EQ(KORV_INTERFACE_PROVIDER::hasLeftPrivateRoom(r, QStringLiteral("7")), c.left)
            << c.first << c.left1 << c.left2;
    }
    // Being usercode2 reads urdelyn2.
    const RoomMain r = RoomMain::fromJson(room("55", "N", "Y", "9"));
    EXPECT_TRUE(KORV_INTERFACE_PROVIDER::hasLeftPrivateRoom(r, QStringLiteral("8")));
}

TEST_F(PrivateConversation, AnExistingRoomGoesToTheRouterAsItIs) {
    // The other member left; the user did not: the room is opened.
    routes.setJson(QStringLiteral("getprivateroom"), Json::array({room("55", "N", "Y")}));
    run(provider().setupPrivateConversation(other()));
    ASSERT_TRUE(waitUntil([&] { return !calls.isEmpty(); }));
    const auto asked = routes.lastCall(QStringLiteral("getprivateroom"));
    EXPECT_EQ(asked.text("otherusercode"), QStringLiteral("8"));
    EXPECT_EQ(asked.text("groupcode"), QStringLiteral("100"));
    EXPECT_EQ(calls.first().payload,
              (Json{{"click_action", ""}, {"groupCode", "100"}, {"roomCode", "55"}, {"msgType", "instant"},
                    {"msgCode", ""}, {"pageRoute", ""}, {"analytics_label", ""}}));
    EXPECT_EQ(calls.first().entry, nullptr);
    EXPECT_FALSE(calls.first().force);
}

TEST_F(PrivateConversation, WithoutARoomALocalOneIsPreparedAndForced) {
    routes.setJson(QStringLiteral("getprivateroom"), Json::array({Json{{"roomcode", "0"}, {"roomtype", "1"}}}));
    run(provider().setupPrivateConversation(other()));
    ASSERT_EQ(calls.size(), 1);
    const RouterCall& c = calls.first();
    EXPECT_EQ(c.description, QStringLiteral("MIF.setupPrivateConversation BRANCH2 v2"));
    EXPECT_TRUE(c.force);
    ASSERT_TRUE(c.entry);
    EXPECT_EQ(c.entry->roomType, QStringLiteral("2"));
    EXPECT_EQ(c.entry->groupCode, QStringLiteral("100"));
    const RoomMainPtr r = c.entry->heldRoomInfo();
    EXPECT_EQ(r->private_, QStringLiteral("3"));
    EXPECT_EQ(r->roomtype, QStringLiteral("2"));
    EXPECT_EQ(r->private_information["usercode1"], "7");
    EXPECT_EQ(r->private_information["usercode2"], "8");
    // A one-to-one room lists the signed-in user, then the other one.
    EXPECT_EQ(r->memberCodes, (QStringList{QStringLiteral("7"), QStringLiteral("8")}));
}

TEST_F(PrivateConversation, ARoomTheUserLeftIsPreparedFromTheServersRoom) {
    routes.setJson(QStringLiteral("getprivateroom"), Json::array({room("55", "Y", "N")}));
    run(provider().setupPrivateConversation(other()));
    ASSERT_EQ(calls.size(), 1);
    ASSERT_TRUE(calls.first().entry);
    EXPECT_EQ(calls.first().entry->roomType, QStringLiteral("1"));
    EXPECT_EQ(calls.first().entry->heldRoomInfo()->roomcode, QStringLiteral("55"));
    EXPECT_TRUE(calls.first().force);
}

TEST_F(PrivateConversation, AnEmptyAnswerOpensNothing) {
    routes.setJson(QStringLiteral("getprivateroom"), Json::array());
    run(provider().setupPrivateConversation(other()));
    EXPECT_TRUE(calls.isEmpty());
}

namespace {

struct Push {
    QObject* navigator = nullptr;
    KorvChatDataPtr entry;
    bool isNew = false;
};

// The profile page's own screens: the navigator, its page closing and the
// chat screen pushed on it.
class ConversationScreens : public PrivateConversation {
protected:
    void SetUp() override {
        PrivateConversation::SetUp();
        provider().navigatorOf = [this](QObject*) -> QObject* { return &navigator; };
        provider().closeCurrentPage = [this](QObject* nav) { closed << nav; };
        provider().pushChatInterface = [this](QObject* nav, KorvChatDataPtr entry, bool isNew) -> QCoro::Task<void> {
            pushes << Push{nav, std::move(entry), isNew};
            co_return;
        };
    }
    void TearDown() override {
        provider().navigatorOf = {};
        provider().closeCurrentPage = {};
        provider().pushChatInterface = {};
        PrivateConversation::TearDown();
    }
    static User me() {
        User u;
        u.userCode = QStringLiteral("7");
        u.groupCode = QStringLiteral("100");
        return u;
    }
    QObject navigator;
    QObject profilePage;
    QList<QObject*> closed;
    QList<Push> pushes;
};

}  // namespace

TEST_F(ConversationScreens, OwnProfileOpensTheOwnRoomRegisteringItWhenTheListLacksIt) {
    routes.setJson(QStringLiteral("getprivateroom"),
                   Json::array({Json{{"roomcode", "77"}, {"roomtype", "2"}, {"private", "0"}, {"lastread", "0"}}}));
    const int keyBefore = provider().chatInterfaceKey();
    run(provider().onTapConversation(&profilePage, me()));
    // Own room: asked without the other user and group.
    EXPECT_EQ(routes.lastCall(QStringLiteral("getprivateroom")).text("otherusercode"), QString());
    ASSERT_EQ(pushes.size(), 1);
    EXPECT_EQ(pushes.first().navigator, &navigator);
    EXPECT_FALSE(pushes.first().isNew);
    EXPECT_EQ(closed, QList<QObject*>{&navigator});
    const KorvChatDataPtr entry = pushes.first().entry;
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->heldRoomInfo()->roomcode, QStringLiteral("77"));
    EXPECT_EQ(entry->heldRoomInfo()->private_, QStringLiteral("1"));
    EXPECT_TRUE(provider().personalUserChatData().contains(entry));
    EXPECT_EQ(provider().chatInterfaceKey(), keyBefore + 1);
}

TEST_F(ConversationScreens, OwnProfileWithoutAnOwnRoomOpensANewUnregisteredOne) {
    routes.setJson(QStringLiteral("getprivateroom"), Json::array({Json{{"roomcode", "-1"}}}));
    run(provider().onTapConversation(&profilePage, me()));
    ASSERT_EQ(pushes.size(), 1);
    EXPECT_TRUE(pushes.first().isNew);
    EXPECT_TRUE(closed.isEmpty());
    const KorvChatDataPtr entry = pushes.first().entry;
    EXPECT_EQ(entry->heldRoomInfo()->private_, QStringLiteral("1"));
    EXPECT_EQ(entry->heldRoomInfo()->roomtype, QStringLiteral("2"));
    EXPECT_FALSE(provider().personalUserChatData().contains(entry));
}

TEST_F(ConversationScreens, ThePairsRoomIsPushedAsNewWhenTheServerHasNoneAndRoutedWhenItHasOne) {
    routes.setJson(QStringLiteral("getprivateroom"), Json::array({Json{{"roomcode", "0"}, {"roomtype", "1"}}}));
    run(provider().goto_PrivateConversation_ChatInterface(&profilePage, other()));
    ASSERT_EQ(pushes.size(), 1);
    EXPECT_TRUE(pushes.first().isNew);
    EXPECT_EQ(pushes.first().entry->heldRoomInfo()->private_, QStringLiteral("3"));
    EXPECT_TRUE(calls.isEmpty());

    routes.setJson(QStringLiteral("getprivateroom"), Json::array({room("55")}));
    run(provider().goto_PrivateConversation_ChatInterface(&profilePage, other()));
    ASSERT_TRUE(waitUntil([&] { return !calls.isEmpty(); }));
    EXPECT_EQ(calls.first().description, QStringLiteral("goto_PrivateConversation_ChatInterface: ourPrivateRoom.roomCode: 55"));
    EXPECT_EQ(pushes.size(), 1);
}

TEST_F(ConversationScreens, AnotherMembersProfileGoesThroughThePairsRoom) {
    routes.setJson(QStringLiteral("getprivateroom"), Json::array({room("55")}));
    run(provider().onTapConversation(&profilePage, other()));
    ASSERT_TRUE(waitUntil([&] { return !calls.isEmpty(); }));
    EXPECT_EQ(calls.first().description, QStringLiteral("MIF.setupPrivateConversation()"));
    EXPECT_TRUE(pushes.isEmpty());
}
