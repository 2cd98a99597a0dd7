// Which kind draws a record, the date divider, the boxed kinds, the small
// parts and the link rules.
#include <gtest/gtest.h>

#include <QPainter>

#include "common/korv_clock.h"
#include "library_widgets/bubbles/bubble_factory.h"
#include "library_widgets/bubbles/bubble_frame.h"
#include "library_widgets/bubbles/bubble_kinds.h"
#include "library_widgets/bubbles/bubble_links.h"
#include "library_widgets/bubbles/bubble_parts.h"
#include "library_widgets/bubbles/bubble_text.h"
#include "support/gtest_qt.h"
#include "support/scoped_time_zone.h"

using namespace bubbles;

namespace {

korv::TimePoint kindsAt(int year, int month, int day, int hour, int minute) {
    const QDateTime local(QDate(year, month, day), QTime(hour, minute));
    return korv::TimePoint(std::chrono::milliseconds(local.toMSecsSinceEpoch()));
}

ChatBubbleData kindsRecord(MessageType type = MessageType::text) {
    ChatBubbleData d;
    d.msgcode = QStringLiteral("M7");
    d.type = type;
    d.text = QStringLiteral("내일 준비물 챙겨 오세요");
    d.msgVersion = 1;
    return d;
}

// Records every URL the external opener is asked to open.
struct OpenedUrls {
    QStringList urls;
    BubbleUrlOpener previous;
    OpenedUrls() {
        previous = setBubbleUrlOpener([this](const QUrl& url) { urls << url.toString(); });
    }
    ~OpenedUrls() { setBubbleUrlOpener(previous); }
};

struct LinkHandler : BubbleActionHandler {
    QStringList links;
    QList<ChatBubbleData> seen;
    void onLinkTap(const QString& url) override { links << url; }
    void onBubbleLongPress(const ChatBubbleData& d, QPoint, QWidget*) override { seen << d; }
    void onBubbleTap(const ChatBubbleData& d) override { seen << d; }
};

struct DateHandler : BubbleActionHandler, DateDividerActionHandler {
    QList<korv::TimePoint> taps;
    void onDateDividerTap(korv::TimePoint t) override { taps << t; }
};

TEST(BubbleFactory, ChoosesTheKind) {
    struct Case {
        const char* name;
        std::function<void(ChatBubbleData&)> change;
        BubbleKindId kind;
        bool swipe;
    };
    const ImageItem native{QStringLiteral("https://h/n.png")};
    ImageItem fromUrl{QStringLiteral("https://cdn.school.kr/u.png")};
    fromUrl.fromUrl = true;
    const std::vector<Case> cases{
        {"text", [](ChatBubbleData&) {}, BubbleKindId::text, true},
        {"mixed", [](ChatBubbleData& d) { d.type = MessageType::mixed; }, BubbleKindId::text, true},
        {"unsupported version", [](ChatBubbleData& d) { d.msgVersion = 2; }, BubbleKindId::unsupported, false},
        {"invalid version", [](ChatBubbleData& d) { d.msgVersion = -1; }, BubbleKindId::unsupported, false},
        {"legacy preview", [](ChatBubbleData& d) { d.msgVersion = 2; d.legacyPreview = true; }, BubbleKindId::text, false},
        {"deleted, unsupported",
         [](ChatBubbleData& d) { d.msgVersion = 3; d.isDeleted = true; d.type = MessageType::deleted; },
         BubbleKindId::deleted, false},
        {"call", [](ChatBubbleData& d) { d.type = MessageType::call; }, BubbleKindId::call, false},
        {"system", [](ChatBubbleData& d) { d.type = MessageType::system; }, BubbleKindId::system, false},
        {"in a run", [](ChatBubbleData& d) { d.bundlePos = BubbleBundlePos::middle; }, BubbleKindId::text, false},
        {"document", [](ChatBubbleData& d) { d.type = MessageType::document; d.text.clear();
                                              d.files = FileAttachmentData{{FileItem{QStringLiteral("https://h/f.pdf")}}}; },
         BubbleKindId::attachment, true},
        {"image by address",
         [&](ChatBubbleData& d) { d.type = MessageType::image; d.images = ImageAttachmentData{{fromUrl}}; },
         BubbleKindId::urlAttachment, true},
        // The native body comes first even when one image was given by address.
        {"text beside uploads",
         [&](ChatBubbleData& d) { d.type = MessageType::image; d.images = ImageAttachmentData{{fromUrl, native}}; },
         BubbleKindId::nativeAttachmentBody, true},
        {"photo label only",
         [&](ChatBubbleData& d) { d.type = MessageType::image; d.text = QStringLiteral("Photo");
                                  d.images = ImageAttachmentData{{native}}; },
         BubbleKindId::image, true},
    };
    for (const Case& c : cases) {
        ChatBubbleData d = kindsRecord();
        c.change(d);
        EXPECT_EQ(chooseBubbleKind(d), c.kind) << c.name;
        EXPECT_EQ(bubbleGetsSwipeWrapper(d), c.swipe) << c.name;
    }
}

TEST(BubbleFactory, DateDividerOpensEachLocalDay) {
    korvtest::ScopedTimeZone seoul("KST-9");
    ChatBubbleData d = kindsRecord();
    d.time = kindsAt(2024, 3, 6, 0, 1);
    EXPECT_TRUE(bubbleShowsDateDivider(d));  // the first message of the list
    d.previousTime = kindsAt(2024, 3, 5, 23, 59);
    EXPECT_TRUE(bubbleShowsDateDivider(d));
    d.previousTime = kindsAt(2024, 3, 6, 0, 0);
    EXPECT_FALSE(bubbleShowsDateDivider(d));
}

TEST(BubbleFactory, DateDividerTakesTapsOnlyFromHandlersThatOfferThem) {
    ChatBubbleData d = kindsRecord();
    d.time = kindsAt(2024, 3, 6, 9, 0);
    d.timeLabel = QStringLiteral("9:00");
    DateHandler dates;
    LinkHandler plain;
    for (BubbleActionHandler* handler : std::initializer_list<BubbleActionHandler*>{&dates, &plain}) {
        BubbleContext ctx;
        ctx.handler = handler;
        const BubbleBlock row = buildBubbleRow(d, ctx);
        const BubbleHit* chip = row.hitAt(QPointF(ctx.availableWidth / 2, 30));
        if (handler == &dates) {
            ASSERT_NE(chip, nullptr);
            ASSERT_TRUE(chip->onTap);
            chip->onTap({});
        } else {
            EXPECT_TRUE(chip == nullptr || !chip->onTap);
        }
    }
    ASSERT_EQ(dates.taps.size(), 1);
    EXPECT_EQ(dates.taps.front(), d.time);
}

TEST(BubbleFactory, UnsupportedContentIsInertAndNamesItsReason) {
    LinkHandler handler;
    BubbleContext ctx;
    ctx.handler = &handler;
    QList<bool> guidance;
    setBubbleUpdateGuidance([&](QWidget*, bool invalid) { guidance << invalid; });
    for (const qint64 version : {qint64(-1), qint64(5)}) {
        ChatBubbleData d = kindsRecord();
        d.msgVersion = version;
        d.previousTime = d.time;
        const BubbleBlock row = buildBubbleRow(d, ctx);
        for (const auto& hit : row.hits) {
            EXPECT_FALSE(hit.onLongPress);
            if (hit.onTap) hit.onTap({});
        }
    }
    setBubbleUpdateGuidance({});
    EXPECT_TRUE(handler.seen.isEmpty());
    EXPECT_EQ(guidance, QList<bool>{false});  // only the update-required notice acts
}

TEST(BubbleLinks, OnlyWebLinksWithAHostOpen) {
    struct Case {
        const char* text;
        bool addScheme;
        const char* opened;  // nullptr: nothing happens
    };
    for (const Case& c : {Case{"https://school.kr/notice?id=3", false, "https://school.kr/notice?id=3"},
                          Case{"HTTP://school.kr", false, "http://school.kr"},
                          Case{"www.school.kr/a", true, "https://www.school.kr/a"},
                          Case{"www.school.kr/a", false, nullptr},
                          Case{"javascript:alert(1)", true, nullptr},
                          Case{"file:///etc/passwd", false, nullptr},
                          Case{"ftp://files.school.kr/x", false, nullptr},
                          Case{"https://", false, nullptr},
                          Case{"", false, nullptr},
                          Case{"korvani://room/R1", true, nullptr}}) {
        OpenedUrls opened;
        LinkHandler handler;
        BubbleContext noHandler;
        openBubbleLink(noHandler, QString::fromUtf8(c.text), c.addScheme);
        BubbleContext withHandler;
        withHandler.handler = &handler;
        openBubbleLink(withHandler, QString::fromUtf8(c.text), c.addScheme);
        if (c.opened) {
            EXPECT_EQ(opened.urls, QStringList{QString::fromUtf8(c.opened)}) << c.text;
            EXPECT_EQ(handler.links.size(), 1) << c.text;
        } else {
            EXPECT_TRUE(opened.urls.isEmpty()) << c.text;
            EXPECT_TRUE(handler.links.isEmpty()) << c.text;
        }
    }
}

TEST(BubbleLinks, LinkCardOpensOnlyWebLinks) {
    for (const auto& [url, opens] : std::vector<std::pair<QString, bool>>{
             {QStringLiteral("https://www.school.kr/a"), true},
             {QStringLiteral("javascript:alert(1)"), false},
             {QString(), false}}) {
        OpenedUrls opened;
        LinkItem item;
        item.url = url;
        const BubbleBlock card = linkCardBlock(item, BubbleContext{}, 260);
        const BubbleHit* hit = card.hitAt(QPointF(20, 10));
        ASSERT_NE(hit, nullptr);
        hit->onTap({});
        EXPECT_EQ(opened.urls.size(), opens ? 1 : 0) << url;
    }
}

TEST(BubbleLinks, TextLinksWithoutSchemeOpenAsHttps) {
    OpenedUrls opened;
    ChatBubbleData d = kindsRecord();
    d.text = QStringLiteral("가정통신문 www.school.kr/notice 확인");
    const BubbleBlock body = TextBubbleKind::textBody(d.text, d, BubbleContext{}, 400, 0);
    ASSERT_EQ(body.hits.size(), 1u);
    body.hits.front().onTap({});
    EXPECT_EQ(opened.urls, QStringList{QStringLiteral("https://www.school.kr/notice")});
}

TEST(BubbleLinks, ShortenedHostLine) {
    EXPECT_EQ(bubbleShortenUrl(QStringLiteral("https://www.school.kr/a?b=1")), QStringLiteral("school.kr/a?b=1"));
    EXPECT_EQ(bubbleShortenUrl(QStringLiteral("HTTPS://www.school.kr")), QStringLiteral("HTTPS://www.school.kr"));
    EXPECT_EQ(bubbleShortenUrl(QStringLiteral("www.www.kr")), QStringLiteral("www.kr"));
}

TEST(BubbleLinkCard, ThumbnailHeightAndBackground) {
    LinkItem item;
    item.url = QStringLiteral("https://school.kr");
    item.thumbImage = QStringLiteral("https://school.kr/t.png");
    item.width = 1000;
    item.height = 1000;
    EXPECT_NEAR(linkThumbnailHeight(item, 260), 164.53, 0.01);
    item.width = 3000;
    EXPECT_NEAR(linkThumbnailHeight(item, 260), 109.69, 0.01);
    item.width.reset();
    EXPECT_NEAR(linkThumbnailHeight(item, 260), 146.25, 0.01);
    item.thumbImage = QStringLiteral("ftp://school.kr/t.png");
    EXPECT_EQ(linkThumbnailHeight(item, 260), 0);
    item.thumbImage = QStringLiteral("https://school.kr/logo.SVG");  // no prepared loader
    EXPECT_EQ(linkThumbnailHeight(item, 260), 0);

    item.edgeColor = 0xFA102030;
    EXPECT_EQ(linkThumbnailBackground(item), QColor(Qt::white));
    item.edgeColor = 0xFB102030;
    EXPECT_EQ(linkThumbnailBackground(item), QColor::fromRgba(0xFB102030));
}

TEST(BubbleKinds, TranslationGate) {
    const korv::TimePoint now = kindsAt(2024, 3, 20, 12, 0);
    ChatBubbleData d = kindsRecord();
    d.time = kindsAt(2024, 3, 17, 12, 0);
    EXPECT_TRUE(TextBubbleKind::translationGate(d, now));
    d.time = kindsAt(2024, 3, 12, 11, 0);  // 8 days, nothing translated
    EXPECT_FALSE(TextBubbleKind::translationGate(d, now));
    d.time = kindsAt(2024, 3, 19, 12, 0);
    for (auto change : std::vector<std::function<void(ChatBubbleData&)>>{
             [](ChatBubbleData& r) { r.isMine = true; }, [](ChatBubbleData& r) { r.isDeleted = true; },
             [](ChatBubbleData& r) { r.isProtected = true; }}) {
        ChatBubbleData r = d;
        change(r);
        EXPECT_FALSE(TextBubbleKind::translationGate(r, now));
    }
}

TEST(BubbleKinds, SourceHostsOncePerHostInOrder) {
    ChatBubbleData d = kindsRecord(MessageType::image);
    ImageItem a{QStringLiteral("https://cdn.school.kr/a.png")}, b{QStringLiteral("https://cdn.school.kr/b.png")},
        up{QStringLiteral("https://upload.kr/n.png")};
    a.fromUrl = b.fromUrl = true;
    FileItem f;
    f.file = QStringLiteral("https://files.kr/x.pdf");
    f.fromUrl = true;
    d.images = ImageAttachmentData{{a, up, b}};
    d.files = FileAttachmentData{{f}};
    EXPECT_EQ(bubbleSourceHosts(d), (QStringList{QStringLiteral("cdn.school.kr"), QStringLiteral("files.kr")}));
    // An empty text adds nothing: the pictures, then the host rows.
    d.text.clear();
    const BubbleBlock content = UrlAttachmentKind().content(d, BubbleContext{}, 240);
    const double hosts = bubbleSourceHostRows(d, 240).size.height();
    EXPECT_GT(content.size.height(), hosts);
    d.text = QStringLiteral("see these");
    EXPECT_GT(UrlAttachmentKind().content(d, BubbleContext{}, 240).size.height(), content.size.height());
}

TEST(BubbleKinds, LineLimitAndEmojiOnly) {
    const TextBubbleKind text;
    ChatBubbleData d = kindsRecord();
    d.text = QStringList(25, QStringLiteral("줄")).join(QLatin1Char('\n'));
    d.linkPreview = LinkPreviewData{{LinkItem{QStringLiteral("https://school.kr")}}};
    EXPECT_TRUE(text.isExceedMaxLines(d, BubbleContext{}));
    d.images = ImageAttachmentData{{ImageItem{QStringLiteral("https://h/a.png")}}};
    EXPECT_FALSE(text.isExceedMaxLines(d, BubbleContext{}));
    EXPECT_TRUE(NativeAttachmentBodyKind().isExceedMaxLines(d, BubbleContext{}));

    for (const auto& [s, only] : std::vector<std::pair<QString, bool>>{
             {QStringLiteral("😀"), true}, {QStringLiteral("👍🏽❤️🎉"), true}, {QStringLiteral("👨‍👩‍👧"), true},
             {QStringLiteral("🇰🇷"), true}, {QStringLiteral("😀😀😀😀"), false}, {QStringLiteral("ok 😀"), false},
             {QString(), false}}) {
        EXPECT_EQ(bubbleIsEmojiOnly(s), only) << s;
    }
}

TEST(BubbleViews, NeverChangeTheRecordTheyDraw) {
    auto shared = std::make_shared<const ChatBubbleData>([] {
        ChatBubbleData d = kindsRecord();
        d.text = QStringLiteral("https://school.kr 참고");
        d.linkPreview = LinkPreviewData{{LinkItem{QStringLiteral("https://school.kr")}}};
        d.reply = ReplyData{QStringLiteral("P1"), QStringLiteral("이름"), QStringLiteral("앞 메시지")};
        d.isEdited = true;
        d.piiScore = 80;
        d.timeLabel = QStringLiteral("9:00");
        return d;
    }());
    const ChatBubbleData before = *shared;
    LinkHandler handler;
    BubbleContext ctx;
    ctx.handler = &handler;
    const BubbleBlock row = buildBubbleRow(*shared, ctx);
    for (const auto& hit : row.hits) {
        if (hit.onTap) hit.onTap({});
        if (hit.onLongPress) hit.onLongPress({});
    }
    EXPECT_TRUE(*shared == before);
    EXPECT_EQ(shared->linkPreview->links.size(), 1);
    EXPECT_EQ(shared->reply->previewText, before.reply->previewText);
    ASSERT_FALSE(handler.seen.isEmpty());
    for (const auto& seen : handler.seen) EXPECT_TRUE(seen == before);
}

TEST(BubbleParts, ReactionChips) {
    EXPECT_EQ(reactionChipText({QStringLiteral("👍"), 1}), QStringLiteral("👍"));
    EXPECT_EQ(reactionChipText({QStringLiteral("👍"), 2}), QStringLiteral("👍2 "));
    QStringList tapped;
    const BubbleBlock pill = reactionPillBlock({{QStringLiteral("👍"), 1}, {QStringLiteral("✅"), 3}}, false,
                                               [&](const QString& e) { tapped << e; }, 300);
    ASSERT_EQ(pill.hits.size(), 1u);
    pill.hits.front().onTap({});
    EXPECT_EQ(tapped, QStringList{QStringLiteral("👍")});
    EXPECT_TRUE(reactionPillBlock({}, false, {}, 300).size.isEmpty());
}

TEST(BubbleParts, FailedSendStampFallbackAndReplyThumbs) {
    korvtest::ScopedTimeZone seoul("KST-9");
    const QDateTime sent(QDate(2024, 3, 5), QTime(9, 7));
    EXPECT_EQ(failedSendStampFallback(sent), QStringLiteral("2024. 03. 05. 09:07"));

    ReplyData r;
    r.thumbUrl = QStringLiteral("https://h/t.png");
    r.isProtected = true;
    EXPECT_EQ(replyThumbLook(r), ReplyThumbLook::protectedTile);
    r.isProtected = false;
    r.kind = MessageType::video;
    EXPECT_EQ(replyThumbLook(r), ReplyThumbLook::image);
    r.thumbUrl.reset();
    EXPECT_EQ(replyThumbLook(r), ReplyThumbLook::iconTile);
    r.kind = MessageType::boxMessage;
    EXPECT_EQ(replyThumbLook(r), ReplyThumbLook::boxTile);
    r.kind = MessageType::text;
    EXPECT_EQ(replyThumbLook(r), ReplyThumbLook::profile);
}

TEST(BubbleParts, DateLabelNamesTheYearOnlyOutsideTheCurrentOne) {
    const QString thisYear = dateDividerLabel(QDate(2025, 1, 1), QDate(2025, 1, 1));
    const QString lastYear = dateDividerLabel(QDate(2024, 12, 31), QDate(2025, 1, 1));
    EXPECT_FALSE(thisYear.contains(QStringLiteral("2025")));
    EXPECT_TRUE(thisYear.contains(QStringLiteral("01")));
    EXPECT_TRUE(lastYear.contains(QStringLiteral("2024")));
    EXPECT_TRUE(lastYear.contains(QStringLiteral("12")));
}

}  // namespace

namespace {

struct ImageTaps : BubbleActionHandler {
    QStringList calls;
    void onImageTap(const ChatBubbleData&, int index) override { calls << QStringLiteral("open %1").arg(index); }
};
struct ImageTapsAndMenu : ImageTaps, ImageContextMenuActionHandler {
    void onImageLongPress(const ChatBubbleData&, int index, QPoint, QWidget*) override {
        calls << QStringLiteral("menu %1").arg(index);
    }
};

TEST(BubbleParts, ImageGestureOpensTheMenuOnlyForHandlersThatOfferIt) {
    const ChatBubbleData d = kindsRecord(MessageType::image);
    ImageTapsAndMenu withMenu;
    ImageTaps plain;
    for (ImageTaps* handler : {static_cast<ImageTaps*>(&withMenu), &plain}) {
        BubbleContext ctx;
        ctx.handler = handler;
        const BubbleHit hit = imageContextHit(d, 2, QRectF(0, 0, 10, 10), ctx);
        hit.onTap({});
        if (hit.onLongPress) hit.onLongPress({});
    }
    EXPECT_EQ(withMenu.calls, (QStringList{QStringLiteral("open 2"), QStringLiteral("menu 2")}));
    EXPECT_EQ(plain.calls, QStringList{QStringLiteral("open 2")});
    EXPECT_FALSE(imageContextHit(d, 0, {}, BubbleContext{}).onTap);
}

}  // namespace
