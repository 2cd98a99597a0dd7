// Pure measures and tables of the media bubbles: grid plans and geometry,
// picture sizes, decode widths, the attachment icon table, sizes, keys and
// the call texts.
#include <QRegularExpression>
#include <gtest/gtest.h>

#include "library_widgets/bubbles/media/attachment_bubble.h"
#include "library_widgets/bubbles/media/attachment_cache_key.h"
#include "library_widgets/bubbles/media/call_bubble.h"
#include "library_widgets/bubbles/media/image_bubble.h"
#include "library_widgets/bubbles/media/video_bubble.h"
#include "support/gtest_qt.h"

using namespace bubbles::media;

namespace {
constexpr double W = 259.96;
}

TEST(MediaImageGrid, RowPlansForEveryCount) {
    const QList<QPair<int, QList<int>>> cases{
        {2, {2}},          {3, {1, 2}},       {4, {2, 2}},          {5, {3, 2}},
        {6, {3, 3}},       {7, {3, 2, 2}},    {8, {3, 3, 2}},       {9, {3, 3, 3}},
        {10, {4, 3, 3}},   {11, {4, 4, 3}},   {12, {4, 4, 4}},      {13, {4, 3, 3, 3}},
        {17, {4, 4, 3, 3, 3}}, {30, {4, 4, 4, 4, 4, 4, 3, 3}}};
    for (const auto& [n, rows] : cases) {
        EXPECT_EQ(imageGridRowPlan(n), rows) << n;
        int total = 0;
        for (int r : rows) total += r;
        EXPECT_EQ(total, n) << "every picture is shown";
    }
}

TEST(MediaImageGrid, CellsSpanTheWidthAndKeepOuterCorners) {
    // Three pictures: a full-width cell on top, (W - 2) / 2 high, two squares below.
    auto cells = imageGridCells(3, W, false);
    ASSERT_EQ(cells.size(), 3);
    const double h = (W - 2) / 2;
    EXPECT_DOUBLE_EQ(cells[0].rect.width(), W);
    EXPECT_DOUBLE_EQ(cells[0].rect.height(), h);
    EXPECT_EQ(cells[0].corners, (Corners{13, 13, 0, 0}));
    EXPECT_DOUBLE_EQ(cells[1].rect.width(), h);
    EXPECT_DOUBLE_EQ(cells[1].rect.top(), h + 2);
    EXPECT_EQ(cells[1].corners, (Corners{0, 0, 0, 13}));
    EXPECT_EQ(cells[2].corners, (Corners{0, 0, 13, 0}));
    EXPECT_DOUBLE_EQ(cells[2].rect.right(), W);
    EXPECT_DOUBLE_EQ(imageGridHeight(3, W), 2 * h + 2);

    // Seven pictures: rows of 3, 2, 2, all (W - 4) / 3 high; indexes in list order.
    cells = imageGridCells(7, W, false);
    for (const auto& cell : cells) EXPECT_DOUBLE_EQ(cell.rect.height(), (W - 4) / 3);
    EXPECT_DOUBLE_EQ(cells[3].rect.width(), (W - 2) / 2);
    EXPECT_EQ(cells[6].index, 6);
    EXPECT_DOUBLE_EQ(cells[6].rect.right(), W);

    // Under a reply quote the top corners are square, the bottom ones stay.
    cells = imageGridCells(4, W, true);
    EXPECT_EQ(cells[0].corners, Corners{});
    EXPECT_EQ(cells[1].corners, Corners{});
    EXPECT_EQ(cells[2].corners, (Corners{0, 0, 0, 13}));
    EXPECT_EQ(cells[3].corners, (Corners{0, 0, 13, 0}));
}

TEST(MediaImageSingle, HeightFromStoredSizeIsClamped) {
    auto item = [](std::optional<int> w, std::optional<int> h, QString url = QStringLiteral("https://h/a.jpg")) {
        ImageItem i;
        i.url = url;
        i.width = w;
        i.height = h;
        return i;
    };
    EXPECT_DOUBLE_EQ(singleImageHeight(item(1000, 500), W), 129.98);
    EXPECT_DOUBLE_EQ(singleImageHeight(item(100, 1000), W), 2.35 * W);
    EXPECT_DOUBLE_EQ(singleImageHeight(item(100, 1000, QStringLiteral("https://h/a.gif")), W), 5 * W);
    EXPECT_DOUBLE_EQ(singleImageHeight(item(1000, 100), W), 0.3 * W);
    // Unusable sizes: a square while loading, then the picture's own shape between W and 2.35 W.
    EXPECT_DOUBLE_EQ(singleImageHeight(item(0, 500), W), W);
    EXPECT_DOUBLE_EQ(singleImageHeight(item(std::nullopt, std::nullopt), W), W);
    EXPECT_DOUBLE_EQ(singleImageHeight(item(-3, 500), W, QSize(100, 1000)), 2.35 * W);
    EXPECT_DOUBLE_EQ(singleImageHeight(item(0, 0), W, QSize(1000, 100)), W);
}

TEST(MediaImageSingle, DecodeWidthAndContentWidth) {
    EXPECT_EQ(mediaDecodeWidth(40, 1.5), 64);
    EXPECT_EQ(mediaDecodeWidth(3000, 2), 4096);
    EXPECT_EQ(mediaDecodeWidth(100.25, 2), 201);  // 200.5 rounds away from zero
    BubbleTheme theme;
    EXPECT_DOUBLE_EQ(effectiveBubbleMaxWidth(theme, 420), W);
    EXPECT_DOUBLE_EQ(effectiveBubbleMaxWidth(theme, 1000), W);
    EXPECT_DOUBLE_EQ(effectiveBubbleMaxWidth(theme, 100), W / 2);
}

TEST(MediaImageSingle, GifByFileNameOrUrl) {
    ImageItem i;
    i.url = QStringLiteral("https://h/getimage?type=chat&code=x");
    i.filename = QStringLiteral("party.gif");
    EXPECT_TRUE(isGifImage(i));
    i.filename = QStringLiteral("a.png");
    i.url = QStringLiteral("https://h/a.GiF");
    EXPECT_TRUE(isGifImage(i)) << "the URL decides when the name does not";
    i.filename = QStringLiteral("gif");
    i.url = QStringLiteral("GIF");
    EXPECT_FALSE(isGifImage(i));
}

TEST(MediaImageSingle, ProtectedCoversAllUnlessSomeAreBlocked) {
    ChatBubbleData d;
    ImageItem a, b;
    d.isProtected = true;
    d.images = ImageAttachmentData{{a, b}};
    EXPECT_TRUE(isImageCovered(d, a));
    b.nsfwStatus = QStringLiteral("blocked");
    d.images = ImageAttachmentData{{a, b}};
    EXPECT_FALSE(isImageCovered(d, a));
    EXPECT_TRUE(isImageCovered(d, b));
    d.isProtected = false;
    EXPECT_TRUE(isImageCovered(d, b));
    EXPECT_FALSE(isImageCovered(d, a));
}

TEST(MediaAttachment, IconTableFirstMatchWins) {
    struct Case {
        const char* ext;
        std::optional<QString> type;
        const char* icon;
    };
    const Case cases[] = {
        {"MP4", QStringLiteral("video"), "videocam"},
        {"", QStringLiteral("SOUND"), "graphic_eq"},
        {"ZIP", QStringLiteral("document"), "archive"},
        {"7Z", std::nullopt, "archive"},
        {"ZIP", QStringLiteral("EXECUTEABLE"), "archive"},
        // The kind's wire spelling, in any case, gets the application icon.
        {"EXE", QStringLiteral("EXECUTEABLE"), "apps"},
        {"MSI", QStringLiteral("executeable"), "apps"},
        {"TXT", QStringLiteral("document"), "description"},
        {"PDF", std::nullopt, "description"},
        {"XLSX", std::nullopt, "description"},
        {"HWP", std::nullopt, "cloud_download"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(attachmentIcon(QString::fromLatin1(c.ext), c.type).icon, QString::fromLatin1(c.icon)) << c.ext;
    EXPECT_EQ(attachmentIcon(QStringLiteral("EXE"), QStringLiteral("EXECUTEABLE")).color, 0xFFBABFBFu);
}

TEST(MediaAttachment, ExtensionAndSizeTexts) {
    EXPECT_EQ(attachmentExtension(QStringLiteral("report.Final.pDf")), QStringLiteral("PDF"));
    EXPECT_EQ(attachmentExtension(QStringLiteral("README")), QString());
    EXPECT_EQ(attachmentExtension(QStringLiteral("name.")), QString());
    const QList<QPair<qint64, QString>> sizes{{0, "0b"},         {1023, "1023b"},       {1024, "1.0Kb"},
                                              {1536, "1.5Kb"},   {1048575, "1024.0Kb"}, {1048576, "1.0Mb"}};
    for (const auto& [bytes, text] : sizes) EXPECT_EQ(formatAttachmentSize(bytes), text) << bytes;
}

TEST(MediaAttachment, CollectsVideoAudioThenFiles) {
    ChatBubbleData d;
    d.video = VideoAttachmentData{QStringLiteral("v"), QStringLiteral("vt"), QStringLiteral("clip.mp4"), {}};
    d.audio = AudioAttachmentData{QStringLiteral("a"), {}, {}};
    FileItem f1, f2;
    f1.file = QStringLiteral("f1");
    f2.file = QStringLiteral("f2");
    d.files = FileAttachmentData{{f1, f2}};
    const auto items = collectAttachments(d);
    ASSERT_EQ(items.size(), 4);
    EXPECT_EQ(items[0].contentType, QStringLiteral("VIDEO"));
    EXPECT_EQ(items[0].preview, QStringLiteral("vt"));
    EXPECT_EQ(items[1].contentType, QStringLiteral("SOUND"));
    EXPECT_FALSE(items[1].preview.has_value());
    EXPECT_FALSE(items[1].filesize.has_value());
    EXPECT_EQ(items[2].file, QStringLiteral("f1"));
    EXPECT_EQ(items[3].file, QStringLiteral("f2"));
}

TEST(MediaAttachment, UrlCacheKeyIsCodeAndDigest) {
    const QString a = externalAttachmentCacheKey(QStringLiteral("m9"), QStringLiteral("https://x/a.pdf"));
    const QString b = externalAttachmentCacheKey(QStringLiteral("m9"), QStringLiteral("https://x/b.pdf"));
    EXPECT_TRUE(a.startsWith(QStringLiteral("m9:url:")));
    EXPECT_EQ(a.size(), 7 + 64);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^m9:url:[0-9a-f]{64}$")).match(a).hasMatch());
    EXPECT_NE(a, b);
    // SHA-256 of the empty text.
    EXPECT_EQ(externalAttachmentCacheKey(QStringLiteral("m"), QString()),
              QStringLiteral("m:url:e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"));
}

TEST(MediaVideo, TypeLabel) {
    EXPECT_EQ(videoTypeLabel(QStringLiteral("trip.Mov")), QStringLiteral("MOV"));
    EXPECT_EQ(videoTypeLabel(QStringLiteral("trip")), QStringLiteral("MP4"));
    EXPECT_EQ(videoTypeLabel(QString()), QStringLiteral("MP4"));
    EXPECT_EQ(videoTypeLabel(QStringLiteral("trip.")), QString());
}

TEST(MediaCall, OnlyTextsThatNameACallAreCalls) {
    struct Case {
        QString text;
        std::optional<CallRecord> record;
    };
    const QList<Case> cases{
        {QStringLiteral("소리창 통화 03:12"), CallRecord{false, false, false, QStringLiteral("03:12")}},
        {QStringLiteral("  눈빛창 통화 "), CallRecord{true, false, false, std::nullopt}},
        {QStringLiteral("화면콘 통화 10:00"), CallRecord{true, false, false, QStringLiteral("10:00")}},
        {QStringLiteral("눈빛창 거절"), CallRecord{true, true, false, std::nullopt}},
        {QStringLiteral("통화 취소"), CallRecord{false, false, true, std::nullopt}},
        // A bare time is an ordinary text, however it is padded.
        {QStringLiteral("12:30"), std::nullopt},
        {QStringLiteral("  12:30 "), std::nullopt},
        {QStringLiteral("회의 12:30 통화"), std::nullopt},
        {QStringLiteral("소리창 통화 3:12"), std::nullopt},
        {QString(), std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(parseCallText(c.text), c.record) << c.text.toStdString();
}
