#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QWidget>

#include "library_widgets/shell/image_clipboard.h"
#include "common/korv_clock.h"
#include "platform/app_settings.h"
#include "support/task_runner.h"
#include "support/temp_dir.h"

using korvtest::runTask;

namespace {

QByteArray pngOf(QColor color) {
    QImage image(4, 3, QImage::Format_ARGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer out(&bytes);
    out.open(QIODevice::WriteOnly);
    image.save(&out, "PNG");
    return bytes;
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// The reader with the cache folder in a temp dir and the network readers
// replaced by recorders; restored afterwards.
class ClipboardReader : public ::testing::Test {
protected:
    void SetUp() override {
        saved = reader;
        korv::AppSettings::instance().setValue(korv::AppSettings::kServerHost, QStringLiteral("files.korv.example"));
        reader.allowedRoots = [this] { return QStringList{cache.path()}; };
        reader.readCachedImage = [this](QString url) -> QCoro::Task<std::optional<QByteArray>> {
            calls << QStringLiteral("cached ") + url;
            co_return cachedBytes;
        };
        reader.readDownloaded = [this](QString url) -> QCoro::Task<std::optional<QByteArray>> {
            calls << QStringLiteral("download ") + url;
            co_return QByteArray("downloaded");
        };
    }
    void TearDown() override {
        reader.allowedRoots = saved.allowedRoots;
        reader.readCachedImage = saved.readCachedImage;
        reader.readDownloaded = saved.readDownloaded;
        korv::AppSettings::instance().reload();
    }
    std::optional<QByteArray> read(const QString& source) { return runTask(reader.read(source)); }

    ImageClipboardSourceReader& reader = ImageClipboardSourceReader::instance();
    ImageClipboardSourceReader saved = ImageClipboardSourceReader::instance();
    korvtest::TempDir cache;
    korvtest::TempDir outside;
    QStringList calls;
    std::optional<QByteArray> cachedBytes;
};

TEST_F(ClipboardReader, LocalSourcesAreReadOnlyFromTheProgramsOwnCache) {
    writeFile(cache.file(QStringLiteral("a.png")), "inside");
    writeFile(outside.file(QStringLiteral("secret.png")), "outside");
    ASSERT_TRUE(QFile::link(outside.file(QStringLiteral("secret.png")), cache.file(QStringLiteral("link.png"))));

    EXPECT_EQ(read(cache.file(QStringLiteral("a.png"))), QByteArray("inside"));
    EXPECT_EQ(read(QStringLiteral("file://") + cache.file(QStringLiteral("a.png"))), QByteArray("inside"));
    const QString refused[] = {
        outside.file(QStringLiteral("secret.png")),
        QStringLiteral("file://") + outside.file(QStringLiteral("secret.png")),
        cache.file(QStringLiteral("../")) + QFileInfo(outside.path()).fileName() + QStringLiteral("/secret.png"),
        cache.file(QStringLiteral("link.png")),  // a link out of the cache
        QStringLiteral("C:/Users/x/secret.png"),
        QStringLiteral("\\\\host\\share\\secret.png"),
        QStringLiteral("/etc/passwd"),
        QStringLiteral("relative/secret.png"),
        QString(),
    };
    for (const QString& source : refused) EXPECT_FALSE(read(source).has_value()) << source.toStdString();
}

TEST_F(ClipboardReader, WebSourcesComeOnlyFromTheServerHostCacheFirst) {
    cachedBytes = QByteArray("cached");
    EXPECT_EQ(read(QStringLiteral("https://files.korv.example/i/1.png")), QByteArray("cached"));
    cachedBytes.reset();
    EXPECT_EQ(read(QStringLiteral("http://FILES.korv.example/i/2.png")), QByteArray("downloaded"));
    EXPECT_EQ(calls, (QStringList{QStringLiteral("cached https://files.korv.example/i/1.png"),
                                  QStringLiteral("cached http://FILES.korv.example/i/2.png"),
                                  QStringLiteral("download http://FILES.korv.example/i/2.png")}));
    calls.clear();
    for (const QString& source : {QStringLiteral("https://evil.example/i/1.png"),
                                  QStringLiteral("https://files.korv.example.evil.example/1.png"),
                                  QStringLiteral("data:image/png;base64,iVBORw0KGgo="),
                                  QStringLiteral("ftp://files.korv.example/1.png")}) {
        EXPECT_FALSE(read(source).has_value()) << source.toStdString();
    }
    EXPECT_TRUE(calls.isEmpty());
}

// The service with a recording clipboard; restored afterwards.
class ClipboardService : public ::testing::Test {
protected:
    void SetUp() override {
        savedWrite = service.writeClipboard;
        savedRead = service.read;
        service.writeClipboard = [this](const QByteArray& png) { written << png; };
        service.read = [](QString) -> QCoro::Task<std::optional<QByteArray>> { co_return std::nullopt; };
    }
    void TearDown() override {
        service.writeClipboard = savedWrite;
        service.read = savedRead;
    }
    ImageClipboardResult copy(const QString& source, ImageBytesLoader loader, std::function<bool()> current) {
        return runTask(service.copy(source, std::move(loader), std::move(current)));
    }
    static ImageBytesLoader bytes(QByteArray b) {
        return [b]() -> QCoro::Task<std::optional<QByteArray>> { co_return b; };
    }

    ImageClipboardService& service = ImageClipboardService::instance();
    std::function<void(const QByteArray&)> savedWrite;
    ImageBytesReader savedRead;
    QList<QByteArray> written;
};

TEST_F(ClipboardService, ResultsForEachWayACopyEnds) {
    const auto yes = [] { return true; };
    const QByteArray jpeg = [] {
        QImage image(5, 5, QImage::Format_RGB32);
        image.fill(Qt::red);
        QByteArray b;
        QBuffer out(&b);
        out.open(QIODevice::WriteOnly);
        image.save(&out, "JPG");
        return b;
    }();
    EXPECT_EQ(copy(QString(), {}, yes), ImageClipboardResult::unavailable);
    EXPECT_EQ(copy(QStringLiteral("https://x/1.png"), {}, yes), ImageClipboardResult::unavailable);
    EXPECT_EQ(copy(QString(), bytes(QByteArray()), yes), ImageClipboardResult::unavailable);
    EXPECT_EQ(copy(QString(), bytes("not an image"), yes), ImageClipboardResult::failed);
    EXPECT_EQ(copy(QString(), bytes(jpeg), [] { return false; }), ImageClipboardResult::cancelled);
    EXPECT_TRUE(written.isEmpty());

    // An empty source with a loader uses the loader; the clipboard gets PNG.
    EXPECT_EQ(copy(QString(), bytes(jpeg), yes), ImageClipboardResult::copied);
    ASSERT_EQ(written.size(), 1);
    EXPECT_TRUE(written.first().startsWith("\x89PNG"));
    EXPECT_EQ(QImage::fromData(written.first(), "PNG").size(), QSize(5, 5));
    EXPECT_FALSE(service.isBusy());
}

TEST_F(ClipboardService, ASecondCopyWhileOneRunsIsBusyAndAClosedScreenLeavesTheClipboardAlone) {
    bool screenOpen = true;
    bool release = false;
    const QByteArray png = pngOf(Qt::blue);
    ImageBytesLoader slow = [&]() -> QCoro::Task<std::optional<QByteArray>> {
        QObject ctx;
        while (!release) co_await korv::yieldToEventLoop(&ctx);
        co_return png;
    };
    auto first = service.copy(QString(), slow, [&] { return screenOpen; });
    std::optional<ImageClipboardResult> firstResult;
    auto waiter = [&]() -> QCoro::Task<void> { firstResult = co_await std::move(first); }();
    ASSERT_TRUE(service.isBusy());
    EXPECT_EQ(copy(QString(), bytes(png), [] { return true; }), ImageClipboardResult::busy);
    screenOpen = false;  // the screen closes during the download
    release = true;
    ASSERT_TRUE(korvtest::waitUntil([&] { return firstResult.has_value(); }));
    EXPECT_EQ(*firstResult, ImageClipboardResult::cancelled);
    EXPECT_TRUE(written.isEmpty());
    EXPECT_FALSE(service.isBusy());
}

}  // namespace
