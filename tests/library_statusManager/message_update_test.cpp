// The message pool refresh against the loopback server: new messages go to
// their rooms, a room seen first is fetched and registered, blocked senders'
// messages are dropped, and concurrent callers share one refresh.
#include <gtest/gtest.h>

#include "library_statusManager/korv_interface_provider.h"
#include "models/korv_chat_data.h"
#include "models/room_main.h"
#include "platform/async.h"
#include "support/pools_over_rest_fixture.h"

namespace {

using korv::Json;
using korvtest::run;

class MessageUpdate : public korvtest::ChatPoolOverRestTest {
protected:
    void SetUp() override {
        ChatPoolOverRestTest::SetUp();
        routes.setJson(QStringLiteral("getlastreadsfromroomcode"), Json::array());
        QObject::connect(&provider(), &KORV_INTERFACE_PROVIDER::changed, &counter, [this] { ++notified; });
    }
    void answerMessages(Json rows) {
        routes.setJson(QStringLiteral("api/chat/init-messages-by-room2"), page(std::move(rows), Json{{"roomCount", 2}}));
    }
    static Json row(qint64 code, const char* room, const char* user, bool blocked = false) {
        Json r = messageRow(code, room);
        r["usercode"] = user;
        if (blocked) r["isblocked"] = true;
        return r;
    }
    QObject counter;
    int notified = 0;
};

TEST_F(MessageUpdate, NewMessagesGoToTheirRoomsAndARoomSeenFirstIsRegistered) {
    const KorvChatDataPtr held = addChat(QStringLiteral("55"));
    answerMessages(Json::array({row(10100, "55", "8"), row(10101, "56", "8"), row(10102, "55", "9", true),
                                row(10103, "55", "7", true)}));
    routes.setJson(QStringLiteral("getroombyroomcode"),
                   Json::array({Json{{"roomcode", "56"}, {"groupcode", "100"}, {"roomtype", "2"}, {"private", "0"},
                                     {"membercodes", Json::array({"7", "8"})}}}));

    const QList<ChatMessagePtr> fetched = run(provider().messageUpdate(QStringLiteral("test")));

    // The blocked sender's message is nowhere; the user's own stays.
    EXPECT_EQ(codesOf(fetched), (QStringList{"10100", "10101", "10103"}));
    EXPECT_EQ(codesOf(held->messages), (QStringList{"10100", "10103"}));
    EXPECT_EQ(routes.count(QStringLiteral("getroombyroomcode")), 1);
    const KorvChatDataPtr added = provider().getChatDataByRoomCode(QStringLiteral("56"));
    ASSERT_TRUE(added);
    EXPECT_EQ(codesOf(added->messages), (QStringList{"10101"}));
    EXPECT_EQ(added->roomType, QStringLiteral("2"));
    EXPECT_EQ(added->groupCode, QStringLiteral("100"));
    EXPECT_GE(notified, 1);
    // The read marks of both touched rooms are asked for.
    ASSERT_TRUE(korvtest::waitUntil([&] { return routes.count(QStringLiteral("getlastreadsfromroomcode")) == 2; }));
}

TEST_F(MessageUpdate, CallersDuringARefreshShareItsResultAndNobodySignedInFetchesNothing) {
    addChat(QStringLiteral("55"));
    answerMessages(Json::array({row(10100, "55", "8")}));
    auto first = korv::startDetached(provider().messageUpdate(QStringLiteral("a")));
    auto second = korv::startDetached(provider().messageUpdate(QStringLiteral("b")));
    ASSERT_TRUE(korvtest::waitUntil([&] { return first->isCompleted() && second->isCompleted(); }));
    EXPECT_EQ(routes.count(QStringLiteral("api/chat/init-messages-by-room2")), 1);
    EXPECT_EQ(codesOf(std::get<1>(first->result())), (QStringList{"10100"}));
    EXPECT_EQ(codesOf(std::get<1>(second->result())), (QStringList{"10100"}));
    ASSERT_TRUE(korvtest::waitUntil([&] { return routes.count(QStringLiteral("getlastreadsfromroomcode")) == 1; }));

    signIn(QStringLiteral("0"), QStringLiteral("0"), QString());
    EXPECT_TRUE(run(provider().messageUpdate(QStringLiteral("nobody"))).isEmpty());
    EXPECT_EQ(routes.count(QStringLiteral("api/chat/init-messages-by-room2")), 1);
}

}  // namespace
