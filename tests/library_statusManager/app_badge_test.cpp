// The application badge: the unread total over every room, kept by the badge
// provider and shown in the tray only when it changed.
#include <gtest/gtest.h>

#include "lib_data/localization/korv_localization.h"
#include "library_statusManager/badge_provider.h"
#include "models/korv_chat_data.h"
#include "support/chat_pool_fixture.h"

namespace {

class RecordingTray : public AppBadgeTray {
public:
    QList<std::pair<int, QString>> shown;
    void showUnread(int count, const QString& tooltip) override { shown.append({count, tooltip}); }
};

class AppBadge : public korvtest::ChatPoolTest {
protected:
    void SetUp() override {
        ChatPoolTest::SetUp();
        Badgeprovider::instance().clearAllData();
    }
    void TearDown() override {
        Badgeprovider::setSystemTray(nullptr);
        Badgeprovider::instance().clearAllData();
        korv_localization::detail::resetLanguageState();
        ChatPoolTest::TearDown();
    }
    // A room without messages counts what the server last reported.
    static KorvChatDataPtr unreadRoom(const QString& code, const QString& type, const QString& group, int unread) {
        const KorvChatDataPtr cd = addChat(code, type, group);
        cd->serverUnreads = unread;
        return cd;
    }
};

TEST_F(AppBadge, TheTotalCountsEveryGroupAndReachesTheTrayOnlyWhenItChanges) {
    Badgeprovider& badges = Badgeprovider::instance();
    const KorvChatDataPtr mine = unreadRoom(QStringLiteral("55"), QStringLiteral("2"), QStringLiteral("100"), 2);
    unreadRoom(QStringLiteral("56"), QStringLiteral("1"), QStringLiteral("200"), 3);
    unreadRoom(QStringLiteral("57"), QStringLiteral("1"), QStringLiteral("100"), 4)->heldRoomInfo()->isDeleted = true;
    unreadRoom(QStringLiteral("58"), QStringLiteral("2"), QStringLiteral("300"), -2);

    RecordingTray tray;
    Badgeprovider::setSystemTray(&tray);  // shows the kept total at once
    ASSERT_EQ(tray.shown.size(), 1);
    EXPECT_EQ(tray.shown.last().first, 0);

    EXPECT_EQ(badges.setAppBadgeCount(QStringLiteral("test")), 0);
    EXPECT_EQ(badges.totalCount(), 5);
    ASSERT_EQ(tray.shown.size(), 2);
    EXPECT_EQ(tray.shown.last(), std::make_pair(5, Badgeprovider::trayTooltip(5)));
    badges.setAppBadgeCount(QStringLiteral("again"));
    EXPECT_EQ(tray.shown.size(), 2);
    // A chat screen counts everything but its own room.
    EXPECT_EQ(badges.getUnReadFullCount(QStringLiteral("55")), 3);

    // Without a tray the total is still kept.
    Badgeprovider::setSystemTray(nullptr);
    mine->serverUnreads = 0;
    badges.setAppBadgeCount(QStringLiteral("test"));
    EXPECT_EQ(badges.totalCount(), 3);
    EXPECT_EQ(tray.shown.size(), 2);
}

TEST_F(AppBadge, TheTooltipIsTheTaglineOrTheNameWithTheCount) {
    korv_localization::applyForcedLanguage(QStringLiteral("en"));
    EXPECT_EQ(Badgeprovider::trayTooltip(0), korv_localization::getLocalizedLabel(QStringLiteral("korv_copy")));
    EXPECT_EQ(Badgeprovider::trayTooltip(-1), Badgeprovider::trayTooltip(0));
    EXPECT_EQ(Badgeprovider::trayTooltip(3),
              korv_localization::getLocalizedLabel(QStringLiteral("korv")) + QStringLiteral(" (New message 3Items)"));
}

}  // namespace
