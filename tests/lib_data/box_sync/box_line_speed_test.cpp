// The line meter and the time-left estimate, on a clock the test drives.
#include <gtest/gtest.h>

#include "lib_data/box_sync/box_line_speed.h"
#include "support/test_clock.h"

namespace box_line_speed_test {
using namespace korv::box_sync;
using namespace std::chrono_literals;

const BoxRequestKey kIdle{1, 0};

// Keeps one request open (so the meter samples every second) and, each
// second, receives `bytes` in 300 ms on a request of its own.
struct SteadyLine {
    korvtest::TestClock& clock;
    BoxLineSpeedMeter& meter;
    int second = 0;

    void start() { meter.requestStarted(kIdle); }
    void runSeconds(int n, qint64 bytes) {
        for (int i = 0; i < n; ++i, ++second) {
            const BoxRequestKey key{2, second};
            clock.advance(100ms);
            meter.requestStarted(key);
            meter.noteBytes(bytes, key, bytes);
            clock.advance(300ms);
            meter.requestEnded(key);
            clock.advance(600ms);
        }
    }
};

TEST(BoxLineSpeedMeter, RatesOnlyFromTheFifthSampleAndIgnoresThinTicks) {
    const struct {
        qint64 bytesPerSecond;
        int ratedAfterSeconds;  // the first tick's 300 ms only counts from 32768 bytes
        BoxLineState rating;
    } cases[] = {
        {40960, 5, BoxLineState::slow},       // 40960 × 8 ÷ 300 ≈ 1092 kbit/s
        {20480, 6, BoxLineState::verySlow},   // no first sample, then ≈ 546 kbit/s
        {100000, 5, BoxLineState::smooth},    // ≈ 2667 kbit/s
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytesPerSecond);
        korvtest::TestClock clock;
        BoxLineSpeedMeter meter;
        SteadyLine line{clock, meter};
        line.start();
        line.runSeconds(c.ratedAfterSeconds - 1, c.bytesPerSecond);
        clock.advance(100ms);
        EXPECT_EQ(meter.state(), std::nullopt);
        clock.advance(900ms);
        line.runSeconds(1, c.bytesPerSecond);
        EXPECT_EQ(meter.state(), c.rating);
        EXPECT_TRUE(meter.flowing());
    }
}

TEST(BoxLineSpeedMeter, SlowHeadersDropTheRatingAndASilentLineIsStalled) {
    korvtest::TestClock clock;
    BoxLineSpeedMeter meter;
    SteadyLine line{clock, meter};
    line.start();
    line.runSeconds(5, 100000);
    ASSERT_EQ(meter.state(), BoxLineState::smooth);
    meter.noteHeaderWait(1500);
    meter.noteHeaderWait(1400);
    EXPECT_EQ(meter.headerWaitMedianMs(), std::nullopt);
    meter.noteHeaderWait(100);
    EXPECT_EQ(meter.headerWaitMedianMs(), 1400);
    EXPECT_EQ(meter.state(), BoxLineState::slow);

    // Nothing arrives for five seconds while a request has been open that long.
    clock.advance(5100ms);
    EXPECT_FALSE(meter.flowing());
    EXPECT_EQ(meter.state(), BoxLineState::stalled);
    meter.requestEnded(kIdle);
    EXPECT_EQ(meter.state(), std::nullopt);
}

TEST(BoxLineSpeedMeter, RatesAreBoundedBelowInTime) {
    korvtest::TestClock clock;
    BoxLineSpeedMeter meter;
    const BoxRequestKey key{3, 1};
    meter.requestStarted(key);
    meter.bodyStarted(key);
    clock.advance(20ms);
    meter.noteBytes(51200, key, 51200);
    meter.requestEnded(key);
    // Received in 20 ms, counted as 100 ms.
    EXPECT_EQ(meter.wireKbps(), 4096);
    // Two seconds into the episode the bytes are spread over two seconds, later over five.
    clock.advance(1980ms);
    EXPECT_EQ(meter.bytesPerSecond(), 25600);
    meter.noteBytes(-5, key, 0);
    EXPECT_EQ(meter.bytesPerSecond(), 25600);
}

TEST(BoxEtaEstimator, WaitsForSixStepsHoldsItsAnswerAndMovesSmoothly) {
    korvtest::TestClock clock;
    BoxEtaEstimator eta(korv::nowMicros());
    const auto step = [&](std::chrono::seconds took) {
        clock.advance(took);
        eta.noteStepEnded(true);
    };
    for (int i = 0; i < 5; ++i) step(10s);
    EXPECT_EQ(eta.estimate(1000, true, BoxLineState::slow, std::nullopt, 5, 20), std::nullopt);
    step(10s);
    EXPECT_EQ(eta.perStepSeconds(), 10.0);
    EXPECT_EQ(eta.estimate(1000, false, BoxLineState::slow, std::nullopt, 6, 16), std::nullopt);
    // Ten steps left at ten seconds.
    EXPECT_EQ(eta.estimate(1000, true, BoxLineState::slow, std::nullopt, 6, 16), 100);
    // Reused for five seconds, whatever changed.
    clock.advance(4s);
    EXPECT_EQ(eta.estimate(1000, true, BoxLineState::slow, 50000, 6, 16), 100);
    // Then 0.7 of the last and 0.3 of the new: 300 s raw gives 160 s.
    clock.advance(1s);
    EXPECT_EQ(eta.estimate(1000, true, BoxLineState::slow, std::nullopt, 6, 36), 160);
    // A jump is held to twice the last estimate.
    clock.advance(5s);
    EXPECT_EQ(eta.estimate(1000, true, BoxLineState::slow, std::nullopt, 6, 206), 320);
    // Done: no estimate, and the next run of numbers starts afresh.
    EXPECT_EQ(eta.estimate(1000, true, BoxLineState::slow, std::nullopt, 16, 16), std::nullopt);
    EXPECT_EQ(eta.estimate(1000, true, BoxLineState::slow, 3000, 6, 16), 103);
}

}  // namespace box_line_speed_test
