// The cold start against a stored session (real database in a temporary
// folder) and the loopback server: the local phase releases the first screen
// from local data, the server phase follows in the background, and a start
// with the server down still shows the local data.
#include <gtest/gtest.h>

#include "lib_data/box_sync/local_data_epoch.h"
#include "library_statusManager/korv_group_provider.h"
#include "library_statusManager/korv_interface_provider.h"
#include "support/cold_start_seed.h"
#include "support/log_capture.h"
#include "support/pools_over_rest_fixture.h"

namespace {

using korvtest::run;

class ColdStart : public korvtest::ChatPoolOverRestTest {
protected:
    void SetUp() override {
        ChatPoolOverRestTest::SetUp();
        provider().setLoginUserInfo(User());
        provider().setAppLaunchProcessing(true, QStringLiteral("test"));
        provider().setLaunched(false, QStringLiteral("test"));
        provider().coldStartHooks = {};
        KORV_GROUP_PROVIDER::instance().clear();
    }
    void TearDown() override {
        // Phase B runs on after the cold start returned; let it end first.
        korvtest::waitUntil([this] {
            clock.advance(std::chrono::seconds(1));
            return !KORV_INTERFACE_PROVIDER::instance().isBackgroundSyncInProgress();
        });
        provider().coldStartHooks = {};
        provider().autoNavTargetRoomCode.clear();
        ChatPoolOverRestTest::TearDown();
    }

    void seed(korvtest::ColdStartSeed s = {}) { korvtest::seedColdStart(*db, s); }

    // What the first screen sees when the overlay goes: held once.
    struct FirstScreen {
        bool seen = false;
        qsizetype messages = 0, publicRooms = 0, personalRooms = 0;
    };
    void watchFirstScreen(FirstScreen& first) {
        QObject::connect(&provider(), &KORV_INTERFACE_PROVIDER::changed, &context, [&first] {
            auto& p = KORV_INTERFACE_PROVIDER::instance();
            if (first.seen || !p.isLaunched() || p.isAppLaunchProcessing()) return;
            first = {true, p.chatMessagePool().size(), p.publicUserChatData().size(), p.personalUserChatData().size()};
            // The chat list's first frame.
            p.completeChatListReady();
        });
    }

    static qsizetype indexOf(const QStringList& lines, const QString& text) {
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (lines[i].contains(text)) return i;
        }
        return -1;
    }

    // Runs the cold start while moving the test clock on, so that the
    // transport's time-outs and retry pauses pass.
    User startWithTimePassing(KORV_INTERFACE_PROVIDER::LoadAppInitOptions options) {
        auto start = korv::startDetached(provider().loadAppInitData(options));
        EXPECT_TRUE(korvtest::waitUntil([&] {
            clock.advance(std::chrono::seconds(1));
            return start->isCompleted();
        }));
        if (start->hasError()) std::rethrow_exception(std::get<2>(start->result()));
        return std::get<1>(start->result());
    }
    bool phaseBEndsWithTimePassing(korvtest::LogCapture& log) {
        return korvtest::waitUntil([&] {
            clock.advance(std::chrono::seconds(1));
            return log.has(QStringLiteral("at=phaseB:end"));
        });
    }

    // Members: the watch outlives the test body (tear-down notifies too).
    FirstScreen firstScreen;
    QObject context;
};

TEST_F(ColdStart, FastStartShowsLocalDataThenSyncsWithTheServerInTheBackground) {
    seed();
    korvtest::LogCapture log;
    FirstScreen& first = firstScreen;
    watchFirstScreen(first);
    provider().prepareChatListReady();

    // A second call while the first runs joins it.
    auto second = korv::startDetached(provider().loadAppInitData({.enableFastStart = true}));
    const User user = run(provider().loadAppInitData({.enableFastStart = true}));
    ASSERT_TRUE(korvtest::waitUntil([&] { return second->isCompleted(); }));
    EXPECT_EQ(user.userCode, "7");
    EXPECT_EQ(std::get<1>(second->result()).userCode, "7");
    EXPECT_EQ(log.count(QStringLiteral("[COLD_START] Phase A 시작")), 1);

    // The first screen had every stored message and the rooms of the stored groups.
    ASSERT_TRUE(first.seen);
    EXPECT_EQ(first.messages, 20000);
    EXPECT_EQ(first.publicRooms, 250);
    EXPECT_EQ(first.personalRooms, 250);
    EXPECT_TRUE(provider().isLoginState());
    EXPECT_EQ(KORV_GROUP_PROVIDER::instance().userGroups().size(), 5);

    // The list was ready before the 300-ms limit: no clock moved, and the wait returns at once.
    auto wait = korv::startDetached([]() -> QCoro::Task<korv::Unit> {
        co_await KORV_INTERFACE_PROVIDER::instance().waitForChatListReady();
        co_return korv::Unit{};
    }());
    EXPECT_TRUE(wait->isCompleted());

    ASSERT_TRUE(korvtest::waitUntil([&] { return log.has(QStringLiteral("at=phaseB:end")); }));
    const QStringList lines = log.matching(QStringLiteral("[STARTUP_TIMING] win=main "));
    const QStringList order = {QStringLiteral("gate isAppLaunchProcessing=true"), QStringLiteral("phaseA laps: "),
                               QStringLiteral("gate isLaunched=true t="),     QStringLiteral("gate isAppLaunchProcessing=false t="),
                               QStringLiteral("at=phaseB:start"),             QStringLiteral("phaseB laps: ")};
    qsizetype previous = -1;
    for (const QString& step : order) {
        const qsizetype at = indexOf(lines, step);
        EXPECT_GT(at, previous) << step.toStdString();
        previous = at;
    }
    // The one message sync of the local phase ran before the overlay went.
    EXPECT_LT(indexOf(log.lines, QStringLiteral("[COLD_START] Phase A 메시지풀")),
              indexOf(log.lines, QStringLiteral("at=phaseA:done")));
    EXPECT_FALSE(provider().isBackgroundSyncInProgress());
    EXPECT_TRUE(provider().groupMaxMsgCodes.isEmpty());
}

TEST_F(ColdStart, ServerDownStillShowsTheLocalDataAndEndsTheServerPhase) {
    seed({.groups = 2, .rooms = 20, .messages = 200, .poolUsers = 10});
    // Nothing listens there: every request is refused.
    korv::AppSettings::instance().setValue(korv::AppSettings::kRestPort, 1);
    korvtest::LogCapture log;
    FirstScreen& first = firstScreen;
    watchFirstScreen(first);
    const int epoch = provider().backgroundSyncEpoch();

    const User user = startWithTimePassing({.enableFastStart = true});
    EXPECT_EQ(user.userCode, "7");
    ASSERT_TRUE(first.seen);
    EXPECT_EQ(first.messages, 200);
    EXPECT_EQ(first.publicRooms + first.personalRooms, 20);
    EXPECT_TRUE(log.has(QStringLiteral("[COLD_START] Phase A 완료")));

    ASSERT_TRUE(phaseBEndsWithTimePassing(log));
    EXPECT_TRUE(log.has(QStringLiteral("phaseB laps: ")));
    EXPECT_FALSE(provider().isBackgroundSyncInProgress());
    EXPECT_EQ(provider().backgroundSyncEpoch(), epoch + 2);
    // Local data stay in place.
    EXPECT_EQ(provider().chatMessagePool().size(), 200);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM korv_room")), 20);
}

TEST_F(ColdStart, NoStoredUserAnswersTheBlankUserAndReleasesWaiters) {
    korvtest::LogCapture log;
    const User user = run(provider().loadAppInitData({.enableFastStart = true}));
    EXPECT_EQ(user.userCode, "0");
    EXPECT_FALSE(provider().isAppLaunchProcessing());
    EXPECT_TRUE(log.has(QStringLiteral("at=loadAppInitData:no-login-user")));
    EXPECT_FALSE(log.has(QStringLiteral("Phase B")));
    run(provider().waitForLoadAppInitDone());
}

TEST_F(ColdStart, AFailingStepIsLoggedAndStartUpGoesOn) {
    seed({.groups = 2, .rooms = 10, .messages = 50, .poolUsers = 4});
    korvtest::LogCapture log;
    provider().coldStartHooks.restoreBoxPoolFromLocal = []() -> QCoro::Task<std::pair<int, int>> {
        throw std::runtime_error("box table unreadable");
        co_return std::pair<int, int>{};
    };
    const User user = startWithTimePassing({.enableFastStart = true});
    EXPECT_EQ(user.userCode, "7");
    EXPECT_TRUE(log.has(QStringLiteral("[COLD_START] Phase A 박스풀 로컬 복원 실패: box table unreadable")));
    EXPECT_TRUE(provider().isLaunched());
    EXPECT_FALSE(provider().isAppLaunchProcessing());
}

TEST_F(ColdStart, AFlushDuringTheServerPhaseKeepsItsRowsOut) {
    seed({.groups = 2, .rooms = 10, .messages = 50, .poolUsers = 4});
    korvtest::LogCapture log;
    startWithTimePassing({.enableFastStart = true});
    // The server phase waits on the network now; a logout flushes the rooms.
    ASSERT_TRUE(provider().isBackgroundSyncInProgress());
    bumpLocalDataEpoch();
    sql().execute("DELETE FROM korv_room");
    ASSERT_TRUE(phaseBEndsWithTimePassing(log));
    EXPECT_TRUE(log.has(QStringLiteral("[COLD_START] Phase B 중단")));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM korv_room")), 0);
}

}  // namespace
