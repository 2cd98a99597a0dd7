#include <gtest/gtest.h>
#include <netdb.h>

#include <QFile>
#include <QHostAddress>

#include "common/gzip.h"
#include "platform/http_client.h"
#include "platform/net_errors.h"
#include "support/gtest_qt.h"
#include "support/loopback_server.h"
#include "support/task_runner.h"
#include "support/temp_dir.h"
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
        const QByteArray otherOrigin = "https://localhost:" + QByteArray::number(server.httpsPort()) + "/landing";
        return Response::text("", 302).header("Location", otherOrigin);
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

TEST_F(HttpClientTest, ARedirectFromHttpsToPlainHttpIsRefused) {
    const QByteArray plainLanding = server.url("/landing", false).toEncoded();
    for (const char* path : {"/down", "/plain"}) {
        server.route("GET", QString::fromLatin1(path), [plainLanding](const RecordedRequest&) {
            return Response::text("", 302).header("Location", plainLanding);
        });
    }
    server.route("GET", "/landing", [](const RecordedRequest&) { return Response::text("ok"); });
    auto secret = makeRequest("GET", server.url("/down"));
    secret->headers.set("X-Kept", "1");
    EXPECT_THROW(fetch(secret), korv::http::InsecureRedirectException);
    EXPECT_TRUE(server.requestsTo("/landing").isEmpty());
    // Plain to plain is no step down.
    EXPECT_EQ(fetch(makeRequest("GET", server.url("/plain", false))).second, "ok");
}

}  // namespace

namespace {

// ---------------------------------------------------------------------------
// Hostile answers, written byte for byte

// Answers written byte for byte on the plain side of the loopback server.
class HostileAnswerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.start());
        client = HttpClient::create();
    }
    void TearDown() override { client->close(); }

    struct Exchange {
        int status = 0;
        QByteArray body;
    };
    Exchange send(RequestPtr request, std::chrono::seconds limit = std::chrono::seconds(10)) {
        return runTask(
            [](HttpClientPtr c, RequestPtr r) -> QCoro::Task<Exchange> {
                auto response = co_await c->send(r);
                auto body = co_await korv::readAllBytes(response->stream);
                co_return Exchange{response->statusCode, body};
            }(client, std::move(request)),
            limit);
    }
    Exchange get(const QString& path) { return send(makeRequest("GET", server.url(path, false))); }
    void answerEverythingWith(const QByteArray& bytes) {
        server.setFallback([bytes](const RecordedRequest&) {
            Response r;
            r.raw = bytes;
            return r;
        });
    }

    LoopbackServer server;
    HttpClientPtr client;
};

TEST_F(HostileAnswerTest, InformationalNoContentAndNotModifiedAnswersHaveNoBody) {
    struct Case {
        const char* name;
        QByteArray answer;
        int status;
        QByteArray body;
        bool reused;  // the second request goes on the first one's connection
    };
    const Case cases[] = {
        {"100 announcing a body, then the answer",
         "HTTP/1.1 100 Continue\r\nContent-Length: 5\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok", 200,
         "ok", true},
        {"103 with a chunked header, then the answer",
         "HTTP/1.1 103 Early Hints\r\nTransfer-Encoding: chunked\r\n\r\n"
         "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok",
         200, "ok", true},
        {"204 followed by the bytes its Content-Length names", "HTTP/1.1 204 No Content\r\nContent-Length: 5\r\n\r\nHELLO",
         204, "", false},
        {"304 announcing bytes that never come", "HTTP/1.1 304 Not Modified\r\nContent-Length: 3\r\n\r\n", 304, "",
         false},
        {"plain 204", "HTTP/1.1 204 No Content\r\n\r\n", 204, "", true},
    };
    for (const Case& c : cases) {
        const int before = server.connectionsAccepted();
        answerEverythingWith(c.answer);
        for (const char* path : {"/a", "/b"}) {
            const Exchange e = get(QString::fromLatin1(path));
            EXPECT_EQ(e.status, c.status) << c.name;
            EXPECT_EQ(e.body, c.body) << c.name;
        }
        EXPECT_EQ(server.connectionsAccepted() - before, c.reused ? 1 : 2) << c.name;
        client->close();
        client = HttpClient::create();
    }
}

TEST_F(HostileAnswerTest, AnUnrequestedSwitchOrUnreadBytesFailAtOnce) {
    const QByteArray answers[] = {
        "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n\r\n\x81\x05hello",
        "HTTP/1.1 101 Switching Protocols\r\n\r\nwhatever comes next",
    };
    for (const QByteArray& answer : answers) {
        answerEverythingWith(answer);
        EXPECT_THROW(get("/x"), korv::http::HttpProtocolException) << answer.toStdString();
    }
    // An answer that only offers another protocol is an ordinary answer.
    answerEverythingWith("HTTP/1.1 200 OK\r\nUpgrade: h2\r\nConnection: Upgrade\r\nContent-Length: 2\r\n\r\nok");
    EXPECT_EQ(get("/x").body, "ok");
}

TEST(PublicAddress, LocalRangesInEveryDressAreNotPublic) {
    const char* notPublic[] = {"127.0.0.1", "10.0.0.8", "172.16.5.4", "172.31.255.255", "192.168.1.1",
                               "169.254.169.254", "100.64.0.1", "0.0.0.0", "224.0.0.1", "255.255.255.255",
                               "::", "::1", "::ffff:127.0.0.1", "::ffff:10.1.2.3", "::10.1.2.3", "fc00::1",
                               "fd12:3456::1", "fe80::1", "ff02::1", "64:ff9b::a00:1", "2002:a00:1::1"};
    for (const char* text : notPublic) EXPECT_FALSE(isPublicAddress(QHostAddress(QString::fromLatin1(text)))) << text;
    const char* publicOnes[] = {"93.184.216.34", "172.32.0.1", "100.128.0.1", "203.0.113.10", "2606:2800:220:1::1",
                                "::ffff:93.184.216.34", "64:ff9b::5db8:d822", "2002:5db8:d822::1"};
    for (const char* text : publicOnes) EXPECT_TRUE(isPublicAddress(QHostAddress(QString::fromLatin1(text)))) << text;
}

// ---------------------------------------------------------------------------
// Streamed request bodies

qint64 peakResidentKb() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

void resetPeakResident() {
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (refs.open(QIODevice::WriteOnly)) refs.write("5");
}

TEST_F(HostileAnswerTest, ALargeFileIsSentInPiecesWithTheMultipartBytesUnchanged) {
    TempDir dir;
    const QString path = dir.file(QStringLiteral("big.bin"));
    constexpr qint64 kSize = 300LL * 1024 * 1024;
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.resize(kSize));  // sparse: zeros that cost no disk
    }
    server.setKeepBodies(false);
    server.route("POST", "/upload", [](const RecordedRequest&) { return Response::text("ok"); });
    auto request = makeRequest("POST", server.url(QStringLiteral("/upload"), false));
    request->multipart = QList<MultipartPart>{
        {"file", "big.bin", "application/octet-stream", {}, StreamedBody::file(path)},
        {"hash", {}, {}, "abc"},
    };

    resetPeakResident();
    const qint64 before = peakResidentKb();
    ASSERT_GT(before, 0);
    const Exchange e = send(request, std::chrono::seconds(120));
    const qint64 growthKb = peakResidentKb() - before;
    EXPECT_EQ(e.body, "ok");
    EXPECT_LT(growthKb, 64 * 1024) << "peak resident memory grew by " << growthKb << " kB for a 300 MB upload";

    // The form exactly as a form held in memory goes out.
    ASSERT_EQ(server.requests().size(), 1);
    const RecordedRequest sent = server.requests().first();
    const QByteArray contentType = sent.header("Content-Type");
    ASSERT_TRUE(contentType.startsWith("multipart/form-data; boundary="));
    const QByteArray boundary = contentType.mid(contentType.indexOf('=') + 1);
    const QByteArray head = "--" + boundary +
                            "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"big.bin\"\r\n"
                            "Content-Type: application/octet-stream\r\n\r\n";
    const QByteArray tail = "\r\n--" + boundary + "\r\nContent-Disposition: form-data; name=\"hash\"\r\n\r\nabc\r\n--" +
                            boundary + "--\r\n";
    QCryptographicHash expected(QCryptographicHash::Sha256);
    expected.addData(head);
    const QByteArray zeros(1024 * 1024, '\0');
    for (qint64 left = kSize; left > 0; left -= zeros.size()) expected.addData(zeros.left(left));
    expected.addData(tail);
    EXPECT_EQ(sent.header("Content-Length").toLongLong(), head.size() + kSize + tail.size());
    EXPECT_EQ(sent.bodySize, head.size() + kSize + tail.size());
    EXPECT_EQ(sent.bodySha256, expected.result().toHex());
}

TEST_F(HostileAnswerTest, ABodySourceShorterThanAnnouncedFailsTheRequest) {
    TempDir dir;
    const QString path = dir.file(QStringLiteral("shrinks.bin"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(2 * 1024 * 1024, 'x'));
    }
    auto request = makeRequest("POST", server.url(QStringLiteral("/upload"), false));
    request->bodyStream = StreamedBody::file(path);  // the size is taken here
    ASSERT_TRUE(QFile::resize(path, 1000));
    try {
        send(request);
        ADD_FAILURE();
    } catch (const korv::http::ClientException& e) {
        EXPECT_TRUE(e.message().startsWith("Request body could not be read")) << e.message().toStdString();
    }
}

}  // namespace
