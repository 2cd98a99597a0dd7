#include <gtest/gtest.h>

#include "lib_data/box_sync/box_sync_session.h"
#include "lib_data/box_sync/local_data_epoch.h"
#include "library_statusManager/korv_interface_provider.h"
#include "support/gtest_qt.h"
#include "support/task_runner.h"
#include "support/test_clock.h"

namespace {

using korv::TaskContext;

TEST(BoxSyncSession, StaleRunsAreRefusedAndFreshOnesJoined) {
    const TaskContext outside;
    EXPECT_NO_THROW(ensureBoxSyncMayWrite(outside, 99, QStringLiteral("u2")));

    const std::optional<BoxSyncSession> started = boxFetchStartScope(outside, 4, false, QStringLiteral("u1"));
    ASSERT_TRUE(started);
    const TaskContext run = withBoxSyncSession(outside, *started);
    EXPECT_EQ(boxFetchStartScope(run, 4, false, QStringLiteral("u1")), started);  // the run's own session
    // The box client's own check sees the same session.
    EXPECT_NO_THROW(korv::box_sync::ensureBoxSyncStillValid(withBoxSyncSession(
        outside, BoxSyncSession{KORV_INTERFACE_PROVIDER::instance().loginUserInfo().userCode, korv::box_sync::localDataEpoch()})));
    EXPECT_THROW(korv::box_sync::ensureBoxSyncStillValid(run), korv::box_sync::StaleBoxSyncError);
    EXPECT_NO_THROW(ensureBoxSyncMayWrite(run, 4, QStringLiteral("u1")));

    // A flush later (epoch 6) the run may neither write nor start anything.
    EXPECT_FALSE(boxFetchStartScope(run, 6, false, QStringLiteral("u1")));
    try {
        ensureBoxSyncMayWrite(run, 6, QStringLiteral("u1"));
        ADD_FAILURE() << "no throw";
    } catch (const StaleBoxSyncException& e) {
        EXPECT_EQ(e.toString(),
                  QStringLiteral("StaleBoxSyncException(BoxSyncSession(user=u1, epoch=4) → now user=u1, epoch=6)"));
    }
    EXPECT_THROW(ensureBoxSyncMayWrite(run, 4, QStringLiteral("u2")), StaleBoxSyncException);
    // An inner session shadows the outer one for its own subtree only.
    const TaskContext inner = withBoxSyncSession(run, *boxFetchStartScope(outside, 6, false, QStringLiteral("u1")));
    EXPECT_NO_THROW(ensureBoxSyncMayWrite(inner, 6, QStringLiteral("u1")));

    for (const QString& user : {QString(), QStringLiteral("0")}) EXPECT_FALSE(boxFetchAllowed(false, user));
    EXPECT_FALSE(boxFetchAllowed(true, QStringLiteral("u1")));
    EXPECT_FALSE(boxFetchStartScope(outside, 4, true, QStringLiteral("u1")));

    EXPECT_EQ(boxPoolSingleFlightKey(false, 3, QString(), QStringLiteral("u7")), QStringLiteral("u7@3/_all_"));
    EXPECT_EQ(boxPoolSingleFlightKey(false, 3, QStringLiteral("0"), QStringLiteral("u7")), QStringLiteral("u7@3/_all_"));
    EXPECT_EQ(boxPoolSingleFlightKey(true, 3, QStringLiteral("g2"), QStringLiteral("u7")),
              QStringLiteral("u7@3/g2/automatic"));
    EXPECT_TRUE(inBoxChangeRefresh(asBoxChangeRefresh(outside)));
    EXPECT_FALSE(inBoxChangeRefresh(run));
}

TEST(BoxSyncSession, EpochWatchersCompleteOnTheNextBumpOnly) {
    const qint64 before = localDataEpoch();
    const korv::SignalPtr a = watchLocalDataEpochChange();
    const korv::SignalPtr b = watchLocalDataEpochChange();
    const korv::SignalPtr dropped = watchLocalDataEpochChange();
    unwatchLocalDataEpochChange(dropped);
    korv::SignalPtr late;
    a->onComplete([&](const korv::Signal::Result&) { late = watchLocalDataEpochChange(); });
    bumpLocalDataEpoch();
    EXPECT_EQ(localDataEpoch(), before + 1);
    EXPECT_TRUE(a->isCompleted());
    EXPECT_TRUE(b->isCompleted());
    EXPECT_FALSE(dropped->isCompleted());
    ASSERT_TRUE(late);
    EXPECT_FALSE(late->isCompleted());
    bumpLocalDataEpoch();
    EXPECT_TRUE(late->isCompleted());
    EXPECT_FALSE(dropped->isCompleted());
}

TEST(BoxSyncSession, WorkAfterAPendingSyncWaitsAtMostAMinute) {
    korvtest::TestClock clock;
    QStringList errors;
    int ran = 0;
    const auto onError = [&](const QString& e) { errors << e; };
    const auto work = [&]() -> QCoro::Task<void> {
        ++ran;
        co_return;
    };
    EXPECT_FALSE(scheduleAfterPendingAllSync(onError, nullptr, work));

    const korv::SignalPtr never = korv::Signal::create();
    const korv::SignalPtr done = scheduleAfterPendingAllSync(onError, never, work);
    ASSERT_TRUE(done);
    clock.advance(std::chrono::seconds(59));
    korvtest::processEvents();
    EXPECT_EQ(ran, 0);
    clock.advance(std::chrono::seconds(1));
    ASSERT_TRUE(korvtest::waitUntil([&] { return done->isCompleted(); }));
    EXPECT_EQ(ran, 1);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].contains(QStringLiteral("60")));

    const korv::SignalPtr failing = korv::Signal::create();
    const korv::SignalPtr second = scheduleAfterPendingAllSync(onError, failing, work);
    failing->fail(std::make_exception_ptr(std::runtime_error("sync broke")));
    ASSERT_TRUE(korvtest::waitUntil([&] { return second->isCompleted(); }));
    EXPECT_EQ(ran, 2);
    EXPECT_EQ(errors.last(), QStringLiteral("sync broke"));
}

}  // namespace
