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
