#include <gtest/gtest.h>

#include <QObject>

#include "common/korv_clock.h"
#include "support/task_runner.h"
#include "support/test_clock.h"

using namespace std::chrono_literals;

namespace {

// Records whether the code after the wait ran.
QCoro::Task<void> sleeper(QObject* context, korv::Micros delay, bool* resumed) {
    co_await korv::sleepFor(context, delay);
    *resumed = true;
}

}  // namespace

// A wait bound to an object that is destroyed first never resumes, on the
// test clock and on the system clock alike; a live context resumes.
TEST(SleepFor, NeverResumesOnceItsContextIsGone) {
    {
        korvtest::TestClock clock;
        auto* gone = new QObject;
        QObject alive;
        bool goneResumed = false;
        bool aliveResumed = false;
        auto a = sleeper(gone, 10ms, &goneResumed);
        auto b = sleeper(&alive, 10ms, &aliveResumed);
        delete gone;
        clock.advance(20ms);
        EXPECT_FALSE(goneResumed);
        EXPECT_TRUE(aliveResumed);
    }
    {
        auto* gone = new QObject;
        QObject alive;
        bool goneResumed = false;
        bool aliveResumed = false;
        auto a = sleeper(gone, 1ms, &goneResumed);
        delete gone;
        // The later wait on a live context is the marker that the earlier one is past due.
        korvtest::runTask(sleeper(&alive, 30ms, &aliveResumed));
        EXPECT_TRUE(aliveResumed);
        EXPECT_FALSE(goneResumed);
    }
}

TEST(YieldToEventLoop, ResumesOnALiveContextOnly) {
    auto* gone = new QObject;
    QObject alive;
    bool goneResumed = false;
    auto a = [](QObject* c, bool* r) -> QCoro::Task<void> {
        co_await korv::yieldToEventLoop(c);
        *r = true;
    }(gone, &goneResumed);
    delete gone;
    korvtest::runTask(korv::yieldToEventLoop(&alive));
    korvtest::runTask(korv::yieldToEventLoop(&alive));
    EXPECT_FALSE(goneResumed);
}
