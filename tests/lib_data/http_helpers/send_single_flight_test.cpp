// Keyed chat sends: patience by body size and cuts, the cut table, sharing one
// upload per key, the small body's waiting limit and the large body's deadline.
#include "transport_fixture.h"

#include "lib_data/http_helpers/http_chat_helper.h"
#include "lib_data/http_helpers/send_single_flight.h"
#include "support/test_clock.h"

using namespace korv;
using namespace std::chrono_literals;

TEST(ChatSendPatience, GrowsWithBodySizeAndCuts) {
    struct Case {
        qint64 bytes;
        int cuts;
        qint64 patience;
        qint64 budget;
    };
    const Case cases[] = {
        {8192, 0, 5, 30},    {8193, 0, 6, 30},     {12288, 0, 6, 30},    {12289, 0, 7, 30},
        {233472, 0, 60, 65}, {5'000'000, 0, 60, 65}, {8193, 1, 12, 30},   {8193, 2, 24, 30},
        {233472, 2, 240, 245}, {233472, 5, 240, 245}, {110593, 0, 31, 36},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bytes << " bytes, " << c.cuts << " cuts");
        const Micros p = chatSendPatience(c.bytes, c.cuts);
        EXPECT_EQ(p, Micros(std::chrono::seconds(c.patience)));
        EXPECT_EQ(clientBudgetFor(p), Micros(std::chrono::seconds(c.budget)));
    }
}

TEST(ChatSendDeadlineCuts, KeepsTheLast200KeysMostRecentlyCutLast) {
    ChatSendDeadlineCuts cuts;
    for (int i = 0; i < 200; ++i) cuts.recordCut(QStringLiteral("k%1").arg(i));
    cuts.recordCut(QStringLiteral("k0"));  // cut again: newest, count 2
    EXPECT_EQ(cuts.cutsFor(QStringLiteral("k0")), 2);
    cuts.recordCut(QStringLiteral("k200"));
    EXPECT_EQ(cuts.length(), 200);
    EXPECT_EQ(cuts.cutsFor(QStringLiteral("k1")), 0);  // the key cut longest ago went
    EXPECT_EQ(cuts.keys().first(), QStringLiteral("k2"));
    EXPECT_EQ(cuts.keys().last(), QStringLiteral("k200"));
    cuts.clear(QStringLiteral("k0"));
    EXPECT_EQ(cuts.cutsFor(QStringLiteral("k0")), 0);
}

class KeyedSendTest : public TransportTest {
protected:
    void SetUp() override {
        TransportTest::SetUp();
        helper = std::make_unique<HttpChatHelper>();  // on the pool of this test
    }
    void TearDown() override {
        helper.reset();
        TransportTest::TearDown();
    }
    QList<QPair<QString, QString>> form(const QString& key, int textBytes) {
        return {{QStringLiteral("client_msg_id"), key}, {QStringLiteral("text"), QString(textBytes, QLatin1Char('a'))}};
    }
    std::shared_ptr<Completer<http::ResponsePtr>> send(const QList<QPair<QString, QString>>& fields) {
        return startDetached(helper->setChatOnly(fields));
    }
    template <class T>
    void waitDone(const std::shared_ptr<Completer<T>>& c) {
        ASSERT_TRUE(korvtest::waitUntil([&] { return c->isCompleted(); }));
    }
    int posts() const { return server.requestsTo(QStringLiteral("/setchatonly")).size(); }

    korvtest::TestClock clock;
    std::unique_ptr<HttpChatHelper> helper;
};

TEST_F(KeyedSendTest, SameKeyAtTheSameTimeMakesOnePost) {
    server.route("POST", QStringLiteral("/setchatonly"), [](const korvtest::RecordedRequest&) {
        auto r = korvtest::Response::json(Json{{"resultcode", "0"}});
        r.delayBeforeHead = 100ms;
        return r;
    });
    auto a = send(form(QStringLiteral("m-1"), 10));
    auto b = send(form(QStringLiteral("m-1"), 10));
    waitDone(a);
    waitDone(b);
    EXPECT_EQ(posts(), 1);
    // One answer for both, each with a body of its own to read.
    const auto& ra = std::get<1>(a->result());
    const auto& rb = std::get<1>(b->result());
    EXPECT_EQ(ra->statusCode, rb->statusCode);
    EXPECT_EQ(korvtest::runTask(bodyOf(ra)), korvtest::runTask(bodyOf(rb)));
    const auto sent = server.requestsTo(QStringLiteral("/setchatonly")).first();
    EXPECT_EQ(sent.header("content-type"), QByteArray("application/x-www-form-urlencoded"));
    EXPECT_TRUE(sent.body.startsWith("client_msg_id=m-1&text=aaa"));
}

TEST_F(KeyedSendTest, SmallBodyStopsWaitingAfterFiveSecondsAndTheRetryJoinsTheSameUpload) {
    server.route("POST", QStringLiteral("/setchatonly"), [](const korvtest::RecordedRequest&) {
        auto r = korvtest::Response::json(Json{{"resultcode", "0"}});
        r.delayBeforeHead = 400ms;
        return r;
    });
    auto s = send(form(QStringLiteral("m-small"), 10));
    ASSERT_TRUE(korvtest::waitUntil([&] { return posts() == 1; }));
    clock.advance(5s);  // first wait gives up; the upload goes on
    clock.advance(1s);  // the retry after 1 s joins it
    waitDone(s);
    EXPECT_FALSE(s->hasError());
    EXPECT_EQ(std::get<1>(s->result())->statusCode, 200);
    EXPECT_EQ(posts(), 1);
}

TEST_F(KeyedSendTest, LargeBodyIsCutAtItsDeadlineAndTheNextTryWaitsLonger) {
    const QString key = QStringLiteral("m-large");
    server.route("POST", QStringLiteral("/setchatonly"), [](const korvtest::RecordedRequest&) {
        auto r = korvtest::Response::json(Json{{"resultcode", "0"}});
        r.delayBeforeHead = 30s;  // never in time
        return r;
    });
    auto first = send(form(key, 9000));
    ASSERT_TRUE(korvtest::waitUntil([&] { return posts() == 1; }));
    clock.advance(6s);
    waitDone(first);
    ASSERT_TRUE(first->hasError());
    EXPECT_NE(errorAs<TimeoutException>(std::get<2>(first->result())), nullptr);
    EXPECT_EQ(HttpChatHelper::deadlineCuts().cutsFor(key), 1);
    EXPECT_EQ(posts(), 1);  // a deadline cut is not retried: the budget is spent

    // The outbox sends it again: 12 s now, and a real answer clears the count.
    server.clearRoutes();
    server.route("POST", QStringLiteral("/setchatonly"), [](const korvtest::RecordedRequest&) {
        return korvtest::Response::json(Json{{"resultcode", "0"}});
    });
    auto second = send(form(key, 9000));
    waitDone(second);
    ASSERT_FALSE(second->hasError());
    EXPECT_EQ(std::get<1>(second->result())->statusCode, 200);
    EXPECT_EQ(HttpChatHelper::deadlineCuts().cutsFor(key), 0);
}

TEST_F(KeyedSendTest, SendWithoutAClientMessageIdGoesOnce) {
    server.route("POST", QStringLiteral("/setchatonly"), [](const korvtest::RecordedRequest&) {
        korvtest::Response r;
        r.closeBeforeHead = true;
        return r;
    });
    auto s = send({{QStringLiteral("text"), QStringLiteral("hi")}});
    waitDone(s);
    ASSERT_FALSE(s->hasError());
    EXPECT_TRUE(HttpClientWithTimeout::syntheticFailureKind(*std::get<1>(s->result())).has_value());
    EXPECT_EQ(posts(), 1);
}
