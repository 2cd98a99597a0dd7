// Pictures and probes of the media bubbles against the loopback server: what
// is fetched (https on the server host only), which local files are read
// (only for messages made on this device), the row laid out again when a
// picture arrives, and a probe that finds an attachment gone.
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>

#include "lib_data/file_cache_manager.h"
#include "lib_data/localization/korv_localization.h"
#include "library_widgets/bubbles/media/attachment_bubble.h"
#include "library_widgets/bubbles/media/image_bubble.h"
#include "library_widgets/bubbles/media/media_picture_store.h"
#include "library_widgets/bubbles/media/media_watch.h"
#include "services/multi_window/attachment_expiry_service.h"
#include "support/gtest_qt.h"
#include "support/loopback_rest.h"
#include "media_test_support.h"

using namespace bubbles;
using namespace bubbles::media;
using namespace mediatest;

namespace {

class MediaPicturesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Notices another test left queued (expiry, saved copies) go out first.
        QCoreApplication::processEvents();
        korv_localization::applyForcedLanguage(QStringLiteral("en"));
        korvtest::useLoopbackRest(server);
        server.route("GET", QStringLiteral("/getimage"), [](const korvtest::RecordedRequest&) {
            korvtest::Response r;
            r.body = pngBytes(QSize(40, 20), Qt::red);
            r.header("Content-Type", "image/png");
            return r;
        });
        server.route("HEAD", QStringLiteral("/getimage"), [](const korvtest::RecordedRequest&) {
            return korvtest::Response{};
        });
        server.route("HEAD", QStringLiteral("/getfile"), [](const korvtest::RecordedRequest& req) {
            korvtest::Response r;
            r.status = req.query.queryItemValue(QStringLiteral("code")) == QLatin1String("gone") ? 410 : 200;
            return r;
        });
        MediaPictureStore::instance().clearForTesting();
        AttachmentProbe::clearForTesting();
        AttachmentExpiryService::clearForTesting();
        korv::ForeverCacheManager::instance().emptyCache();
        ctx.handler = &handler;
        ctx.relayout = [this] { ++relayouts; };
    }
    void TearDown() override {
        MediaRowWatch::clearForTesting();
        korv_localization::applyForcedLanguage(std::nullopt);
    }

    QString image(const QString& code, bool tls = true) const {
        return server.url(QStringLiteral("/getimage?type=chat&code=") + code, tls).toString();
    }
    QList<korvtest::RecordedRequest> imageGets() const {
        QList<korvtest::RecordedRequest> gets;
        for (const auto& r : server.requestsTo(QStringLiteral("/getimage")))
            if (r.method == "GET") gets.append(r);
        return gets;
    }
    // A point of the picture clear of the broken-image icon in its middle.
    static QRgb sample(const BubbleBlock& block) {
        const QImage painted = paintBlock(block);
        return painted.pixel(painted.width() / 2, 12);
    }

    korvtest::LoopbackServer server;
    RecordingHandler handler;
    BubbleContext ctx;
    int relayouts = 0;
};

constexpr QRgb kBrokenGrey = 0xFF424242;

TEST_F(MediaPicturesTest, ServerPictureArrivesAndTheRowIsLaidOutAgain) {
    ImageBubbleKind kind;
    const ChatBubbleData d = imageMessage({picture(image(QStringLiteral("a")), 400, 200)});
    const auto loading = kind.content(d, ctx, 0);
    EXPECT_EQ(sample(loading), 0xFFFFFFFFu) << "nothing but the white box while loading";
    QTRY_VERIFY_WITH_TIMEOUT(MediaPictureStore::instance().peek(d.images->images[0].url, 520) ==
                                 MediaPictureStore::State::ready,
                             10000);
    EXPECT_GE(relayouts, 1);
    EXPECT_EQ(sample(kind.content(d, ctx, 0)), 0xFFFF0000u);
    EXPECT_EQ(imageGets().size(), 1);
}

TEST_F(MediaPicturesTest, AddressesOffTheServerHostAreNeverFetched) {
    ImageBubbleKind kind;
    const QUrl onServer(image(QStringLiteral("x")));
    QUrl otherHost = onServer;
    otherHost.setHost(QStringLiteral("localhost"));  // the same server, under a name that is not the setting
    QUrl withUser = onServer;
    withUser.setUserName(QStringLiteral("someone"));
    for (const QString& url : {image(QStringLiteral("plain"), false), otherHost.toString(), withUser.toString(),
                               QStringLiteral("ftp://127.0.0.1/x.png")}) {
        const auto block = kind.content(imageMessage({picture(url, 400, 200)}), ctx, 0);
        EXPECT_EQ(sample(block), kBrokenGrey) << url;
    }
    // A grid takes the same rule for its thumbnails.
    ImageItem thumbOnly = picture(QString());
    thumbOnly.thumbW256 = image(QStringLiteral("t"), false);
    const auto grid = kind.content(imageMessage({thumbOnly, thumbOnly}), ctx, 0);
    EXPECT_EQ(paintBlock(grid).pixel(10, 10), kBrokenGrey);

    // The one allowed address, fetched after the refused ones, is the only request.
    kind.content(imageMessage({picture(image(QStringLiteral("ok")), 400, 200)}), ctx, 0);
    QTRY_VERIFY_WITH_TIMEOUT(relayouts >= 1, 10000);
    const auto requests = imageGets();
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].query.queryItemValue(QStringLiteral("code")), QStringLiteral("ok"));
    EXPECT_TRUE(requests[0].tls);
    // Nor were the refused addresses probed.
    for (const auto& r : server.requests())
        EXPECT_EQ(r.query.queryItemValue(QStringLiteral("code")), QStringLiteral("ok")) << r.method.toStdString();
}

TEST_F(MediaPicturesTest, LocalFilesOnlyForMessagesMadeHere) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("secret.png"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(pngBytes(QSize(30, 30), Qt::blue));
    file.close();
    ImageBubbleKind kind;
    for (const QString& source : {path, QUrl::fromLocalFile(path).toString()}) {
        // Received data naming a file of this computer: never read, whoever sent it.
        ChatBubbleData received = imageMessage({picture(source, 30, 30)}, QStringLiteral("m77"));
        EXPECT_EQ(sample(kind.content(received, ctx, 0)), kBrokenGrey) << source;
        received.isMine = true;
        EXPECT_EQ(sample(kind.content(received, ctx, 0)), kBrokenGrey) << source;
    }
    EXPECT_EQ(relayouts, 0);

    // The message this device is sending shows its own file.
    ChatBubbleData sending = imageMessage({picture(path, 30, 30)}, QStringLiteral("temporary_code_1_12345"));
    sending.isMine = true;
    sending.status = MessageStatus::sending;
    kind.content(sending, ctx, 0);
    QTRY_VERIFY_WITH_TIMEOUT(relayouts >= 1, 10000);
    EXPECT_EQ(sample(kind.content(sending, ctx, 0)), 0xFF0000FFu);
}

TEST_F(MediaPicturesTest, ProbeFindsAFileGoneAndTheCardDropsItsLinks) {
    AttachmentBubbleKind kind;
    FileItem gone;
    gone.file = server.url(QStringLiteral("/getfile?type=attachment&code=gone")).toString();
    gone.filename = QStringLiteral("old.pdf");
    FileItem given = gone;
    given.file = server.url(QStringLiteral("/getfile?type=attachment&code=given")).toString();
    given.fromUrl = true;
    ChatBubbleData d = message();
    d.files = FileAttachmentData{{gone, given}};
    EXPECT_EQ(hitLabels(kind.content(d, ctx, 0)).count(QStringLiteral("Save as")), 2);
    EXPECT_FALSE(AttachmentProbe::wasProbed(given.file)) << "attachments given by URL are never probed";

    QTRY_VERIFY_WITH_TIMEOUT(AttachmentExpiryService::isExpired(gone.file), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(relayouts >= 1, 10000);
    EXPECT_EQ(hitLabels(kind.content(d, ctx, 0)).count(QStringLiteral("Save as")), 1);
    EXPECT_EQ(server.requestsTo(QStringLiteral("/getfile")).size(), 1);
}

}  // namespace
