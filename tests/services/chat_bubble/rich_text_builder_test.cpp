#include <gtest/gtest.h>

#include <functional>

#include "services/chat_bubble/bubble_theme.h"
#include "services/chat_bubble/rich_text_builder.h"
#include "support/gtest_qt.h"

namespace rich_text_test {

using Kind = RichTextSpan::Kind;

QString withoutBreaks(QString text) { return text.remove(QChar(0x200B)); }

TEST(RichTextBuilderTest, RecognisesShortEmojiOnlyTexts) {
    const QString thumb = QStringLiteral("👍");
    EXPECT_TRUE(RichTextBuilder::isEmojiOnly(thumb));
    EXPECT_TRUE(RichTextBuilder::isEmojiOnly(QStringLiteral(" 👍🏽👨‍👩‍👧 ")));
    EXPECT_FALSE(RichTextBuilder::isEmojiOnly(thumb.repeated(4)));
    EXPECT_FALSE(RichTextBuilder::isEmojiOnly(thumb + QStringLiteral(" ok")));
    EXPECT_FALSE(RichTextBuilder::isEmojiOnly(QStringLiteral("👨‍👩‍👧‍👦👍")));  // 13 code units
    EXPECT_FALSE(RichTextBuilder::isEmojiOnly(QStringLiteral("   ")));

    const BubbleTheme& theme = BubbleTheme::defaultTheme();
    RichTextBuilder::Options wide;
    wide.screenWidth = 500;
    RichText big = RichTextBuilder::build(thumb, theme, wide);
    EXPECT_TRUE(big.emojiOnly);
    EXPECT_DOUBLE_EQ(big.fontSize, 60);
    EXPECT_FALSE(big.color);
    EXPECT_EQ(big.maxLines, 0);
    RichTextBuilder::Options narrow;
    narrow.screenWidth = 100;
    EXPECT_DOUBLE_EQ(RichTextBuilder::build(thumb, theme, narrow).fontSize, 30);
}

TEST(RichTextBuilderTest, ShortensLongAddressesAtTheirLastPathSlash) {
    // Host part ends at 23, the path's last "/" stands at 41; 60 characters.
    const QString url = QStringLiteral("https://abcdefghijklmno/aaaaaaaaaaaaaaaaa/bbbbbbbbbbbbbbbbbb");
    ASSERT_EQ(url.size(), 60);
    ASSERT_EQ(url.lastIndexOf(QLatin1Char('/')), 41);
    EXPECT_EQ(RichTextBuilder::shortenUrlForDisplay(url), url.left(20) + QStringLiteral("...") + url.mid(41));

    const QString forty = QStringLiteral("https://example.com/") + QString(20, QLatin1Char('a'));
    ASSERT_EQ(forty.size(), 40);
    EXPECT_EQ(RichTextBuilder::shortenUrlForDisplay(forty), forty);
    const QString early = QStringLiteral("https://example.co/abc/") + QString(30, QLatin1Char('x'));
    EXPECT_EQ(RichTextBuilder::shortenUrlForDisplay(early), early);  // last "/" at 22
    const QString query = QStringLiteral("https://abcdefghijklmno/aaaaaaaaaaaaaaaaa/bbb/?q=/zzzzzzzzzzzz");
    EXPECT_EQ(RichTextBuilder::shortenUrlForDisplay(query), query.left(20) + QStringLiteral("...") + query.mid(41));

    const QString text = QStringLiteral("look ") + url;
    const RichText rich = RichTextBuilder::build(text, BubbleTheme::defaultTheme());
    ASSERT_EQ(rich.spans.size(), 2);
    EXPECT_EQ(rich.spans[1].kind, Kind::link);
    EXPECT_EQ(rich.spans[1].target, url);
    EXPECT_EQ(rich.spans[1].text.count(QChar(0x200B)), 20 + 3 + 19 - 1);
    EXPECT_EQ(withoutBreaks(rich.spans[1].text), url.left(20) + QStringLiteral("...") + url.mid(41));
}

TEST(RichTextBuilderTest, LinksAddressesAndPreviewDomains) {
    RichTextBuilder::Options options;
    options.linkDomains = {QStringLiteral("https://www.news.example.com"), QString(), QStringLiteral("news.example.com")};
    options.isMyMessage = false;
    const RichText rich =
        RichTextBuilder::build(QStringLiteral("see news.example.com/story and (http://a.example.org/x)"),
                               BubbleTheme::defaultTheme(), options);
    QList<RichTextSpan> links;
    for (const RichTextSpan& s : rich.spans)
        if (s.kind == Kind::link) links << s;
    ASSERT_EQ(links.size(), 2);
    EXPECT_EQ(withoutBreaks(links[0].text), QStringLiteral("news.example.com"));
    EXPECT_EQ(links[0].target, QStringLiteral("https://news.example.com"));
    EXPECT_EQ(links[0].color, BubbleTheme::defaultTheme().linkColor);
    EXPECT_EQ(links[0].weight, 400);
    EXPECT_EQ(links[1].target, QStringLiteral("http://a.example.org/x"));
    EXPECT_EQ(rich.plainText().remove(QChar(0x200B)),
              QStringLiteral("see news.example.com/story and (http://a.example.org/x)"));

    const RichText mine = RichTextBuilder::build(QStringLiteral("https://a.example.org"), BubbleTheme::defaultTheme());
    EXPECT_EQ(mine.spans[0].color, RichTextBuilder::kMyLinkColor);
    EXPECT_EQ(mine.spans[0].weight, 600);
}

TEST(RichTextBuilderTest, HighlightsTheKeywordOutsideLinks) {
    RichTextBuilder::Options options;
    options.searchKeyword = QStringLiteral("CAT");
    const RichText rich = RichTextBuilder::build(QStringLiteral("Cat and cat https://cat.example.com"),
                                                 BubbleTheme::defaultTheme(), options);
    QStringList highlighted;
    for (const RichTextSpan& s : rich.spans) {
        if (s.kind == Kind::highlight) {
            highlighted << s.text;
            EXPECT_EQ(s.background, RichTextBuilder::kHighlightBackground);
            EXPECT_EQ(s.weight, 700);
        }
    }
    EXPECT_EQ(highlighted, QStringList({QStringLiteral("Cat"), QStringLiteral("cat")}));
    EXPECT_EQ(rich.spans.last().kind, Kind::link);
    EXPECT_EQ(RichTextBuilder::build(QString(), BubbleTheme::defaultTheme()).spans.size(), 1);
}

TEST(RichTextBuilderTest, MeasuresTextsLongerThanTwentyLines) {
    const QString twentyOne = QStringLiteral("line\n").repeated(20) + QStringLiteral("line");
    const QString twenty = QStringLiteral("line\n").repeated(19) + QStringLiteral("line");
    EXPECT_TRUE(RichTextBuilder::shouldTruncate(twentyOne));
    EXPECT_FALSE(RichTextBuilder::shouldTruncate(twenty));
    EXPECT_TRUE(RichTextBuilder::shouldTruncate(QStringLiteral("word ").repeated(400)));
    const RichText rich = RichTextBuilder::build(twentyOne, BubbleTheme::defaultTheme());
    EXPECT_EQ(rich.maxLines, 20);
    EXPECT_EQ(rich.color, 0xFFFFFFFFu);
}

}  // namespace rich_text_test
