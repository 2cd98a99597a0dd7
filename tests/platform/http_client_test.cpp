#include <gtest/gtest.h>
#include <netdb.h>

#include "common/gzip.h"
#include "platform/http_client.h"
#include "platform/net_errors.h"
#include "support/gtest_qt.h"
#include "support/loopback_server.h"
#include "support/task_runner.h"
#include "support/test_certificates.h"

using namespace korvtest;
using namespace korv::http;

namespace {

class HttpClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        trustTestCa();
        ASSERT_TRUE(server.start());
        client = HttpClient::create();
    }
    void TearDown() override { client->close(); }

    std::pair<ResponsePtr, QByteArray> fetch(RequestPtr request) {
        return runTask([](HttpClientPtr c, RequestPtr r) -> QCoro::Task<std::pair<ResponsePtr, QByteArray>> {
            auto response = co_await c->send(r);
            auto body = co_await korv::readAllBytes(response->stream);
            co_return std::pair{response, body};
        }(client, std::move(request)));
    }

    LoopbackServer server;
    HttpClientPtr client;
};

TEST_F(HttpClientTest, BodyFramingsOverTlsAndPlainOnOneKeptAliveConnection) {
    const QByteArray big = QByteArray("0123456789abcdef").repeated(5000);
    server.route("*", "/len", [&](const RecordedRequest&) { return Response::text(big); });
    server.route("GET", "/chunked", [&](const RecordedRequest&) {
        Response r = Response::text(big);
        r.framing = Response::Framing::Chunked;
        r.pieceSize = 7000;
        return r;
    });
    server.route("GET", "/closed", [&](const RecordedRequest&) {
        Response r = Response::text(big);
        r.framing = Response::Framing::CloseDelimited;
        return r;
    });
    for (bool tls : {true, false}) {
        server.clearRequests();
        const int before = server.connectionsAccepted();
        EXPECT_EQ(fetch(makeRequest("GET", server.url("/len", tls))).second, big);
        EXPECT_EQ(fetch(makeRequest("GET", server.url("/chunked", tls))).second, big);
        auto post = makeRequest("POST", server.url("/len", tls), "payload");
        EXPECT_EQ(fetch(post).second, big);
        EXPECT_EQ(server.connectionsAccepted() - before, 1) << "three requests share one kept-alive connection";
        EXPECT_EQ(server.requests().last().body, "payload");
        EXPECT_EQ(fetch(makeRequest("GET", server.url("/closed", tls))).second, big);
        EXPECT_EQ(client->idleConnectionCount(), 0) << "a close-delimited body ends its connection";
    }
}

TEST_F(HttpClientTest, GzipBodiesArePassedOnAsReceived) {
    server.route("GET", "/z", [](const RecordedRequest&) {
        Response r = Response::text(QByteArray(3000, 'x'));
        r.gzip = true;
        return r;
    });
    auto [response, body] = fetch(makeRequest("GET", server.url("/z")));
    EXPECT_EQ(response->headers.valueOr("content-encoding"), "gzip");
    EXPECT_EQ(korv::gzipDecompress(body).value(), QByteArray(3000, 'x'));
}

TEST_F(HttpClientTest, FailuresCarryTheirKind) {
    server.route("GET", "/drop", [](const RecordedRequest&) {
        Response r;
        r.closeBeforeHead = true;
        return r;
    });
    server.route("GET", "/trunc", [](const RecordedRequest&) {
        Response r = Response::text(QByteArray(1000, 'a'));
        r.truncateAfterBytes = 10;
        return r;
    });
    try {
        fetch(makeRequest("GET", server.url("/drop")));
        ADD_FAILURE();
    } catch (const ClientException& e) {
        EXPECT_EQ(e.message(), "Connection closed before full header was received");
    }
    try {
        fetch(makeRequest("GET", server.url("/trunc")));
        ADD_FAILURE();
    } catch (const ClientException& e) {
        EXPECT_EQ(e.message(), "Connection closed while receiving data");
    }
    // A closed port: the real errno of the refused connect.
    const quint16 closedPort = server.httpPort();
    server.stop();
    try {
        fetch(makeRequest("GET", QUrl(QStringLiteral("http://127.0.0.1:%1/x").arg(closedPort))));
        ADD_FAILURE();
    } catch (const korv::SocketException& e) {
        ASSERT_TRUE(e.osError.has_value());
        EXPECT_EQ(e.osError->code, ECONNREFUSED);
    }
}

TEST_F(HttpClientTest, CertificateMustMatchTheHostName) {
    server.route("GET", "/x", [](const RecordedRequest&) { return Response::text("x"); });
    setHostResolverForTesting([](const QString& host) {
        HostLookupResult r;
        if (host == QLatin1String("localhost") || host == QLatin1String("other.test")) {
            r.addresses = {QStringLiteral("127.0.0.1")};
        } else {
            r.errorCode = EAI_NONAME;
            r.errorMessage = QStringLiteral("Name or service not known");
        }
        return r;
    });
    auto url = [&](const char* host) {
        return QUrl(QStringLiteral("https://%1:%2/x").arg(QLatin1String(host)).arg(server.httpsPort()));
    };
    EXPECT_EQ(fetch(makeRequest("GET", url("localhost"))).second, "x");
    EXPECT_THROW(fetch(makeRequest("GET", url("other.test"))), korv::TlsException);
    try {
        fetch(makeRequest("GET", url("nowhere.test")));
        ADD_FAILURE();
    } catch (const korv::SocketException& e) {
        EXPECT_TRUE(e.message().startsWith("Failed host lookup"));
        EXPECT_EQ(e.osError->code, EAI_NONAME);
    }
    setHostResolverForTesting(nullptr);
}

}  // namespace

namespace {

TEST_F(HttpClientTest, CredentialsFollowARedirectOnlyWithinTheirOrigin) {
    server.route("GET", "/same", [&](const RecordedRequest&) {
        return Response::text("", 302).header("Location", "/landing");
    });
    server.route("GET", "/away", [&](const RecordedRequest&) {
        return Response::text("", 302).header("Location", server.url("/landing", false).toEncoded());
    });
    server.route("GET", "/landing", [&](const RecordedRequest&) { return Response::text("ok"); });

    struct Case {
        const char* path;
        bool credentialsArrive;
    };
    for (const Case& c : {Case{"/same", true}, Case{"/away", false}}) {
        server.clearRequests();
        auto request = makeRequest("GET", server.url(QString::fromLatin1(c.path)));
        request->headers.set("Authorization", "Bearer secret-token");
        request->headers.set("Cookie", "sid=1");
        request->headers.set("X-Kept", "1");
        const auto [response, body] = fetch(request);
        EXPECT_EQ(body, "ok") << c.path;
        const RecordedRequest landing = server.requests().last();
        ASSERT_EQ(landing.path, QStringLiteral("/landing")) << c.path;
        EXPECT_EQ(landing.hasHeader("Authorization"), c.credentialsArrive) << c.path;
        EXPECT_EQ(landing.hasHeader("Cookie"), c.credentialsArrive) << c.path;
        EXPECT_EQ(landing.header("X-Kept"), "1") << c.path;
    }
}

}  // namespace
