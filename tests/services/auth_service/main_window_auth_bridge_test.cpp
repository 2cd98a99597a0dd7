// A sub-window's token from the main window: the cache and its two freshness
// limits, a broken channel, and the main window's refusal of callers the
// channel has not authenticated.
#include "auth_fixture.h"

#include "lib_data/http_helpers/http_client_with_timeout.h"
#include "services/auth_service/main_window_auth_bridge.h"
#include "services/multi_window/multi_window_channel.h"
#include "services/multi_window/window_scope_registry.h"

using namespace korv;
using namespace std::chrono_literals;

class BridgeTest : public AuthTest {
protected:
    void SetUp() override {
        AuthTest::SetUp();
        MainWindowAuthBridge::clearCache();
        mainHub = std::make_shared<MultiWindowHandlerHub>(true);
        channel = std::make_shared<InProcessWindowChannel>(7, mainHub);
        MultiWindowChannel::setInstance(channel);
        // Window 7 is the signed-in account's group box window.
        MultiWindowHandlerHub::accountCode = [] { return QStringLiteral("u1"); };
        boxTicket = WindowScopeRegistry::issue(QStringLiteral("[\"u1\",\"g1\"]"), QStringLiteral("group_box_window"),
                                               WindowScope{.account = "u1", .group = "g1"});
        WindowScopeRegistry::attach(boxTicket, 7);
        // The main window's store (the same process here) holds a valid token.
        TokenStore::enableRefreshForPrimaryEngine();
        loadSeeded(QStringLiteral("acc-main"), QStringLiteral("ref"), 1h);
    }
    void TearDown() override {
        MultiWindowChannel::setInstance(nullptr);
        WindowScopeRegistry::resetForTesting();
        MultiWindowHandlerHub::accountCode = {};
        MainWindowAuthBridge::clearCache();
        KORV_INTERFACE_PROVIDER::instance().setSubWindow(false);
        AuthTest::TearDown();
    }
    std::optional<QString> token() { return korvtest::runTask(MainWindowAuthBridge::getToken()); }

    std::shared_ptr<MultiWindowHandlerHub> mainHub;
    std::shared_ptr<InProcessWindowChannel> channel;
    WindowTicketPtr boxTicket;
};

TEST_F(BridgeTest, CachesATokenFor180SecondsAndNoTokenFor15) {
    EXPECT_EQ(token(), QStringLiteral("acc-main"));
    clock.advance(100s);
    EXPECT_EQ(token(), QStringLiteral("acc-main"));
    EXPECT_EQ(channel->callCount, 1);
    clock.advance(81s);
    EXPECT_EQ(token(), QStringLiteral("acc-main"));
    EXPECT_EQ(channel->callCount, 2);

    korvtest::runTask(store().clear());
    MainWindowAuthBridge::clearCache();
    EXPECT_EQ(token(), std::nullopt);
    clock.advance(14s);
    EXPECT_EQ(token(), std::nullopt);
    EXPECT_EQ(channel->callCount, 3);
    clock.advance(1s);
    token();
    EXPECT_EQ(channel->callCount, 4);
}

TEST_F(BridgeTest, BrokenChannelFallsBackToTheLastTokenHoweverOld) {
    EXPECT_EQ(token(), QStringLiteral("acc-main"));
    channel->broken = true;
    clock.advance(1h);
    EXPECT_EQ(token(), QStringLiteral("acc-main"));
    EXPECT_TRUE(logMentions(QStringLiteral("메인 토큰 요청 실패: ")));
}

TEST_F(BridgeTest, MainWindowAnswersOnlyProvenBoxWindowsOfTheSignedInAccountAndNeverLogsTheToken) {
    const auto ask = [&](WindowCaller caller) {
        return korvtest::runTask(mainHub->handle(caller, QStringLiteral("getAuthToken"), Json()));
    };
    const WindowKind box = WindowKind::boxWindow;
    EXPECT_EQ(ask({7, true, box}), Json("acc-main"));
    EXPECT_TRUE(ask({7, false, box}).is_null());                    // identity not proven by the channel
    EXPECT_TRUE(ask({0, true, box}).is_null());                     // not a sub-window
    EXPECT_TRUE(ask({8, true, box}).is_null());                     // no ticket bound to this window
    EXPECT_TRUE(ask({7, true, WindowKind::toolWindow}).is_null());  // tool windows never get it
    MultiWindowHandlerHub subHub(false);                            // a sub-window's engine never answers
    EXPECT_TRUE(korvtest::runTask(subHub.handle({7, true, box}, QStringLiteral("getAuthToken"), Json())).is_null());
    // Another account signed in: the window's ticket no longer proves anything.
    MultiWindowHandlerHub::accountCode = [] { return QStringLiteral("u2"); };
    EXPECT_TRUE(ask({7, true, box}).is_null());
    MultiWindowHandlerHub::accountCode = [] { return QStringLiteral("u1"); };
    for (const auto& line : logLines) EXPECT_FALSE(line.contains(QLatin1String("acc-main"))) << line.toStdString();

    // An unauthenticated channel yields no token for the sub-window.
    MultiWindowChannel::setInstance(std::make_shared<InProcessWindowChannel>(7, mainHub, false));
    EXPECT_EQ(token(), std::nullopt);
}

TEST_F(BridgeTest, SubWindowRequestsCarryTheMainWindowsToken) {
    KORV_INTERFACE_PROVIDER::instance().setSubWindow(true);
    server.route("GET", QStringLiteral("/getgroup"), [](const korvtest::RecordedRequest&) {
        return korvtest::Response::json(Json::object());
    });
    HttpClientWithTimeout client(SharedHttpTransport::clientForWrapper(), 30s);
    korvtest::runTask([&]() -> QCoro::Task<void> {
        co_await bodyOf(co_await client.send(http::makeRequest("GET", server.url(QStringLiteral("/getgroup")))));
    }());
    EXPECT_EQ(server.requestsTo(QStringLiteral("/getgroup")).first().header("authorization"),
              QByteArray("Bearer acc-main"));
    EXPECT_EQ(refreshRequests(), 0);
}
