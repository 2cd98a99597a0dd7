// The bubble frame laid out and drawn offscreen: widths, corners, paddings,
// tails, meta rows, the sending overlay and what the pointer reaches.
#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>

#include "library_widgets/bubbles/bubble_frame.h"
#include "library_widgets/bubbles/bubble_kinds.h"
#include "library_widgets/bubbles/bubble_text.h"
#include "support/gtest_qt.h"

using namespace bubbles;

namespace {

// Content of a fixed size in one flat colour, boxed or media.
struct FixedKind : BubbleKind {
    QSizeF size{40, 18};
    bool media = false;
    QColor colour = Qt::transparent;
    BubbleBlock content(const ChatBubbleData&, const BubbleContext&, double maxWidth) const override {
        BubbleBlock block;
        block.size = QSizeF(std::min(size.width(), maxWidth), size.height());
        const QColor c = colour;
        block.pieces.push_back({QRectF(QPointF(), block.size), [c](QPainter& p, const QRectF& r) { p.fillRect(r, c); }});
        return block;
    }
    bool usesMediaLayout(const ChatBubbleData&) const override { return media; }
};

ChatBubbleData frameRecord(bool mine = false) {
    ChatBubbleData d;
    d.msgcode = QStringLiteral("M100");
    d.usercode = QStringLiteral("u1");
    d.userName = QStringLiteral("김하늘");
    d.isMine = mine;
    d.text = QStringLiteral("안녕하세요");
    d.timeLabel = QStringLiteral("오후 3:12");
    d.isSameUserAsPrevious = true;  // no avatar or name unless a test wants them
    return d;
}

BubbleContext frameContext(double width = 420) {
    BubbleContext ctx;
    ctx.availableWidth = width;
    return ctx;
}

QImage render(const BubbleBlock& row, QColor background = Qt::white) {
    QImage image(row.size.toSize().expandedTo(QSize(1, 1)), QImage::Format_ARGB32);
    image.fill(background);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    row.paint(painter, {});
    painter.end();
    return image;
}

struct RecordingHandler : BubbleActionHandler {
    QStringList calls;
    void onBubbleTap(const ChatBubbleData& d) override { calls << QStringLiteral("tap ") + d.msgcode; }
    void onBubbleLongPress(const ChatBubbleData& d, QPoint, QWidget*) override { calls << QStringLiteral("menu ") + d.msgcode; }
    void onShareTap(const ChatBubbleData& d) override { calls << QStringLiteral("share ") + d.msgcode; }
    void onRetry(const ChatBubbleData& d) override { calls << QStringLiteral("retry ") + d.msgcode; }
    void onDelete(const ChatBubbleData& d) override { calls << QStringLiteral("delete ") + d.msgcode; }
    void onReplyTap(const QString& code) override { calls << QStringLiteral("reply ") + code; }
    void onProfileTap(const QString& user) override { calls << QStringLiteral("profile ") + user; }
    void onLinkTap(const QString& url) override { calls << QStringLiteral("link ") + url; }
};

// Every message has a local translation; the control is a 20 × 13 block.
struct AlwaysTranslated : BubbleTranslations {
    bool hasLocalTranslation(const QString&) const override { return true; }
    QString detectedLang(const QString&, const QString&) const override { return QStringLiteral("en"); }
    QString appLang() const override { return QStringLiteral("ko"); }
    QString shownTranslation(const QString&) const override { return {}; }
    BubbleBlock control(const ChatBubbleData&, const BubbleContext&) const override {
        BubbleBlock b;
        b.size = QSizeF(20, 13);
        return b;
    }
};

struct ImageMenuHandler : RecordingHandler, ImageContextMenuActionHandler {
    void onImageLongPress(const ChatBubbleData&, int, QPoint, QWidget*) override {}
};

TEST(BubbleFrame, MaximumWidthFollowsTheListWidth) {
    for (const auto& [list, expected] : std::vector<std::pair<double, double>>{
             {840, 259.96}, {420, 259.96}, {315, 194.97}, {100, 129.98}}) {
        EXPECT_NEAR(effectiveBubbleMaxWidth(frameContext(list)), expected, 0.005) << list;
    }
}

TEST(BubbleFrame, MinimumWidthTableAndTheExtraElement) {
    struct Case {
        bool pii, edited, prot, badge;
        double width;
    };
    const FixedKind narrow;
    for (const Case& c : {Case{true, true, false, false, 130}, Case{true, false, true, false, 130},
                          Case{false, true, true, false, 110}, Case{true, false, false, false, 86},
                          Case{false, false, true, false, 70}, Case{false, true, false, false, 60},
                          Case{false, false, false, false, 28},
                          // The translation control adds 30 beside badges, 60 alone.
                          Case{true, true, false, true, 160}, Case{false, false, false, true, 88}}) {
        ChatBubbleData d = frameRecord();
        d.piiScore = c.pii ? 55 : 0;
        d.isEdited = c.edited;
        d.isProtected = c.prot;
        AlwaysTranslated translated;
        setBubbleTranslations(c.badge ? &translated : nullptr);
        const TextBubbleKind text;
        BubbleRowGeometry geo;
        // A two-letter text stays narrower than any minimum.
        d.text = QStringLiteral("ok");
        buildFramedRow(text, d, frameContext(), &geo);
        EXPECT_EQ(geo.minimumWidth, c.width) << c.pii << c.edited << c.prot << c.badge;
        EXPECT_GE(geo.box.width(), c.width - 0.01);
        EXPECT_EQ(geo.meta, c.pii || c.edited || c.prot || c.badge);
        setBubbleTranslations(nullptr);
    }
}

TEST(BubbleFrame, CornersFollowTheBundlePosition) {
    FixedKind kind;
    kind.size = QSizeF(120, 40);
    struct Case {
        BubbleBundlePos pos;
        bool topRound, bottomRound;
    };
    for (const Case& c : {Case{BubbleBundlePos::none, true, true}, Case{BubbleBundlePos::only, true, true},
                          Case{BubbleBundlePos::first, true, false}, Case{BubbleBundlePos::middle, false, false},
                          Case{BubbleBundlePos::last, false, true}}) {
        ChatBubbleData d = frameRecord();
        d.bundlePos = c.pos;
        BubbleRowGeometry geo;
        const BubbleBlock row = buildFramedRow(kind, d, frameContext(), &geo);
        const QImage image = render(row);
        const QColor fill = QColor::fromRgba(BubbleTheme::defaultTheme().otherBubbleColor);
        // One pixel in from the top-right and bottom-left corners: background when rounded.
        const QPoint topRight = geo.box.topRight().toPoint() + QPoint(-2, 1);
        const QPoint bottomLeft = geo.box.bottomLeft().toPoint() + QPoint(1, -2);
        EXPECT_EQ(image.pixelColor(topRight) == fill, !c.topRound) << int(c.pos);
        EXPECT_EQ(image.pixelColor(bottomLeft) == fill, !c.bottomRound) << int(c.pos);
        // Inside a run the row is the bubble alone.
        if (c.pos != BubbleBundlePos::none) EXPECT_DOUBLE_EQ(geo.box.height(), row.size.height());
    }
}

TEST(BubbleFrame, PaddingsInsideARun) {
    struct Case {
        BubbleBundlePos pos;
        bool reply, toggle;
        BubblePadding expected;
    };
    for (const Case& c : {Case{BubbleBundlePos::none, false, false, {10, 7, 10, 7}},
                          Case{BubbleBundlePos::none, true, true, {10, 3.5, 38, 7}},
                          Case{BubbleBundlePos::first, false, false, {10, 7, 10, 4.25}},
                          Case{BubbleBundlePos::middle, false, false, {10, 4.25, 10, 4.25}},
                          Case{BubbleBundlePos::middle, true, false, {10, 3.375, 10, 4.25}},
                          Case{BubbleBundlePos::last, false, false, {10, 4.25, 10, 7}}}) {
        const BubblePadding p = bubblePadding(c.pos, c.reply, c.toggle);
        EXPECT_DOUBLE_EQ(p.left, c.expected.left);
        EXPECT_DOUBLE_EQ(p.top, c.expected.top) << int(c.pos) << c.reply;
        EXPECT_DOUBLE_EQ(p.right, c.expected.right);
        EXPECT_DOUBLE_EQ(p.bottom, c.expected.bottom) << int(c.pos);
    }
}

TEST(BubbleFrame, MiddleOfARunIsTheBoxAloneWithASeparator) {
    FixedKind kind;
    kind.size = QSizeF(120, 30);
    ChatBubbleData d = frameRecord();
    d.isSameUserAsPrevious = false;  // would show avatar and name outside a run
    d.isLastRead = true;
    d.replyCount = 3;
    d.bundlePos = BubbleBundlePos::middle;
    BubbleRowGeometry geo;
    const BubbleBlock row = buildFramedRow(kind, d, frameContext(), &geo);
    EXPECT_FALSE(geo.tail);
    EXPECT_DOUBLE_EQ(row.size.height(), 30 + 4.25 + 4.25);
    EXPECT_DOUBLE_EQ(geo.box.top(), 0);  // no divider, name or avatar above
    EXPECT_DOUBLE_EQ(geo.box.left(), kOtherColumnX);
    // The separator: black at 10 % over the fill, 10 in from the sides.
    const QImage image = render(row);
    const QColor fill = QColor::fromRgba(BubbleTheme::defaultTheme().otherBubbleColor);
    const QColor top = image.pixelColor(int(geo.box.left() + 30), 0);
    EXPECT_LT(top.lightness(), fill.lightness());
    EXPECT_EQ(image.pixelColor(int(geo.box.left() + 5), 0), fill);
}

TEST(BubbleFrame, TailRules) {
    FixedKind kind;
    struct Case {
        bool mine;
        BubbleBundlePos pos;
        QString time;
        bool sameUser;
        bool tail;
    };
    for (const Case& c : {Case{true, BubbleBundlePos::none, QStringLiteral("3:12"), true, true},
                          Case{true, BubbleBundlePos::none, QStringLiteral("pass"), true, false},
                          Case{true, BubbleBundlePos::last, QStringLiteral("3:12"), true, true},
                          Case{true, BubbleBundlePos::first, QStringLiteral("3:12"), true, false},
                          Case{false, BubbleBundlePos::none, QStringLiteral("3:12"), false, true},
                          Case{false, BubbleBundlePos::none, QStringLiteral("3:12"), true, false},
                          Case{false, BubbleBundlePos::first, QStringLiteral("3:12"), false, true},
                          Case{false, BubbleBundlePos::last, QStringLiteral("3:12"), false, false}}) {
        ChatBubbleData d = frameRecord(c.mine);
        d.bundlePos = c.pos;
        d.timeLabel = c.time;
        d.isSameUserAsPrevious = c.sameUser;
        BubbleRowGeometry geo;
        buildFramedRow(kind, d, frameContext(), &geo);
        EXPECT_EQ(geo.tail, c.tail) << c.mine << int(c.pos) << c.time << c.sameUser;
    }
}

TEST(BubbleFrame, PassTimeLabelLeavesOnlyTheUnreadCount) {
    FixedKind kind;
    kind.size = QSizeF(60, 40);
    const auto inkLeftOfBox = [&](int unread) {
        ChatBubbleData d = frameRecord(true);
        d.timeLabel = QStringLiteral("pass");
        d.unreadCount = unread;
        BubbleRowGeometry geo;
        const QImage image = render(buildFramedRow(kind, d, frameContext(), &geo));
        int dark = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < int(geo.box.left()) - 2; ++x)
                if (image.pixelColor(x, y) != QColor(Qt::white)) ++dark;
        return dark;
    };
    EXPECT_EQ(inkLeftOfBox(0), 0);
    EXPECT_GT(inkLeftOfBox(2), 0);
}

TEST(BubbleFrame, EmojiOnlyTextIsUnboxedWithoutTailOrMeta) {
    const TextBubbleKind text;
    ChatBubbleData d = frameRecord(true);
    d.text = QStringLiteral("😀👍");
    d.isEdited = true;
    BubbleRowGeometry geo;
    buildFramedRow(text, d, frameContext(), &geo);
    EXPECT_FALSE(geo.filled);
    EXPECT_FALSE(geo.tail);
    EXPECT_FALSE(geo.meta);
    EXPECT_EQ(geo.minimumWidth, 60);
    EXPECT_GE(geo.box.width(), 60);
}

TEST(BubbleFrame, LongTextGetsTheFooterInsteadOfTheMetaRow) {
    const TextBubbleKind text;
    ChatBubbleData d = frameRecord();
    QStringList lines;
    for (int i = 0; i < 25; ++i) lines << QStringLiteral("줄 %1").arg(i);
    d.text = lines.join(QLatin1Char('\n'));
    d.isEdited = true;
    RecordingHandler handler;
    BubbleContext ctx = frameContext();
    ctx.handler = &handler;
    BubbleRowGeometry geo;
    const BubbleBlock row = buildFramedRow(text, d, ctx, &geo);
    EXPECT_TRUE(geo.footer);
    EXPECT_FALSE(geo.meta);
    // Twenty lines and the footer take less than the 25 lines would.
    const double lineHeight = QFontMetricsF(bubbleFont(BubbleTextStyle{})).lineSpacing();
    EXPECT_LT(geo.box.height(), 25 * lineHeight);
    // "view_all" at the bottom left of the box opens the message.
    const BubbleHit* viewAll = row.hitAt(geo.box.bottomLeft() + QPointF(geo.padding.left + 4, -geo.padding.bottom - 4));
    ASSERT_NE(viewAll, nullptr);
    ASSERT_TRUE(viewAll->onTap);
    viewAll->onTap({});
    EXPECT_EQ(handler.calls, QStringList{QStringLiteral("tap M100")});
}

TEST(BubbleFrame, SendingOverlayDimsAllButPlainText) {
    FixedKind kind;
    kind.size = QSizeF(100, 60);
    kind.colour = Qt::red;
    const auto centre = [&](ChatBubbleData d) {
        BubbleRowGeometry geo;
        const QImage image = render(buildFramedRow(kind, d, frameContext(), &geo));
        return image.pixelColor((geo.box.topLeft() + QPointF(geo.padding.left + 2, geo.padding.top + 2)).toPoint());
    };
    ChatBubbleData text = frameRecord(true);
    const QColor sent = centre(text);
    text.status = MessageStatus::sending;
    EXPECT_EQ(centre(text), sent);  // a plain text while sending is unchanged

    ChatBubbleData image = text;
    image.type = MessageType::image;
    image.images = ImageAttachmentData{{ImageItem{QStringLiteral("https://h/a.png")}}};
    EXPECT_NE(centre(image), sent);  // dimmed to 72 %

    image.upload = std::make_shared<BubbleUploadState>();
    bool cancelled = false;
    image.onCancelUpload = [&] { cancelled = true; };
    BubbleRowGeometry geo;
    const BubbleBlock row = buildFramedRow(kind, image, frameContext(), &geo);
    const BubbleHit* cancel = row.hitAt(geo.box.bottomRight() - QPointF(10, 10));
    ASSERT_NE(cancel, nullptr);
    ASSERT_TRUE(cancel->onTap);
    cancel->onTap({});
    EXPECT_TRUE(cancelled);
}

TEST(BubbleFrame, ShareButtonRules) {
    struct Case {
        QString code;
        MessageType type;
        bool prot;
        qint64 version;
        bool shown;
    };
    for (const Case& c : {Case{QStringLiteral("M1"), MessageType::image, false, 1, true},
                          Case{QStringLiteral("temporary_code_1700000000000_12345"), MessageType::image, false, 1, false},
                          Case{QStringLiteral("M1"), MessageType::image, true, 1, false},
                          Case{QStringLiteral("M1"), MessageType::video, false, 2, false},
                          Case{QStringLiteral("M1"), MessageType::text, false, 1, false}}) {
        ChatBubbleData d = frameRecord();
        d.msgcode = c.code;
        d.type = c.type;
        d.isProtected = c.prot;
        d.msgVersion = c.version;
        EXPECT_EQ(bubbleShowsShareButton(d), c.shown) << c.code << int(c.type);
    }
    ChatBubbleData linked = frameRecord();
    linked.linkPreview = LinkPreviewData{{LinkItem{QStringLiteral("https://school.kr")}}};
    EXPECT_TRUE(bubbleShowsShareButton(linked));
}

TEST(BubbleFrame, RightClickWaitsForReleaseOnlyWithAnImageMenu) {
    FixedKind kind;
    kind.media = true;
    ChatBubbleData d = frameRecord();
    d.type = MessageType::image;
    d.images = ImageAttachmentData{{ImageItem{QStringLiteral("https://h/a.png")}}};
    ImageMenuHandler withMenu;
    RecordingHandler plain;
    for (BubbleActionHandler* handler : std::initializer_list<BubbleActionHandler*>{&withMenu, &plain}) {
        BubbleContext ctx = frameContext();
        ctx.handler = handler;
        BubbleRowGeometry geo;
        const BubbleBlock row = buildFramedRow(kind, d, ctx, &geo);
        const BubbleHit* menu = row.hitAt(geo.box.center());
        ASSERT_NE(menu, nullptr);
        EXPECT_TRUE(menu->onLongPress);
        EXPECT_EQ(bool(menu->onSecondaryUp), handler == &withMenu);
    }
    // Without a handler nothing answers a long press.
    BubbleRowGeometry geo;
    const BubbleBlock inert = buildFramedRow(kind, d, frameContext(), &geo);
    for (const auto& hit : inert.hits) EXPECT_FALSE(hit.onLongPress);
}

TEST(BubbleFrame, FailedSendOffersRetryOnlyWithoutAFailureCode) {
    FixedKind kind;
    const auto tapsBelowBox = [&](std::optional<QString> reason) {
        RecordingHandler handler;
        BubbleContext ctx = frameContext();
        ctx.handler = &handler;
        ChatBubbleData d = frameRecord(true);
        d.status = MessageStatus::failed;
        d.failureReason = reason;
        BubbleRowGeometry geo;
        const BubbleBlock row = buildFramedRow(kind, d, ctx, &geo);
        for (const auto& hit : row.hits)
            if (hit.onTap && hit.rect.top() > geo.box.bottom()) hit.onTap({});
        return handler.calls;
    };
    EXPECT_EQ(tapsBelowBox(std::nullopt), (QStringList{QStringLiteral("retry M100"), QStringLiteral("delete M100")}));
    EXPECT_EQ(tapsBelowBox(QStringLiteral("KICKED_USER_BLOCKED")), QStringList{QStringLiteral("delete M100")});
}

}  // namespace
