// URL forms, charset detection and decoding, and the parallel page fetcher.
#include <gtest/gtest.h>

#include <brotli/encode.h>
#include <zstd.h>

#include "common/gzip.h"
#include "common/lib_korv_data_web.h"
#include "common/web_request.h"
#include "platform/host_lookup.h"
#include "lib_data/localization/korv_localization.h"
#include "support/gtest_qt.h"
#include "support/outside_hosts_proxy.h"
#include "support/task_runner.h"
#include "web_test_fixture.h"

using namespace korvtest;
using namespace lib_korv_data_web;

namespace {

TEST(WebUrls, FormatUrlCompletesLinkTexts) {
    struct Case {
        QString text;
        std::optional<QString> base;
        QString expected;
    };
    const Case cases[] = {
        {"naver.com/news/1", std::nullopt, "https://www.naver.com/news/1"},
        {"blog.naver.com/abc", std::nullopt, "https://blog.naver.com/abc"},
        {"www.example.com/a", std::nullopt, "https://www.example.com/a"},
        {"http://example.com/x", std::nullopt, "http://example.com/x"},
        {"https://example.com/x", QStringLiteral("https://other.com"), "https://example.com/x"},
        {"img/logo.png", QStringLiteral("https://site.com"), "https://site.com/img/logo.png"},
        {"/img/logo.png", QStringLiteral("https://site.com/deep/page"),
         "https://site.com/img/logo.png"},
        {"//cdn.site.com/a.png", QStringLiteral("https://site.com"), "https://cdn.site.com/a.png"},
        {"", std::nullopt, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(formatURL(c.text, c.base), c.expected) << c.text.toStdString();
}

TEST(WebUrls, UrlTestsAndHomepage) {
    EXPECT_TRUE(isValidUrl("https://example.com/a?b=1"));
    EXPECT_TRUE(isValidUrl("HTTP://EXAMPLE.COM"));
    EXPECT_FALSE(isValidUrl("ftp://example.com/file"));
    EXPECT_FALSE(isValidUrl("example.com"));
    EXPECT_FALSE(isValidUrl(""));
    EXPECT_TRUE(isCompletedUrl("https://x"));
    EXPECT_FALSE(isCompletedUrl("HTTPS://example.com"));
    EXPECT_EQ(extractMainHomepage("https://Blog.Example.com:8443/a/b?c"),
              "https://blog.example.com");
    EXPECT_EQ(extractMainHomepage("relative/path"), "://");
}

HttpResponse responseWith(const QByteArray& contentType, const QByteArray& body) {
    HttpResponse r;
    r.statusCode = 200;
    if (!contentType.isEmpty()) r.headers.insert("content-type", contentType);
    r.body = body;
    return r;
}

TEST(WebCharset, HeaderThenMarkupThenLocale) {
    const QByteArray late = QByteArray(1100, ' ') + "<meta charset=\"euc-kr\">";
    struct Case {
        const char* name;
        QByteArray contentType;
        QByteArray body;
        std::optional<korv_localization::LocaleValue> locale;
        QString expected;
    };
    const Case cases[] = {
        {"header wins over markup", "text/html; charset=EUC-KR", "<meta charset=\"utf-8\">",
         std::nullopt, "euc-kr"},
        {"meta charset", "text/html", "<html><meta charset=\"Shift_JIS\">", std::nullopt,
         "shift_jis"},
        {"http-equiv content", "",
         "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=ks_c_5601-1987\">",
         std::nullopt, "ks_c_5601-1987"},
        {"declaration past 1024 bytes, no locale", "text/html", late, std::nullopt, "utf-8"},
        {"declaration past 1024 bytes, Korean locale", "text/html", late,
         korv_localization::LocaleValue{"ko", "KR"}, "euc-kr"},
        {"forced language only", "", "<p>x</p>", korv_localization::LocaleValue{"ko", ""}, "utf-8"},
        {"Japanese locale", "", "<p>x</p>", korv_localization::LocaleValue{"ja", "JP"},
         "shift_jis"},
        {"other locale", "", "<p>x</p>", korv_localization::LocaleValue{"en", "US"}, "utf-8"},
    };
    for (const Case& c : cases) {
        korv_localization::setCachedLocale(c.locale);
        EXPECT_EQ(getCharset(responseWith(c.contentType, c.body)), c.expected) << c.name;
    }
    korv_localization::detail::resetLanguageState();
}

TEST(WebCharset, DecodesKoreanLegacyLatin1AndFallsBackToUtf8) {
    // "한글" in EUC-KR, then "갂", a syllable only CP949 has.
    const QByteArray korean = QByteArray::fromHex("c7d1b1db20") + QByteArray::fromHex("8141");
    for (const char* label :
         {"euc-kr", "EUC-KR", "cp949", "ms949", "ks_c_5601-1987", "x-windows-949"}) {
        EXPECT_EQ(runTask(decodeBody(korean, QString::fromLatin1(label))),
                  QStringLiteral("한글 갂"))
            << label;
    }
    EXPECT_EQ(runTask(decodeBody("caf\xe9", "iso-8859-1")), QStringLiteral("café"));
    EXPECT_EQ(runTask(decodeBody("caf\xe9", "latin1")), QStringLiteral("café"));
    EXPECT_EQ(runTask(decodeBody("caf\xc3\xa9", "gb2312")), QStringLiteral("café"));
    // No Shift-JIS decoding: the bytes of "あ" become replacement characters.
    const QString sjis = runTask(decodeBody("\x82\xa0", "shift_jis"));
    EXPECT_TRUE(sjis.contains(QChar(0xFFFD)));
    EXPECT_FALSE(sjis.contains(QStringLiteral("あ")));
}

std::optional<HttpResponse> answer(std::optional<int> status, const QByteArray& tag) {
    if (!status) return std::nullopt;
    HttpResponse r;
    r.statusCode = *status;
    r.body = tag;
    return r;
}

TEST(WebFetch, RaceKeepsFirst200OrBestOtherAnswer) {
    struct Case {
        const char* name;
        std::vector<std::optional<int>> statuses;
        int settlesAt;                     // index of the answer that settles
        std::optional<QByteArray> winner;  // tag (index) of the result
    };
    const Case cases[] = {
        {"client error beats server error, earlier wins a tie",
         {404, 403, std::nullopt, 500, 404},
         4,
         "0"},
        {"first 200 ends the wait", {500, 200, 200, std::nullopt, 404}, 1, "1"},
        {"redirect beats client error", {404, 302, 500, 403, 404}, 4, "1"},
        {"204 and failures give none",
         {std::nullopt, 204, std::nullopt, std::nullopt, std::nullopt},
         4,
         std::nullopt},
    };
    for (const Case& c : cases) {
        StrategyRace race(static_cast<int>(c.statuses.size()));
        int settledAt = -1;
        for (size_t i = 0; i < c.statuses.size(); ++i) {
            if (race.offer(answer(c.statuses[i], QByteArray::number(static_cast<int>(i)))) &&
                settledAt < 0) {
                settledAt = static_cast<int>(i);
            }
        }
        EXPECT_EQ(settledAt, c.settlesAt) << c.name;
        ASSERT_EQ(race.result().has_value(), c.winner.has_value()) << c.name;
        if (c.winner) EXPECT_EQ(race.result()->body, *c.winner) << c.name;
    }
}

using WebFetcherTest = WebFixture;

TEST_F(WebFetcherTest, SendsEveryStrategyAndTakesThe200) {
    // Only the minimal strategy gets the page.
    server.route("GET", "/page", [](const RecordedRequest& r) {
        return r.header("User-Agent") == "Mozilla/5.0" ? Response::html("<title>ok</title>")
                                                       : Response::text("blocked", 403);
    });
    const auto result = runTask(ParallelHttpFetcher::fetchWithStrategies(https("/page")));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->statusCode, 200);
    EXPECT_EQ(result->body, "<title>ok</title>");

    ASSERT_TRUE(waitUntil([&] { return server.requestsTo("/page").size() == 5; }));
    QList<QByteArray> agents;
    for (const auto& r : server.requestsTo("/page")) {
        EXPECT_TRUE(r.tls);
        agents << r.header("User-Agent");
        if (r.hasHeader("Sec-Ch-Ua")) {
            EXPECT_EQ(r.header("Sec-Ch-Ua"),
                      R"("Chromium";v="124", "Google Chrome";v="124", "Not-A.Brand";v="99")");
            EXPECT_EQ(r.header("Accept-Encoding"), "gzip, deflate, br, zstd");
        }
    }
    std::sort(agents.begin(), agents.end());
    const QList<QByteArray> expected{
        "Mozilla/5.0",
        "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/537.36 (KHTML, like Gecko) "
        "Chrome/124.0.0.0 "
        "Safari/537.36",
        "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
        "Chrome/91.0.4472.124 "
        "Safari/537.36",
        "Mozilla/5.0 (compatible; Googlebot/2.1; +http://www.google.com/bot.html)",
        "facebookexternalhit/1.1 (+http://www.facebook.com/externalhit_uatext.php)",
    };
    EXPECT_EQ(agents, expected);
}

TEST_F(WebFetcherTest, AllErrorsGiveTheBestOtherAnswer) {
    server.route("GET", "/gone", [](const RecordedRequest& r) {
        return r.header("User-Agent") == "Mozilla/5.0" ? Response::text("missing", 404)
                                                       : Response::text("down", 503);
    });
    const auto result = runTask(ParallelHttpFetcher::fetchWithStrategies(https("/gone")));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->statusCode, 404);
}

TEST_F(WebFetcherTest, HttpsIsNeverRetriedOverPlainHttp) {
    // The site does not answer over https; over http (through the proxy) it would.
    OutsideHostsProxy proxy(server);
    server.route("GET", "/item",
                 [](const RecordedRequest&) { return Response::html("<title>plain</title>"); });
    EXPECT_FALSE(
        runTask(ParallelHttpFetcher::fetchWithStrategies("https://shop.example.com/item")));
    for (const auto& r : requestsBeforeMarker()) EXPECT_NE(r.path, "/item");
    // The same site over http is served, so the proxy would have caught a retry.
    EXPECT_TRUE(runTask(ParallelHttpFetcher::fetchWithStrategies("http://shop.example.com/item")));
}

TEST_F(WebFetcherTest, LoopbackIsRefusedWithoutTheTestAllowance) {
    server.route("GET", "/page",
                 [](const RecordedRequest&) { return Response::html("<title>x</title>"); });
    allowLoopback(false);
    EXPECT_FALSE(runTask(ParallelHttpFetcher::fetchWithStrategies(https("/page"))));
    EXPECT_FALSE(runTask(ParallelHttpFetcher::fetchWithStrategies(
        "http://localhost:" + QString::number(server.httpPort()) + "/page")));
    EXPECT_TRUE(requestsBeforeMarker().isEmpty());
}

TEST_F(WebFetcherTest, RedirectsAreCappedAndEveryHopIsChecked) {
    OutsideHostsProxy proxy(server);
    // /hop/N redirects N times before the page.
    server.routePrefix("GET", "/hop/", [](const RecordedRequest& r) {
        const int n = r.path.mid(5).toInt();
        return n == 0 ? Response::html("<title>end</title>")
                      : Response::redirect("/hop/" + QByteArray::number(n - 1));
    });
    server.route("GET", "/secret",
                 [](const RecordedRequest&) { return Response::html("<title>intranet</title>"); });
    server.route("GET", "/to-intranet", [](const RecordedRequest&) {
        return Response::redirect("http://intranet.lan/secret");
    });
    server.route("GET", "/to-numeric", [](const RecordedRequest&) {
        return Response::redirect("http://10.0.0.8/secret");
    });
    const QByteArray plainPage = http("/secret").toUtf8();
    server.route("GET", "/downgrade",
                 [plainPage](const RecordedRequest&) { return Response::redirect(plainPage); });

    const auto five = runTask(ParallelHttpFetcher::fetchWithStrategies(https("/hop/5")));
    ASSERT_TRUE(five);
    EXPECT_EQ(five->statusCode, 200);
    ASSERT_TRUE(waitUntil([&] { return server.requestsTo("/hop/0").size() == 5; }));

    server.clearRequests();
    EXPECT_FALSE(runTask(ParallelHttpFetcher::fetchWithStrategies(https("/hop/6"))));
    EXPECT_EQ(server.requestsTo("/hop/1").size(), 5);
    EXPECT_TRUE(server.requestsTo("/hop/0").isEmpty());

    // A hop to a local address, and a hop from https down to http.
    for (const QString& start : {http("/to-intranet"), http("/to-numeric"), https("/downgrade")}) {
        server.clearRequests();
        EXPECT_FALSE(runTask(ParallelHttpFetcher::fetchWithStrategies(start)))
            << start.toStdString();
        for (const auto& r : requestsBeforeMarker()) EXPECT_NE(r.path, "/secret") << start.toStdString();
    }
}

QByteArray brotli(const QByteArray& data, int quality = BROTLI_DEFAULT_QUALITY) {
    size_t size = BrotliEncoderMaxCompressedSize(static_cast<size_t>(data.size()));
    QByteArray out(static_cast<qsizetype>(size), Qt::Uninitialized);
    BrotliEncoderCompress(quality, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT,
                          static_cast<size_t>(data.size()),
                          reinterpret_cast<const uint8_t*>(data.constData()), &size,
                          reinterpret_cast<uint8_t*>(out.data()));
    out.resize(static_cast<qsizetype>(size));
    return out;
}

QByteArray zstd(const QByteArray& data) {
    QByteArray out(static_cast<qsizetype>(ZSTD_compressBound(static_cast<size_t>(data.size()))),
                   Qt::Uninitialized);
    const size_t n = ZSTD_compress(out.data(), static_cast<size_t>(out.size()), data.constData(),
                                   static_cast<size_t>(data.size()), 3);
    out.resize(static_cast<qsizetype>(n));
    return out;
}

TEST_F(WebFetcherTest, UndoesContentEncodingsTheBrowserStrategyAskedFor) {
    const QByteArray page = "<title>압축된 페이지</title>" + QByteArray(4000, 'x');
    const std::pair<const char*, QByteArray> encodings[] = {
        {"gzip", korv::gzipCompress(page)}, {"br", brotli(page)}, {"zstd", zstd(page)}};
    for (const auto& [coding, body] : encodings) {
        server.clearRoutes();
        // Only the browser strategy (which asks for br and zstd) is served.
        server.route("GET", "/packed",
                     [coding = QByteArray(coding), body = body](const RecordedRequest& r) {
                         if (!r.hasHeader("Sec-Fetch-Mode")) return Response::text("no", 404);
                         return Response::text(body, 200, "text/html; charset=utf-8")
                             .header("Content-Encoding", coding);
                     });
        const auto result = runTask(ParallelHttpFetcher::fetchWithStrategies(https("/packed")));
        ASSERT_TRUE(result) << coding;
        EXPECT_EQ(result->statusCode, 200) << coding;
        EXPECT_EQ(result->body, page) << coding;
    }
}

TEST_F(WebFetcherTest, AnAnswerInflatingPastItsDecodeLimitFailsWithItsOwnError) {
    const QByteArray zeros(20 * 1024 * 1024, '\0');
    const std::pair<const char*, QByteArray> encodings[] = {
        {"gzip", korv::gzipCompress(zeros)}, {"br", brotli(zeros, 5)}, {"zstd", zstd(zeros)}};
    for (const auto& [coding, body] : encodings) {
        server.clearRoutes();
        server.route("GET", "/bomb", [coding = QByteArray(coding), body = body](const RecordedRequest&) {
            return Response::text(body, 200, "text/html").header("Content-Encoding", coding);
        });
        korv::WebRequest request;
        request.url = QUrl(https("/bomb"));
        request.headers = {{"Accept-Encoding", "gzip, br, zstd"}};
        try {
            runTask(korv::sendWebRequest(request));
            ADD_FAILURE() << coding;
        } catch (const korv::WebRequestError& e) {
            EXPECT_EQ(e.kind, korv::WebRequestError::Kind::tooLarge) << coding << ": " << e.what();
        }
        // The limit is the request's own.
        request.decodeLimit.floorBytes = zeros.size();
        EXPECT_EQ(runTask(korv::sendWebRequest(request)).body.size(), zeros.size()) << coding;
    }
}

TEST_F(WebFetcherTest, APageIsReadUpToThePreviewCapAndWhatCameIsKept) {
    const qint64 cap = ParallelHttpFetcher::kPreviewBodyCap;
    const QByteArray page = "<title>big</title>" + QByteArray(3 * cap, 'x');
    const QByteArray packed = korv::gzipCompress(page);
    for (bool compressed : {false, true}) {
        server.clearRoutes();
        // More than the cap arrives, then the server stalls for good. Only the
        // browser strategy is served the page, so one large body is in flight.
        server.route("GET", "/big", [&, compressed](const RecordedRequest& request) {
            if (!request.hasHeader("Sec-Fetch-Mode")) return Response::text("no", 404);
            Response r = Response::html(compressed ? packed : page);
            if (compressed) r.header("Content-Encoding", "gzip");
            r.stallAfterBytes = compressed ? packed.size() * 2 / 3 : 2 * cap;
            return r;
        });
        const auto result = runTask(ParallelHttpFetcher::fetchWithStrategies(https("/big")));
        ASSERT_TRUE(result) << compressed;
        EXPECT_EQ(result->statusCode, 200) << compressed;
        EXPECT_TRUE(result->truncated) << compressed;
        EXPECT_EQ(result->body.size(), cap) << compressed;
        EXPECT_TRUE(result->body == page.left(cap)) << compressed;
    }
}

TEST_F(WebFetcherTest, ANameIsJudgedByTheAddressItResolvesToAndThatAddressIsUsed) {
    OutsideHostsProxy proxy(server);
    korv::http::setHostResolverForTesting([](const QString& host) {
        korv::http::HostLookupResult r;
        if (host == QLatin1String("intranet-alias.example.com")) {
            r.addresses = {QStringLiteral("10.1.2.3")};
        } else if (host == QLatin1String("loop-alias.example.com")) {
            r.addresses = {QStringLiteral("127.0.0.1"), QStringLiteral("::ffff:127.0.0.2")};
        } else if (host == QLatin1String("mixed.example.com")) {
            r.addresses = {QStringLiteral("192.168.0.7"), QStringLiteral("203.0.113.20")};
        } else {
            r.addresses = {QStringLiteral("203.0.113.10")};
        }
        return r;
    });
    server.routePrefix("GET", "/p", [](const RecordedRequest& r) {
        return Response::html("<title>" + r.header("Host") + "</title>");
    });
    server.route("GET", "/hop", [](const RecordedRequest&) {
        return Response::redirect("http://intranet-alias.example.com/p");
    });
    allowLoopback(false);
    for (const char* refused : {"http://intranet-alias.example.com/p", "http://loop-alias.example.com/p",
                                "http://public.example.com/hop"}) {
        EXPECT_FALSE(runTask(ParallelHttpFetcher::fetchWithStrategies(QString::fromLatin1(refused)))) << refused;
    }
    ASSERT_TRUE(waitUntil([&] { return server.requestsTo("/hop").size() == 5; }));
    EXPECT_TRUE(server.requestsTo("/p").isEmpty());

    const auto mixed = runTask(ParallelHttpFetcher::fetchWithStrategies("http://mixed.example.com/p"));
    ASSERT_TRUE(mixed);
    EXPECT_EQ(mixed->body, "<title>mixed.example.com</title>");
    EXPECT_EQ(mixed->url, QUrl("http://mixed.example.com/p"));
    ASSERT_TRUE(waitUntil([&] { return server.requestsTo("/p").size() == 5; }));
    for (const auto& r : server.requestsTo("/p")) {
        EXPECT_TRUE(r.target.startsWith("http://203.0.113.20/")) << r.target.toStdString();
    }
}

TEST_F(WebFetcherTest, TheCheckedAddressKeepsTheNameForTheCertificateAndTheHostHeader) {
    struct RestoreResolver {
        ~RestoreResolver() { korv::http::setHostResolverForTesting(nullptr); }
    } restore;
    korv::http::setHostResolverForTesting([](const QString&) {
        korv::http::HostLookupResult r;
        r.addresses = {QStringLiteral("127.0.0.1")};
        return r;
    });
    server.route("GET", "/named", [](const RecordedRequest& r) { return Response::text(r.header("Host")); });
    const QString port = QString::number(server.httpsPort());
    auto fetch = [&](const QString& host) {
        korv::WebRequest request;
        request.url = QUrl(QStringLiteral("https://%1:%2/named").arg(host, port));
        return runTask(korv::sendWebRequest(request));
    };
    // The certificate names *.es.school.test and 127.0.0.1, not other.test.
    const korv::WebResponse named = fetch(QStringLiteral("page.es.school.test"));
    EXPECT_EQ(named.body, "page.es.school.test:" + port.toLatin1());
    EXPECT_EQ(named.url.host(), QStringLiteral("page.es.school.test"));
    EXPECT_THROW(fetch(QStringLiteral("other.test")), korv::WebRequestError);
}

}  // namespace
