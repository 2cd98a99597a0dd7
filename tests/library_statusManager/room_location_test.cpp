// Where the user is: the room in view, the room last focused, the deep-link
// target with its 30-second life, and what the real-time link reads of them
// through the session core's sink.
#include <gtest/gtest.h>

#include "support/change_counter.h"

#include "library_statusManager/korv_interface_provider.h"
#include "library_statusManager/session_core_sinks.h"
#include "models/room_main.h"
#include "support/log_capture.h"
#include "support/test_clock.h"

using namespace std::chrono_literals;

namespace {

KORV_INTERFACE_PROVIDER& locSession() { return KORV_INTERFACE_PROVIDER::instance(); }

class WhereTheUserIs : public ::testing::Test {
protected:
    void TearDown() override {
        locSession().leaveAnchoredRoom(presence);
        locSession().leaveAnchoredRoom(other);
        locSession().mountedChatScreenRoom = {};
        locSession().clearPendingDeepLinkPresence(QStringLiteral("test end"));
        locSession().setAutoNavigationFlag(false);
    }
    static KORV_INTERFACE_PROVIDER::Location at(const char* group, const char* room) {
        return {{QStringLiteral("groupcode"), QString::fromLatin1(group)},
                {QStringLiteral("roomcode"), QString::fromLatin1(room)}};
    }
    int presenceA = 0, presenceB = 0;
    const void* presence = &presenceA;
    const void* other = &presenceB;
    korvtest::TestClock clock;
};

}  // namespace

TEST_F(WhereTheUserIs, TheDeepLinkTargetLivesThirtySecondsAndIsTakenOnce) {
    struct Case {
        std::chrono::microseconds age;
        bool taken;
    };
    for (const Case& c : {Case{0us, true}, Case{30s, true}, Case{30'000'001us, false}, Case{30'100ms, false}}) {
        locSession().setPendingDeepLinkPresence(QStringLiteral("100"), QStringLiteral("55"));
        clock.advance(c.age);
        const auto target = locSession().takeValidPendingDeepLinkPresence();
        EXPECT_EQ(target.has_value(), c.taken) << c.age.count();
        if (target) EXPECT_EQ(*target, at("100", "55"));
        // Either way the target is gone: consumed or expired.
        EXPECT_FALSE(locSession().takeValidPendingDeepLinkPresence());
    }
}

TEST_F(WhereTheUserIs, AnInvalidTargetClearsTheEarlierOne) {
    korvtest::LogCapture log;
    locSession().setPendingDeepLinkPresence(QStringLiteral("100"), QStringLiteral("55"));
    locSession().setPendingDeepLinkPresence(QStringLiteral("0"), QStringLiteral("56"));
    EXPECT_TRUE(log.has(QStringLiteral("[pendingDeepLink] clear — invalid target g=0 r=56")));
    EXPECT_FALSE(locSession().takeValidPendingDeepLinkPresence());
    locSession().setPendingDeepLinkPresence(QStringLiteral("100"), QString());
    EXPECT_FALSE(locSession().takeValidPendingDeepLinkPresence());
}

TEST_F(WhereTheUserIs, TheLinkTakesTheTargetAndTheRoomInViewThroughItsSink) {
    SessionCoreSink sink;
    locSession().setPendingDeepLinkPresence(QStringLiteral("100"), QStringLiteral("55"));
    const auto target = sink.takeValidPendingDeepLinkPresence();
    ASSERT_TRUE(target);
    EXPECT_EQ(target->groupcode, QStringLiteral("100"));
    EXPECT_EQ(target->roomcode, QStringLiteral("55"));
    EXPECT_FALSE(sink.takeValidPendingDeepLinkPresence());

    EXPECT_FALSE(sink.currentActiveChatRoomLocation());
    EXPECT_EQ(sink.currentRoomCode(), QString());
    locSession().enterRoomPresence(QStringLiteral("100"), QStringLiteral("56"), presence);
    ASSERT_TRUE(sink.currentActiveChatRoomLocation());
    EXPECT_EQ(sink.currentActiveChatRoomLocation()->roomcode, QStringLiteral("56"));
    EXPECT_EQ(sink.currentRoomCode(), QStringLiteral("56"));
}

TEST_F(WhereTheUserIs, TheActiveAndAnchoredRooms) {
    EXPECT_FALSE(currentActiveChatRoomLocation());
    EXPECT_FALSE(isChatRoomMounted());
    locSession().enterRoomPresence(QStringLiteral("100"), QStringLiteral("55"), presence);
    EXPECT_EQ(currentActiveChatRoomLocation(), at("100", "55"));
    EXPECT_TRUE(isChatRoomMounted());
    // The active room code alone decides.
    EXPECT_TRUE(isUserInChatRoom(QStringLiteral("200"), QStringLiteral("55")));
    EXPECT_FALSE(isUserInChatRoom(QStringLiteral("100"), QStringLiteral("56")));

    // Another controller leaving changes nothing.
    locSession().leaveRoomPresence(other);
    EXPECT_EQ(currentActiveChatRoomLocation(), at("100", "55"));
    // The app goes to the background: the active room goes, the anchored stays.
    locSession().leaveRoomPresence(presence);
    EXPECT_FALSE(currentActiveChatRoomLocation());
    EXPECT_EQ(currentAnchoredChatRoomLocation(), at("100", "55"));
    locSession().leaveAnchoredRoom(presence);
    EXPECT_FALSE(currentAnchoredChatRoomLocation());

    // The legacy chat screen's room stands in when no presence is active.
    auto room = std::make_shared<RoomMain>(RoomMain::fromJson({{"groupcode", "100"}, {"roomcode", "57"}}));
    locSession().mountedChatScreenRoom = [room] { return room; };
    EXPECT_EQ(currentAnchoredChatRoomLocation(), at("100", "57"));
    EXPECT_TRUE(isChatRoomMounted());
    EXPECT_TRUE(isUserInChatRoom(QStringLiteral("100"), QStringLiteral("57")));
    EXPECT_FALSE(isUserInChatRoom(QStringLiteral("200"), QStringLiteral("57")));
}

TEST_F(WhereTheUserIs, TheAutoNavigationFlagNotifiesOnlyOnAChange) {
    korvtest::ChangeCounter changed(&locSession(), &KORV_INTERFACE_PROVIDER::changed);
    locSession().setAutoNavigationFlag(false);
    EXPECT_EQ(changed.count(), 0);
    locSession().setAutoNavigationFlag(true);
    locSession().setAutoNavigationFlag(true);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(locSession().autoNavigationFlag());
}
