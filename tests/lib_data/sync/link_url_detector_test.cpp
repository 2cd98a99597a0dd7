// Which links of a message text get a preview.
#include <gtest/gtest.h>

#include "lib_data/sync/link_url_detector.h"
#include "support/gtest_qt.h"

namespace {

using link_url_detector::detectLinkPreviewUrls;
using link_url_detector::selectLinkPreviewTargets;

TEST(LinkUrlDetector, FindsPreviewLinks) {
    struct Case {
        QString text;
        QStringList expected;
    };
    const Case cases[] = {
        {"see (https://example.com/a). and www.naver.com/news, ok",
         {"https://example.com/a", "www.naver.com/news"}},
        {"「https://example.com/x」 “https://example.org/y”",
         {"https://example.com/x", "https://example.org/y"}},
        {"same https://example.com twice https://example.com", {"https://example.com"}},
        {"bare example.com is not a link", {}},
        {"one-letter tld https://example.c and long https://example.abcdefghijklmnopqrstuvwxy", {}},
        {"idn https://example.xn--3e0b707e and korean https://예시.한국",
         {"https://example.xn--3e0b707e", "https://예시.한국"}},
        {"port https://example.com:8443/a but not https://example.com:abc/b",
         {"https://example.com:8443/a"}},
        {"ftp://files.example.com/dir", {"ftp://files.example.com/dir"}},
        {"user https://me@example.com/p", {"https://me@example.com/p"}},
        // Local addresses get no preview.
        {"http://localhost:3000 http://192.168.0.1/admin http://nas.lan/x http://[::1]/ "
         "http://printer.local",
         {}},
        // File links are attachments, not previews; file pages of code hosts are pages.
        {"https://example.com/report.pdf https://example.com/page.html "
         "https://github.com/a/b/blob/main/x.pdf",
         {"https://example.com/page.html", "https://github.com/a/b/blob/main/x.pdf"}},
        {"no\u00A0space\u3000https://example.com/z", {"https://example.com/z"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(detectLinkPreviewUrls(c.text), c.expected) << c.text.toStdString();
}

TEST(LinkUrlDetector, SelectionLimits) {
    const QString three =
        "https://a.example.com https://b.example.com https://c.example.com https://a.example.com";
    LinkPreviewSelection s = selectLinkPreviewTargets(three, false);
    EXPECT_EQ(s.urls, (QStringList{"https://a.example.com", "https://b.example.com"}));
    EXPECT_EQ(s.totalCount, 3);
    EXPECT_TRUE(s.capped());

    s = selectLinkPreviewTargets(three, true);
    EXPECT_TRUE(s.urls.isEmpty());
    EXPECT_TRUE(s.lowLine);
    EXPECT_EQ(s.totalCount, 0);

    const QString link = "https://a.example.com ";
    const QString exact = link + QString(2000 - link.size(), QLatin1Char('x'));
    s = selectLinkPreviewTargets(exact, false);
    EXPECT_EQ(s.urls.size(), 1);
    EXPECT_FALSE(s.tooLong);
    s = selectLinkPreviewTargets(exact + "x", false);
    EXPECT_TRUE(s.urls.isEmpty());
    EXPECT_TRUE(s.tooLong);
    EXPECT_FALSE(s.capped());
}

TEST(LinkUrlDetector, LocalAddressesAndHosts) {
    const std::pair<const char*, bool> local[] = {
        {"http://localhost:8080/x", true}, {"http://LOCALHOST./", true},
        {"http://10.0.0.1/", true},        {"http://[fe80::1]/", true},
        {"http://box.internal/a", true},   {"www.router.home", true},
        {"https://example.com", false},    {"not a url", false},
    };
    for (const auto& [link, expected] : local) {
        EXPECT_EQ(ChatUrlAttachment::isLocalAddress(QString::fromUtf8(link)), expected) << link;
    }
    EXPECT_TRUE(link_url_detector::_isPlausibleHost("1.2.3.4"));
    EXPECT_FALSE(link_url_detector::_isPlausibleHost("1.2.3"));
    EXPECT_FALSE(link_url_detector::_isPlausibleHost("a..com"));
    EXPECT_FALSE(link_url_detector::_isPlausibleHost("-bad.com"));
}

TEST(LinkUrlDetector, FileLinks) {
    auto a = ChatUrlAttachment::parse("HTTPS://example.com/files/%EA%B0%80%20(1).zip)");
    ASSERT_TRUE(a);
    EXPECT_EQ(a->file,
              "https://example.com/files/%EA%B0%80%20(1).zip");  // unbalanced bracket dropped
    EXPECT_EQ(a->filename, "가 (1).zip");
    EXPECT_EQ(a->kind, ChatUrlAttachmentKind::archive);
    EXPECT_EQ(ChatUrlAttachment::parse("https://example.com/photo.JPG.")->kind,
              ChatUrlAttachmentKind::image);
    EXPECT_FALSE(ChatUrlAttachment::parse("https://example.com/getfile?type=attachment&code=1"));
    EXPECT_FALSE(ChatUrlAttachment::parse("https://gitlab.com/a/b/-/tree/main/x.zip"));
    EXPECT_FALSE(ChatUrlAttachment::parse("https://example.com/.env"));
    EXPECT_FALSE(ChatUrlAttachment::parse("https://example.com/bad%zz.pdf"));
    EXPECT_FALSE(ChatUrlAttachment::parse("http://192.168.0.2/setup.exe"));
}

}  // namespace
