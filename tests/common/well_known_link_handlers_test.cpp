// Well-known site handlers, with their oEmbed endpoints on the loopback server.
#include <gtest/gtest.h>

#include <QUrl>

#include "common/lib_korv_data_web.h"
#include "common/well_known_link_handlers.h"
#include "support/gtest_qt.h"
#include "support/json_test_helpers.h"
#include "support/outside_hosts_proxy.h"
#include "support/task_runner.h"
#include "web_test_fixture.h"

using namespace korvtest;
using namespace well_known_link_handlers;

namespace {

using korvtest::textOf;

TEST(WellKnownHandlers, ClaimsHostsInOrderAndNormalises) {
    struct Case {
        QString url;
        QString handler;  // "" when no handler claims it
        QString normalized;
    };
    const Case cases[] = {
        {"https://m.blog.naver.com/user/221?x=1", "_NaverBlogHandler",
         "https://blog.naver.com/user/221?x=1"},
        {"https://n.news.naver.com/article/1", "_NaverNewsHandler",
         "https://news.naver.com/article/1"},
        {"https://m.news.naver.com/article/2", "_NaverNewsHandler",
         "https://news.naver.com/article/2"},
        {"https://m.smartstore.naver.com/shop", "_NaverShoppingHandler",
         "https://smartstore.naver.com/shop"},
        {"https://m.news.daum.net/v/1", "_DaumNewsHandler", "https://news.daum.net/v/1"},
        {"https://v.daum.net/v/1", "_DaumNewsHandler", "https://v.daum.net/v/1"},
        {"https://web.facebook.com/page?id=1#top", "_FacebookHandler",
         "https://www.facebook.com/page?id=1#top"},
        {"https://m.coupang.com:8443/vp/1", "_CoupangHandler", "https://www.coupang.com:8443/vp/1"},
        {"https://WWW.YOUTUBE.COM/watch?v=abc", "_YouTubeHandler",
         "https://WWW.YOUTUBE.COM/watch?v=abc"},
        {"https://myblog.tistory.com/12", "_TistoryHandler", "https://myblog.tistory.com/12"},
        {"https://tistory.com/12", "", ""},
        {"https://ticket.melon.com/perf/1", "_MelonHandler", "https://ticket.melon.com/perf/1"},
        {"https://www.inflearn.com/course/x", "_SimpleOgHandler",
         "https://www.inflearn.com/course/x"},
        {"https://example.com/", "", ""},
        {"http://[bad", "", ""},
    };
    for (const Case& c : cases) {
        const WellKnownLinkHandler* handler = findWellKnownHandler(c.url);
        EXPECT_EQ(handler ? handler->name() : QString(), c.handler) << c.url.toStdString();
        if (handler) EXPECT_EQ(handler->normalize(c.url), c.normalized) << c.url.toStdString();
    }
    EXPECT_EQ(_kHandlers().size(), 21u);
    EXPECT_EQ(simpleOgHostCount(), 79);
}

TEST(WellKnownHandlers, YouTubeVideoIds) {
    const std::pair<const char*, std::optional<QString>> cases[] = {
        {"https://youtu.be/abc123?t=4", QStringLiteral("abc123")},
        {"https://youtu.be/", std::nullopt},
        {"https://www.youtube.com/watch?v=xyz&list=1", QStringLiteral("xyz")},
        {"https://m.youtube.com/shorts/s1", QStringLiteral("s1")},
        {"https://www.youtube.com/embed/e1", QStringLiteral("e1")},
        {"https://www.youtube.com/live/l1", QStringLiteral("l1")},
        {"https://www.youtube.com/channel/c1", std::nullopt},
        {"https://www.youtube.com/shorts", std::nullopt},
    };
    for (const auto& [url, id] : cases)
        EXPECT_EQ(_extractVideoId(QUrl(QString::fromLatin1(url))), id) << url;
}

class OembedTest : public WebFixture {
protected:
    void SetUp() override {
        WebFixture::SetUp();
        const QString origin = QStringLiteral("https://127.0.0.1:%1").arg(server.httpsPort());
        setOembedOrigins({origin, origin + "/vimeo", origin + "/tiktok", origin + "/spotify",
                          origin + "/soundcloud"});
    }
    void TearDown() override {
        setOembedOrigins({});
        WebFixture::TearDown();
    }
    std::optional<korv::Json> scrape(const QString& url) {
        return runTask(lib_korv_data_web::scrapeOGTags(url));
    }
};

TEST_F(OembedTest, YouTubeBuildsThePreviewFromTheCanonicalWatchUrl) {
    server.route("GET", "/oembed", [](const RecordedRequest&) {
        return Response::json({{"title", "  Lesson 1 "},
                               {"author_name", " School TV "},
                               {"thumbnail_url", " https://img.example.com/t.jpg "}});
    });
    const auto map = scrape("https://m.youtube.com/shorts/abc123");
    ASSERT_TRUE(map);
    const korv::Json expected{{"title", "Lesson 1"},
                              {"description", "School TV"},
                              {"mimetype", korv::Json::array()},
                              {"url", "https://www.youtube.com/watch?v=abc123"},
                              {"homepage", "https://www.youtube.com"},
                              {"thumbimage", "https://img.example.com/t.jpg"},
                              {"image", nullptr}};
    EXPECT_EQ(map->dump(), expected.dump());  // members in order

    const auto sent = server.requestsTo("/oembed");
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].query.queryItemValue("url", QUrl::FullyDecoded),
              "https://www.youtube.com/watch?v=abc123");
    EXPECT_EQ(sent[0].query.queryItemValue("format"), "json");
    EXPECT_EQ(sent[0].header("Accept"), "application/json");
    EXPECT_TRUE(sent[0].header("User-Agent").contains("Chrome/124.0.0.0"));

    // Without an oEmbed answer the video id still makes a preview.
    server.route("GET", "/oembed",
                 [](const RecordedRequest&) { return Response::text("down", 503); });
    const auto fallback = scrape("https://youtu.be/zz9");
    ASSERT_TRUE(fallback);
    EXPECT_EQ(textOf(*fallback, "title"), "YouTube");
    EXPECT_EQ(textOf(*fallback, "description"), "YouTube");
    EXPECT_EQ(textOf(*fallback, "thumbimage"), "https://i.ytimg.com/vi/zz9/hqdefault.jpg");
    EXPECT_EQ(textOf(*fallback, "url"), "https://www.youtube.com/watch?v=zz9");
}

TEST_F(OembedTest, OtherOembedSitesAndTheirDefaults) {
    struct Case {
        const char* url;
        const char* endpoint;
        korv::Json answer;
        QString title;
        QString description;
        QString homepage;
    };
    const Case cases[] = {
        {"https://vimeo.com/76979871",
         "/vimeo/api/oembed.json",
         {{"author_name", nullptr}},
         "Link",
         "Vimeo",
         "https://vimeo.com"},
        {"https://www.tiktok.com/@a/video/1",
         "/tiktok/oembed",
         {{"title", "Dance"}, {"author_name", "a"}},
         "Dance",
         "a",
         "https://www.tiktok.com"},
        {"https://open.spotify.com/track/1",
         "/spotify/oembed",
         {{"title", "Song"}, {"author_name", "ignored"}},
         "Song",
         "Spotify",
         "https://open.spotify.com"},
        {"https://soundcloud.com/a/b",
         "/soundcloud/oembed",
         {{"title", " Mix "}},
         " Mix ",
         "SoundCloud",
         "https://soundcloud.com"},
    };
    for (const Case& c : cases) {
        server.route(
            "GET", QString::fromLatin1(c.endpoint),
            [answer = c.answer](const RecordedRequest&) { return Response::json(answer); });
        const auto map = scrape(QString::fromLatin1(c.url));
        ASSERT_TRUE(map) << c.url;
        EXPECT_EQ(textOf(*map, "title"), c.title) << c.url;
        EXPECT_EQ(textOf(*map, "description"), c.description) << c.url;
        EXPECT_EQ(textOf(*map, "homepage"), c.homepage) << c.url;
        EXPECT_EQ(textOf(*map, "url"), QString::fromLatin1(c.url)) << c.url;
    }
    const auto sent = server.requestsTo("/soundcloud/oembed");
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].query.queryItemValue("url", QUrl::FullyDecoded),
              "https://soundcloud.com/a/b");
    EXPECT_EQ(sent[0].query.queryItemValue("format"), "json");
}

TEST_F(OembedTest, HandlersThatGiveNothingLeaveThePageScrapeToRun) {
    OutsideHostsProxy proxy(server);
    // The sites' pages, served through the proxy; the Host header tells which was asked for.
    const auto page = [](const RecordedRequest& r) {
        return Response::html("<meta property=\"og:title\" content=\"page of " + r.header("Host") +
                              r.target.mid(r.target.indexOf('/', 7)) + "\">");
    };
    server.route("GET", "/123", page);
    server.route("GET", "/post/9", page);
    server.route("GET", "/", page);

    struct Case {
        const char* name;
        korv::Json vimeoAnswer;
        int vimeoStatus;
        QString url;
        QString title;
        QString previewUrl;
    };
    const Case cases[] = {
        {"oEmbed fails", korv::Json::object(), 500, "http://vimeo.com/123", "page of vimeo.com/123",
         "http://vimeo.com/123"},
        {"oEmbed member of the wrong type",
         {{"title", 5}},
         200,
         "http://vimeo.com/123",
         "page of vimeo.com/123",
         "http://vimeo.com/123"},
        {"YouTube short link without a video", korv::Json::object(), 200, "http://youtu.be",
         "page of youtu.be/", "http://youtu.be"},
        {"mobile blog moved to the blog host", korv::Json::object(), 200,
         "http://m.blog.naver.com/post/9", "page of blog.naver.com/post/9",
         "http://blog.naver.com/post/9"},
    };
    for (const Case& c : cases) {
        server.route("GET", "/vimeo/api/oembed.json", [&c](const RecordedRequest&) {
            return Response::json(c.vimeoAnswer, c.vimeoStatus);
        });
        const auto map = scrape(c.url);
        ASSERT_TRUE(map) << c.name;
        EXPECT_EQ(textOf(*map, "title"), c.title) << c.name;
        EXPECT_EQ(textOf(*map, "url"), c.previewUrl) << c.name;
    }
}

}  // namespace
