// The media kinds laid out into blocks and driven through their hit areas:
// what each tap asks of the screen, which links a file card offers, and what
// a call bubble draws.
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "lib_data/lib_korv_data_shared_preference.h"
#include "lib_data/localization/korv_localization.h"
#include "library_widgets/bubbles/media/attachment_bubble.h"
#include "library_widgets/bubbles/media/attachment_cache_key.h"
#include "library_widgets/bubbles/media/call_bubble.h"
#include "library_widgets/bubbles/media/image_bubble.h"
#include "library_widgets/bubbles/media/media_watch.h"
#include "library_widgets/bubbles/media/video_bubble.h"
#include "platform/app_settings.h"
#include "services/multi_window/attachment_expiry_service.h"
#include "services/multi_window/desktop_download_tracker.h"
#include "support/task_runner.h"
#include "support/gtest_qt.h"
#include "media_test_support.h"

using namespace bubbles;
using namespace bubbles::media;
using namespace mediatest;

namespace {

// Addresses off the server host: laid out, never fetched.
const QString kElsewhere = QStringLiteral("https://elsewhere.invalid/");

class MediaKindsTest : public ::testing::Test {
protected:
    void SetUp() override {
        korv_localization::applyForcedLanguage(QStringLiteral("en"));
        korv::AppSettings::instance().setValue(korv::AppSettings::kServerHost, QStringLiteral("api.korvani.test"));
        ctx.handler = &handler;
        AttachmentExpiryService::clearForTesting();
        DesktopDownloadTracker::clearForTesting();
    }
    void TearDown() override {
        MediaRowWatch::clearForTesting();
        korv_localization::applyForcedLanguage(std::nullopt);
    }

    static FileItem fileItem(const QString& name, std::optional<QString> type = std::nullopt) {
        FileItem f;
        f.file = QStringLiteral("https://api.korvani.test:22319/getfile?type=attachment&code=") + name;
        f.filename = name;
        f.contentType = type;
        f.filesize = 1536;
        return f;
    }
    static ChatBubbleData fileMessage(QList<FileItem> files, const QString& code = QStringLiteral("m1")) {
        ChatBubbleData d = message(code);
        d.type = MessageType::document;
        d.files = FileAttachmentData{std::move(files)};
        return d;
    }

    ScopedPreferences preferences;
    MenuHandler handler;
    BubbleContext ctx;
};

TEST_F(MediaKindsTest, ImageTapsReachTheScreenByIndex) {
    ImageBubbleKind kind;
    const auto single = kind.content(imageMessage({picture(kElsewhere + "a.jpg", 1000, 500)}), ctx, 0);
    EXPECT_DOUBLE_EQ(single.size.width(), 259.96);
    EXPECT_DOUBLE_EQ(single.size.height(), 129.98);
    tap(single, {100, 60});
    const BubbleHit* hit = single.hitAt({100, 60});
    ASSERT_TRUE(hit && hit->onLongPress && hit->onSecondaryUp);
    hit->onSecondaryUp({});

    QList<ImageItem> three{picture(kElsewhere + "1.jpg"), picture(kElsewhere + "2.jpg"), picture(kElsewhere + "3.jpg")};
    const auto grid = kind.content(imageMessage(three), ctx, 0);
    tap(grid, {grid.size.width() - 5, grid.size.height() - 5});
    tap(grid, {5, 5});
    EXPECT_EQ(handler.calls, (QStringList{"imageTap:0", "imageMenu:0", "imageTap:2", "imageTap:0"}));

    // A handler without the per-image menu gets no long press from a picture.
    RecordingHandler plain;
    ctx.handler = &plain;
    EXPECT_FALSE(kind.content(imageMessage(three), ctx, 0).hitAt({5, 5})->onLongPress);
    // Without a handler nothing answers.
    ctx.handler = nullptr;
    EXPECT_FALSE(kind.content(imageMessage(three), ctx, 0).hitAt({5, 5})->onTap);
}

TEST_F(MediaKindsTest, CoveredPictureBadgesAnswerOnTheirOwn) {
    ImageBubbleKind kind;
    ChatBubbleData d = imageMessage({picture(kElsewhere + "a.jpg", 1000, 1000)});
    d.isProtected = true;
    auto block = kind.content(d, ctx, 0);
    const QPointF corner(block.size.width() - 10, block.size.height() - 10);
    tap(block, corner);
    tap(block, {20, 20});
    EXPECT_EQ(handler.calls, (QStringList{"protected", "imageTap:0"}));

    // With personal data the privacy badge lies over the quarantine badge.
    handler.calls.clear();
    d.piiScore = 70;
    block = kind.content(d, ctx, 0);
    tap(block, corner);
    EXPECT_EQ(handler.calls, QStringList{"pii"});

    // 49 alone shows no badge.
    handler.calls.clear();
    d.isProtected = false;
    d.piiScore = 49;
    tap(kind.content(d, ctx, 0), corner);
    EXPECT_EQ(handler.calls, QStringList{"imageTap:0"});
}

TEST_F(MediaKindsTest, DeletedOrEmptyImageMessageShowsItsText) {
    ImageBubbleKind kind;
    ChatBubbleData d = imageMessage({picture(kElsewhere + "a.jpg")});
    d.isDeleted = true;
    d.text = QStringLiteral("deleted");
    auto block = kind.content(d, ctx, 0);
    EXPECT_TRUE(block.hits.empty());
    EXPECT_LT(block.size.height(), 40);
    d.isDeleted = false;
    d.images.reset();
    EXPECT_TRUE(kind.content(d, ctx, 0).hits.empty());
}

TEST_F(MediaKindsTest, SaveNeverOpensAndASavedCopyOffersOpen) {
    AttachmentBubbleKind kind;
    const ChatBubbleData d = fileMessage({fileItem(QStringLiteral("plan.pdf"))});
    auto block = kind.content(d, ctx, 0);
    EXPECT_EQ(hitLabels(block), (QStringList{"Save file", "Save as"}));
    hitLabelled(block, "Save file")->onTap({});
    hitLabelled(block, "Save as")->onTap({});
    const QString url = d.files->files[0].file;
    EXPECT_EQ(handler.calls, (QStringList{"save:" + url + "|plan.pdf", "saveAs:" + url + "|plan.pdf"}));

    // Once the screen records the saved copy the card offers it; opening is a tap of its own.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("plan.pdf"));
    QFile(path).open(QIODevice::WriteOnly);
    DesktopDownloadTracker::record(d.roomcode, d.msgcode, path);
    handler.calls.clear();
    block = kind.content(d, ctx, 0);
    EXPECT_EQ(hitLabels(block), (QStringList{"Open", "View file"}));
    EXPECT_TRUE(handler.calls.isEmpty());
    hitLabelled(block, "Open")->onTap({});
    hitLabelled(block, "View file")->onTap({});
    EXPECT_EQ(handler.calls, (QStringList{"open:" + path, "reveal:" + path}));

    // A copy deleted since is forgotten: back to "Save", the record removed.
    QFile::remove(path);
    EXPECT_EQ(hitLabels(kind.content(d, ctx, 0)), (QStringList{"Save file", "Save as"}));
    EXPECT_TRUE(getKorvPreferString(QStringLiteral("chat_FileCache"), d.roomcode, d.msgcode).isEmpty());
}

TEST_F(MediaKindsTest, ExpiredFileKeepsOnlyItsSavedCopy) {
    AttachmentBubbleKind kind;
    FileItem f = fileItem(QStringLiteral("notes.txt"));
    f.fromUrl = true;
    const ChatBubbleData d = fileMessage({f});
    AttachmentExpiryService::markExpired(f.file);
    ASSERT_TRUE(korvtest::waitUntil([&] { return AttachmentExpiryService::isExpired(f.file); }));
    EXPECT_TRUE(hitLabels(kind.content(d, ctx, 0)).isEmpty());

    // A file given by URL is recorded under its own key.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("notes.txt"));
    QFile(path).open(QIODevice::WriteOnly);
    DesktopDownloadTracker::record(d.roomcode, d.msgcode, path);
    EXPECT_TRUE(hitLabels(kind.content(d, ctx, 0)).isEmpty()) << "the message code is not this file's key";
    DesktopDownloadTracker::record(d.roomcode, externalAttachmentCacheKey(d.msgcode, f.file), path);
    EXPECT_EQ(hitLabels(kind.content(d, ctx, 0)), (QStringList{"Open", "View file"}));
}

TEST_F(MediaKindsTest, FileCardsStackAndTapWithTheStoredName) {
    AttachmentBubbleKind kind;
    FileItem unnamed = fileItem(QString());
    const ChatBubbleData d = fileMessage({fileItem(QStringLiteral("a.zip")), unnamed});
    const auto block = kind.content(d, ctx, 0);
    tap(block, {20, block.size.height() - 30});
    EXPECT_EQ(handler.calls, QStringList{"fileTap:" + unnamed.file + "|"});

    // No attachments: an empty column.
    EXPECT_EQ(kind.content(message(), ctx, 0).size, QSizeF(0, 0));
}

TEST_F(MediaKindsTest, UnconfirmedMessageOffersNoFileAction) {
    AttachmentBubbleKind kind;
    ChatBubbleData d = fileMessage({fileItem(QStringLiteral("a.pdf"))}, QStringLiteral("temporary_code_1_12345"));
    d.isMine = true;
    const auto block = kind.content(d, ctx, 0);
    for (const auto& hit : block.hits) EXPECT_FALSE(hit.onTap) << hit.tooltip;
}

TEST_F(MediaKindsTest, VideoCardTapsAndKeepsItsLightCard) {
    VideoBubbleKind kind;
    ChatBubbleData d = message();
    d.type = MessageType::video;
    d.video = VideoAttachmentData{QStringLiteral("https://api.korvani.test:22319/getfile?code=v"), std::nullopt,
                                  QStringLiteral("trip.mov"), {}};
    BubbleTheme dark;
    dark.cardColor = 0xFF2A2A2E;
    dark.cardTextColor = 0xFFFFFFFF;
    ctx.theme = &dark;
    const auto block = kind.content(d, ctx, 0);
    tap(block, {block.size.width() / 2, 40});
    hitLabelled(block, "Save file")->onTap({});
    EXPECT_EQ(handler.calls, (QStringList{"fileTap:" + d.video->file + "|trip.mov", "save:" + d.video->file + "|trip.mov"}));
    const QImage image = paintBlock(block, Qt::red);
    EXPECT_EQ(image.pixel(int(block.size.width()) - 3, int(block.size.height() * 0.75)), 0xFFFCFCFEu);

    // Without a video record the card still shows, but does nothing.
    handler.calls.clear();
    d.video.reset();
    const auto empty = kind.content(d, ctx, 0);
    tap(empty, {20, 20});
    if (const BubbleHit* save = hitLabelled(empty, "Save file"); save && save->onTap) save->onTap({});
    EXPECT_TRUE(handler.calls.isEmpty());
}

TEST_F(MediaKindsTest, CallBubbleOnlyForCallTexts) {
    CallBubbleKind kind;
    ChatBubbleData d = message();
    d.type = MessageType::call;
    d.text = QStringLiteral("소리창 통화 03:12");
    const auto call = kind.content(d, ctx, 0);
    ASSERT_EQ(call.hits.size(), 1u);
    EXPECT_EQ(call.pieces.size(), 3u) << "icon, title and duration";
    tap(call, {5, 5});
    EXPECT_EQ(handler.calls, QStringList{"call:m1"});

    // A bare time is drawn as the text it is: no icon, no call action.
    d.text = QStringLiteral("12:30");
    const auto time = kind.content(d, ctx, 0);
    EXPECT_TRUE(time.hits.empty());
    EXPECT_EQ(time.pieces.size(), 1u);

    // Rejected: the text itself as the title and no duration line.
    d.text = QStringLiteral("눈빛창 거절");
    EXPECT_EQ(kind.content(d, ctx, 0).pieces.size(), 2u);
}

}  // namespace
