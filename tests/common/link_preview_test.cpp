// Link previews scraped from pages on the loopback server.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QStringEncoder>

#include "common/lib_korv_data_web.h"
#include "lib_data/localization/korv_localization.h"
#include "library_statusManager/korv_interface_provider.h"
#include "support/gtest_qt.h"
#include "support/json_test_helpers.h"
#include "support/outside_hosts_proxy.h"
#include "support/task_runner.h"
#include "support/test_clock.h"
#include "web_test_fixture.h"

using namespace korvtest;
using namespace lib_korv_data_web;

namespace {

QByteArray pngOf(int w, int h, QColor colour) {
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

using korvtest::textOf;

std::vector<std::string> keys(const korv::Json& map) {
    std::vector<std::string> out;
    for (auto it = map.begin(); it != map.end(); ++it) out.push_back(it.key());
    return out;
}

class LinkPreviewTest : public WebFixture {
protected:
    void SetUp() override {
        WebFixture::SetUp();
        server.route("GET", "/pic.png", [](const RecordedRequest&) {
            return Response::text(pngOf(4, 2, QColor(255, 255, 255)), 200, "image/png");
        });
    }

    std::optional<korv::Json> scrape(const QString& url) { return runTask(scrapeOGTags(url)); }
};

TEST_F(LinkPreviewTest, ReadsOpenGraphTwitterAndHtmlMetadataInOrder) {
    const QByteArray image = https("/pic.png").toUtf8();
    server.route("GET", "/article", [image](const RecordedRequest&) {
        return Response::html(
            "<html><head>"
            "<meta name=\"twitter:description\" content=\"twitter says\">"
            "<meta property=\"og:title\" content=\"First title\">"
            "<meta property=\"og:title\" content=\"Second title\">"
            "<meta property=\"og:description\" content=\"early\">"
            "<meta property=\"og:description\" content=\"Cafe\xcc\x81 late\">"  // decomposed é
            "<meta name=\"description\" content=\"plain\">"
            "<meta property=\"og:image\" content=\"" +
            image +
            "\">"
            "<title>Element title</title></head><body><img src=\"/other.jpg\"></body></html>");
    });
    const auto map = scrape(https("/article"));
    ASSERT_TRUE(map);
    EXPECT_EQ(keys(*map), (std::vector<std::string>{"title", "description", "mimetype", "url",
                                                    "homepage", "thumbimage", "image"}));
    EXPECT_EQ(textOf(*map, "title"), "First title");
    EXPECT_EQ(textOf(*map, "description"), QStringLiteral("Café late"));  // composed (NFC)
    EXPECT_EQ(map->at("mimetype"), korv::Json::array({"text", "html"}));
    EXPECT_EQ(textOf(*map, "url"), https("/article"));
    EXPECT_EQ(textOf(*map, "homepage"), "https://127.0.0.1");
    EXPECT_EQ(textOf(*map, "thumbimage"), https("/pic.png"));
    EXPECT_EQ(map->at("image"),
              (korv::Json{{"width", 4},
                          {"height", 2},
                          {"edge", {{"r", 255}, {"g", 255}, {"b", 255}, {"a", 255}}}}));
}

TEST_F(LinkPreviewTest, FallsBackToTitleElementAndPageImages) {
    struct Case {
        const char* name;
        QByteArray body;
        QString title;
        QString description;
        QString thumbimage;
    };
    const QString placeholder = ScrapedData::_emptyDescriptionPlaceholder();
    EXPECT_FALSE(placeholder.isEmpty());
    const Case cases[] = {
        {"svg logo wins, from the site root",
         "<title> Shop </title><img src=\"photo1.jpg\"><img src=\"/static/logo.svg\">"
         "<img src=\"https://cdn.example.com/photo2.jpg\">",
         "Shop", placeholder, "https://127.0.0.1/static/logo.svg"},
        {"first absolute image",
         "<img src=\"\"><img src=\"a.jpg\"><img src=\"https://cdn.example.com/b.jpg\">", "",
         placeholder, "https://cdn.example.com/b.jpg"},
        {"only relative images: the last, from the site root",
         "<img src=\"a.jpg\"><img src=\"deep/b.jpg\">", "", placeholder,
         "https://127.0.0.1/deep/b.jpg"},
        {"description meta", "<meta name=\"description\" content=\"about us\">", "", "about us",
         ""},
        {"non-web image is dropped",
         "<meta property=\"og:image\" content=\"file:///etc/hostname\">", "", placeholder, ""},
    };
    for (const Case& c : cases) {
        server.route("GET", "/page",
                     [body = c.body](const RecordedRequest&) { return Response::html(body); });
        const auto map = scrape(https("/deep/../page"));
        ASSERT_TRUE(map) << c.name;
        EXPECT_EQ(textOf(*map, "title"), c.title) << c.name;
        EXPECT_EQ(textOf(*map, "description"), c.description) << c.name;
        EXPECT_EQ(textOf(*map, "thumbimage"), c.thumbimage) << c.name;
    }
}

TEST_F(LinkPreviewTest, DecodesKoreanLegacyPages) {
    // "똠방각하" holds syllables that only CP949 (not plain EUC-KR) can encode.
    QStringEncoder encoder("windows-949");
    const QByteArray title = encoder(QStringLiteral("똠방각하 한글"));
    const QByteArray page = "<meta property=\"og:title\" content=\"" + title + "\">";
    struct Case {
        const char* name;
        QByteArray contentType;
        QByteArray body;
        std::optional<korv_localization::LocaleValue> locale;
    };
    const Case cases[] = {
        {"header euc-kr", "text/html; charset=EUC-KR", page, std::nullopt},
        {"header cp949", "text/html; charset=cp949", page, std::nullopt},
        {"meta ks_c_5601-1987", "text/html", "<meta charset=\"ks_c_5601-1987\">" + page,
         std::nullopt},
        {"http-equiv x-windows-949", "text/html",
         "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=x-windows-949\">" + page,
         std::nullopt},
        {"undeclared on a Korean locale", "text/html", page,
         korv_localization::LocaleValue{"ko", "KR"}},
    };
    for (const Case& c : cases) {
        korv_localization::setCachedLocale(c.locale);
        server.route("GET", "/kr", [&c](const RecordedRequest&) {
            return Response::text(c.body, 200, c.contentType);
        });
        const auto map = scrape(https("/kr"));
        ASSERT_TRUE(map) << c.name;
        EXPECT_EQ(textOf(*map, "title"), QStringLiteral("똠방각하 한글")) << c.name;
    }
    korv_localization::detail::resetLanguageState();
}

TEST_F(LinkPreviewTest, DirectFileLinks) {
    server.route("GET", QStringLiteral("/docs/한글 문서.pdf"), [](const RecordedRequest&) {
        return Response::text("%PDF-1.4 ...", 200, "application/pdf");
    });
    const auto pdf = scrape(https("/docs/%ED%95%9C%EA%B8%80%20%EB%AC%B8%EC%84%9C.pdf"));
    ASSERT_TRUE(pdf);
    EXPECT_EQ(pdf->at("mimetype"), korv::Json::array({"application", "pdf"}));
    EXPECT_EQ(textOf(*pdf, "title"), QStringLiteral("한글 문서.pdf"));
    EXPECT_EQ(textOf(*pdf, "thumbimage"), "");
    EXPECT_TRUE(pdf->at("image").is_null());
    EXPECT_EQ(textOf(*pdf, "extension"), "pdf");

    // An image is its own thumbnail and gets measured; no header: told by its bytes.
    server.route("GET", "/photos/cat.png", [](const RecordedRequest&) {
        Response r;
        r.body = pngOf(3, 3, QColor(0, 0, 0));
        return r;
    });
    const auto png = scrape(https("/photos/cat.png"));
    ASSERT_TRUE(png);
    EXPECT_EQ(png->at("mimetype"), korv::Json::array({"image", "png"}));
    EXPECT_EQ(textOf(*png, "thumbimage"), https("/photos/cat.png"));
    EXPECT_EQ(textOf(*png, "title"), "cat.png");
    EXPECT_EQ(png->at("image").at("width"), 3);
    EXPECT_EQ(textOf(*png, "extension"), "png");
}

TEST_F(LinkPreviewTest, FailedFetchesGiveNone) {
    server.route("GET", "/gone", [](const RecordedRequest&) { return Response::text("no", 404); });
    EXPECT_FALSE(scrape(https("/gone")));
    EXPECT_EQ(server.requestsTo("/gone").size(), 5);  // every strategy was tried

    // A redirect is followed to the page; the preview keeps the link it was given.
    server.route("GET", "/old",
                 [](const RecordedRequest&) { return Response::redirect("/new", 301); });
    server.route("GET", "/new",
                 [](const RecordedRequest&) { return Response::html("<title>New home</title>"); });
    const auto moved = scrape(https("/old"));
    ASSERT_TRUE(moved);
    EXPECT_EQ(textOf(*moved, "title"), "New home");
    EXPECT_EQ(textOf(*moved, "url"), https("/old"));
}

TEST_F(LinkPreviewTest, LocalAddressesAreNeverFetched) {
    OutsideHostsProxy proxy(server);
    server.route("GET", "/page",
                 [](const RecordedRequest&) { return Response::html("<title>x</title>"); });
    // A public page whose preview image sits on the reader's local network.
    server.route("GET", "/story", [](const RecordedRequest&) {
        return Response::html(
            "<meta property=\"og:title\" content=\"Story\">"
            "<meta property=\"og:image\" content=\"http://10.0.0.9/pic.png\">");
    });
    const auto story = scrape("http://news.example.com/story");
    ASSERT_TRUE(story);
    EXPECT_EQ(textOf(*story, "title"), "Story");
    EXPECT_TRUE(story->at("image").is_null());
    EXPECT_TRUE(server.requestsTo("/pic.png").isEmpty());

    allowLoopback(false);
    server.clearRequests();
    EXPECT_FALSE(scrape(https("/page")));
    EXPECT_FALSE(scrape("http://intranet.lan/page"));
    EXPECT_TRUE(requestsBeforeMarker().isEmpty());
}

TEST_F(LinkPreviewTest, SlowPreviewImageIsGivenUpAfterThreeSeconds) {
    TestClock clock;
    server.route("GET", "/slow.png", [](const RecordedRequest&) {
        Response r = Response::text(pngOf(2, 2, QColor(1, 2, 3)), 200, "image/png");
        r.delayBeforeHead = std::chrono::seconds(30);
        return r;
    });
    const QByteArray image = https("/slow.png").toUtf8();
    server.route("GET", "/page", [image](const RecordedRequest&) {
        return Response::html("<meta property=\"og:image\" content=\"" + image +
                              "\"><title>Slow</title>");
    });
    std::optional<std::optional<korv::Json>> result;
    auto run = [](QString url, std::optional<std::optional<korv::Json>>* out) -> QCoro::Task<void> {
        *out = co_await scrapeOGTags(url);
    };
    auto task = run(https("/page"), &result);
    // The image's time limit runs from before its request went out.
    ASSERT_TRUE(waitUntil([&] { return !server.requestsTo("/slow.png").isEmpty(); }));
    EXPECT_FALSE(result);
    clock.advance(std::chrono::milliseconds(2900));
    EXPECT_FALSE(result);
    clock.advance(std::chrono::milliseconds(200));
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
    ASSERT_TRUE(*result);
    EXPECT_EQ(textOf(**result, "title"), "Slow");
    EXPECT_EQ(textOf(**result, "thumbimage"), https("/slow.png"));
    EXPECT_TRUE((*result)->at("image").is_null());
}

TEST_F(LinkPreviewTest, BatchKeepsInputOrderAndDropsFailures) {
    server.route("GET", "/a", [](const RecordedRequest&) {
        Response r = Response::html("<title>A</title>");
        r.delayBeforeHead = std::chrono::milliseconds(150);  // finishes last, still listed first
        return r;
    });
    server.route("GET", "/b", [](const RecordedRequest&) { return Response::text("no", 404); });
    server.route("GET", "/c",
                 [](const RecordedRequest&) { return Response::html("<title>C</title>"); });
    const QList<korv::Json> maps = runTask(setlinkData({https("/a"), https("/b"), https("/c")}));
    ASSERT_EQ(maps.size(), 2);
    EXPECT_EQ(textOf(maps[0], "title"), "A");
    EXPECT_EQ(textOf(maps[1], "title"), "C");
    EXPECT_TRUE(runTask(setlinkData({})).isEmpty());
}

TEST_F(LinkPreviewTest, MessageLinksAreLimitedToTwoAndShortTexts) {
    OutsideHostsProxy proxy(server);
    server.routePrefix("GET", "/p", [](const RecordedRequest& r) {
        return Response::html("<title>" + r.header("Host") + "</title>");
    });
    QString message = QStringLiteral(
        "오늘 공지: http://one.example.com/p1, (http://two.example.com/p2) "
        "http://three.example.com/p3 http://four.example.com/p4 "
        "http://five.example.com/p5 http://one.example.com/p1");
    const QStringList urls = extractPreviewURLs(message);
    EXPECT_EQ(urls, (QStringList{"http://one.example.com/p1", "http://two.example.com/p2"}));
    const QList<korv::Json> maps = runTask(setlinkData(urls));
    ASSERT_EQ(maps.size(), 2);
    EXPECT_EQ(textOf(maps[0], "title"), "one.example.com");
    EXPECT_EQ(textOf(maps[1], "title"), "two.example.com");
    QSet<QByteArray> hosts;
    for (const auto& r : requestsBeforeMarker()) hosts.insert(r.header("Host"));
    EXPECT_EQ(hosts, (QSet<QByteArray>{"one.example.com", "two.example.com"}));

    // 2000 UTF-16 units are still scanned (a surrogate pair counts twice); 2001 are not.
    const QString link = QStringLiteral("http://one.example.com/p1 ");
    const QString emoji = QStringLiteral("😀");
    QString exact = link + emoji.repeated((2000 - link.size()) / 2);
    ASSERT_EQ(exact.size(), 2000);
    EXPECT_EQ(extractPreviewURLs(exact).size(), 1);
    EXPECT_TRUE(extractPreviewURLs(exact + QLatin1Char('!')).isEmpty());
}

TEST_F(LinkPreviewTest, ReadableSummaryComesFromTheServer) {
    auto& settings = korv::AppSettings::instance();
    settings.setValue(korv::AppSettings::kServerHost, QStringLiteral("127.0.0.1"));
    settings.setValue(korv::AppSettings::kRestPort, server.httpsPort());
    User user;
    user.userCode = QStringLiteral("u-77");
    KORV_INTERFACE_PROVIDER::instance().setLoginUserInfo(user);

    server.route("POST", "/webextract", [](const RecordedRequest& r) {
        const korv::Json body = r.jsonBody();
        if (body.value("url", "") == "https://news.example.com/1")
            return Response::json({{"result", "본문 텍스트"}});
        if (body.value("url", "") == "https://news.example.com/2")
            return Response::json({{"other", 1}});
        return Response::text("<html>oops</html>", 500, "text/html");
    });
    EXPECT_EQ(runTask(extractReadableSummary("https://news.example.com/1")),
              std::optional<QString>("본문 텍스트"));
    EXPECT_EQ(runTask(extractReadableSummary("https://news.example.com/2")), std::nullopt);
    EXPECT_EQ(runTask(extractReadableSummary("https://news.example.com/3")), std::nullopt);
    const auto sent = server.requestsTo("/webextract");
    ASSERT_FALSE(sent.isEmpty());
    EXPECT_EQ(sent[0].jsonBody(),
              (korv::Json{{"usercode", "u-77"}, {"url", "https://news.example.com/1"}}));
    settings.reload();
}

}  // namespace
