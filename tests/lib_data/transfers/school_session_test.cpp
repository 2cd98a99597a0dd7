// The school-homepage session: host family, one main-page request for many
// callers, the 30-s pause, and board downloads that need the cookie.
#include "transfer_fixture.h"

#include "platform/http_client.h"
#include "support/test_clock.h"

using namespace korv;
using namespace std::chrono_literals;

class SchoolSessionTest : public TransferTest {
protected:
    void SetUp() override {
        TransferTest::SetUp();
        auto& settings = AppSettings::instance();
        settings.setValue(AppSettings::kSchoolHomepageDomains, QStringList{"es.school.test", "hs.school.test"});
        settings.setValue(AppSettings::kSchoolHomepagePort, server.httpsPort());
        http::setHostResolverForTesting([](const QString& host) {
            http::HostLookupResult r;
            r.addresses = {QStringLiteral("127.0.0.1")};
            (void)host;
            return r;
        });
    }
    void TearDown() override {
        http::setHostResolverForTesting(nullptr);
        TransferTest::TearDown();
    }
    QString site(const QString& pathAndQuery) const {
        return QStringLiteral("https://hana.es.school.test:%1%2").arg(server.httpsPort()).arg(pathAndQuery);
    }
    void mainPageSetsCookies(bool withCookies) {
        server.route("GET", QStringLiteral("/main.do"), [withCookies](const korvtest::RecordedRequest&) {
            auto r = korvtest::Response::html("<html></html>");
            if (withCookies) {
                r.header("Set-Cookie", "JSESSIONID=abc123; Path=/; HttpOnly");
                r.header("Set-Cookie", "lang=ko");
            }
            return r;
        });
    }
};

TEST_F(SchoolSessionTest, HostFamilyAndBoardDownloadUrls) {
    struct Case {
        const char* url;
        bool host, board;
    };
    const Case cases[] = {
        {"https://HANA.ES.SCHOOL.TEST/boardCnts/fileDown.do?fileSeq=1", true, true},
        {"http://x-1.hs.school.test/boardCnts/fileDown.do", true, true},
        {"https://hana.es.school.test:8443/boardCnts/fileDown.do", true, false},
        {"https://a.b.es.school.test/boardCnts/fileDown.do", true, false},
        {"https://es.school.test/main.do", false, false},
        {"https://other.test/boardCnts/fileDown.do", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(transfer_helper::_isVovHost(QString::fromLatin1(c.url)), c.host) << c.url;
        EXPECT_EQ(transfer_helper::_isVovBoardCntsFileDown(QString::fromLatin1(c.url)), c.board) << c.url;
    }
}

TEST_F(SchoolSessionTest, ConcurrentCallersShareOneMainPageRequest) {
    mainPageSetsCookies(true);
    std::vector<std::shared_ptr<Completer<Unit>>> callers;
    auto unit = [](QCoro::Task<void> t) -> QCoro::Task<Unit> {
        co_await std::move(t);
        co_return Unit{};
    };
    for (int i = 0; i < 10; ++i) callers.push_back(startDetached(unit(transfer_helper::ensureVovSession(site("/x")))));
    ASSERT_TRUE(korvtest::waitUntil([&] {
        return std::all_of(callers.begin(), callers.end(), [](const auto& c) { return c->isCompleted(); });
    }));
    EXPECT_EQ(hits("/main.do"), 1);
    EXPECT_EQ(server.requestsTo("/main.do").first().header("user-agent"), transfer_helper::kVovUserAgent.toUtf8());
    const auto headers = transfer_helper::vovRequestHeaders(site("/y"));
    ASSERT_TRUE(headers.has_value());
    EXPECT_EQ(headers->value("Cookie"), QStringLiteral("JSESSIONID=abc123; lang=ko"));
    EXPECT_FALSE(transfer_helper::vovRequestHeaders(QStringLiteral("https://other.test/")).has_value());
}

TEST_F(SchoolSessionTest, NoCookieMeansAThirtySecondPauseThatInvalidateLifts) {
    korvtest::TestClock clock;
    mainPageSetsCookies(false);
    korvtest::runTask(transfer_helper::ensureVovSession(site("/a")));
    korvtest::runTask(transfer_helper::ensureVovSession(site("/a")));
    EXPECT_EQ(hits("/main.do"), 1);
    clock.advance(30s);
    korvtest::runTask(transfer_helper::ensureVovSession(site("/a")));
    EXPECT_EQ(hits("/main.do"), 2);
    transfer_helper::invalidateVovSession(site("/a"));
    korvtest::runTask(transfer_helper::ensureVovSession(site("/a")));
    EXPECT_EQ(hits("/main.do"), 3);
}

TEST_F(SchoolSessionTest, BoardDownloadsGoDirectWithTheCookieAndDetectTheAlertPage) {
    mainPageSetsCookies(true);
    bool alert = false;
    server.route("GET", QStringLiteral("/boardCnts/fileDown.do"), [&alert](const korvtest::RecordedRequest& r) {
        if (alert || !r.header("cookie").contains("JSESSIONID=abc123")) {
            return korvtest::Response::html("<script>alert('잘못된 접근입니다.');</script>");
        }
        return korvtest::Response::text("board file", 200, "application/octet-stream");
    });
    const auto saved = korvtest::runTask(
        transfer_helper::downloadAndSaveFile_with_Caching(&window, site("/boardCnts/fileDown.do?fileSeq=7"), "공지.hwp", true));
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(saved->data, QByteArray("board file"));
    EXPECT_TRUE(transfer_helper::defaultFileCache().objectCount() == 0);  // not through the cache

    alert = true;
    const auto refused = korvtest::runTask(
        transfer_helper::downloadAndSaveFile_with_Caching(&window, site("/boardCnts/fileDown.do?fileSeq=8"), "b.hwp", true));
    EXPECT_FALSE(refused.has_value());
    EXPECT_FALSE(transfer_helper::vovRequestHeaders(site("/")).value().contains("Cookie"));  // invalidated
    EXPECT_EQ(snackTexts().size(), 1);
}

TEST(SchoolAlertPage, RecognisedOnlyAsShortHtml) {
    http::Headers html;
    html.set("Content-Type", "text/html; charset=UTF-8");
    http::Headers binary;
    binary.set("Content-Type", "application/octet-stream");
    const QByteArray alert = "<script>alert(1)</script>";
    EXPECT_TRUE(transfer_helper::_isVovAlertResponse(html, alert.leftJustified(1999, ' ')));
    EXPECT_FALSE(transfer_helper::_isVovAlertResponse(html, alert.leftJustified(2000, ' ')));
    EXPECT_FALSE(transfer_helper::_isVovAlertResponse(html, QByteArray()));
    EXPECT_FALSE(transfer_helper::_isVovAlertResponse(binary, alert));
    EXPECT_TRUE(transfer_helper::_isVovAlertResponse(html, QStringLiteral("잘못된 접근").toUtf8()));
    EXPECT_FALSE(transfer_helper::_isVovAlertResponse(html, "<html>file list</html>"));
}
