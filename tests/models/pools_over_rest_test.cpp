// The pools through their default server link: the chat and general REST
// clients against the loopback server, with a real database.
#include <gtest/gtest.h>

#include "library_statusManager/korv_group_provider.h"
#include "models/message_pool_sync.h"
#include "models/user_groups.h"
#include "models/room_rows.h"
#include "models/room_structure.h"
#include "support/pools_over_rest_fixture.h"

namespace {

using korv::Json;
using korvtest::run;

class PoolsOverRest : public korvtest::ChatPoolOverRestTest {
protected:
    QStringList poolCodes() { return codesOf(pool().list()); }
};

TEST_F(PoolsOverRest, LoginFillSeedsTheCursorThatTheNextSyncContinuesFrom) {
    const QString init = QStringLiteral("api/chat/init-messages-by-room2");
    const QString sync = QStringLiteral("api/chat/sync-messages");
    routes.setJson(init, page(Json::array({messageRow(10100, "55"), messageRow(10101, "56"), messageRow(10099, "55")}),
                              Json{{"roomCount", 2}}));
    run(updateChatMessagePool(QStringLiteral("7"), PoolUpdateOptions{.description = QStringLiteral("login"),
                                                                     .isLoginTime = true}));
    EXPECT_EQ(routes.count(init), 1);
    EXPECT_EQ(routes.lastCall(init).body["usercode"], "7");
    QStringList codes = poolCodes();
    codes.sort();
    EXPECT_EQ(codes, (QStringList{"10099", "10100", "10101"}));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM korv_messagepool")), 3);

    // The next run asks again from a safe distance below the newest code the
    // fill brought (rooms the fill saw only in part).
    routes.setJson(sync, page(Json::array({messageRow(10102, "55")}),
                              Json{{"hasMore", false}, {"lastChatCode", "10102"}}));
    clock.advance(std::chrono::minutes(1));
    run(updateChatMessagePool(QStringLiteral("7"), PoolUpdateOptions{.description = QStringLiteral("again")}));
    ASSERT_EQ(routes.count(sync), 1);
    EXPECT_EQ(routes.lastCall(sync).body["chatcode"], "5101");
    EXPECT_TRUE(poolCodes().contains(QStringLiteral("10102")));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM korv_messagepool")), 4);

    // A failing server changes nothing, and the run after it asks again from
    // where the last good page ended.
    routes.setStatus(sync, 500);
    clock.advance(std::chrono::minutes(1));
    run(updateChatMessagePool(QStringLiteral("7"), PoolUpdateOptions{.description = QStringLiteral("failing")}));
    EXPECT_EQ(routes.count(sync), 2);
    EXPECT_EQ(pool().list().size(), 4);
    routes.setJson(sync, page(Json::array(), Json{{"hasMore", false}, {"lastChatCode", "10102"}}));
    clock.advance(std::chrono::minutes(1));
    run(updateChatMessagePool(QStringLiteral("7"), PoolUpdateOptions{.description = QStringLiteral("recovered")}));
    EXPECT_EQ(routes.lastCall(sync).body["chatcode"], "10102");
}

TEST_F(PoolsOverRest, RoomStructureDownloadFilesTheRoomsAndStoresTheirRows) {
    const QString route = QStringLiteral("getroom3Gzip");
    routes.setJson(route, Json::array({Json{{"roomcode", "55"}, {"roomtype", "1"}, {"groupcode", "100"}},
                                       Json{{"roomcode", "56"}, {"roomtype", "2"}, {"groupcode", "100"}}}));
    const RoomMainStructure s = run(getRoomStructure(QStringLiteral("7")));
    EXPECT_EQ(routes.lastCall(route).body["usercode"], "7");
    ASSERT_EQ(s.public_.size(), 1);
    EXPECT_EQ(s.public_.first()->roomcode, QStringLiteral("55"));
    ASSERT_EQ(s.personal.size(), 1);
    EXPECT_EQ(s.personal.first()->roomcode, QStringLiteral("56"));
    // The rows are written without the download waiting for them.
    ASSERT_TRUE(korvtest::waitUntil([&] { return count(QStringLiteral("SELECT COUNT(*) FROM korv_room")) == 2; }));
    EXPECT_TRUE(run(getRoomFromLocalDB(QStringLiteral("56"))));

    // A server failure leaves the rooms the session holds.
    routes.setStatus(route, 500);
    run(getRoomStructure(QStringLiteral("7")));
    EXPECT_EQ(provider().roomStructure().getRoomList().size(), 2);
}

// Work that waits on the server, or yields, and then writes is fenced by the
// local-data epoch: a sign-out during the wait leaves nothing of the account
// that left, in memory or in the database.
class WritesAfterSignOut : public PoolsOverRest {
protected:
    // Starts the logout flush at the moment the request reaches the route.
    void signOutWhenCalled(const QString& route, const Json& answer) {
        routes.setAnswer(route, [this, answer](const korvtest::RestCall&) {
            signOutNow();
            return korvtest::Response::json(answer);
        });
    }
    void signOutNow() {
        if (flush) return;
        flush = korv::startDetached([]() -> QCoro::Task<korv::Unit> {
            co_await KORV_INTERFACE_PROVIDER::instance().flushAllLocalData();
            co_return korv::Unit{};
        }());
    }
    void waitForFlush() {
        ASSERT_TRUE(flush);
        ASSERT_TRUE(korvtest::waitUntil([&] { return flush->isCompleted(); }));
    }
    std::shared_ptr<korv::Completer<korv::Unit>> flush;
};

TEST_F(WritesAfterSignOut, ReadMarkAnsweredAfterTheFlushIsNotKept) {
    const RoomMainPtr room = holdRoom(
        {{"roomcode", "55"}, {"groupcode", "100"}, {"roomtype", "2"}, {"lastread", "0"}, {"membercodes", Json::array({"7", "8"})}});
    signOutWhenCalled(QStringLiteral("chat/last-read/update"),
                      Json::array({Json{{"roomcode", "55"},
                                        {"members", Json::array({Json{{"usercode", "7"}, {"lastread", "50"}}})}}}));
    run(room->getAndSetChatLastRead(QStringLiteral("50")));
    waitForFlush();
    EXPECT_EQ(room->lastRead, QStringLiteral("0"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM korv_room")), 0);
}

TEST_F(WritesAfterSignOut, GroupDownloadAnsweredAfterTheFlushIsNotApplied) {
    signOutWhenCalled(QStringLiteral("getgroup3Gzip"),
                      Json::array({Json{{"groupcode", "100"}, {"groupname", "Old school"}, {"grouptype", "school"}}}));
    run(model_user::getGroup(QStringLiteral("7"), true));
    waitForFlush();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM korv_grouppool")), 0);
    const auto groups = KORV_GROUP_PROVIDER::instance().userGroups();
    ASSERT_EQ(groups.size(), 1);
    EXPECT_EQ(groups.first()->groupCode, QStringLiteral("0"));
}

TEST_F(WritesAfterSignOut, RoomDownloadsAnsweredAfterTheFlushAreNotApplied) {
    const Json rooms = Json::array({Json{{"roomcode", "55"}, {"roomtype", "1"}, {"groupcode", "100"}},
                                    Json{{"roomcode", "56"}, {"roomtype", "2"}, {"groupcode", "100"}}});
    signOutWhenCalled(QStringLiteral("getroom3Gzip"), rooms);
    EXPECT_TRUE(run(getRoomStructure(QStringLiteral("7"))).getRoomList().isEmpty());
    waitForFlush();
    EXPECT_TRUE(provider().roomStructure().getRoomList().isEmpty());
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM korv_room")), 0);

    // The group's public rooms likewise.
    flush.reset();
    signOutWhenCalled(QStringLiteral("getupdatedpublicrooms"), rooms);
    EXPECT_FALSE(run(getUpdatedPublicRooms(QStringLiteral("100"))));
    waitForFlush();
    EXPECT_TRUE(provider().groupPublicChatData().isEmpty());
}

TEST_F(WritesAfterSignOut, LoginChunksAfterTheFlushAreNotWritten) {
    QList<ChatMessagePtr> messages;
    for (int i = 1; i <= 2500; ++i) messages << msg(i, QStringLiteral("55"));
    // The first chunk's progress is where the user signs out.
    QObject::connect(&provider(), &KORV_INTERFACE_PROVIDER::changed, &provider(), [this] {
        if (provider().processingLabel().contains(QLatin1Char('%'))) signOutNow();
    });
    const bool stored = run(recordMessegeInPlace(messages, QStringLiteral("login"), true));
    QObject::disconnect(&provider(), &KORV_INTERFACE_PROVIDER::changed, &provider(), nullptr);
    waitForFlush();
    EXPECT_FALSE(stored);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM korv_messagepool")), 0);
}

}  // namespace
