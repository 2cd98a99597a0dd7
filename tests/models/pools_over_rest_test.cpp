// The pools through their default server link: the chat and general REST
// clients against the loopback server, with a real database.
#include <gtest/gtest.h>

#include "models/message_pool_sync.h"
#include "models/room_rows.h"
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

}  // namespace
