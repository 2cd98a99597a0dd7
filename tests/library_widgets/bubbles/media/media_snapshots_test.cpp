// Every media kind painted to PNG under build/<preset>/widget_snapshots/, in a
// light and a dark bubble theme and with Korean and English texts, pictures
// served by the loopback server. Run under Xvfb to look at them.
#include <QDir>
#include <QFile>
#include <QLinearGradient>
#include <QTest>
#include <gtest/gtest.h>

#include "lib_data/file_cache_manager.h"
#include "lib_data/localization/korv_localization.h"
#include "library_widgets/bubbles/media/attachment_bubble.h"
#include "library_widgets/bubbles/media/call_bubble.h"
#include "library_widgets/bubbles/media/image_bubble.h"
#include "library_widgets/bubbles/media/media_picture_store.h"
#include "library_widgets/bubbles/media/media_watch.h"
#include "library_widgets/bubbles/media/video_bubble.h"
#include "services/multi_window/attachment_expiry_service.h"
#include "support/task_runner.h"
#include "support/gtest_qt.h"
#include "support/loopback_rest.h"
#include "support/widget_snapshots.h"
#include "media_test_support.h"

using namespace bubbles;
using namespace bubbles::media;
using namespace mediatest;

namespace {

QByteArray gradientPng(QSize size, QColor from, QColor to) {
    QImage image(size, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient g(0, 0, size.width(), size.height());
    g.setColorAt(0, from);
    g.setColorAt(1, to);
    p.fillRect(image.rect(), g);
    p.setPen(QPen(Qt::white, 6));
    p.drawEllipse(QRectF(size.width() * 0.3, size.height() * 0.3, size.width() * 0.4, size.height() * 0.4));
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

BubbleTheme darkBubbleTheme() {
    BubbleTheme t;
    t.myBubbleColor = 0xFF3B6EA5;
    t.otherBubbleColor = 0xFF2C2C30;
    t.otherTextColor = 0xFFFFFFFF;
    t.linkColor = 0xFF6FB1FF;
    t.cardColor = 0xFF2A2A2E;
    t.cardIconColor = 0xFF3A3A40;
    t.cardTextColor = 0xFFFFFFFF;
    t.cardSubtleColor = 0x99FFFFFF;
    t.cardDividerColor = 0x40FFFFFF;
    return t;
}

class MediaSnapshotsTest : public ::testing::Test {
protected:
    void SetUp() override {
        korvtest::useLoopbackRest(server);
        server.route("GET", QStringLiteral("/getimage"), [](const korvtest::RecordedRequest& req) {
            const QString code = req.query.queryItemValue(QStringLiteral("code"));
            korvtest::Response r;
            if (code.startsWith(QLatin1String("tall"))) r.body = gradientPng({300, 900}, 0xFF7B1FA2, 0xFFFFB74D);
            else if (code.startsWith(QLatin1String("pdf"))) r.body = gradientPng({320, 450}, 0xFFFFFFFF, 0xFFB0BEC5);
            else if (code.startsWith(QLatin1String("v"))) r.body = gradientPng({640, 360}, 0xFF263238, 0xFF4DB6AC);
            else r.body = gradientPng({800, 500}, 0xFF1565C0, 0xFF81D4FA);
            r.header("Content-Type", "image/png");
            return r;
        });
        server.setFallback([](const korvtest::RecordedRequest& req) {
            korvtest::Response r;
            r.status = req.query.queryItemValue(QStringLiteral("code")).contains(QLatin1String("gone")) ? 410 : 200;
            return r;
        });
        MediaPictureStore::instance().clearForTesting();
        AttachmentExpiryService::clearForTesting();
        korv::ForeverCacheManager::instance().emptyCache();
        ctx.relayout = [this] { ++relayouts; };
    }
    void TearDown() override {
        MediaRowWatch::clearForTesting();
        korv_localization::applyForcedLanguage(std::nullopt);
    }

    QString url(const QString& code) const {
        return server.url(QStringLiteral("/getimage?type=chat&code=") + code).toString();
    }
    QString file(const QString& code) const {
        return server.url(QStringLiteral("/getfile?type=attachment&code=") + code).toString();
    }

    struct Entry {
        std::function<BubbleBlock()> layout;
        bool boxed = false;  // drawn inside a bubble box (the call kind)
        bool mine = false;
    };

    QList<Entry> entries(bool korean) {
        QList<Entry> list;
        const ImageBubbleKind image;
        const AttachmentBubbleKind files;
        const VideoBubbleKind video;
        const CallBubbleKind call;
        auto add = [&](auto kind, ChatBubbleData d, bool boxed = false) {
            list.append({[this, kind, d] { return kind.content(d, ctx, 0); }, boxed, d.isMine});
        };
        add(image, imageMessage({picture(url("wide"), 800, 500)}, "s1"));
        ChatBubbleData tall = imageMessage({picture(url("tall"), 300, 900)}, "s2");
        tall.reply = ReplyData{};
        tall.piiScore = 60;
        add(image, tall);
        QList<ImageItem> five;
        for (int i = 0; i < 5; ++i) five.append(picture(url(QStringLiteral("g%1").arg(i)), 800, 500));
        five[4].nsfwStatus = QStringLiteral("blocked");
        ChatBubbleData grid = imageMessage(five, "s3");
        grid.containsPii = true;
        add(image, grid);
        ChatBubbleData reported = imageMessage({picture(url("p1"), 800, 500), picture(url("p2"), 800, 500),
                                                picture(url("p3"), 800, 500)}, "s4");
        reported.isProtected = true;
        reported.isMyReport = true;
        add(image, reported);

        ChatBubbleData docs = message("s5");
        FileItem pdf;
        pdf.file = file("pdf1");
        pdf.filename = korean ? QStringLiteral("3학년 2반 현장체험학습 안내문.pdf") : QStringLiteral("Field trip plan.pdf");
        pdf.contentType = QStringLiteral("DOCUMENT");
        pdf.filesize = 1536000;
        pdf.pdfThumbUrl = url("pdf1");
        FileItem zip;
        zip.file = file("zip1");
        zip.filename = korean ? QStringLiteral("사진모음.zip") : QStringLiteral("photos.zip");
        zip.filesize = 48213;
        FileItem exe;
        exe.file = file("exe1");
        exe.filename = korean ? QStringLiteral("설치파일.exe") : QStringLiteral("setup.exe");
        exe.contentType = QStringLiteral("EXECUTEABLE");
        exe.filesize = 900;
        FileItem gone;
        gone.file = file("gone1");
        gone.filename = korean ? QStringLiteral("지난 학기 성적표.xlsx") : QStringLiteral("last term.xlsx");
        gone.filesize = 20480;
        docs.files = FileAttachmentData{{pdf, zip, exe, gone}};
        docs.audio = AudioAttachmentData{file("a1"), korean ? QStringLiteral("녹음.m4a") : QStringLiteral("recording.m4a"), {}};
        AttachmentExpiryService::markExpired(gone.file);
        EXPECT_TRUE(korvtest::waitUntil([&] { return AttachmentExpiryService::isExpired(gone.file); }));
        add(files, docs);

        ChatBubbleData clip = message("s6");
        clip.video = VideoAttachmentData{file("v1"), url("v1"), korean ? QStringLiteral("운동회.mov") : QStringLiteral("sports day.mov"), {}};
        add(video, clip);
        ChatBubbleData noThumb = message("s7");
        noThumb.video = VideoAttachmentData{file("v2"), std::nullopt, QString(), {}};
        noThumb.reply = ReplyData{};
        add(video, noThumb);

        for (const auto& [text, mine] : QList<QPair<QString, bool>>{{QStringLiteral("소리창 통화 03:12"), true},
                                                                   {QStringLiteral("눈빛창 통화"), false},
                                                                   {QStringLiteral("눈빛창 거절"), false},
                                                                   {QStringLiteral("통화 취소"), true},
                                                                   {QStringLiteral("12:30"), false}}) {
            ChatBubbleData c = message("c" + text);
            c.text = text;
            c.isMine = mine;
            add(call, c, true);
        }
        return list;
    }

    QImage sheet(const QList<Entry>& list, const BubbleTheme& theme, QColor background) {
        QList<BubbleBlock> blocks;
        for (const Entry& e : list) blocks.append(e.layout());
        double height = 12;
        for (int i = 0; i < blocks.size(); ++i) height += blocks[i].size.height() + (list[i].boxed ? 14 : 0) + 12;
        QImage image(QSize(300, int(height)) * 2, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(2);
        image.fill(background);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        double y = 12;
        for (int i = 0; i < blocks.size(); ++i) {
            const BubbleBlock& b = blocks[i];
            double x = 12;
            if (list[i].boxed) {
                const QSizeF box(b.size.width() + 20, b.size.height() + 14);
                x = list[i].mine ? 300 - 12 - box.width() : 12;
                p.setPen(Qt::NoPen);
                p.setBrush(QColor(list[i].mine ? theme.myBubbleColor : theme.otherBubbleColor));
                p.drawRoundedRect(QRectF(QPointF(x, y), box), 13, 13);
                b.paint(p, QPointF(x + 10, y + 7));
                y += box.height() + 12;
            } else {
                b.paint(p, QPointF(x, y));
                y += b.size.height() + 12;
            }
        }
        p.end();
        return image;
    }

    korvtest::LoopbackServer server;
    BubbleContext ctx;
    int relayouts = 0;
};

TEST_F(MediaSnapshotsTest, EveryKindInBothThemesAndTwoLanguages) {
    const BubbleTheme dark = darkBubbleTheme();
    for (const QString& language : {QStringLiteral("ko"), QStringLiteral("en")}) {
        korv_localization::applyForcedLanguage(language);
        const QList<Entry> list = entries(language == QLatin1String("ko"));
        // First pass starts every picture; wait until each has arrived.
        ctx.theme = &BubbleTheme::defaultTheme();
        sheet(list, *ctx.theme, Qt::white);
        const QStringList codes{"wide", "tall", "g0", "g1", "g2", "g3", "g4", "p1", "p2", "p3", "pdf1", "v1"};
        QTRY_VERIFY_WITH_TIMEOUT(std::all_of(codes.begin(), codes.end(), [this](const QString& c) {
                                     for (int w = 64; w <= 4096; ++w) {
                                         const auto state = MediaPictureStore::instance().peek(url(c), w);
                                         if (state) return *state != MediaPictureStore::State::loading;
                                     }
                                     return false;
                                 }),
                                 20000);
        for (const bool isDark : {false, true}) {
            ctx.theme = isDark ? &dark : &BubbleTheme::defaultTheme();
            const QImage image = sheet(list, *ctx.theme, isDark ? QColor(0xFF1C1C1E) : QColor(0xFFB9CDE0));
            const QString name = QStringLiteral("media_bubbles_%1_%2.png").arg(language, isDark ? "dark" : "light");
            EXPECT_TRUE(image.save(korvtest::widgetSnapshotDir() + QLatin1Char('/') + name)) << name;
        }
        ctx.theme = &BubbleTheme::defaultTheme();
    }
}

}  // namespace
