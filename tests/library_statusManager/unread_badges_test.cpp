// The unread badges over the real room pools: the current group's public and
// personal counts, one group's count, the other groups' count and the total,
// and when the provider publishes and notifies.
#include <QSignalSpy>
#include <gtest/gtest.h>

#include "library_statusManager/badge_provider.h"
#include "models/korv_chat_data.h"
#include "models/room_main.h"
#include "support/chat_pool_fixture.h"

namespace {

class UnreadBadges : public korvtest::ChatPoolTest {
protected:
    void SetUp() override {
        ChatPoolTest::SetUp();
        Badgeprovider::instance().clearAllData();
    }
    void TearDown() override {
        Badgeprovider::instance().clearAllData();
        ChatPoolTest::TearDown();
    }
    static KorvChatDataPtr room(const QString& code, const QString& type, const QString& group, int unread,
                                bool deleted = false) {
        const KorvChatDataPtr cd = addChat(code, type, group);
        cd->serverUnreads = unread;
        cd->heldRoomInfo()->isDeleted = deleted;
        return cd;
    }
};

TEST_F(UnreadBadges, CountsOverTwoThousandRoomsMatchAPlainSum) {
    // 2,000 rooms in 20 groups of both types; every 13th deleted, every 11th with a negative count.
    int groupPublic = 0, groupPersonal = 0, total = 0, others = 0;
    for (int i = 0; i < 2000; ++i) {
        const QString group = QString::number(100 + (i % 40) / 2);
        const QString type = (i % 2 == 0) ? QStringLiteral("1") : QStringLiteral("2");
        const int unread = (i % 11 == 0) ? -3 : 1 + i % 5;
        const bool deleted = i % 13 == 0;
        room(QStringLiteral("R%1").arg(i), type, group, unread, deleted);
        if (deleted) continue;
        const int counted = std::max(0, unread);
        total += counted;
        if (group == QLatin1String("100")) {
            (type == QLatin1String("1") ? groupPublic : groupPersonal) += counted;
        } else {
            others += counted;
        }
    }
    ASSERT_GT(groupPublic, 0);
    ASSERT_GT(groupPersonal, 0);
    Badgeprovider& badges = Badgeprovider::instance();
    EXPECT_EQ(badges.getUnreadCountFromGroupCode(QStringLiteral("100"), KORVROOMTYPE::public_), groupPublic);
    EXPECT_EQ(badges.getUnreadCountFromGroupCode(QStringLiteral("100"), KORVROOMTYPE::personal), groupPersonal);
    EXPECT_EQ(badges.getUnreadCountFromGroupCode(QStringLiteral("100"), KORVROOMTYPE::roomAll),
              groupPublic + groupPersonal);
    EXPECT_EQ(badges.getUnReadFullCount(), total);
    EXPECT_EQ(badges.otherGroupsUnreads(QStringLiteral("100")), others);
    EXPECT_EQ(badges.getUnreadCountFromGroupCode(QStringLiteral("add_group"), KORVROOMTYPE::roomAll), 0);
    EXPECT_EQ(badges.getUnreadCountFromGroupCode(QStringLiteral("0"), KORVROOMTYPE::roomAll), 0);

    // The signed-in user's current group is "100": its counts are published with the total.
    EXPECT_TRUE(badges.updateBddgeCount(QStringLiteral("test")));
    EXPECT_EQ(badges.publicCount(), groupPublic);
    EXPECT_EQ(badges.personalCount(), groupPersonal);
    EXPECT_EQ(badges.totalCount(), total);
    EXPECT_FALSE(badges.updateBddgeCount(QStringLiteral("test")));
}

TEST_F(UnreadBadges, PublishingAndNotifyingFollowForceAndUseNotify) {
    Badgeprovider& badges = Badgeprovider::instance();
    QSignalSpy heard(&badges, &Badgeprovider::changed);
    const KorvChatDataPtr r = room(QStringLiteral("R1"), QStringLiteral("1"), QStringLiteral("100"), 2);
    room(QStringLiteral("R2"), QStringLiteral("2"), QStringLiteral("200"), 3);

    // Counts published without a word to listeners.
    EXPECT_TRUE(badges.updateBddgeCount(QStringLiteral("quiet"), false, std::nullopt, std::nullopt, false));
    EXPECT_EQ(badges.publicCount(), 2);
    EXPECT_EQ(badges.totalCount(), 5);
    EXPECT_EQ(heard.count(), 0);
    // Nothing changed: no change, no word; with force both.
    EXPECT_FALSE(badges.updateBddgeCount(QStringLiteral("same")));
    EXPECT_EQ(heard.count(), 0);
    EXPECT_TRUE(badges.updateBddgeCount(QStringLiteral("forced"), true));
    EXPECT_EQ(heard.count(), 1);
    // The total already stored: the app badge changes nothing.
    EXPECT_EQ(badges.setAppBadgeCount(QStringLiteral("after")), 0);
    EXPECT_EQ(heard.count(), 1);

    // On the group list (current group "0") the group counts stay; the total moves.
    signIn(QStringLiteral("7"), QStringLiteral("0"), QStringLiteral("1"));
    r->serverUnreads = 0;
    EXPECT_TRUE(badges.updateBddgeCount(QStringLiteral("group list")));
    EXPECT_EQ(badges.publicCount(), 2);
    EXPECT_EQ(badges.totalCount(), 3);
    EXPECT_EQ(heard.count(), 2);
    EXPECT_FALSE(badges.updateBddgeCount(QStringLiteral("group list again")));
}

}  // namespace
