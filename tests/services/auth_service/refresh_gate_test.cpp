// The refresh gate against the loopback server's "/api/auth/refresh": single
// flight, back-off, adoption from storage, wait limits and auto-renewal.
#include "auth_fixture.h"

#include "lib_data/http_helpers/http_client_with_timeout.h"

using namespace korv;
using namespace std::chrono_literals;

class RefreshGateTest : public AuthTest {
protected:
    void SetUp() override {
        AuthTest::SetUp();
        TokenStore::enableRefreshForPrimaryEngine();
    }
    std::shared_ptr<Completer<TokenRefreshOutcome>> startGate(bool force = true,
                                                              std::optional<Micros> waitLimit = std::nullopt) {
        return startDetached(store().ensureFreshAccess(QStringLiteral("test"), force, waitLimit));
    }
    TokenRefreshOutcome gate(bool force = true) { return await(startGate(force)); }
};

TEST_F(RefreshGateTest, AThousandCallersWithAnExpiredTokenShareOneExchange) {
    loadSeeded(QStringLiteral("acc-old"), QStringLiteral("ref-old"), -5s);
    routeRefresh([](const korvtest::RecordedRequest&) {
        auto r = rotated("acc-new", "ref-new");
        r.delayBeforeHead = 50ms;
        return r;
    });
    std::vector<std::shared_ptr<Completer<std::optional<QString>>>> callers;
    for (int i = 0; i < 1000; ++i) callers.push_back(startDetached(store().getValidAccessToken()));
    for (auto& c : callers) EXPECT_EQ(await(c), QStringLiteral("acc-new"));
    ASSERT_EQ(refreshRequests(), 1);

    const auto sent = server.requestsTo(QStringLiteral("/api/auth/refresh")).first();
    EXPECT_EQ(sent.jsonBody(), (Json{{"refresh_token", "ref-old"}, {"deviceid", "device-1"}}));
    EXPECT_EQ(sent.header("x-device-id"), QByteArray("device-1"));
    EXPECT_EQ(sent.header("X-Korvani-Version"), QByteArray("2.4.1.+77"));
    EXPECT_FALSE(sent.hasHeader("authorization"));
    EXPECT_EQ(storage->peek(TokenStore::kRefreshKey), QStringLiteral("ref-new"));
    EXPECT_EQ(storage->peek(TokenStore::kAccessKey), QStringLiteral("acc-new"));

    // A request through the request client now carries the new token.
    server.route("GET", QStringLiteral("/api/me"), [](const korvtest::RecordedRequest&) {
        return korvtest::Response::json(Json::object());
    });
    HttpClientWithTimeout client(SharedHttpTransport::clientForWrapper(), 30s);
    korvtest::runTask([&]() -> QCoro::Task<void> {
        auto r = co_await client.send(http::makeRequest("GET", server.url(QStringLiteral("/api/me"))));
        co_await bodyOf(r);
    }());
    EXPECT_EQ(server.requestsTo(QStringLiteral("/api/me")).first().header("authorization"), QByteArray("Bearer acc-new"));
}

TEST_F(RefreshGateTest, TimeoutIsUnconfirmedAndBacksOffFiveSeconds) {
    loadSeeded(QStringLiteral("acc"), QStringLiteral("ref"), -5s);
    routeRefresh([](const korvtest::RecordedRequest&) {
        auto r = rotated("never", "never");
        r.delayBeforeHead = 60s;  // answers long after the exchange gave up
        return r;
    });
    auto first = startGate();
    ASSERT_TRUE(korvtest::waitUntil([&] { return refreshRequests() == 1; }));
    clock.advance(25s);
    EXPECT_EQ(await(first), TokenRefreshOutcome::unconfirmed);
    EXPECT_EQ(store().accessToken, QStringLiteral("acc"));  // tokens kept
    EXPECT_EQ(store().refreshToken, QStringLiteral("ref"));

    clock.advance(4s);
    EXPECT_EQ(gate(), TokenRefreshOutcome::unconfirmed);
    EXPECT_EQ(korvtest::runTask(store().getValidAccessToken()), std::nullopt);
    EXPECT_EQ(refreshRequests(), 1);

    server.clearRoutes();
    routeRefresh([](const korvtest::RecordedRequest&) { return rotated("acc-2", "ref-2"); });
    clock.advance(1s);
    EXPECT_EQ(gate(), TokenRefreshOutcome::fresh);
    EXPECT_EQ(refreshRequests(), 2);
}

TEST_F(RefreshGateTest, RejectedRefreshBacksOffLongerAndConfirmsTheSession) {
    loadSeeded(QStringLiteral("acc"), QStringLiteral("ref"), -5s);
    routeRefresh([](const korvtest::RecordedRequest&) { return korvtest::Response::json(Json::object(), 401); });
    struct Step {
        Micros backoff;
        bool confirmed;
    };
    const Step steps[] = {{30s, false}, {120s, true}, {600s, true}, {600s, true}};
    int expectedRequests = 0;
    for (const auto& step : steps) {
        EXPECT_EQ(gate(), TokenRefreshOutcome::invalid);
        EXPECT_EQ(refreshRequests(), ++expectedRequests);
        EXPECT_EQ(store().sessionConfirmedInvalid, step.confirmed);
        // Inside the back-off the last outcome comes back without a request.
        clock.advance(step.backoff - 1s);
        EXPECT_EQ(gate(), TokenRefreshOutcome::invalid);
        EXPECT_EQ(refreshRequests(), expectedRequests);
        clock.advance(1s);
    }
    EXPECT_EQ(store().accessToken, QStringLiteral("acc"));  // never deleted by a rejection
    EXPECT_EQ(storage->peek(TokenStore::kRefreshKey), QStringLiteral("ref"));

    // A success clears the row.
    server.clearRoutes();
    routeRefresh([](const korvtest::RecordedRequest&) { return rotated("acc-2", "ref-2"); });
    EXPECT_EQ(gate(), TokenRefreshOutcome::fresh);
    EXPECT_FALSE(store().sessionConfirmedInvalid);
}

TEST_F(RefreshGateTest, ForcedCallsReuseARecentSuccessAndWaitLimitsReturnEarly) {
    loadSeeded(QStringLiteral("acc"), QStringLiteral("ref"), -5s);
    routeRefresh([](const korvtest::RecordedRequest&) {
        auto r = rotated("acc-2", "ref-2");
        r.delayBeforeHead = 300ms;
        return r;
    });
    // A caller with a wait limit returns when it passes; the exchange goes on.
    auto patient = startGate(false);
    auto hurried = startGate(true, 10s);
    ASSERT_TRUE(korvtest::waitUntil([&] { return refreshRequests() == 1; }));
    clock.advance(10s);
    EXPECT_EQ(await(hurried), TokenRefreshOutcome::unconfirmed);
    EXPECT_EQ(await(patient), TokenRefreshOutcome::fresh);
    EXPECT_EQ(korvtest::runTask(store().getValidAccessToken()), QStringLiteral("acc-2"));

    // A forced call with a valid token 10 s later reuses the success.
    clock.advance(10s);
    EXPECT_EQ(gate(true), TokenRefreshOutcome::reused);
    EXPECT_EQ(refreshRequests(), 1);
    clock.advance(21s);
    EXPECT_EQ(gate(true), TokenRefreshOutcome::fresh);
    EXPECT_EQ(refreshRequests(), 2);
}

TEST_F(RefreshGateTest, AdoptsANewerSessionFromStorageButNotAnOldOne) {
    loadSeeded(QStringLiteral("acc"), QStringLiteral("ref-mine"), -5s);
    routeRefresh([](const korvtest::RecordedRequest& r) {
        return rotated("acc-for-" + r.jsonBody()["refresh_token"].get<std::string>(), "ref-next");
    });
    // Another process rotated and stored a valid session: no exchange at all.
    seedStorage(QStringLiteral("acc-other"), QStringLiteral("ref-other"), 1h);
    EXPECT_EQ(gate(), TokenRefreshOutcome::reused);
    EXPECT_EQ(store().accessToken, QStringLiteral("acc-other"));
    EXPECT_EQ(refreshRequests(), 0);

    // Storage holds a refresh token this store rotated away earlier: it stays unadopted.
    clock.advance(31s);
    korvtest::runTask(store()._persist(QStringLiteral("acc-x"), QStringLiteral("ref-newest"), -100));
    storage->put(TokenStore::kRefreshKey, QStringLiteral("ref-other"));
    storage->put(TokenStore::kAccessKey, QStringLiteral("acc-other"));
    EXPECT_EQ(gate(), TokenRefreshOutcome::fresh);
    ASSERT_EQ(refreshRequests(), 1);
    EXPECT_EQ(server.requestsTo(QStringLiteral("/api/auth/refresh")).last().jsonBody()["refresh_token"], "ref-newest");
}

TEST_F(RefreshGateTest, RejectionAfterAnotherProcessRotatedExchangesTheAdoptedToken) {
    loadSeeded(QStringLiteral("acc"), QStringLiteral("ref-mine"), -5s);
    routeRefresh([&](const korvtest::RecordedRequest& r) {
        if (r.jsonBody()["refresh_token"] == "ref-mine") {
            // The other process rotates while our exchange is on its way.
            seedStorage(QStringLiteral("acc-other"), QStringLiteral("ref-other"), -1s);
            return korvtest::Response::json(Json::object(), 401);
        }
        return rotated("acc-final", "ref-final");
    });
    EXPECT_EQ(gate(), TokenRefreshOutcome::fresh);
    EXPECT_EQ(refreshRequests(), 2);
    EXPECT_EQ(store().accessToken, QStringLiteral("acc-final"));
    EXPECT_FALSE(store().sessionConfirmedInvalid);
}

TEST_F(RefreshGateTest, AnswerShapes) {
    struct Case {
        const char* name;
        korvtest::Response answer;
        TokenRefreshOutcome outcome;
        qint64 lifetime;                    // when fresh
        std::optional<QString> refreshAfter;  // when fresh
    };
    const Case cases[] = {
        {"numeric text lifetime", rotated("a", "r2", "3600"), TokenRefreshOutcome::fresh, 3600, QStringLiteral("r2")},
        {"number lifetime", rotated("a", "r2", 3600), TokenRefreshOutcome::fresh, 3600, QStringLiteral("r2")},
        {"no new refresh token", rotated("a", ""), TokenRefreshOutcome::fresh, 3600, std::nullopt},
        {"no access token", korvtest::Response::json(Json{{"refresh_token", "r2"}}), TokenRefreshOutcome::unconfirmed, 0, {}},
        {"not JSON", korvtest::Response::text("oops"), TokenRefreshOutcome::unconfirmed, 0, {}},
        {"server error", korvtest::Response::json(Json::object(), 502), TokenRefreshOutcome::unconfirmed, 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        storage = std::make_shared<MemorySecretStore>();
        TokenStore::resetForTesting(storage);
        TokenStore::enableRefreshForPrimaryEngine();
        loadSeeded(QStringLiteral("acc"), QStringLiteral("ref"), -5s);
        server.clearRoutes();
        const auto answer = c.answer;
        routeRefresh([answer](const korvtest::RecordedRequest&) { return answer; });
        EXPECT_EQ(gate(), c.outcome);
        if (c.outcome != TokenRefreshOutcome::fresh) {
            EXPECT_EQ(store().accessToken, QStringLiteral("acc"));
            continue;
        }
        EXPECT_EQ(*store().accessExpiresAt() - nowMicros(), Micros(std::chrono::seconds(c.lifetime)));
        EXPECT_EQ(store().refreshToken, c.refreshAfter);
        EXPECT_EQ(storage->peek(TokenStore::kRefreshKey), c.refreshAfter);
        EXPECT_EQ(storage->peek(TokenStore::kAccessKey), QStringLiteral("a"));
    }
}

TEST_F(RefreshGateTest, AnEngineThatMayNotRefreshOnlyPeeks) {
    TokenStore::resetForTesting(storage);  // refresh not allowed
    seedStorage(QStringLiteral("acc-main"), QStringLiteral("ref"), 1h);
    EXPECT_EQ(gate(), TokenRefreshOutcome::blocked);
    routeRefresh([](const korvtest::RecordedRequest&) { return rotated("x", "y"); });
    seedStorage(QStringLiteral("acc-stale"), QStringLiteral("ref"), -1s);
    korvtest::runTask(store()._loadFromStorage());
    seedStorage(QStringLiteral("acc-main-2"), QStringLiteral("ref"), 1h);
    EXPECT_EQ(korvtest::runTask(store().getValidAccessToken()), QStringLiteral("acc-main-2"));
    EXPECT_EQ(refreshRequests(), 0);
    store().startAutoRenew();
    EXPECT_FALSE(store().isAutoRenewing());
}

namespace {
// Storage whose reads can be held back, to hang an exchange before it is sent.
class HeldStore : public MemorySecretStore {
public:
    SignalPtr hold;
    QCoro::Task<std::optional<QString>> read(QString key) override {
        if (hold) co_await hold->wait();
        co_return co_await MemorySecretStore::read(key);
    }
};
}  // namespace

TEST_F(RefreshGateTest, HardLimitEndsAHungFlight) {
    auto held = std::make_shared<HeldStore>();
    storage = held;
    TokenStore::resetForTesting(storage);
    TokenStore::enableRefreshForPrimaryEngine();
    loadSeeded(QStringLiteral("acc"), QStringLiteral("ref"), -5s);
    routeRefresh([](const korvtest::RecordedRequest&) { return rotated("acc-2", "ref-2"); });
    held->hold = Signal::create();
    auto hung = startGate();
    clock.advance(60s);
    EXPECT_EQ(await(hung), TokenRefreshOutcome::unconfirmed);
    EXPECT_FALSE(store().isRefreshInFlight());
    // After the 5-s back-off a new flight starts instead of waiting on the hung one.
    clock.advance(5s);
    auto next = startGate();
    EXPECT_TRUE(store().isRefreshInFlight());
    held->hold->complete(Unit{});
    held->hold.reset();
    EXPECT_EQ(await(next), TokenRefreshOutcome::fresh);
}

TEST_F(RefreshGateTest, AutoRenewExchangesOnlyWhenExpiryIsNear) {
    loadSeeded(QStringLiteral("acc"), QStringLiteral("ref"), 600s);
    routeRefresh([](const korvtest::RecordedRequest&) { return rotated("acc-2", "ref-2"); });
    store().startAutoRenew();
    clock.advance(240s);  // 360 s left: not yet (the tick decides as the clock fires it)
    EXPECT_FALSE(store().isRefreshInFlight());
    EXPECT_EQ(refreshRequests(), 0);
    clock.advance(240s);  // 120 s left
    ASSERT_TRUE(korvtest::waitUntil([&] { return store().accessToken == QStringLiteral("acc-2"); }));
    EXPECT_EQ(refreshRequests(), 1);
    korvtest::runTask(store().clear());
    EXPECT_FALSE(store().isAutoRenewing());
}
