// The window bridge between a tool window and its owner, the owner's opening
// and reuse of tool windows, and the group box window launcher; both sides
// run in this process over an in-process channel (the tool window is id 5).
#include <gtest/gtest.h>

#include <QTimer>

#include "models/group_main.h"
#include "models/user.h"
#include "platform/async.h"
#include "services/multi_window/auxiliary_window.h"
#include "services/multi_window/group_box_window.h"
#include "services/multi_window/multi_window_channel.h"
#include "services/multi_window/window_bridge.h"
#include "services/multi_window/window_scope_registry.h"
#include "support/task_runner.h"

using korv::Json;

namespace {
constexpr int kTool = 5;

WindowScope accountScope(const char* account) {
    WindowScope s;
    s.account = QString::fromLatin1(account);
    return s;
}
}  // namespace

class WindowBridgeTest : public ::testing::Test {
protected:
    void SetUp() override {
        setCurrentWindowId(0);
        WindowBridge::currentAccount = [this] { return account; };
        channel = std::make_shared<InProcessWindowChannel>(kTool, mainHub);
        // Calls from the owner to other windows land in this process's hub
        // too, as that window would receive them (sender: the main window).
        channel->otherWindows = [this](int target, QString method, Json args) -> QCoro::Task<Json> {
            callsToWindows.append({target, method});
            if (answerFor) {
                if (auto answer = answerFor(target, method)) co_return *answer;
            }
            const int self = currentWindowId();
            setCurrentWindowId(target);
            Json reply;
            try {
                const WindowCaller caller{0, true, WindowKind::main};
                reply = co_await mainHub->handle(caller, method, args);
            } catch (...) {
                setCurrentWindowId(self);
                throw;
            }
            setCurrentWindowId(self);
            co_return reply;
        };
        MultiWindowChannel::setInstance(channel);
    }
    void TearDown() override {
        MultiWindowChannel::setInstance(nullptr);
        WindowBridge::resetForTesting();
        WindowBridge::currentAccount = {};
        AuxiliaryWindowService::resetForTesting();
        GroupBoxWindowLauncher::resetForTesting();
        GroupBoxWindowLauncher::openingViewHeight = {};
        WindowScopeRegistry::resetForTesting();
        WindowScopeRegistry::setCloser({});
        setCurrentWindowId(0);
    }
    WindowTicketPtr boundTicket(const char* account, int windowId, WindowTicketOptions options = {}) {
        auto ticket = WindowScopeRegistry::issue("room:1", "media_viewer", accountScope(account), options);
        WindowScopeRegistry::attach(ticket, windowId);
        return ticket;
    }
    BridgeResult call(const char* action, Json data = Json::object()) {
        return korvtest::runTask(WindowBridge::call(QString::fromLatin1(action), std::move(data)),
                                 std::chrono::seconds(15));
    }

    QString account = QStringLiteral("u1");
    std::shared_ptr<MultiWindowHandlerHub> mainHub = std::make_shared<MultiWindowHandlerHub>(true);
    std::shared_ptr<InProcessWindowChannel> channel;
    QList<std::pair<int, QString>> callsToWindows;
    // Answers some calls to other windows in place of their hub.
    std::function<std::optional<Json>(int target, const QString& method)> answerFor;
};

TEST_F(WindowBridgeTest, AToolRequestIsAnsweredOnlyForItsBoundWindowAndTheSignedInAccount) {
    WindowBridge::handle(QStringLiteral("media.page"), [](BridgeRequest request) -> QCoro::Task<Json> {
        Json data = Json::object();
        data["account"] = request.ticket->scope.account.toStdString();
        data["asked"] = request.data;
        co_return data;
    });
    EXPECT_EQ(call("media.page").code, QStringLiteral("tool_not_installed"));

    const auto ticket = boundTicket("u1", kTool);
    WindowBridge::installTool(0, ticket->token);
    const BridgeResult ok = call("media.page", Json{{"page", 2}});
    ASSERT_EQ(ok.status, BridgeStatus::ok);
    EXPECT_EQ(ok.data, (Json{{"account", "u1"}, {"asked", {{"page", 2}}}}));

    struct Refusal {
        const char* name;
        std::function<void()> arrange;
        BridgeStatus status;
        const char* code;
    };
    const Refusal refusals[] = {
        {"another account signed in", [&] { account = QStringLiteral("u2"); }, BridgeStatus::refused,
         "window_not_authorized"},
        {"nobody signed in", [&] { account = QStringLiteral("0"); }, BridgeStatus::refused, "window_not_authorized"},
        {"ticket bound to another window", [&] { WindowScopeRegistry::attach(ticket, 8); }, BridgeStatus::refused,
         "window_not_authorized"},
        {"an unknown token", [&] { WindowBridge::installTool(0, QStringLiteral("ab12")); }, BridgeStatus::refused,
         "window_not_authorized"},
        {"no handler for the action", [&] { WindowBridge::unhandle(QStringLiteral("media.page")); },
         BridgeStatus::invalid, "unsupported_auxiliary_action"},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.name);
        r.arrange();
        const BridgeResult result = call("media.page");
        EXPECT_EQ(result.status, r.status);
        EXPECT_EQ(result.code.value_or(QString()).toStdString(), r.code);
        EXPECT_TRUE(result.data.empty());
    }
}

TEST_F(WindowBridgeTest, ARequestBeforeTheBindingIsRetriedUntilTheTicketIsBound) {
    int handled = 0;
    WindowBridge::handle(QStringLiteral("media.status"), [&](BridgeRequest) -> QCoro::Task<Json> {
        ++handled;
        co_return Json::object();
    });
    const auto ticket = WindowScopeRegistry::issue("room:1", "media_viewer", accountScope("u1"));
    WindowBridge::installTool(0, ticket->token);
    int refusedWhileUnbound = 0;
    // The owner binds the window a moment after it started asking.
    QTimer::singleShot(600, [&] { WindowScopeRegistry::attach(ticket, kTool); });
    const int callsBefore = channel->callCount;
    const BridgeResult result = call("media.status");
    refusedWhileUnbound = channel->callCount - callsBefore - 1;
    EXPECT_EQ(result.status, BridgeStatus::ok);
    EXPECT_EQ(handled, 1);
    EXPECT_GE(refusedWhileUnbound, 1);
}

TEST_F(WindowBridgeTest, AHandlerThatOutlivesItsTicketOrSendsTooMuchYieldsNoData) {
    auto release = korv::Signal::create();
    WindowBridge::handle(QStringLiteral("media.page"), [&](BridgeRequest) -> QCoro::Task<Json> {
        co_await release->wait();
        co_return Json{{"secret", "rows"}};
    });
    WindowBridge::handle(QStringLiteral("media.job"), [](BridgeRequest) -> QCoro::Task<Json> {
        co_return Json{{"blob", std::string(70000, 'x')}};
    });
    const auto ticket = boundTicket("u1", kTool);
    WindowBridge::installTool(0, ticket->token);

    auto pending = korv::startDetached(WindowBridge::call(QStringLiteral("media.page")));
    // A logout while the handler works: the reply carries nothing of it.
    korvtest::runTask(WindowScopeRegistry::invalidate(WindowScopeMatch{}, WindowCloseReason::logout));
    release->complete({});
    const BridgeResult revoked = korvtest::runTask(pending->wait());
    EXPECT_EQ(revoked.status, BridgeStatus::refused);
    EXPECT_EQ(revoked.code, QStringLiteral("revoked_during_request"));
    EXPECT_TRUE(revoked.data.empty());

    const auto fresh = boundTicket("u1", kTool);
    WindowBridge::installTool(0, fresh->token);
    const BridgeResult big = call("media.job");
    EXPECT_EQ(big.status, BridgeStatus::refused);
    EXPECT_EQ(big.code, QStringLiteral("reply_too_large"));
}

TEST_F(WindowBridgeTest, PushesReachOnlyLiveBoundToolsThatAskForThemAndOnlyFromTheOwner) {
    WindowBridge::installTool(0, QStringLiteral("t"));
    QList<Json> received;
    WindowBridge::onPush(QStringLiteral("media.changed"),
                         std::make_shared<std::function<void(const Json&)>>([&](const Json& d) { received.append(d); }));
    const auto listening = boundTicket("u1", kTool);
    WindowTicketOptions quiet;
    quiet.receivesToolPush = false;
    const auto deaf = WindowScopeRegistry::issue("box:1", "group_box_window", accountScope("u1"), quiet);
    WindowScopeRegistry::attach(deaf, 6);
    const auto unbound = WindowScopeRegistry::issue("room:2", "media_viewer", accountScope("u1"));

    EXPECT_EQ(korvtest::runTask(WindowBridge::pushTo(QList<WindowTicketPtr>{listening, deaf, unbound}, "media.changed", Json{{"rev", 3}})), 1);
    EXPECT_EQ(received, QList<Json>{(Json{{"rev", 3}})});

    // A push that claims to come from another window is refused.
    const Json push{{"version", 1}, {"action", "bridge.push"}, {"payload", {{"event", "media.changed"}, {"data", Json::object()}}}};
    try {
        korvtest::runTask(AuxiliaryWindowService::handle(push, 7));
        ADD_FAILURE() << "push from a stranger accepted";
    } catch (const WindowCallError& e) {
        EXPECT_EQ(e.code(), QStringLiteral("push_not_from_owner"));
    }
    EXPECT_EQ(received.size(), 1);
}

TEST_F(WindowBridgeTest, BoxRequestsFromChatGoOnlyFromTheMainWindowToTheWindowOfThatAccountAndGroup) {
    WindowBridge::handleFromMain(QStringLiteral("u1"), QStringLiteral("g7"),
                                 [](const Json& data) { return Json{{"opened", data.value("boxcode", "")}}; });
    WindowScope scope = accountScope("u1");
    scope.group = QStringLiteral("g7");
    const auto ask = [&](WindowScope s) {
        return korvtest::runTask(WindowBridge::callAppWindow(9, s, Json{{"boxcode", "b1"}}));
    };
    const BridgeResult ok = ask(scope);
    ASSERT_EQ(ok.status, BridgeStatus::ok);
    EXPECT_EQ(ok.data, (Json{{"opened", "b1"}}));

    WindowScope otherGroup = scope;
    otherGroup.group = QStringLiteral("g8");
    EXPECT_EQ(ask(otherGroup).code, QStringLiteral("app_window_scope_mismatch"));
    EXPECT_EQ(ask(accountScope("u1")).code, QStringLiteral("app_window_scope_mismatch"));

    // Not from the main window: nothing is sent.
    setCurrentWindowId(3);
    const int before = callsToWindows.size();
    EXPECT_EQ(ask(scope).code, QStringLiteral("invalid_app_window"));
    EXPECT_EQ(callsToWindows.size(), before);
}

TEST_F(WindowBridgeTest, ASecondOpenOfAToolReusesItsWindowAndHandsItTheNewItem) {
    std::vector<std::pair<int, Json>> reopened;
    const auto reopen = std::make_shared<AuxiliaryWindowService::Handler::element_type>(
        [&](int sender, Json payload) -> QCoro::Task<Json> {
            reopened.emplace_back(sender, payload);
            co_return Json(true);
        });
    AuxiliaryWindowService::registerAction(QString::fromLatin1(AuxiliaryWindowService::kReopenAction), reopen);
    channel->metrics = WindowFitMetrics{QRectF(0, 0, 1920, 1040), QSizeF(0, 0)};
    const auto specFor = [](const char* title) {
        return [title](const QString& token) {
            AuxiliaryWindowSpec spec;
            spec.kind = QStringLiteral("media_viewer");
            spec.identity = QStringLiteral("room:1");
            spec.title = QString::fromLatin1(title);
            spec.payload = Json{{"bridgeTicket", token.toStdString()}, {"item", title}};
            return spec;
        };
    };
    // Two opens at once make one window.
    channel->createGate = korv::Signal::create();
    auto first = korv::startDetached(WindowBridge::openTool("room:1", accountScope("u1"), specFor("a")));
    auto second = korv::startDetached(WindowBridge::openTool("room:1", accountScope("u1"), specFor("a")));
    channel->createGate->complete({});
    const auto id = korvtest::runTask(first->wait());
    ASSERT_TRUE(id);
    EXPECT_EQ(korvtest::runTask(second->wait()), id);
    EXPECT_EQ(channel->createdArguments.size(), 1);
    EXPECT_EQ(channel->titles[*id], QStringLiteral("a"));
    EXPECT_EQ(channel->frames[*id], (WindowFrame{QRect(460, 145, 1000, 750), QSize(400, 300)}));
    EXPECT_TRUE(channel->shown.contains(*id));
    const auto tickets = WindowScopeRegistry::active(WindowScopeMatch{});
    ASSERT_EQ(tickets.size(), 1);
    EXPECT_EQ(tickets[0]->windowId, id);
    EXPECT_TRUE(reopened.empty());

    // Opened again with another item: the same window comes forward with it.
    channel->shown.clear();
    EXPECT_EQ(korvtest::runTask(WindowBridge::openTool("room:1", accountScope("u1"), specFor("b"))), id);
    EXPECT_EQ(channel->createdArguments.size(), 1);
    EXPECT_EQ(channel->shown, QList<int>{*id});
    ASSERT_EQ(reopened.size(), 1u);
    EXPECT_EQ(reopened[0].second["payload"]["item"], "b");
    EXPECT_EQ(reopened[0].second["title"], "b");

    // Once its window is gone a new one is made.
    channel->openWindows.clear();
    korvtest::runTask(WindowBridge::openTool("room:1", accountScope("u1"), specFor("c")));
    EXPECT_EQ(channel->createdArguments.size(), 2);
    AuxiliaryWindowService::unregisterAction(QString::fromLatin1(AuxiliaryWindowService::kReopenAction), reopen);
}

TEST_F(WindowBridgeTest, AToolRevokedWhileItOpensIsClosedAgain) {
    channel->onCreate = [](int) {
        korv::runDetached(
            []() -> QCoro::Task<void> {
                const WindowScopeMatch everyWindow;
                co_await WindowScopeRegistry::invalidate(everyWindow, WindowCloseReason::logout);
            }(),
            "logout");
    };
    AuxiliaryWindowSpec spec;
    spec.kind = QStringLiteral("media_viewer");
    spec.identity = QStringLiteral("room:1");
    const auto id = korvtest::runTask(
        WindowBridge::openTool("room:1", accountScope("u1"), [&](const QString&) { return spec; }));
    EXPECT_FALSE(id);
    EXPECT_EQ(channel->closedWindows, QList<int>{1});
}

TEST(ToolWindowFrame, OpensCentredInTheWorkAreaAndNeverBelowItsMinimum) {
    struct Case {
        const char* name;
        std::optional<double> contentRatio;
        std::optional<WindowFitMetrics> placement;
        WindowFrame expected;
    };
    const Case cases[] = {
        {"default size, centred", {}, WindowFitMetrics{QRectF(0, 0, 1920, 1040), {}}, {{460, 145, 1000, 750}, {400, 300}}},
        {"kept within a small area", {}, WindowFitMetrics{QRectF(100, 50, 800, 600), {}}, {{100, 50, 800, 600}, {400, 300}}},
        {"a screen shorter than the minimum", {}, WindowFitMetrics{QRectF(0, 0, 1000, 250), {}}, {{0, 0, 1000, 300}, {400, 300}}},
        {"fitted to its content", 16.0 / 9, WindowFitMetrics{QRectF(0, 0, 1920, 1040), QSizeF(16, 39)},
         {{452, 219, 1016, 602}, {320, 240}}},
        {"content too large for the area: default", 1.0, WindowFitMetrics{QRectF(0, 0, 100, 100), QSizeF(90, 90)},
         {{0, 0, 400, 300}, {400, 300}}},
        {"placement unknown", {}, std::nullopt, {{0, 0, 1000, 750}, {400, 300}}},
    };
    for (const Case& c : cases) {
        AuxiliaryWindowSpec spec;
        spec.initialContentAspectRatio = c.contentRatio;
        const WindowFrame frame = AuxiliaryWindowService::initialFrame(spec, c.placement);
        EXPECT_EQ(frame.frame, c.expected.frame) << c.name;
        EXPECT_EQ(frame.minimum, c.expected.minimum) << c.name;
    }
}

// ---- group box window launcher ----------------------------------------------

class GroupBoxLauncherTest : public WindowBridgeTest {
protected:
    void SetUp() override {
        WindowBridgeTest::SetUp();
        GroupBoxWindowLauncher::createDelayMs = 50;
        channel->metrics = WindowFitMetrics{QRectF(0, 0, 1920, 1080), {}};
        WindowScopeRegistry::setCloser([this](int id, WindowCloseReason) { return channel->closeWindow(id); });
        user.userCode = QStringLiteral("u1");
    }
    void TearDown() override {
        GroupBoxWindowLauncher::createDelayMs = 500;
        WindowBridgeTest::TearDown();
    }
    GroupBoxWindowResult open(QStringList files = {}) {
        return korvtest::runTask(GroupBoxWindowLauncher::open(group, user, {.newBoxFiles = files}));
    }
    int probes() const {
        int n = 0;
        for (const auto& [target, method] : callsToWindows) n += method == QLatin1String("whichGroup");
        return n;
    }
    GroupMain group{QStringLiteral("g7"), QString(), QString(), QStringLiteral("Class 3")};
    User user;
};

TEST_F(GroupBoxLauncherTest, OneWindowPerGroupPlacedTitledShownAndReusedWithoutProbing) {
    GroupBoxWindowLauncher::openingViewHeight = [] { return std::optional<double>(720); };
    auto first = korv::startDetached(GroupBoxWindowLauncher::open(group, user));
    auto second = korv::startDetached(GroupBoxWindowLauncher::open(group, user));
    const GroupBoxWindowResult made = korvtest::runTask(first->wait());
    const GroupBoxWindowResult joined = korvtest::runTask(second->wait());
    ASSERT_TRUE(made.created);
    ASSERT_TRUE(made.windowId);
    EXPECT_FALSE(joined.created);
    EXPECT_EQ(joined.windowId, made.windowId);
    EXPECT_EQ(channel->createdArguments.size(), 1);
    const Json start = Json::parse(channel->createdArguments[0].toStdString());
    EXPECT_EQ(start["args1"], "Sub window");
    EXPECT_EQ(start["args3"]["groupinfo"]["groupimage_pixelinfo"], nullptr);
    EXPECT_FALSE(start["args3"].contains("newBoxFiles"));
    const int id = *made.windowId;
    EXPECT_EQ(channel->frames[id], (WindowFrame{QRect(240, 28, 1440, 1024), QSize(960, 640)}));
    EXPECT_EQ(channel->titles[id], QStringLiteral("Class 3"));
    EXPECT_TRUE(channel->shown.contains(id));

    // Again: brought forward through its ticket, no window asked its group.
    channel->shown.clear();
    const GroupBoxWindowResult again = open();
    EXPECT_FALSE(again.created);
    EXPECT_EQ(again.windowId, id);
    EXPECT_EQ(channel->shown, QList<int>{id});
    EXPECT_EQ(probes(), 0);
    EXPECT_EQ(channel->createdArguments.size(), 1);
}

TEST_F(GroupBoxLauncherTest, AnUnknownWindowOfTheGroupIsFoundByAskingAndGetsTheFiles) {
    channel->openWindows = {2, 3, 4};
    QStringList handedFiles;
    answerFor = [&](int target, const QString& method) -> std::optional<Json> {
        if (method == QLatin1String("whichGroup")) {
            if (target == 2) throw WindowCallError(WindowCallError::missingReceiver, QStringLiteral("gone"));
            return target == 4 ? Json("g7") : Json();  // 3 is a tool window
        }
        if (method == QLatin1String("openNewBoxWithFiles")) return Json(handedFiles.isEmpty());
        return std::nullopt;
    };
    const GroupBoxWindowResult found = open({QStringLiteral("/tmp/a.pdf")});
    EXPECT_FALSE(found.created);
    EXPECT_EQ(found.windowId, 4);
    EXPECT_EQ(found.handoff, NewBoxHandoff::delivered);
    EXPECT_TRUE(channel->createdArguments.isEmpty());
    handedFiles << QStringLiteral("/tmp/a.pdf");
    // The window still holds files: the next ones are refused as busy.
    EXPECT_EQ(open({QStringLiteral("/tmp/b.pdf")}).handoff, NewBoxHandoff::busy);
}

TEST_F(GroupBoxLauncherTest, FilesDuringAnOpenAndAnAccountSwitchDuringTheWaitOpenNothing) {
    auto opening = korv::startDetached(GroupBoxWindowLauncher::open(group, user));
    const GroupBoxWindowResult whileOpening = open({QStringLiteral("/tmp/a.pdf")});
    EXPECT_EQ(whileOpening.handoff, NewBoxHandoff::windowOpening);
    EXPECT_FALSE(whileOpening.windowId);
    // The account changes while the open waits before creating the window.
    korvtest::runTask(WindowScopeRegistry::invalidate(WindowScopeMatch{.account = QStringLiteral("u1")},
                                                      WindowCloseReason::accountSwitch));
    const GroupBoxWindowResult cancelled = korvtest::runTask(opening->wait());
    EXPECT_FALSE(cancelled.created);
    EXPECT_FALSE(cancelled.windowId);
    EXPECT_TRUE(channel->createdArguments.isEmpty());

    User nobody;
    EXPECT_FALSE(korvtest::runTask(GroupBoxWindowLauncher::open(group, nobody)).windowId);
}
