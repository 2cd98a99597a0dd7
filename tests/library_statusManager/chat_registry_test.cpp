// The registry of the user's rooms: which list a room's context is filed in,
// what the lookups answer, and the title refreshes after member changes.
#include <gtest/gtest.h>

#include "library_statusManager/korv_interface_provider.h"
#include "models/korv_chat_data.h"
#include "models/room_main.h"
#include "models/room_structure.h"
#include "support/chat_pool_fixture.h"

namespace {

using korv::Json;

class ChatRegistry : public korvtest::ChatPoolTest {
protected:
    void SetUp() override {
        ChatPoolTest::SetUp();
        QObject::connect(&provider(), &KORV_INTERFACE_PROVIDER::changed, &counter, [this] { ++notified; });
    }
    static QStringList codes(const QList<KorvChatDataPtr>& list) {
        QStringList out;
        for (const auto& cd : list) out << cd->heldRoomInfo()->roomcode;
        return out;
    }
    static QStringList roomCodes(const QList<RoomMainPtr>& list) {
        QStringList out;
        for (const auto& r : list) out << r->roomcode;
        return out;
    }
    QObject counter;
    int notified = 0;
};

TEST_F(ChatRegistry, AContextWhoseTypesDisagreeFollowsItsRoomAndIsNeverDropped) {
    // Filed as public, but the room itself became personal (converted on the server).
    const KorvChatDataPtr moved = addChat(QStringLiteral("55"), QStringLiteral("1"));
    addChat(QStringLiteral("56"), QStringLiteral("2"));
    auto& structure = provider().roomStructure();
    structure.public_.removeIf([](const RoomMainPtr& r) { return r->roomcode == QLatin1String("55"); });
    moved->heldRoomInfo()->roomtype = QStringLiteral("2");
    structure.personal << moved->heldRoomInfo();

    EXPECT_EQ(codes(provider().getAllChatData()), (QStringList{"56", "55"}));
    EXPECT_TRUE(provider().publicUserChatData().isEmpty());
    EXPECT_EQ(moved->roomType, QStringLiteral("2"));
    EXPECT_EQ(provider().getChatDataByRoomCode(QStringLiteral("55"), false), moved);

    // Filing a context whose own type still says public goes by the room's
    // type: it lands in the personal lists only, and listeners hear once.
    auto room = std::make_shared<RoomMain>(RoomMain::fromJson(
        Json{{"roomcode", "57"}, {"groupcode", "100"}, {"roomtype", "2"}, {"lastread", "0"}}));
    const auto stale = KorvChatData::create({.groupCode = QStringLiteral("100"), .roomInfo = room,
                                             .roomType = QStringLiteral("1")});
    notified = 0;
    provider().addChatDriverToUserChatData(stale);
    EXPECT_EQ(notified, 1);
    EXPECT_EQ(codes(provider().personalUserChatData()), (QStringList{"56", "55", "57"}));
    EXPECT_EQ(roomCodes(structure.personal), (QStringList{"56", "55", "57"}));
    EXPECT_TRUE(structure.public_.isEmpty());
}

TEST_F(ChatRegistry, AConvertedRoomEndsInOneListAndADeletedRoomLeavesEveryLookup) {
    addChat(QStringLiteral("55"), QStringLiteral("2"));
    const KorvChatDataPtr gone = addChat(QStringLiteral("58"), QStringLiteral("1"));

    // Personal to public: out of the personal list and structure, into the public ones.
    auto converted = std::make_shared<RoomMain>(RoomMain::fromJson(
        Json{{"roomcode", "55"}, {"groupcode", "100"}, {"roomtype", "1"}, {"lastread", "0"}}));
    notified = 0;
    provider().addChatDriverToUserChatData(
        KorvChatData::create({.groupCode = QStringLiteral("100"), .roomInfo = converted, .roomType = QStringLiteral("1")}));
    EXPECT_EQ(notified, 1);
    EXPECT_TRUE(provider().personalUserChatData().isEmpty());
    EXPECT_TRUE(provider().roomStructure().personal.isEmpty());
    EXPECT_EQ(codes(provider().publicUserChatData()), (QStringList{"58", "55"}));

    // Adding again for a held code replaces in place.
    const auto again = KorvChatData::create(
        {.groupCode = QStringLiteral("100"), .roomInfo = converted, .roomType = QStringLiteral("1")});
    provider().addChatDataInPublic(again, false);
    EXPECT_EQ(codes(provider().publicUserChatData()), (QStringList{"58", "55"}));
    EXPECT_EQ(provider().publicUserChatData().last(), again);

    gone->heldRoomInfo()->isDeleted = true;
    EXPECT_EQ(provider().getChatDataByRoomCode(QStringLiteral("58"), false), nullptr);
    EXPECT_EQ(codes(provider().getChatDataByGroupCode(QStringLiteral("100"))), (QStringList{"55"}));
    EXPECT_EQ(codes(provider().publicUserChatData()), (QStringList{"55"}));
    EXPECT_EQ(roomCodes(provider().getAllRoomInfo()), (QStringList{"55"}));
}

TEST_F(ChatRegistry, NewestRoomOfAGroupIncludesTheUsersOwnRoom) {
    EXPECT_EQ(provider().getMostRecentlyUpdatedRoom(QStringLiteral("all")), nullptr);
    holdRoom({{"roomcode", "55"}, {"groupcode", "100"}, {"roomtype", "1"}, {"modifydate", "2024-05-01T00:00:00Z"}});
    holdRoom({{"roomcode", "60"}, {"groupcode", "200"}, {"roomtype", "1"}, {"modifydate", "2024-05-09T00:00:00Z"}});
    holdRoom({{"roomcode", "61"}, {"groupcode", "0"}, {"roomtype", "2"}, {"private", "1"},
              {"modifydate", "2024-05-03T00:00:00Z"}});
    EXPECT_EQ(provider().getMostRecentlyUpdatedRoom(QStringLiteral("all"))->roomcode, QStringLiteral("60"));
    EXPECT_EQ(provider().getMostRecentlyUpdatedRoom(QStringLiteral("100"))->roomcode, QStringLiteral("61"));
    EXPECT_EQ(provider().getMostRecentlyUpdatedRoom(QStringLiteral("300"))->roomcode, QStringLiteral("61"));
}

TEST_F(ChatRegistry, MemberChangesRetitleOnlyTheRoomsTheyAreInAndNotifyOnce) {
    addPoolUser(QStringLiteral("100"), QStringLiteral("7"), QStringLiteral("Me"));
    const UserPtr kim = addPoolUser(QStringLiteral("100"), QStringLiteral("8"), QStringLiteral("Kim"));
    const KorvChatDataPtr cd = addChat(QStringLiteral("55"), QStringLiteral("2"));
    const RoomMainPtr room = cd->heldRoomInfo();
    room->private_ = QStringLiteral("0");
    room->memberCodes = {QStringLiteral("7"), QStringLiteral("8")};

    notified = 0;
    provider()._refreshRoomTitlesAfterBulkSync({QStringLiteral("200/8"), QStringLiteral("100/9")});
    EXPECT_EQ(notified, 0);
    EXPECT_TRUE(room->displayRoomName.isEmpty());

    provider()._refreshRoomTitlesAfterBulkSync({QStringLiteral("100/8")});
    EXPECT_EQ(notified, 1);
    EXPECT_EQ(room->displayRoomName, QStringLiteral("Kim"));

    kim->userName = QStringLiteral("Kim Minji");
    provider()._refreshRoomTitlesForUser(QStringLiteral("200"), QStringLiteral("8"));
    EXPECT_EQ(notified, 1);
    provider()._refreshRoomTitlesForUser(QStringLiteral("100"), QStringLiteral("8"));
    EXPECT_EQ(notified, 2);
    EXPECT_EQ(room->displayRoomName, QStringLiteral("Kim Minji"));

    holdRoom({{"roomcode", "70"}, {"groupcode", "100"}, {"roomtype", "1"}, {"membercodes", Json::array({"7", "8"})}});
    holdRoom({{"roomcode", "71"}, {"groupcode", "100"}, {"roomtype", "1"}, {"membercodes", Json::array({"7"})}});
    EXPECT_EQ(provider()._calculateUserRoomCodesFromRoomStructures(QStringLiteral("8")), (QStringList{"70"}));
}

}  // namespace
