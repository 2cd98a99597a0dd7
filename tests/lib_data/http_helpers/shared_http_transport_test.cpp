#include "common/debug_log.h"
#include "common/gzip.h"
#include "lib_data/http_helpers/shared_http_transport_detail.h"
#include "support/test_clock.h"
#include "transport_fixture.h"

using namespace korv;
using namespace korv::detail;
using namespace korvtest;
using namespace std::chrono_literals;

namespace {

TEST_F(TransportTest, LanesShareOneWireAndGatesAreKeyedByEffectivePort) {
    auto otherProbe = std::make_shared<HttpClientWithTimeout>(nullptr, 1s);
    EXPECT_FALSE(SharedHttpTransport::isShared(otherProbe.get())) << "no lane client requested yet";
    auto general = SharedHttpTransport::clientForWrapper();
    EXPECT_EQ(general, SharedHttpTransport::clientForWrapper(PoolLane::general));
    auto chat = SharedHttpTransport::clientForWrapper(PoolLane::chat);
    auto lng = SharedHttpTransport::clientForWrapper(PoolLane::long_);
    EXPECT_NE(general, chat);
    EXPECT_NE(chat, lng);
    auto& pool = SharedHttpTransport::sharedPool();
    EXPECT_EQ(pool.clientFor(PoolLane::chat)->wire, pool.clientFor(PoolLane::long_)->wire);
    EXPECT_TRUE(SharedHttpTransport::isShared(chat.get()));
    auto oneOff = SharedHttpTransport::oneOffFreshClient();
    EXPECT_FALSE(SharedHttpTransport::isShared(oneOff.get()));
    EXPECT_TRUE(SharedHttpTransport::isInstrumented(oneOff.get()));
    EXPECT_EQ(pool.gateFor(QUrl("https://a.example/x")), pool.gateFor(QUrl("https://a.example:443/y")));
    EXPECT_NE(pool.gateFor(QUrl("https://a.example/x")), pool.gateFor(QUrl("http://a.example/x")));

    general->close();  // closing a lane client leaves it usable
    server.route("GET", "/ok", [](const RecordedRequest&) { return Response::text("ok"); });
    EXPECT_EQ(call(general, get("/ok")).body, "ok");
}

TEST_F(TransportTest, KindOfRequests) {
    auto req = [](const char* url) { return http::makeRequest("POST", QUrl(QString::fromLatin1(url))); };
    auto upload = req("https://h/setchatonly");
    upload->multipart = QList<http::MultipartPart>{{"f", "a.txt", "text/plain", "x"}};
    auto progress = req("https://h/getbox");
    SharedHttpTransport::markProgressRead(*progress);
    struct Case {
        PoolLane lane;
        http::RequestPtr request;
        Kind kind;
    };
    const Case cases[] = {
        {PoolLane::chat, upload, Kind::upload},
        {PoolLane::chat, req("https://h/api/setchatonly"), Kind::send},
        {PoolLane::general, req("https://h/api/setchatonly"), Kind::normal},
        {PoolLane::chat, req("https://h/sync-messages"), Kind::chatSync},
        {PoolLane::long_, req("https://h/anything"), Kind::long_},
        {PoolLane::long_, req("https://h/bulk-lookup"), Kind::normal},
        {PoolLane::general, progress, Kind::progressRead},
        {PoolLane::general, req("https://h/"), Kind::normal},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Pool::kindOf(c.lane, *c.request), c.kind) << c.request->url.toString().toStdString();
    }
}

TEST_F(TransportTest, GzipIsDecodedByTheWireClientWithWireBytesCounted) {
    const QByteArray plain = QByteArray("한국어 본문 ").repeated(400);
    server.route("GET", "/z", [&](const RecordedRequest&) {
        Response r = Response::json({{"text", plain.toStdString()}});
        r.gzip = true;
        return r;
    });
    server.route("GET", "/Z", [&](const RecordedRequest&) {
        Response r = Response::text(gzipCompress(plain));
        r.header("Content-Encoding", "GZIP");
        return r;
    });
    auto client = SharedHttpTransport::clientForWrapper();
    auto mark = std::make_shared<ConnectionMark>();
    auto answer = call(client, get("/z"), SharedHttpTransport::markedContext({}, mark));
    EXPECT_EQ(answer.header("content-encoding"), "gzip") << "headers still describe the encoded body";
    EXPECT_EQ(QByteArray::fromStdString(Json::parse(answer.body.toStdString())["text"].get<std::string>()), plain);
    EXPECT_EQ(mark->wireBytes, answer.header("content-length").toLongLong());
    EXPECT_LT(mark->wireBytes, answer.body.size());

    // Only the exact value "gzip" is decoded (a peer may rely on it).
    EXPECT_EQ(gzipDecompress(call(client, get("/Z")).body).value(), plain);
}

TEST_F(TransportTest, AGzipAnswerInflatingPastItsLimitFailsUnlessTheRequestLiftsIt) {
    const QByteArray zeros(20 * 1024 * 1024, '\0');
    server.route("GET", "/bomb", [&](const RecordedRequest&) {
        Response r = Response::text(zeros, 200, "application/json");
        r.gzip = true;
        return r;
    });
    auto client = SharedHttpTransport::clientForWrapper();
    try {
        call(client, get("/bomb"));
        ADD_FAILURE();
    } catch (const http::DecodedSizeLimitException& e) {
        EXPECT_EQ(e.limit, 10 * 1024 * 1024);
    }
    auto toFile = get("/bomb");
    toFile->decodeLimit = DecodeLimit::unbounded();
    EXPECT_EQ(call(client, toFile).body.size(), zeros.size());
}

TEST_F(TransportTest, RequestGoesFromASetUpToAConnectionFreedMeanwhile) {
    server.route("GET", "/slow", [](const RecordedRequest&) {
        Response r = Response::text("slow");
        r.delayBeforeHead = 300ms;
        return r;
    });
    server.route("GET", "/fast", [](const RecordedRequest&) { return Response::text("fast"); });
    auto client = SharedHttpTransport::clientForWrapper();
    auto slow = startDetached(sendTask(client, get("/slow")));
    ASSERT_TRUE(waitUntil([&] { return server.requests().size() == 1; }));
    server.holdTlsHandshakes(true);  // the next connection never finishes its set-up
    auto mark = std::make_shared<ConnectionMark>();
    auto fast = runTask(sendTask(client, get("/fast"), SharedHttpTransport::markedContext({}, mark)));
    EXPECT_EQ(fast.body, "fast");
    EXPECT_TRUE(mark->migrated);
    EXPECT_TRUE(mark->handedOver);
    EXPECT_FALSE(mark->openedConnection) << "the mark describes the last send, on the idle connection";
    ASSERT_TRUE(waitUntil([&] { return slow->isCompleted(); }));
    EXPECT_EQ(server.requests().size(), 2);
    EXPECT_EQ(server.requests()[1].connectionId, server.requests()[0].connectionId);
}

TEST_F(TransportTest, AdmittedWithUnderOneSecondLeftIsNotSent) {
    TestClock clock;
    auto& pool = SharedHttpTransport::sharedPool();
    auto gate = pool.gateFor(server.url("/x"));
    for (int i = 0; i < 3; ++i) gate->_admit(Kind::normal, true);  // three set-ups pending
    auto client = SharedHttpTransport::clientForWrapper();
    auto mark = std::make_shared<ConnectionMark>();
    mark->deadline = steadyNow() + 1500ms;
    auto result = startDetached(sendTask(client, get("/x"), SharedHttpTransport::markedContext({}, mark)));
    EXPECT_TRUE(mark->queued);
    clock.advance(600ms);
    gate->cancelAdmission(Admission{Kind::normal, true});
    processEvents();
    ASSERT_TRUE(result->hasError());
    try {
        std::rethrow_exception(std::get<2>(result->result()));
    } catch (const TimeoutException& e) {
        EXPECT_EQ(e.message(), "연결을 늦게 얻음 — 남은 시간이 1000ms 미만이라 보내지 않음");
    }
    EXPECT_TRUE(mark->gaveUp);
    EXPECT_EQ(mark->queueWaitMs(), 600);
    EXPECT_EQ(gate->setupAdmissions, 2) << "the late admission went back";
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(TransportTest, CallerDeadlineBoundsTheFirstRequestOnly) {
    TestClock clock;
    auto run = [](Micros d, TaskContext ctx, std::function<QCoro::Task<int>(TaskContext)> body,
                  std::function<int()> onTimeout = {}) {
        return startDetached(withCallerTimeout<int>(ctx, std::move(body), d, std::move(onTimeout)));
    };
    std::vector<std::optional<SteadyPoint>> taken;
    auto body = [&](TaskContext ctx) -> QCoro::Task<int> {
        taken.push_back(takeCallerDeadlineOfZone(ctx));
        taken.push_back(takeCallerDeadlineOfZone(ctx));
        co_return 1;
    };
    const SteadyPoint t0 = steadyNow();
    EXPECT_EQ(std::get<1>(run(10s, {}, body)->result()), 1);
    ASSERT_EQ(taken.size(), 2u);
    EXPECT_EQ(taken[0], t0 + 10s);
    EXPECT_FALSE(taken[1]) << "a second request in the same call runs without a caller deadline";

    taken.clear();
    auto nested = [&](TaskContext ctx) -> QCoro::Task<int> {
        co_return co_await withCallerTimeout<int>(ctx, body, 60s);
    };
    run(10s, {}, nested);
    EXPECT_EQ(taken[0], t0 + 10s) << "the outer, earlier deadline holds";

    auto never = [](TaskContext) -> QCoro::Task<int> {
        co_await sleepFor(processContext(), Micros(100'000'000));
        co_return 1;
    };
    auto late = run(5s, {}, never, [] { return 7; });
    clock.advance(5s);
    EXPECT_EQ(std::get<1>(late->result()), 7);
}

TEST(NoNetwork, ClassificationFromSocketErrors) {
    SharedHttpTransport::resetForTesting();
    TestClock clock;
    auto err = [](const char* message, std::optional<int> code = std::nullopt, const char* os = "") {
        std::optional<OsError> e;
        if (code) e = OsError{*code, QString::fromUtf8(os)};
        return std::make_exception_ptr(SocketException(QString::fromUtf8(message), e));
    };
    const QUrl url("https://api.test/x");
    struct Case {
        std::exception_ptr error;
        bool noNetwork;
    };
    const Case cases[] = {
        {err("Failed host lookup: 'api.test'"), true},
        {err("Failed host lookup: 'api.test'", 11002), false},
        {err("Failed host lookup: 'api.test'", -3), false},
        {err("Failed host lookup: 'api.test'", 11001), true},
        {err("x", 9999, "Network is unreachable"), true},
        {err("x", 101, "?"), true},
        {err("x", 10061, "Connection refused"), false},
        {err("x"), false},
        {std::make_exception_ptr(TimeoutException("t")), false},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(SharedHttpTransport::isNoNetworkFailure(cases[i].error, url), cases[i].noNetwork) << i;
    }
    SharedHttpTransport::noteHostAnswered(url);
    clock.advance(29s);
    EXPECT_FALSE(SharedHttpTransport::isNoNetworkFailure(cases[0].error, url))
        << "a failed lookup right after the host answered is not a missing network";
    clock.advance(1s);
    EXPECT_TRUE(SharedHttpTransport::isNoNetworkFailure(cases[0].error, url));
}

TEST(KeepAlive, ServerIdleTimeIsCheckedOncePerHostAndPort) {
    SharedHttpTransport::resetForTesting();
    QStringList lines;
    setDebugConsoleSink([&](const QString& l) { lines << l; });
    setDebugAreaFlag(DebugArea::BUDGET, false);
    DEBUGFLAG = false;
    SharedHttpTransport::noteServerKeepAlive(QUrl("https://a.test/x"), QByteArray("timeout=63, max=100"));
    EXPECT_TRUE(lines.isEmpty()) << "no violation, flag off";
    setDebugAreaFlag(DebugArea::BUDGET, true);
    SharedHttpTransport::noteServerKeepAlive(QUrl("https://b.test/x"), QByteArray("timeout=5, max=100"));
    SharedHttpTransport::noteServerKeepAlive(QUrl("https://b.test:443/y"), QByteArray("timeout=5"));
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].contains(QStringLiteral("keep-alive 계약 위반 — 서버 유휴 5초(port=443)")));
    setDebugAreaFlag(DebugArea::BUDGET, false);
    setDebugConsoleSink(nullptr);
}

}  // namespace
