#include "common/debug_log.h"
#include "common/gzip.h"
#include "lib_data/http_helpers/shared_http_transport_detail.h"
#include "support/test_clock.h"
#include "transport_fixture.h"

using namespace korv;
using namespace korvtest;
using namespace std::chrono_literals;

namespace {

Response okText(const QByteArray& body = "ok") { return Response::text(body); }

class RequestClientTest : public TransportTest {
protected:
    void SetUp() override {
        TransportTest::SetUp();
        server.route("*", "/api/echo", [](const RecordedRequest&) { return okText(); });
        server.route("*", "/api/unauth", [](const RecordedRequest&) { return Response::json({{"e", 1}}, 401); });
        AuthSessionHooks::instance().getValidAccessToken = []() -> QCoro::Task<std::optional<QString>> {
            co_return QStringLiteral("tok-123");
        };
        AuthSessionHooks::instance().handle401 = [this](bool injected, QString path) -> QCoro::Task<void> {
            handed.append({injected, path});
            co_return;
        };
    }
    QList<QPair<bool, QString>> handed;
};

TEST_F(RequestClientTest, VersionHeaderAndBearerOnlyForTheRestEndpointOverTls) {
    KORV_DEVICE_PROVIDER::instance().setPackageInfo(PackageInfo{"2.3.1", "57"});
    auto client = requestClient();
    struct Case {
        const char* name;
        QUrl url;
        bool bearer;
        bool version;
    };
    const QString host = server.host();
    const Case cases[] = {
        {"rest endpoint", server.url("/api/echo"), true, true},
        {"plain http, same host", server.url("/api/echo", false), false, true},
        {"other host", QUrl(QStringLiteral("https://localhost:%1/api/echo").arg(server.httpsPort())), false, false},
    };
    for (const auto& c : cases) {
        server.clearRequests();
        auto answer = call(client, http::makeRequest("GET", c.url));
        EXPECT_EQ(answer.status(), 200) << c.name;
        ASSERT_EQ(server.requests().size(), 1) << c.name;
        const RecordedRequest seen = server.requests()[0];
        EXPECT_EQ(seen.header("Authorization"), c.bearer ? QByteArray("Bearer tok-123") : QByteArray()) << c.name;
        EXPECT_EQ(seen.header("X-Korvani-Version"), c.version ? QByteArray("2.3.1.+57") : QByteArray()) << c.name;
    }
    // The REST port setting decides the endpoint: the same host on another port gets no token.
    AppSettings::instance().setValue(AppSettings::kRestPort, 1);
    server.clearRequests();
    call(client, get("/api/echo"));
    EXPECT_FALSE(server.requests()[0].hasHeader("Authorization"));

    KORV_DEVICE_PROVIDER::instance().setPackageInfo(PackageInfo{"2.3.1", ""});
    server.clearRequests();
    call(client, get("/api/echo"));
    EXPECT_FALSE(server.requests()[0].hasHeader("X-Korvani-Version")) << "no build number, no version header";
}

TEST_F(RequestClientTest, UnauthorizedHandOff) {
    auto client = requestClient();
    auto own = get("/api/unauth");
    own->headers.set("authorization", "Bearer mine");
    auto skip = get("/api/unauth");
    skip->headers.set("x-korvani-skip-auth-guard", "1");

    EXPECT_EQ(call(client, own).status(), 401);
    EXPECT_EQ(server.requests().last().header("Authorization"), "Bearer mine");
    EXPECT_EQ(call(client, skip).status(), 401);
    EXPECT_FALSE(server.requests().last().hasHeader("x-korvani-skip-auth-guard")) << "the marker never reaches the wire";
    processEvents();
    EXPECT_TRUE(handed.isEmpty());

    auto answer = call(client, get("/api/unauth"));
    EXPECT_EQ(answer.status(), 401) << "the 401 is returned as it is";
    ASSERT_TRUE(waitUntil([&] { return !handed.isEmpty(); }));
    EXPECT_EQ(handed[0], (QPair<bool, QString>{true, "/api/unauth"}));
}

TEST_F(RequestClientTest, SubWindowFallsBackToStoredTokenOrGoesWithout) {
    KORV_INTERFACE_PROVIDER::instance().setSubWindow(true);
    auto& hooks = AuthSessionHooks::instance();
    hooks.getValidAccessToken = nullptr;
    hooks.mainWindowToken = []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; };
    hooks.peekAccessToken = []() -> QCoro::Task<std::optional<QString>> { co_return QStringLiteral("peeked"); };
    auto client = requestClient();
    call(client, get("/api/echo"));
    EXPECT_EQ(server.requests().last().header("Authorization"), "Bearer peeked");

    hooks.peekAccessToken = nullptr;
    QStringList lines;
    setDebugConsoleSink([&](const QString& l) { lines << l; });
    setDebugAreaFlag(DebugArea::AUTH, true);
    call(client, get("/api/echo"));
    setDebugAreaFlag(DebugArea::AUTH, false);
    setDebugConsoleSink(nullptr);
    KORV_INTERFACE_PROVIDER::instance().setSubWindow(false);
    EXPECT_FALSE(server.requests().last().hasHeader("Authorization"));
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].contains(QStringLiteral("[서브윈도우] GET /api/echo (토큰없음=레거시)")));
    EXPECT_FALSE(lines[0].contains(QStringLiteral("tok"))) << "tokens never reach a log line";
}

TEST_F(RequestClientTest, TransportFailuresBecomeSyntheticAnswers) {
    server.route("GET", "/late", [](const RecordedRequest&) {
        Response r = okText();
        r.delayBeforeHead = 3s;
        return r;
    });
    server.route("POST", "/drop", [](const RecordedRequest&) {
        Response r;
        r.closeBeforeHead = true;
        return r;
    });
    auto client = std::make_shared<HttpClientWithTimeout>(SharedHttpTransport::clientForWrapper(), 1s);
    server.stop();
    LoopbackServer closed;  // a port with nobody listening
    ASSERT_TRUE(closed.start());
    const quint16 refusedPort = closed.httpPort();
    closed.stop();
    ASSERT_TRUE(server.start());

    auto aborted = get("/late");
    aborted->abortTrigger = Signal::create();
    auto cancelledInQueue = get("/late");
    auto cancel = SharedHttpTransport::cancelWhileQueued(*cancelledInQueue, Signal::create());

    struct Case {
        const char* name;
        http::RequestPtr request;
        int status;
        const char* kind;
        bool noNetwork;
        std::function<void()> act;
    };
    std::vector<Case> cases = {
        {"head too late", get("/late"), 408, "timeout", false, {}},
        {"refused", http::makeRequest("GET", QUrl(QStringLiteral("http://127.0.0.1:%1/x").arg(refusedPort))), 503,
         "network_error", false, {}},
        // A TCP connect to a multicast address fails at once with ENETUNREACH, sending nothing.
        {"network unreachable", http::makeRequest("GET", QUrl("http://224.0.0.1:9/x")), 503, "network_error", true, {}},
        {"closed before head", post("/drop"), 500, "unknown_error", false, {}},
        {"aborted", aborted, 408, "aborted_deadline", false, [&] { aborted->abortTrigger->complete(Unit{}); }},
    };
    for (auto& c : cases) {
        auto pending = startDetached(sendTask(client, c.request));
        if (c.act) {
            ASSERT_TRUE(waitUntil([&] { return !server.requests().isEmpty(); }));
            c.act();
        }
        ASSERT_TRUE(waitUntil([&] { return pending->isCompleted(); }, 10s)) << c.name;
        const Answer a = std::get<1>(pending->result());
        EXPECT_EQ(a.status(), c.status) << c.name;
        EXPECT_EQ(a.header("x-korvani-transport-failure"), c.kind) << c.name;
        EXPECT_EQ(a.body, "{\"error\": \"" + QByteArray(c.kind) + "\"}") << c.name;
        EXPECT_EQ(a.header("Content-Type"), "application/json") << c.name;
        EXPECT_EQ(HttpClientWithTimeout::isNoNetworkResponse(*a.response), c.noNetwork) << c.name;
        EXPECT_EQ(a.observation().statusCode, c.status) << c.name;
        EXPECT_EQ(a.observation().receivedBytes, 0) << c.name;
        server.clearRequests();
    }

    // Cancelled while queued: the gate is full, so the request waits and is never sent.
    auto gate = SharedHttpTransport::sharedPool().gateFor(server.url("/late"));
    for (int i = 0; i < 10; ++i) gate->_admit(korv::detail::Kind::normal, false);
    auto queued = startDetached(sendTask(client, cancelledInQueue));
    cancel->complete(Unit{});
    ASSERT_TRUE(waitUntil([&] { return queued->isCompleted(); }));
    const Answer q = std::get<1>(queued->result());
    EXPECT_EQ(q.status(), 408);
    EXPECT_EQ(q.header("x-korvani-transport-failure"), "cancelled_queued");
    EXPECT_EQ(q.observation().connection, TransportConnection::queued);
}

TEST_F(RequestClientTest, ReusedConnectionThatDiesBeforeTheHeadIsReplayedOnceWhenSafe) {
    // Every request that arrives on an already used connection finds it dead.
    auto dying = [](const RecordedRequest& r) {
        if (r.indexOnConnection == 0) return okText("first");
        Response dead;
        dead.closeBeforeHead = true;
        return dead;
    };
    server.route("*", "/api/getroom3Gzip", dying);
    server.route("*", "/api/setchatonly", dying);
    server.route("*", "/api/doc", dying);

    struct Case {
        const char* name;
        std::function<http::RequestPtr()> make;
        bool replayClient;
        bool replayed;
        int status;
    };
    const Case cases[] = {
        {"GET", [&] { return get("/api/doc"); }, true, true, 200},
        {"read-only POST", [&] { return post("/api/getroom3Gzip"); }, true, true, 200},
        {"POST without key", [&] { return post("/api/setchatonly"); }, true, false, 500},
        {"keyed POST",
         [&] {
             auto r = post("/api/setchatonly", "client_msg_id=abc");
             HttpClientWithTimeout::markIdempotencyKeyed(*r);
             return r;
         },
         true, true, 200},
        {"client without replay", [&] { return get("/api/doc"); }, false, false, 500},
    };
    for (const auto& c : cases) {
        SharedHttpTransport::resetForTesting();
        auto client = requestClient(30s, c.replayClient);
        EXPECT_EQ(call(client, c.make()).body, "first") << c.name;
        server.clearRequests();
        auto answer = call(client, c.make());
        EXPECT_EQ(answer.status(), c.status) << c.name;
        EXPECT_EQ(answer.observation().staleReplayed, c.replayed) << c.name;
        ASSERT_EQ(server.requests().size(), c.replayed ? 2 : 1) << c.name;
        if (c.replayed) {
            EXPECT_EQ(answer.body, "first") << c.name;
            EXPECT_EQ(answer.observation().connection, TransportConnection::fresh) << c.name;
            EXPECT_EQ(server.requests()[1].body, server.requests()[0].body) << c.name;
            EXPECT_EQ(server.requests()[1].indexOnConnection, 0) << c.name << ": replayed on a fresh connection";
        } else {
            EXPECT_EQ(answer.header("x-korvani-transport-failure"), "unknown_error") << c.name;
            EXPECT_EQ(answer.observation().connection, TransportConnection::reused) << c.name;
        }
    }
}

TEST_F(RequestClientTest, FailedReplayIsNotRepeated) {
    server.route("GET", "/api/doc", [&](const RecordedRequest& r) {
        if (server.requests().size() == 1) return okText("first");
        Response dead;
        dead.closeBeforeHead = true;
        return dead;
    });
    auto client = requestClient();
    call(client, get("/api/doc"));
    auto answer = call(client, get("/api/doc"));
    EXPECT_EQ(answer.status(), 500);
    EXPECT_TRUE(answer.observation().staleReplayed);
    EXPECT_EQ(server.requests().size(), 3) << "the first, the failed one and one replay";
}

TEST_F(RequestClientTest, StallPolicyHeadTimedFromDispatchAndBodyStall) {
    TestClock clock;
    server.route("GET", "/api/big", [](const RecordedRequest&) {
        Response r = okText(QByteArray(4000, 'b'));
        r.stallAfterBytes = 1500;  // then nothing more
        return r;
    });
    auto client = requestClient(30s);
    auto request = get("/api/big");
    std::vector<BodyProgress> reports;
    HttpClientWithTimeout::markStallTimeout(*request, StallPolicy{}.withBodyProgress([&](const BodyProgress& p) {
                                                reports.push_back(p);
                                            }));
    auto pending = startDetached(sendTask(client, request));
    // The head is in: the first report comes at once.
    ASSERT_TRUE(waitUntil([&] { return !reports.empty(); }));
    // Each report opens the throttle's 250-ms turn, whose end reports the
    // bytes read meanwhile; bytes read while no turn runs are reported at once.
    std::size_t turns = 0;
    ASSERT_TRUE(waitUntil([&] {
        if (reports.back().receivedBytes == 1500) return true;
        if (reports.size() > turns) {
            turns = reports.size();
            clock.advance(250ms);
        }
        return reports.back().receivedBytes == 1500;
    }));
    clock.advance(19s);
    processEvents();
    EXPECT_FALSE(pending->isCompleted());
    clock.advance(1s);
    ASSERT_TRUE(waitUntil([&] { return pending->isCompleted(); }));
    const Answer a = std::get<1>(pending->result());
    EXPECT_EQ(a.status(), 408);
    EXPECT_EQ(a.header("x-korvani-transport-failure"), "timeout");
    EXPECT_EQ(a.observation().progressReadBytes, 1500);
    EXPECT_EQ(a.observation().progressReadStop, ProgressReadStop::stall);
    ASSERT_GE(reports.size(), 2u);
    EXPECT_EQ(reports[0].receivedBytes, 0);
    EXPECT_EQ(reports[0].totalBytes, 4000);
    EXPECT_TRUE(reports[0].headerWaitMs.has_value()) << "the first report carries the header wait";
    EXPECT_FALSE(reports[1].headerWaitMs.has_value());
}

TEST(HeaderWait, QueuedTimeDoesNotCountButHasItsOwnCeiling) {
    TestClock clock;
    auto head = Completer<http::ResponsePtr>::create();
    auto dispatched = Signal::create();
    auto wait = startDetached(HttpClientWithTimeout::headerWaitFromDispatch(head, dispatched, 30s));
    clock.advance(200s);
    dispatched->complete(Unit{});
    clock.advance(10s);
    head->complete(std::make_shared<http::StreamedResponse>());
    EXPECT_TRUE(wait->isCompleted() && !wait->hasError());

    auto never = startDetached(HttpClientWithTimeout::headerWaitFromDispatch(
        Completer<http::ResponsePtr>::create(), Signal::create(), 30s));
    clock.advance(300s);
    ASSERT_TRUE(never->hasError());
    EXPECT_EQ(errorText(std::get<2>(never->result())), "TimeoutException: 호스트 문 줄 대기 상한");
}

TEST_F(RequestClientTest, PartialBodyPolicyKeepsWhatArrived) {
    server.route("GET", "/api/events", [](const RecordedRequest&) {
        Response r = okText(QByteArray(8000, 'e'));
        r.truncateAfterBytes = 5000;
        return r;
    });
    auto client = requestClient();
    auto request = get("/api/events");
    HttpClientWithTimeout::markKeepPartialBody(*request, PartialBodyPolicy{8s, nowMicros() + 20s});
    // A stall policy on the same request is ignored: the partial read wins.
    HttpClientWithTimeout::markStallTimeout(*request, StallPolicy{});
    auto answer = call(client, request);
    EXPECT_EQ(answer.status(), 200);
    EXPECT_EQ(answer.body.size(), 5000);
    EXPECT_TRUE(HttpClientWithTimeout::isPartialBody(*answer.response));
    EXPECT_EQ(answer.header("Content-Type"), "text/plain; charset=utf-8");
    EXPECT_TRUE(answer.observation().partialBody);
    EXPECT_FALSE(answer.observation().progressReadBytes.has_value());
}

TEST_F(RequestClientTest, GzipAnswerIsObservedWithItsWireSize) {
    server.route("POST", "/api/getroom3Gzip", [](const RecordedRequest&) {
        Response r = okText(QByteArray("room ").repeated(2000));
        r.gzip = true;
        return r;
    });
    auto client = requestClient();
    auto answer = call(client, post("/api/getroom3Gzip", QByteArray(2048, 'p')));
    EXPECT_EQ(answer.body, QByteArray("room ").repeated(2000));
    const auto& o = answer.observation();
    EXPECT_EQ(o.route, "getroom3Gzip");
    EXPECT_EQ(o.sentBytes, 2048);
    EXPECT_EQ(o.receivedBytes, answer.header("content-length").toLongLong());
    EXPECT_EQ(o.connection, TransportConnection::fresh);
    EXPECT_EQ(call(client, post("/api/getroom3Gzip")).observation().connection, TransportConnection::reused);
}

TEST(ExchangeLog, LineSizesAndOverlayLabels) {
    TransportObservation o;
    o.route = "getroom3Gzip";
    o.sentBytes = 2048;
    o.receivedBytes = 1536 * 1024;
    o.elapsedMs = 840;
    o.connection = TransportConnection::reused;
    o.statusCode = 200;
    o.queueWaitMs = 120;
    EXPECT_EQ(exchangeLogLine(o, std::nullopt),
              QStringLiteral("요청 getroom3Gzip ↑2.0KB ↓1536.0KB 840ms 연결=재사용 200 · 자리대기 120ms"));
    EXPECT_EQ(sizeLabel(1023), "1023B");
    EXPECT_EQ(sizeLabel(1024), "1.0KB");

    struct Case {
        const char* url;
        const char* method;
        const char* label;
        DataCategory category;
    };
    const Case cases[] = {
        {"https://h/api/board/1/articles/2/like", "POST", "좋아요 추가", DataCategory::articleBody},
        {"https://h/api/board/setchatonly/articles", "GET", "게시글 목록", DataCategory::articleList},
        {"https://h/getchatschedule", "POST", "채팅 스케줄", DataCategory::schedule},
        {"https://h/getchatevents", "POST", "채팅 조회", DataCategory::chat},
        {"https://h/saveBox", "POST", "박스 저장", DataCategory::box},
        {"https://h/other", "PATCH", "PATCH", DataCategory::other},
    };
    for (const auto& c : cases) {
        const auto r = overlayReportFor(QString::fromLatin1(c.url), c.method);
        EXPECT_EQ(r.label, QString::fromUtf8(c.label)) << c.url;
        EXPECT_EQ(r.category, c.category) << c.url;
    }
    auto req = [](const char* u) { return http::HttpRequest("GET", QUrl(QString::fromLatin1(u))); };
    EXPECT_EQ(HttpClientWithTimeout::routeLabelOf(req("https://h/api/")), "");
    EXPECT_EQ(HttpClientWithTimeout::routeLabelOf(req("https://h")), "h");
    http::Headers gz;
    gz.set("Content-Encoding", "gzip");
    EXPECT_EQ(HttpClientWithTimeout::_wireBodyBytes(gz, 1200), std::nullopt);
    gz.set("Content-Length", "300");
    EXPECT_EQ(HttpClientWithTimeout::_wireBodyBytes(gz, 1200), 300);
    EXPECT_EQ(HttpClientWithTimeout::progressTotalOf(gz), std::nullopt) << "gzip without x-uncompressed-length";
}

}  // namespace
