#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QWidget>

#include "common/adaptive_route.h"
#include "common/debug_log.h"
#include "common/image_layout.h"
#include "common/korv_android_system_bar_protection.h"
#include "library_statusManager/korv_interface_provider.h"
#include "library_statusManager/korv_device_provider.h"
#include "lib_data/file_cache_manager.h"
#include "support/gtest_qt.h"
#include "support/loopback_server.h"
#include "support/task_runner.h"
#include "support/temp_dir.h"

using korvtest::runTask;

namespace {

// 100 × 50 with a distinct colour in each corner.
QByteArray cornerPng() {
    QImage image(100, 50, QImage::Format_ARGB32);
    image.fill(QColor(0, 0, 0, 255));
    image.setPixelColor(0, 0, QColor(255, 0, 0, 255));
    image.setPixelColor(99, 0, QColor(0, 255, 0, 255));
    image.setPixelColor(0, 49, QColor(0, 0, 255, 255));
    image.setPixelColor(99, 49, QColor(16, 32, 48, 128));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

TEST(ImageHelpers, FileSizeOfTheFirstFrame) {
    korvtest::TempDir dir;
    QImage(30, 20, QImage::Format_RGB32).save(dir.file("a.png"));
    QFile text(dir.file("b.png"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not an image");
    text.close();
    EXPECT_EQ(runTask(getImageFileSize(dir.file("a.png"))), QSizeF(30, 20));
    EXPECT_EQ(runTask(getImageFileSize(dir.file("b.png"))), std::nullopt);
    EXPECT_EQ(runTask(getImageFileSize(dir.file("missing.png"))), std::nullopt);
}

TEST(ImageHelpers, CornerColoursOfANetworkImage) {
    korvtest::LoopbackServer server;
    ASSERT_TRUE(server.start());
    server.route("GET", "/img.png", [](const korvtest::RecordedRequest&) {
        return korvtest::Response::text(cornerPng(), 200, "image/png");
    });
    const QString url = server.url("/img.png", false).toString();

    const auto corners = runTask(getPixelColorFromImage(url));
    EXPECT_EQ(corners.value("topleft"), 0xFFFF0000u);
    EXPECT_EQ(corners.value("topright"), 0xFF00FF00u);
    EXPECT_EQ(corners.value("bottomleft"), 0xFF0000FFu);
    EXPECT_EQ(corners.value("bottomright"), 0x80102030u);
    EXPECT_EQ(runTask(getPixel(url, -1, 0)), 0xFF00FF00u);

    try {
        runTask(getPixel(url, 100, 0));
        ADD_FAILURE() << "no error for a point outside the image";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(),
                     "Coordinates (x: 100, y: 0) are out of bounds (width: 100, height: 50)");
    }
    EXPECT_THROW(runTask(getPixel(server.url("/missing.png", false).toString(), 0, 0)),
                 std::runtime_error);
    EXPECT_THROW(runTask(getPixelColorFromImage(server.url("/missing.png", false).toString())),
                 std::runtime_error);

    // Local paths and empty addresses load nothing.
    const qsizetype before = server.requests().size();
    EXPECT_EQ(runTask(getPixel("/tmp/a.png", 0, 0)), 0u);
    EXPECT_EQ(runTask(getPixel("", 0, 0)), 0u);
    EXPECT_EQ(server.requests().size(), before);
}

TEST(PlatformHelpers, DesktopAnswers) {
    QWidget w;
    EXPECT_FALSE(isPhoneLayout(&w));
    EXPECT_FALSE(runTask(isTablet()));
    EXPECT_FALSE(runTask(hideKeyboard()));
    EXPECT_FALSE(isiPadOS());
    auto& device = KORV_DEVICE_PROVIDER::instance();
    const korv::Json held = device.deviceInformation;
    device.deviceInformation = korv::Json{{"systemName", "iPadOS"}};
    EXPECT_TRUE(isiPadOS());
    device.deviceInformation = held;

    auto route = adaptivePageRoute<bool>([] { return new QWidget(); }, true);
    EXPECT_EQ(route.transitionDuration.count(), 0);
    EXPECT_EQ(route.reverseTransitionDuration.count(), 0);
    EXPECT_TRUE(route.fullscreenDialog);

    auto* child = new QWidget();
    KorvAndroidSystemBarProtection wrapper(Qt::black, child);
    wrapper.resize(200, 100);
    wrapper.show();
    EXPECT_EQ(child->parentWidget(), &wrapper);
    EXPECT_EQ(child->geometry(), wrapper.rect());
}

TEST(PlatformHelpers, ClearAppCacheEmptiesTheDefaultCache) {
    korv::FileCacheManager& cache = korv::DefaultCacheManager::instance();
    const QString a = cache.putFile("https://x.test/a.png", "aaa");
    const QString b = cache.putFile("https://x.test/b.png", "bbb");
    ASSERT_TRUE(QFile::exists(a) && QFile::exists(b));
    runTask(clearAppCacheAll());
    EXPECT_EQ(cache.objectCount(), 0);
    EXPECT_FALSE(QFile::exists(a));
    EXPECT_FALSE(QFile::exists(b));
    EXPECT_EQ(cache.getFileFromCache("https://x.test/a.png"), std::nullopt);
}

QFileDialog* openPicker() {
    QFileDialog* found = nullptr;
    korvtest::waitUntil([&found] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* d = qobject_cast<QFileDialog*>(w); d && d->isVisible()) found = d;
        }
        return found != nullptr;
    });
    return found;
}

TEST(PlatformHelpers, ImagePicker) {
    QStringList console;
    setDebugPrintFlag(true);
    setDebugConsoleSink([&console](const QString& line) { console << line; });

    auto cancelled = desktop_imagePicker();
    QFileDialog* dialog = openPicker();
    ASSERT_NE(dialog, nullptr);
    dialog->reject();
    EXPECT_EQ(runTask(std::move(cancelled)), std::nullopt);
    EXPECT_TRUE(console.isEmpty());

    korvtest::TempDir dir;
    const QString path = dir.file("photo.png");
    QImage(4, 4, QImage::Format_RGB32).save(path);
    auto picked = desktop_imagePicker();
    dialog = openPicker();
    ASSERT_NE(dialog, nullptr);
    dialog->setDirectory(dir.path());
    dialog->selectFile(path);
    QMetaObject::invokeMethod(dialog, "accept");
    EXPECT_EQ(runTask(std::move(picked)), path);

    setDebugConsoleSink({});
    setDebugPrintFlag(false);
}

}  // namespace
