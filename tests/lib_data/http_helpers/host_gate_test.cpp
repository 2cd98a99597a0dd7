#include <gtest/gtest.h>

#include <QTcpSocket>

#include "lib_data/http_helpers/host_gate.h"
#include "support/gtest_qt.h"
#include "support/task_runner.h"
#include "support/test_clock.h"

using namespace korv;
using namespace korv::detail;
using namespace std::chrono_literals;

namespace {

class GateTest : public ::testing::Test {
protected:
    using Turn = std::shared_ptr<Completer<Admission>>;

    Turn wait(Kind kind, bool background = false, Micros limit = 25s) {
        return startDetached(gate->waitForTurn(nullptr, background, nullptr, kind, limit, QUrl("https://h/x")));
    }
    // An admitted, dispatched request that holds its connection.
    ExchangePtr running(Kind kind, bool background = false) {
        auto a = gate->tryAdmit(kind);
        EXPECT_TRUE(a.has_value());
        auto ex = gate->dispatch(*a, background, std::nullopt, std::nullopt);
        ex->holdsConnection = true;
        ++gate->busyConnections;
        return ex;
    }
    void fill(int n, Kind kind = Kind::normal) {
        for (int i = 0; i < n; ++i) busy.push_back(running(kind));
    }
    // Ends the oldest running request with a reusable connection.
    void freeOne() {
        auto ex = busy.front();
        busy.erase(busy.begin());
        ex->_end(true);
        korvtest::processEvents();
    }

    korvtest::TestClock clock;
    HostGatePtr gate = HostGate::create();
    std::vector<ExchangePtr> busy;
};

TEST_F(GateTest, NewConnectionsAreCappedAtThreeAndAllConnectionsAtTen) {
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(gate->tryAdmit(Kind::normal)->setup);
    EXPECT_FALSE(gate->tryAdmit(Kind::normal)) << "three set-ups pending: the fourth waits";
    for (int i = 0; i < 3; ++i) gate->cancelAdmission(Admission{Kind::normal, true});

    fill(10);
    EXPECT_EQ(gate->_connections(), 10);
    EXPECT_FALSE(gate->tryAdmit(Kind::normal)) << "ten connections: nothing new is opened";
    auto w = wait(Kind::normal);
    korvtest::processEvents();
    EXPECT_FALSE(w->isCompleted());
    freeOne();
    ASSERT_TRUE(w->isCompleted());
    EXPECT_FALSE(std::get<1>(w->result()).setup) << "it goes on the freed idle connection";
}

TEST_F(GateTest, SendGoesFirstAndNoRequestOvertakesAnEligibleWaiter) {
    fill(10);
    std::vector<Turn> others;
    for (int i = 0; i < 20; ++i) others.push_back(wait(Kind::normal));
    auto send = wait(Kind::send);
    freeOne();
    EXPECT_TRUE(send->isCompleted());
    for (auto& o : others) EXPECT_FALSE(o->isCompleted());

    // An idle connection exists, but a waiter could take it: no bypass.
    gate->idleTokens.push_back(gate->clockMs());
    gate->enqueue(std::make_shared<Waiter>(Waiter{Kind::normal, false, steadyNow(), Completer<Admission>::create()}));
    EXPECT_FALSE(gate->tryAdmit(Kind::normal));
}

TEST_F(GateTest, CapsPerKind) {
    fill(7);
    fill(3, Kind::chatSync);
    auto normal = wait(Kind::normal);
    auto fourthSync = wait(Kind::chatSync);
    freeOne();
    EXPECT_TRUE(normal->isCompleted());
    EXPECT_FALSE(fourthSync->isCompleted()) << "a fourth chat sync waits while another kind could go";
    freeOne();
    EXPECT_TRUE(fourthSync->isCompleted()) << "with nothing else waiting it goes";

    HostGatePtr uploads = HostGate::create();
    gate = uploads;
    busy.clear();
    fill(2, Kind::upload);
    gate->idleTokens.push_back(gate->clockMs());
    EXPECT_FALSE(gate->tryAdmit(Kind::upload)) << "a third upload waits even with an idle connection";
    EXPECT_TRUE(gate->tryAdmit(Kind::normal));
}

TEST_F(GateTest, BackgroundWaitersAreNotStarved) {
    fill(10);
    auto bg = wait(Kind::normal, true);
    clock.advance(2900ms);
    std::vector<Turn> fg;
    for (int i = 0; i < 5; ++i) fg.push_back(wait(Kind::normal));
    for (int i = 0; i < 4; ++i) freeOne();
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(fg[i]->isCompleted()) << i;
    EXPECT_FALSE(bg->isCompleted()) << "queued 2.9 s ago: does not overtake";
    clock.advance(100ms);
    freeOne();
    EXPECT_TRUE(bg->isCompleted()) << "after three foreground picks, a 3 s old background waiter goes";
    EXPECT_FALSE(fg[4]->isCompleted());
    EXPECT_EQ(gate->foregroundStreak, 0);

    // Only background waiters: the oldest goes.
    auto b1 = wait(Kind::normal, true);
    auto b2 = wait(Kind::normal, true);
    freeOne();  // fg[4] first: foreground
    freeOne();
    EXPECT_TRUE(b1->isCompleted());
    EXPECT_FALSE(b2->isCompleted());
}

TEST_F(GateTest, IdleTokensExpireJustBeforeTheClientIdleTimeout) {
    fill(2);
    freeOne();
    clock.advance(59699ms);
    auto reuse = gate->tryAdmit(Kind::normal);
    ASSERT_TRUE(reuse);
    EXPECT_FALSE(reuse->setup);
    freeOne();
    clock.advance(59700ms);
    EXPECT_EQ(gate->_idle(), 0);
    EXPECT_TRUE(gate->tryAdmit(Kind::normal)->setup);
}

TEST_F(GateTest, WaiterThatGivesUpAfterBeingChosenReturnsItsAdmission) {
    fill(10);
    auto w = wait(Kind::normal, false, 1s);
    auto ex = busy.front();
    busy.erase(busy.begin());
    clock.advance(500ms);
    const qint64 stamp = gate->clockMs();
    ex->_end(true);  // chosen; woken on the next turn of the loop
    EXPECT_TRUE(gate->idleTokens.empty());
    clock.advance(500ms);  // its wait runs out first
    ASSERT_TRUE(w->hasError());
    EXPECT_THROW(std::rethrow_exception(std::get<2>(w->result())), TimeoutException);
    ASSERT_EQ(gate->idleTokens.size(), 1u);
    EXPECT_EQ(gate->idleTokens.front(), stamp) << "the token goes back with its first stamp";
    EXPECT_EQ(gate->reuseAdmissions, 0);
}

TEST_F(GateTest, QueueWaitEndsAtItsLimitOrOnCancel) {
    fill(10);
    auto w = wait(Kind::normal, false, 25s);
    clock.advance(24s);
    EXPECT_FALSE(w->isCompleted());
    clock.advance(1s);
    ASSERT_TRUE(w->hasError());
    try {
        std::rethrow_exception(std::get<2>(w->result()));
    } catch (const TimeoutException& e) {
        EXPECT_EQ(e.message(), "호스트당 연결 대기 상한");
    }
    auto cancel = Signal::create();
    auto c = startDetached(gate->waitForTurn(nullptr, false, cancel, Kind::normal, 25s, QUrl("https://h/a/b")));
    cancel->complete(Unit{});
    ASSERT_TRUE(c->hasError());
    EXPECT_EQ(errorText(std::get<2>(c->result())), "QueueCancelledException: 줄에서 취소됨(보내지 않음) /a/b");
    EXPECT_TRUE(gate->waiters.empty());
}

// Set-ups with connect actions the test completes by hand.
class SetupTest : public GateTest {
protected:
    std::function<http::ConnectionTask()> connect() {
        return [this] {
            auto c = Completer<http::SocketPtr>::create();
            pending.push_back(c);
            return http::ConnectionTask{c, [c] {
                                            c->fail(std::make_exception_ptr(SocketException("cancelled below")));
                                        }};
        };
    }
    static http::SocketPtr socket() { return http::adoptSocket(new QTcpSocket()); }
    static QString failure(const http::ConnectionTask& t) {
        if (!t.socket->hasError()) return {};
        return errorText(std::get<2>(t.socket->result()));
    }
    ExchangePtr setupExchange(bool background = false, std::optional<SteadyPoint> deadline = std::nullopt,
                              Kind kind = Kind::normal) {
        auto a = gate->_admit(kind, true);
        auto ex = gate->dispatch(a, background, deadline, std::nullopt);
        ex->withOurAbort(http::makeRequest("GET", QUrl("https://h/x")));
        return ex;
    }
    std::vector<std::shared_ptr<Completer<http::SocketPtr>>> pending;
};

TEST_F(SetupTest, FourthSetUpParksUntilASlotFreesAndItsWaitIsCounted) {
    std::vector<http::ConnectionTask> tasks;
    auto mark = std::make_shared<ConnectionMark>();
    for (int i = 0; i < 4; ++i) tasks.push_back(gate->openSetup(nullptr, i == 3 ? mark : nullptr, connect()));
    EXPECT_EQ(pending.size(), 3u);
    EXPECT_EQ(gate->setupsInFlight, 3);
    EXPECT_TRUE(mark->parked);
    clock.advance(2s);
    EXPECT_EQ(mark->queueWaitMs(), 2000) << "read while parked, the wait so far counts";
    pending[0]->complete(socket());
    ASSERT_EQ(pending.size(), 4u) << "the parked set-up starts when the first settles";
    EXPECT_FALSE(mark->parked);
    EXPECT_EQ(mark->queueWaitMs(), 2000);
    EXPECT_EQ(mark->setupWaitMs(), 2000);
    pending[3]->complete(socket());
    EXPECT_TRUE(tasks[3].socket->isCompleted() && !tasks[3].socket->hasError());

    // A set-up whose server never answers is cancelled after 30 s and frees its slot.
    clock.advance(30s);
    EXPECT_EQ(failure(tasks[1]), "SocketException: 연결 시도 취소");
    EXPECT_EQ(gate->setupsInFlight, 0);
}

TEST_F(SetupTest, ParkedSetUpCancelledBeforeItStarts) {
    for (int i = 0; i < 3; ++i) gate->openSetup(nullptr, nullptr, connect());
    auto parked = gate->openSetup(nullptr, nullptr, connect());
    parked.cancel();
    EXPECT_EQ(failure(parked), "SocketException: 연결 시도 취소(수립 허가 대기 중)");
    EXPECT_TRUE(gate->parkedSetups.empty());
    pending[0]->complete(socket());
    EXPECT_EQ(pending.size(), 3u) << "a cancelled parked set-up never starts";
}

TEST_F(SetupTest, WaitingRequestMigratesToAFreedIdleConnection) {
    fill(1);
    auto a = setupExchange();
    auto task = gate->openSetup(a, nullptr, connect());
    freeOne();  // its connection goes idle; the migration cancels A's set-up
    ASSERT_TRUE(a->migration.has_value());
    EXPECT_FALSE(a->migration->setup);
    EXPECT_EQ(failure(task), "SocketException: 연결 시도 취소");
    EXPECT_TRUE(gate->idleTokens.empty()) << "the idle connection is reserved for A";
}

TEST_F(SetupTest, NoMigrationForBackgroundLongOrNearlyExpiredRequests) {
    struct Case {
        const char* name;
        bool background;
        std::optional<Micros> left;
        Kind kind;
    };
    for (const Case& c : {Case{"background", true, std::nullopt, Kind::normal},
                          Case{"long", false, std::nullopt, Kind::long_},
                          Case{"under 1 s left", false, 999ms, Kind::normal}}) {
        gate = HostGate::create();
        busy.clear();
        pending.clear();
        fill(1);
        auto ex = setupExchange(c.background, c.left ? std::optional(steadyNow() + *c.left) : std::nullopt, c.kind);
        gate->openSetup(ex, nullptr, connect());
        freeOne();
        EXPECT_FALSE(ex->migration.has_value()) << c.name;
        EXPECT_EQ(gate->idleTokens.size(), 1u) << c.name;
    }
}

TEST_F(SetupTest, ExchangeExpiresAtItsDeadlineOrAfter180s) {
    auto a = gate->dispatch(gate->_admit(Kind::normal, false), false, std::nullopt, std::nullopt);
    auto b = gate->dispatch(gate->_admit(Kind::normal, false), false, std::nullopt, steadyNow() + 10s);
    clock.advance(10s + 49ms);
    EXPECT_FALSE(b->expired);
    clock.advance(1ms);
    EXPECT_TRUE(b->expired);
    EXPECT_TRUE(b->ended);
    clock.advance(170s - 50ms - 1ms);
    EXPECT_FALSE(a->expired);
    clock.advance(1ms);
    EXPECT_TRUE(a->expired);
    EXPECT_TRUE(gate->exchanges.empty());
    EXPECT_TRUE(gate->idleTokens.empty()) << "an expired exchange never leaves a reusable connection";
}

}  // namespace
