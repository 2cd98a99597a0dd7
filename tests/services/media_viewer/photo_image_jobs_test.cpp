// Loading and exporting photos for the editor: limits checked before any
// pixel is decoded, orientation applied, metadata dropped, and the serial
// job queue.
#include <gtest/gtest.h>

#include <QFile>
#include <QImageReader>

#include "photo_test_images.h"
#include "services/media_viewer/photo_edit_image_jobs.h"
#include "support/task_runner.h"
#include "support/temp_dir.h"

using namespace photo_edit;

namespace {

std::string photoErrorOf(const std::function<void()>& fn) {
    try {
        fn();
    } catch (const PhotoFormatError& e) {
        return std::string("format: ") + e.what();
    } catch (const std::exception& e) {
        return std::string("other: ") + e.what();
    }
    return "no error";
}

QString writeFile(const korvtest::TempDir& dir, const QString& name, const QByteArray& bytes) {
    QFile f(dir.file(name));
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    return f.fileName();
}

QImage decoded(const QByteArray& bytes) { return QImage::fromData(bytes); }

}  // namespace

TEST(PhotoImageJobs, HostileInputsAreRefusedBeforeDecoding) {
    struct Case {
        QByteArray bytes;
        const char* error;
    } cases[] = {
        {phototest::pngHeaderOnly(8000, 5001), "format: Unsupported photo dimensions or animation"},
        {phototest::pngHeaderOnly(65535, 65535), "format: Unsupported photo dimensions or animation"},
        {phototest::pngHeaderOnly(0, 10), "format: Unsupported photo dimensions or animation"},
        {phototest::animatedGif(), "format: Unsupported photo dimensions or animation"},
        {QByteArray("not an image at all"), "format: Unsupported photo dimensions or animation"},
        // Exactly 40,000,000 pixels passes the gate; the missing pixel data then fails decoding.
        {phototest::pngHeaderOnly(8000, 5000), "format: Cannot decode photo"},
        {phototest::pngHeaderOnly(8000, 5000).left(20), "format: Unsupported photo dimensions or animation"},
    };
    for (const Case& c : cases) EXPECT_EQ(photoErrorOf([&c] { decodePhoto(c.bytes); }), c.error);
    EXPECT_EQ(photoErrorOf([] { decodePhoto(QByteArray(kMaxBytes + 1, 'x')); }), "format: Photo file exceeds editing limit");
}

TEST(PhotoImageJobs, OversizedFileIsRefusedBeforeItIsRead) {
    korvtest::TempDir dir;
    QFile big(dir.file(QStringLiteral("big.jpg")));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    ASSERT_TRUE(big.resize(kMaxBytes + 1));  // sparse: nothing to read
    big.close();
    EXPECT_EQ(photoErrorOf([&] { preparePhoto({big.fileName()}); }), "format: Photo file exceeds editing limit");
}

TEST(PhotoImageJobs, PreparesAPreviewAndExportsWithoutMetadata) {
    korvtest::TempDir dir;
    const QByteArray jpeg = phototest::jpegWithExif(phototest::encoded(phototest::filled(3200, 2400), "JPEG"),
                                                    {.latitude = {{37, 1}, {30, 1}, {0, 1}}, .latitudeRef = "N"});
    const PreparedPhoto photo = preparePhoto({writeFile(dir, QStringLiteral("p.jpg"), jpeg)});
    EXPECT_EQ(photo.width, 3200);
    EXPECT_EQ(photo.height, 2400);
    EXPECT_FALSE(photo.isPng);
    EXPECT_EQ(photo.sourceBytes, jpeg);
    EXPECT_EQ(decoded(photo.preview).size(), QSize(1600, 1200));
    EXPECT_TRUE(photo.preview.startsWith("\x89PNG"));

    auto shared = std::make_shared<const PreparedPhoto>(photo);
    const QByteArray out = encodePhoto({shared, 0, {0, 0, 1, 1}, std::nullopt});
    EXPECT_EQ(decoded(out).size(), QSize(3200, 2400));
    EXPECT_TRUE(out.startsWith("\xFF\xD8"));
    EXPECT_FALSE(out.contains(QByteArray("Exif\0\0", 6)));

    EXPECT_EQ(decoded(encodePhoto({shared, 1, {0, 0, 1, 1}, std::nullopt})).size(), QSize(2400, 3200));
    EXPECT_EQ(decoded(encodePhoto({shared, 0, {0, 0, 1, 1}, 1.0})).size(), QSize(2400, 2400));
    EXPECT_EQ(decoded(encodePhoto({shared, 2, {0.5, 0.5, 1, 1}, std::nullopt})).size(), QSize(1600, 1200));
    EXPECT_EQ(photoErrorOf([&] { encodePhoto({shared, 0, {1.2, 0, 1.5, 1}, std::nullopt}); }), "other: Crop outside photo");
}

TEST(PhotoImageJobs, OrientationIsAppliedAndTheFormatDecidesTheOutput) {
    korvtest::TempDir dir;
    // Orientation 6: the stored 40x20 pixels are shown turned a quarter clockwise.
    QImage marked = phototest::filled(40, 20, Qt::white);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 10; ++x) marked.setPixelColor(x, y, Qt::black);
    const QByteArray turned = phototest::jpegWithExif(phototest::encoded(marked, "JPEG", 100), {.orientation = 6});
    const PreparedPhoto upright = preparePhoto({writeFile(dir, QStringLiteral("o.jpg"), turned)});
    EXPECT_EQ(upright.width, 20);
    EXPECT_EQ(upright.height, 40);
    const QImage out = decoded(encodePhoto({std::make_shared<const PreparedPhoto>(upright), 0, {0, 0, 1, 1}, {}}));
    ASSERT_EQ(out.size(), QSize(20, 40));
    EXPECT_LT(out.pixelColor(10, 2).lightness(), 60);   // the dark band is on top now
    EXPECT_GT(out.pixelColor(10, 37).lightness(), 200);

    struct Case {
        QByteArray bytes;
        bool isPng;
        const char* outStart;
    } cases[] = {
        {phototest::encoded(phototest::filled(30, 30), "PNG"), true, "\x89PNG"},
        {phototest::encoded(phototest::filled(30, 30, QColor(0, 0, 0, 100), QImage::Format_ARGB32), "TIFF"), true, "\x89PNG"},
        {phototest::encoded(phototest::filled(30, 30), "BMP"), false, "\xFF\xD8"},
    };
    for (const Case& c : cases) {
        const PreparedPhoto p = preparePhoto({writeFile(dir, QStringLiteral("f.img"), c.bytes)});
        EXPECT_EQ(p.isPng, c.isPng);
        EXPECT_TRUE(encodePhoto({std::make_shared<const PreparedPhoto>(p), 0, {0, 0, 1, 1}, {}}).startsWith(c.outStart));
    }
    // 1200x900 needs no smaller preview.
    const PreparedPhoto small = preparePhoto({writeFile(dir, QStringLiteral("s.png"), phototest::encoded(phototest::filled(1200, 900), "PNG"))});
    EXPECT_EQ(decoded(small.preview).size(), QSize(1200, 900));
}

TEST(PhotoImageJobs, QueueRunsJobsInOrderSkipsUnwantedOnesAndSurvivesFailures) {
    auto& queue = PhotoEditImageJobQueue::instance();
    QStringList ran;
    const auto job = [&ran](QString name, bool fail) {
        return std::function<QCoro::Task<int>()>([&ran, name, fail]() -> QCoro::Task<int> {
            QByteArray png = phototest::encoded(phototest::filled(50, 50), "PNG");
            korvtest::TempDir dir;
            QCoro::Task<PreparedPhoto> work = preparePhotoInBackground({writeFile(dir, QStringLiteral("q.png"), png)});
            co_await std::move(work);
            ran << name;
            if (fail) throw std::runtime_error("job failed");
            co_return 1;
        });
    };
    auto first = korv::startDetached(queue.run<int>(job(QStringLiteral("a"), true), [] { return true; }));
    auto skipped = korv::startDetached(queue.run<int>(job(QStringLiteral("b"), false), [] { return false; }));
    auto third = korv::startDetached(queue.run<int>(job(QStringLiteral("c"), false), [] { return true; }));
    EXPECT_FALSE(queue.idle());
    EXPECT_EQ(korvtest::runTask(third->wait()), std::optional<int>(1));
    EXPECT_TRUE(first->hasError());
    EXPECT_FALSE(korvtest::runTask(skipped->wait()).has_value());
    EXPECT_EQ(ran, QStringList({QStringLiteral("a"), QStringLiteral("c")}));
    EXPECT_TRUE(queue.idle());

    // Worker errors keep their kind across the thread.
    korvtest::TempDir dir;
    const QString gif = writeFile(dir, QStringLiteral("a.gif"), phototest::animatedGif());
    EXPECT_EQ(photoErrorOf([&] { korvtest::runTask(preparePhotoInBackground({gif})); }),
              "format: Unsupported photo dimensions or animation");
}
