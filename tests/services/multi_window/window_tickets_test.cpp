// Window tickets: one grant per window, authorised only for the window it is
// bound to and the signed-in account, revoked before windows close.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "platform/async.h"
#include "services/multi_window/group_box_window.h"
#include "services/multi_window/window_scope_registry.h"
#include "support/task_runner.h"

class WindowTicketsTest : public ::testing::Test {
protected:
    void TearDown() override {
        WindowScopeRegistry::resetForTesting();
        WindowScopeRegistry::setCloser({});
        WindowScopeRegistry::setLog({});
    }
    static WindowScope scope(const QString& account, const QString& group = QString()) {
        WindowScope s{.account = account};
        if (!group.isEmpty()) s.group = group;
        return s;
    }
};

TEST_F(WindowTicketsTest, OneTicketPerGrantAndNoneWithoutARealAccount) {
    const auto a = WindowScopeRegistry::issue("photo1", "media_viewer", scope("u1"));
    EXPECT_EQ(a->token.size(), 32);
    EXPECT_EQ(WindowScopeRegistry::issue("photo1", "media_viewer", scope("u1")), a);
    EXPECT_NE(WindowScopeRegistry::issue("photo2", "media_viewer", scope("u1"))->token, a->token);
    WindowScopeRegistry::discard(a);
    EXPECT_FALSE(WindowScopeRegistry::isLive(a));
    EXPECT_FALSE(WindowScopeRegistry::attach(a, 3));
    EXPECT_FALSE(a->windowId.has_value());
    EXPECT_NE(WindowScopeRegistry::issue("photo1", "media_viewer", scope("u1"))->token, a->token);
    for (const QString account : {"", "0"}) {
        EXPECT_THROW(WindowScopeRegistry::issue("x", "media_viewer", scope(account)), std::invalid_argument);
    }
}

TEST_F(WindowTicketsTest, AuthorisesOnlyTheBoundWindowOfTheSignedInAccount) {
    const auto t = WindowScopeRegistry::issue("photo", "media_viewer", scope("u1"));
    EXPECT_EQ(WindowScopeRegistry::authorize("u1", 4, t->token), nullptr);
    EXPECT_EQ(WindowScopeRegistry::refusalCode(t->token), "window_not_bound");
    ASSERT_TRUE(WindowScopeRegistry::attach(t, 4));
    EXPECT_EQ(WindowScopeRegistry::authorize("u1", 4, t->token), t);
    EXPECT_EQ(WindowScopeRegistry::authorize("u1", 5, t->token), nullptr);  // another window quoting it
    EXPECT_EQ(WindowScopeRegistry::authorize("u2", 4, t->token), nullptr);  // another account signed in
    EXPECT_EQ(WindowScopeRegistry::authorize("0", 4, t->token), nullptr);
    EXPECT_EQ(WindowScopeRegistry::authorize("u1", 4, QString()), nullptr);
    EXPECT_EQ(WindowScopeRegistry::refusalCode(t->token), "window_not_authorized");
    EXPECT_EQ(WindowScopeRegistry::refusalCode("ffff"), "window_not_authorized");
}

TEST_F(WindowTicketsTest, GroupSwitchSparesTicketsThatAskForItAndLogoutRevokesAllFirst) {
    QStringList closed;
    bool liveWhenClosed = true;
    WindowTicketPtr boxWindow;
    WindowScopeRegistry::setCloser([&](int id, WindowCloseReason reason) -> QCoro::Task<void> {
        liveWhenClosed = liveWhenClosed && WindowScopeRegistry::isLive(boxWindow);
        closed << QString::number(id) + QLatin1Char(':') + windowCloseReasonName(reason);
        co_return;
    });
    QStringList log;
    WindowScopeRegistry::setLog([&](const QString& line) { log << line; });
    boxWindow = WindowScopeRegistry::issue("[\"u1\",\"g1\"]", "group_box_window", scope("u1", "g1"),
                                           {.closeOnGroupSwitch = false, .receivesToolPush = false});
    WindowScopeRegistry::attach(boxWindow, 1);
    const auto viewer = WindowScopeRegistry::issue("p", "media_viewer", scope("u1", "g1"));
    WindowScopeRegistry::attach(viewer, 2);
    const auto unbound = WindowScopeRegistry::issue("q", "media_viewer", scope("u1", "g1"));

    EXPECT_EQ(korvtest::runTask(WindowScopeRegistry::invalidate({.group = "g9"}, WindowCloseReason::groupSwitch)), 0);
    EXPECT_TRUE(log.isEmpty());
    EXPECT_EQ(korvtest::runTask(WindowScopeRegistry::invalidate({.group = "g1"}, WindowCloseReason::groupSwitch)), 2);
    EXPECT_EQ(closed, QStringList{"2:groupSwitch"});  // the unbound one is revoked, nothing to close
    EXPECT_TRUE(WindowScopeRegistry::isLive(boxWindow));
    EXPECT_FALSE(WindowScopeRegistry::isLive(unbound));
    EXPECT_EQ(log.value(0), "창 무효화 groupSwitch match(account=false, group=g1, room=null, box=null) 수=2");

    EXPECT_EQ(korvtest::runTask(WindowScopeRegistry::invalidate({}, WindowCloseReason::logout)), 1);
    EXPECT_EQ(closed.last(), "1:logout");
    EXPECT_FALSE(liveWhenClosed);  // revoked before its window was closed
    EXPECT_EQ(boxWindow->closeReason, WindowCloseReason::logout);
}

TEST_F(WindowTicketsTest, ACloseThatNeverEndsHoldsInvalidateForAboutOneSecond) {
    WindowScopeRegistry::setCloser([](int, WindowCloseReason) -> QCoro::Task<void> {
        co_await korv::Signal::create()->wait();  // never completes
    });
    WindowScopeRegistry::attach(WindowScopeRegistry::issue("p", "media_viewer", scope("u1")), 2);
    QStringList log;
    WindowScopeRegistry::setLog([&](const QString& line) { log << line; });
    EXPECT_EQ(korvtest::runTask(WindowScopeRegistry::invalidate({}, WindowCloseReason::logout), std::chrono::seconds(5)), 1);
    EXPECT_TRUE(log.last().startsWith("창 닫기 실패·지연 id=2 ")) << log.last().toStdString();
}

TEST_F(WindowTicketsTest, PruneKeepsTicketsBoundWhileTheListingWasAwaited) {
    const auto gone = WindowScopeRegistry::issue("a", "media_viewer", scope("u1"));
    WindowScopeRegistry::attach(gone, 3);
    const auto late = WindowScopeRegistry::issue("b", "media_viewer", scope("u1"));
    const auto unbound = WindowScopeRegistry::issue("c", "media_viewer", scope("u1"));
    korvtest::runTask(WindowScopeRegistry::pruneLive([&]() -> QCoro::Task<QList<int>> {
        WindowScopeRegistry::attach(late, 9);  // bound while the host was asked
        co_return QList<int>{};
    }));
    EXPECT_FALSE(WindowScopeRegistry::isLive(gone));
    EXPECT_FALSE(gone->revoked);  // removed, not revoked
    EXPECT_TRUE(WindowScopeRegistry::isLive(late));
    EXPECT_TRUE(WindowScopeRegistry::isLive(unbound));
}

TEST(GroupBoxWindowFrame, MinimumHeightNeverComesFromAnEmptyRange) {
    struct Case {
        double view, expected;
    };
    for (const Case c : {Case{1080, 960}, Case{720, 640}, Case{600, 960.0 * 600 / 1080}, Case{540, 512},
                         Case{300, 512}, Case{2000, 960}}) {
        EXPECT_NEAR(groupBoxMinimumHeight(c.view), c.expected, 0.05) << c.view;
    }
}

TEST(GroupBoxWindowFrame, TheWindowIsCentredInTheWorkAreaAndNeverBelowItsMinimum) {
    struct Case {
        QRect area, geometry;
        QSize minimum;
    };
    for (const Case& c : {Case{{0, 0, 1920, 1080}, {240, 28, 1440, 1024}, {960, 960}},
                          Case{{0, 0, 1280, 1000}, {0, 0, 1280, 1000}, {960, 889}},
                          Case{{100, 50, 800, 500}, {100, 50, 960, 512}, {960, 512}}}) {
        const GroupBoxWindowFrame frame = groupBoxWindowFrame(c.area);
        EXPECT_EQ(frame.geometry, c.geometry) << c.area.width();
        EXPECT_EQ(frame.minimum, c.minimum) << c.area.width();
    }
}
