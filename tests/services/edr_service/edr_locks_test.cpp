// Edit locks on the loopback record server and their renewal on the test clock.
#include "services/edr_service/edr_fixture.h"

#include "services/edr_service/edr_lock_service.h"
#include "support/test_clock.h"

using korv::Json;
using namespace std::chrono_literals;

namespace korvtest {
namespace {

class EdrLocksTest : public EdrTest {
protected:
    void TearDown() override {
        EdrLockRenewalManager::instance().stopAllRenewals();
        EdrTest::TearDown();
    }
    int lockCalls() const { return rest.count(QStringLiteral("api/edr/redis/lock")); }
    // Lets a started tick reach the server.
    void settle(int calls) { EXPECT_TRUE(waitUntil([&] { return lockCalls() == calls; })) << calls; }
};

TEST_F(EdrLocksTest, LocksNameTheSignedInUserAndReportTheOwnerOfARefusal) {
    EdrLockService locks;
    const LockResult mine = run(locks.lockFinal(QStringLiteral("12"), QStringLiteral("345")));
    EXPECT_TRUE(mine.success);
    EXPECT_EQ(rest.lastCall(QStringLiteral("api/edr/redis/lock")).body.dump(),
              R"({"edrdatascope":"EDR_FINAL","edrdatano":"12_345","usercode":"7"})");

    store.lockOwners.insert(QStringLiteral("EDR_TAB:9"), QStringLiteral("9"));
    const LockResult taken = run(locks.lockTab(QStringLiteral("9")));
    EXPECT_FALSE(taken.success);
    EXPECT_EQ(taken.currentlockowner, QStringLiteral("9"));

    struct Case {
        const char* what;
        Response answer;
        std::optional<QString> message;
    };
    const Case cases[] = {
        {"400", Response::json(Json{{"success", true}}, 400), QStringLiteral("input 매개변수 오류")},
        {"502", Response::json(Json{{"success", true}}, 502), QStringLiteral("네트워크/서버 오류")},
        {"no success member", Response::json(Json{{"message", "?"}}), QStringLiteral("?")},
    };
    for (const Case& c : cases) {
        rest.enqueue(QStringLiteral("api/edr/redis/lock"), c.answer);
        const LockResult r = run(locks.lockMain(QStringLiteral("5")));
        EXPECT_FALSE(r.success) << c.what;
        EXPECT_EQ(r.message, c.message) << c.what;
    }
    rest.enqueue(QStringLiteral("api/edr/redis/lock"), Response::json(Json{{"success", "true"}}));
    try {
        run(locks.lockMain(QStringLiteral("5")));
        ADD_FAILURE() << "a text success was read";
    } catch (const EdrLockError& e) {
        EXPECT_STREQ(e.what(), "lockMain 실패");
    }
    EXPECT_TRUE(run(locks.unlockFinal(QStringLiteral("12"), QStringLiteral("345"))).success);
    EXPECT_FALSE(store.lockOwners.contains(QStringLiteral("EDR_FINAL:12_345")));
}

TEST_F(EdrLocksTest, RenewalsTickEverySixtySecondsUntilStopped) {
    TestClock clock;
    auto& renewals = EdrLockRenewalManager::instance();
    renewals.startLockRenewal(QStringLiteral("9"), EdrDataScope::EDR_TAB);
    clock.advance(59s);
    EXPECT_EQ(lockCalls(), 0);
    clock.advance(1s);
    settle(1);
    EXPECT_EQ(rest.lastCall(QStringLiteral("api/edr/redis/lock")).text("edrdatano"), QStringLiteral("9"));

    // A second start replaces the first: the next tick is 60 s after it.
    clock.advance(30s);
    renewals.startLockRenewal(QStringLiteral("9"), EdrDataScope::EDR_TAB);
    EXPECT_EQ(renewals.renewalCount(), 1);
    clock.advance(59s);
    EXPECT_EQ(lockCalls(), 1);
    clock.advance(1s);
    settle(2);

    // Refused by another holder, it keeps ticking.
    store.lockOwners.insert(QStringLiteral("EDR_TAB:9"), QStringLiteral("9"));
    clock.advance(60s);
    settle(3);
    clock.advance(60s);
    settle(4);

    renewals.startLockRenewal(std::nullopt, EdrDataScope::EDR_FINAL, QStringLiteral("31"), QStringLiteral("1002"));
    renewals.startLockRenewal(QStringLiteral("x"), EdrDataScope::EDR_ACTIVITY_CONTENT);
    EXPECT_TRUE(renewals.isRenewing(QStringLiteral("EDR_FINAL:31_1002")));
    renewals.stopAllRenewals();
    EXPECT_EQ(renewals.renewalCount(), 0);
    clock.advance(10min);
    EXPECT_EQ(lockCalls(), 4);
}

TEST_F(EdrLocksTest, ARenewalWithoutItsCodesStartsNothing) {
    auto& renewals = EdrLockRenewalManager::instance();
    try {
        renewals.startLockRenewal(std::nullopt, EdrDataScope::EDR_TAB);
        ADD_FAILURE();
    } catch (const std::invalid_argument& e) {
        EXPECT_EQ(QString::fromUtf8(e.what()), QStringLiteral("EDR_TAB은 edrDataNo가 필요합니다."));
    }
    try {
        renewals.startLockRenewal(std::nullopt, EdrDataScope::EDR_FINAL, QStringLiteral("31"));
        ADD_FAILURE();
    } catch (const std::invalid_argument& e) {
        EXPECT_EQ(QString::fromUtf8(e.what()), QStringLiteral("EDR_FINAL은 sectionNo, studentCode가 필요합니다."));
    }
    EXPECT_EQ(renewals.renewalCount(), 0);
    // Stopping what does not run only logs.
    EXPECT_NO_THROW(renewals.stopLockRenewal(QStringLiteral("9"), EdrDataScope::EDR_SECTION));
}

}  // namespace
}  // namespace korvtest
