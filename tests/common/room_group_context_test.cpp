#include <gtest/gtest.h>

#include "common/room_group_context.h"
#include "support/gtest_qt.h"
#include "support/session_fixture.h"
#include "support/task_runner.h"
#include "support/test_clock.h"

namespace {

using korv::Json;
using namespace room_group_context;
using namespace std::chrono_literals;

class RoomGroupContextTest : public korvtest::SessionTest {
protected:
    void SetUp() override {
        SessionTest::SetUp();
        signIn(QStringLiteral("7"), QStringLiteral("100"), QStringLiteral("1"));
        current = addGroup(QStringLiteral("100"), GroupType::SCH_HIGH, true);
        current->available_time_start = QStringLiteral("00:00");
        current->available_time_end = QStringLiteral("00:01");
    }
    static RoomMain room(const char* groupCode, const char* privateKind = "0") {
        return RoomMain::fromJson(Json{{"groupcode", groupCode}, {"roomcode", "5"}, {"private", privateKind}});
    }
    GroupMainPtr current;
};

TEST_F(RoomGroupContextTest, RoomsWithoutAGroupUseTheCurrentOne) {
    for (const char* code : {"", "0"}) {
        const RoomMain r = room(code);
        EXPECT_FALSE(hasRoomGroupCode(r));
        EXPECT_EQ(meInRoom(r), KORV_INTERFACE_PROVIDER::instance().loginUserPtr());
        EXPECT_EQ(roomGroupOf(r), current);
        EXPECT_EQ(roomGroupCodeOf(r), QStringLiteral("100"));
    }
}

TEST_F(RoomGroupContextTest, AnUnloadedGroupGrantsNoRole) {
    korvtest::TestClock clock(korvtest::TestClock::defaultStart() + 12h);
    const RoomMain r = room("200");
    EXPECT_EQ(roomGroupOf(r), nullptr);
    EXPECT_EQ(roomGroupOrCurrent(r), current);
    const auto detached = roomGroupOrDetached(r);
    EXPECT_EQ(detached->groupCode, QStringLiteral("200"));
    EXPECT_FALSE(detached->isGroupAdmin);
    EXPECT_NE(roomGroupOrDetached(r), detached);  // a new one each time

    const auto me = meInRoom(r);
    EXPECT_EQ(me->userType, QStringLiteral("3"));
    EXPECT_EQ(me->groupCode, QStringLiteral("200"));
    EXPECT_FALSE(isTeacherInRoom(r));
    EXPECT_FALSE(isRoomGroupAdmin(r));
    EXPECT_TRUE(isRoomWithinAvailableTime(r));
    EXPECT_FALSE(isJoinedGroupCode(QStringLiteral("200")));

    // One copy per group until the signed-in record changes.
    EXPECT_EQ(meInRoom(r), me);
    EXPECT_TRUE(isLeastPrivilegeRow(me.get()));
    signIn(QStringLiteral("7"), QStringLiteral("100"), QStringLiteral("1"));
    const auto next = meInRoom(r);
    EXPECT_NE(next, me);
    EXPECT_FALSE(isLeastPrivilegeRow(me.get()));
    EXPECT_TRUE(isLeastPrivilegeRow(next.get()));
}

TEST_F(RoomGroupContextTest, JoinedGroupsUseTheRealMemberRow) {
    korvtest::TestClock clock(korvtest::TestClock::defaultStart() + 12h);
    const RoomMain own = room("100");
    EXPECT_EQ(meInRoom(own), KORV_INTERFACE_PROVIDER::instance().loginUserPtr());
    EXPECT_TRUE(isTeacherInRoom(own));
    EXPECT_TRUE(isRoomGroupAdmin(own));
    EXPECT_FALSE(isRoomWithinAvailableTime(own));
    EXPECT_TRUE(isRoomWithinAvailableTime(room("100", "1")));  // a personal room ignores chat hours

    addGroup(QStringLiteral("300"));
    const RoomMain other = room("300");
    EXPECT_TRUE(isLeastPrivilegeRow(meInRoom(other).get()));  // no member row yet
    auto row = addPoolUser(QStringLiteral("300"), QStringLiteral("7"), QStringLiteral("Me in 300"), QStringLiteral("2"));
    EXPECT_EQ(meInRoom(other), row);
    row->del_yn = QStringLiteral("Y");
    EXPECT_TRUE(isLeastPrivilegeRow(meInRoom(other).get()));

    signIn(QStringLiteral("0"), QStringLiteral("100"), QStringLiteral("1"));
    EXPECT_TRUE(isLeastPrivilegeRow(meInGroup(*current).get()));
}

TEST_F(RoomGroupContextTest, EnsureLoadedWaitsForTheGroupThenLoadsMembers) {
    korvtest::TestClock clock;
    auto missing = std::make_shared<RoomMain>(room("400"));
    auto task = ensureRoomGroupLoaded(missing);
    for (int i = 0; i < 5; ++i) clock.advance(300ms);
    korvtest::runTask(std::move(task), 2s);
    EXPECT_TRUE(rest.groupUsersWatermarks.isEmpty());

    auto later = std::make_shared<RoomMain>(room("500"));
    auto waiting = ensureRoomGroupLoaded(later);
    clock.advance(300ms);
    addGroup(QStringLiteral("500"));
    clock.advance(300ms);
    korvtest::runTask(std::move(waiting), 2s);
    EXPECT_EQ(rest.groupUsersWatermarks.size(), 1);  // members fetched once

    addPoolUser(QStringLiteral("500"), QStringLiteral("7"));
    korvtest::runTask(ensureRoomGroupLoaded(later), 2s);
    EXPECT_EQ(rest.groupUsersWatermarks.size(), 1);  // the member row is there already
}

}  // namespace
