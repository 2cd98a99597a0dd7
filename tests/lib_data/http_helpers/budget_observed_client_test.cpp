// Every exchange of the budget-observed client becomes a sample: its outcome
// class, its elapsed time without the queue wait, and background exclusion.
#include "transport_fixture.h"

#include "lib_data/http_helpers/budget_observed_client.h"

using namespace korv;
using namespace std::chrono_literals;

class BudgetClientTest : public TransportTest {
protected:
    void SetUp() override {
        TransportTest::SetUp();
        NetworkBudget::resetForTesting();
    }
    NetworkBudget& budget() { return NetworkBudget::instance(); }
    std::shared_ptr<BudgetObservedClient> client() {
        return std::make_shared<BudgetObservedClient>(SharedHttpTransport::clientForWrapper(), 30s);
    }
};

TEST_F(BudgetClientTest, OutcomeOfAnAnswer) {
    struct Case {
        int status;
        const char* kind;  // synthetic failure kind, or null
        NetworkOutcome outcome;
    };
    const Case cases[] = {
        {200, nullptr, NetworkOutcome::ok},         {500, nullptr, NetworkOutcome::ok},
        {404, nullptr, NetworkOutcome::ok},         {408, nullptr, NetworkOutcome::timeout},
        {503, nullptr, NetworkOutcome::networkError}, {408, "timeout", NetworkOutcome::timeout},
        {408, "aborted_deadline", NetworkOutcome::timeout}, {503, "network_error", NetworkOutcome::networkError},
        {408, "cancelled_queued", NetworkOutcome::networkError},
    };
    for (const auto& c : cases) {
        http::StreamedResponse r;
        r.statusCode = c.status;
        if (c.kind) r.headers.set("x-korvani-transport-failure", c.kind);
        EXPECT_EQ(BudgetObservedClient::_outcomeOf(r), c.outcome) << c.status << " " << (c.kind ? c.kind : "");
    }
}

TEST_F(BudgetClientTest, ServerErrorsAreFastOkSamplesFailuresAreNetworkErrors) {
    server.route("GET", QStringLiteral("/getroom"), [](const korvtest::RecordedRequest&) {
        return korvtest::Response::json(korv::Json{{"x", std::string(20000, 'a')}}, 500);
    });
    server.route("GET", QStringLiteral("/gone"), [](const korvtest::RecordedRequest&) {
        korvtest::Response r;
        r.closeBeforeHead = true;
        return r;
    });
    auto c = client();
    call(c, get(QStringLiteral("/getroom")));
    ASSERT_EQ(budget().samples.size(), 1);
    const auto s = budget().samples.last();
    EXPECT_EQ(s.label, QStringLiteral("getroom"));
    EXPECT_EQ(s.outcome, NetworkOutcome::ok);
    EXPECT_TRUE(s.isFast());
    EXPECT_GT(s.responseBytes.value_or(0), 20000);

    call(c, get(QStringLiteral("/gone")));
    ASSERT_EQ(budget().samples.size(), 2);
    EXPECT_EQ(budget().samples.last().outcome, NetworkOutcome::networkError);
    EXPECT_EQ(budget().samples.last().label, QStringLiteral("gone"));
}

TEST_F(BudgetClientTest, RequestStartedInTheBackgroundIsLeftOut) {
    server.route("GET", QStringLiteral("/getroom"), [](const korvtest::RecordedRequest&) {
        auto r = korvtest::Response::json(korv::Json::object());
        r.delayBeforeHead = 50ms;
        return r;
    });
    budget().noteAppLifecycle(AppLifecycleState::hidden);
    auto c = client();
    auto pending = startDetached(sendTask(c, get(QStringLiteral("/getroom"))));
    budget().noteAppLifecycle(AppLifecycleState::resumed);  // back before the answer
    ASSERT_TRUE(korvtest::waitUntil([&] { return pending->isCompleted(); }));
    EXPECT_TRUE(budget().samples.isEmpty());
    EXPECT_EQ(budget().excludedBackground, 1);
}
