#include <gtest/gtest.h>

#include "common/submission_deadline_timer.h"
#include "support/scoped_time_zone.h"
#include "support/test_clock.h"

using namespace std::chrono_literals;

namespace {

// A timer on the test clock in a fixed zone, counting its callbacks.
class DeadlineTimer : public ::testing::Test {
protected:
    korvtest::ScopedTimeZone zone{"UTC0"};
    korvtest::TestClock clock;  // 2026-03-02 01:00 UTC: the next local midnight is 23 h away
    SubmissionDeadlineTimer timer;
    int expired = 0;
    int refreshed = 0;

    std::function<void()> onExpired() {
        return [this] { ++expired; };
    }
    std::function<void()> onRefresh() {
        return [this] { ++refreshed; };
    }
    korv::TimePoint in(korv::Micros d) const { return clock.now() + d; }
    void pass(korv::Micros d) { clock.advance(d); }
};

TEST_F(DeadlineTimer, ExpiresOnceAtTheDeadlineAndThenStaysQuiet) {
    timer.watch(in(10s), onExpired(), onRefresh());
    pass(9s);
    EXPECT_EQ(expired, 0);
    pass(1s);
    EXPECT_EQ(expired, 1);
    EXPECT_EQ(refreshed, 1);
    EXPECT_FALSE(timer.isArmed());
    pass(48h);
    EXPECT_EQ(expired, 1);
    EXPECT_EQ(refreshed, 1);
}

TEST_F(DeadlineTimer, WakesAtEachMidnightOrEveryDayBeforeAFarDeadline) {
    for (const bool atMidnight : {true, false}) {
        SCOPED_TRACE(atMidnight);
        expired = refreshed = 0;
        const korv::TimePoint deadline = in(77h);  // three days ahead, past the third wake-up
        timer.watch(deadline, onExpired(), onRefresh(), atMidnight);
        const korv::Micros first = atMidnight ? korv::Micros(23h) : korv::Micros(24h);
        pass(first - 1s);
        EXPECT_EQ(refreshed, 0);
        pass(1s);
        EXPECT_EQ(refreshed, 1);
        pass(24h);
        EXPECT_EQ(refreshed, 2);
        pass(24h);
        EXPECT_EQ(refreshed, 3);
        EXPECT_EQ(expired, 0);
        pass(deadline - clock.now());
        EXPECT_EQ(expired, 1);
        EXPECT_EQ(refreshed, 4);
        EXPECT_FALSE(timer.isArmed());
        timer.dispose();
    }
}

TEST_F(DeadlineTimer, APastDeadlineNeverExpiresButWakeUpsStillRefresh) {
    timer.watch(in(-1s), onExpired(), onRefresh());
    EXPECT_TRUE(timer.isExpired());
    EXPECT_FALSE(timer.isArmed());
    SubmissionDeadlineTimer::refreshAll();
    timer.didChangeAppLifecycleState(Qt::ApplicationActive);
    timer.didChangeAppLifecycleState(Qt::ApplicationInactive);
    EXPECT_EQ(expired, 0);
    EXPECT_EQ(refreshed, 2);

    // Moved into the future: armed again, and the expiry is reported.
    timer.watch(in(5s), onExpired(), onRefresh());
    EXPECT_TRUE(timer.isArmed());
    pass(5s);
    EXPECT_EQ(expired, 1);
}

TEST_F(DeadlineTimer, TheSameWatchOnlyReplacesTheCallbacks) {
    const korv::TimePoint deadline = in(10s);
    timer.watch(deadline, onExpired(), onRefresh());
    pass(6s);
    int other = 0;
    timer.watch(deadline, [&] { ++other; });
    EXPECT_EQ(clock.pendingTimers(), 1u);
    pass(4s);  // the original arming still fires at 10 s, not at 16 s
    EXPECT_EQ(other, 1);
    EXPECT_EQ(expired, 0);
    EXPECT_EQ(refreshed, 0);
}

TEST_F(DeadlineTimer, WakingAfterSleepingPastTheDeadlineExpiresAtOnce) {
    SubmissionDeadlineTimer second;
    int secondExpired = 0;
    timer.watch(in(10s), onExpired());
    // A callback that disposes another watching timer does not disturb the pass.
    second.watch(in(10s), [&] { ++secondExpired; });
    timer.watch(in(10s), [&] {
        ++expired;
        second.dispose();
    });
    clock.setWallClock(clock.now() + 1h);  // slept: no timer fired
    EXPECT_EQ(expired, 0);
    SubmissionDeadlineTimer::refreshAll();
    EXPECT_EQ(expired, 1);
    EXPECT_EQ(secondExpired, 0);
    EXPECT_FALSE(SubmissionDeadlineTimer::activeTimers().contains(&second));
}

// A provider whose deadline changes.
class DeadlineSource : public QObject {
    Q_OBJECT
public:
    SubmissionDeadlineTimer::Deadline deadline;
Q_SIGNALS:
    void changed();
};

TEST_F(DeadlineTimer, ABoundTimerFollowsItsProviderUntilDisposed) {
    DeadlineSource source;
    source.deadline = in(10s);
    timer.bind(&source, [&] { return source.deadline; }, onExpired());
    EXPECT_TRUE(timer.isArmed());
    source.deadline = in(20s);
    Q_EMIT source.changed();
    pass(10s);
    EXPECT_EQ(expired, 0);
    pass(10s);
    EXPECT_EQ(expired, 1);

    timer.dispose();
    EXPECT_FALSE(SubmissionDeadlineTimer::activeTimers().contains(&timer));
    source.deadline = in(5s);
    Q_EMIT source.changed();
    EXPECT_FALSE(timer.isArmed());
}

}  // namespace

#include "submission_deadline_timer_test.moc"
