#include <gtest/gtest.h>

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSslSocket>
#include <qcoro/qcoronetworkreply.h>

#include "common/gzip.h"
#include "support/loopback_server.h"
#include "support/task_runner.h"
#include "support/test_certificates.h"

using namespace korvtest;

namespace {

QCoro::Task<std::pair<int, QByteArray>> get(QNetworkAccessManager& nam, QUrl url) {
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    std::unique_ptr<QNetworkReply> reply(co_await nam.get(request));
    co_return std::pair{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll()};
}

TEST(LoopbackServer, ServesRoutesOverTlsAndPlainAndRecords) {
    trustTestCa();
    LoopbackServer server;
    ASSERT_TRUE(server.start());
    server.route("GET", "/hello", [](const RecordedRequest& r) {
        return Response::text("hi " + r.query.queryItemValue("name").toUtf8());
    });
    server.route("GET", "/zipped", [](const RecordedRequest&) {
        Response r = Response::text(QByteArray(5000, 'z'));
        r.gzip = true;
        r.framing = Response::Framing::Chunked;
        r.pieceSize = 700;
        return r;
    });
    QNetworkAccessManager nam;
    auto [status, body] = runTask(get(nam, server.url("/hello?name=kim")));
    EXPECT_EQ(status, 200);
    EXPECT_EQ(body, "hi kim");
    auto [s2, b2] = runTask(get(nam, server.url("/hello?name=lee", false)));
    EXPECT_EQ(b2, "hi lee");
    auto [s3, b3] = runTask(get(nam, server.url("/zipped")));
    EXPECT_EQ(b3, QByteArray(5000, 'z'));  // QNAM asked for gzip itself, so it inflates
    auto [s4, b4] = runTask(get(nam, server.url("/missing")));
    EXPECT_EQ(s4, 404);

    ASSERT_EQ(server.requests().size(), 4);
    EXPECT_TRUE(server.requests()[0].tls);
    EXPECT_FALSE(server.requests()[1].tls);
    EXPECT_EQ(server.requestsTo("/hello").size(), 2);
    EXPECT_EQ(server.requests()[0].query.queryItemValue("name"), "kim");
}

TEST(LoopbackServer, TruncatedBodyAndDroppedConnectionAreSeenByTheClient) {
    trustTestCa();
    LoopbackServer server;
    ASSERT_TRUE(server.start());
    server.route("GET", "/trunc", [](const RecordedRequest&) {
        Response r = Response::text(QByteArray(1000, 'a'));
        r.truncateAfterBytes = 10;
        return r;
    });
    server.route("GET", "/drop", [](const RecordedRequest&) {
        Response r;
        r.closeBeforeHead = true;
        return r;
    });
    QNetworkAccessManager nam;
    std::unique_ptr<QNetworkReply> reply(nam.get(QNetworkRequest(server.url("/trunc"))));
    ASSERT_TRUE(waitUntil([&] { return reply->isFinished(); }));
    EXPECT_NE(reply->error(), QNetworkReply::NoError);
    std::unique_ptr<QNetworkReply> dropped(nam.get(QNetworkRequest(server.url("/drop"))));
    ASSERT_TRUE(waitUntil([&] { return dropped->isFinished(); }));
    EXPECT_NE(dropped->error(), QNetworkReply::NoError);
}

TEST(Gzip, RoundTripAndCorruptInput) {
    const QByteArray data = QByteArray("한국어 텍스트 ").repeated(100);
    EXPECT_EQ(korv::gzipDecompress(korv::gzipCompress(data)).value(), data);
    QByteArray zipped = korv::gzipCompress(data);
    EXPECT_FALSE(korv::gzipDecompress(zipped.left(zipped.size() / 2)).has_value());
    EXPECT_FALSE(korv::gzipDecompress("not gzip").has_value());
}

}  // namespace
