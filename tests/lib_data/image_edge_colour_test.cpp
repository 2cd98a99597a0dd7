// Image size and average edge colour, for letterboxing link-preview images.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>

#include "common/web_request.h"
#include "lib_data/transfer_helper_image_measure.h"
#include "platform/app_settings.h"
#include "support/loopback_server.h"
#include "support/task_runner.h"
#include "support/test_certificates.h"

using namespace korvtest;

namespace {

korv::Json measure(int r, int g, int b, int a, int w, int h) {
    return korv::Json{
        {"width", w}, {"height", h}, {"edge", {{"r", r}, {"g", g}, {"b", b}, {"a", a}}}};
}

QImage filled(int w, int h, QColor colour) {
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

QByteArray png(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

TEST(ImageEdgeColour, AveragesBorderPixelsTruncating) {
    // A single pixel is its own edge (four samples of it).
    EXPECT_EQ(transfer_helper::imageSizeAndEdgeColor(filled(1, 1, QColor(10, 20, 30, 40))),
              measure(10, 20, 30, 40, 1, 1));

    // 1 x 2: each pixel is sampled three times; (3 x 255) / 6 = 127.5 truncates to 127.
    QImage column = filled(1, 2, QColor(0, 0, 0, 255));
    column.setPixelColor(0, 0, QColor(255, 255, 255, 255));
    EXPECT_EQ(transfer_helper::imageSizeAndEdgeColor(column), measure(127, 127, 127, 255, 1, 2));

    // White border around a dark, half-transparent inside: the inside never counts.
    QImage framed = filled(5, 4, QColor(255, 255, 255, 200));
    for (int x = 1; x < 4; ++x) {
        for (int y = 1; y < 3; ++y) framed.setPixelColor(x, y, QColor(0, 0, 0, 10));
    }
    EXPECT_EQ(transfer_helper::imageSizeAndEdgeColor(framed), measure(255, 255, 255, 200, 5, 4));

    EXPECT_EQ(transfer_helper::imageSizeAndEdgeColor(QImage()), measure(0, 0, 0, 0, 100, 100));
}

TEST(ImageEdgeColour, DownloadsTheImageAndFallsBackOnBadAnswers) {
    trustTestCa();
    LoopbackServer server;
    ASSERT_TRUE(server.start());
    korv::allowLoopbackOutsideRequestsForTesting(true);
    server.route("GET", "/ok.png", [](const RecordedRequest&) {
        return Response::text(png(filled(6, 3, QColor(0, 128, 255, 255))), 200, "image/png");
    });
    server.route("GET", "/missing.png", [](const RecordedRequest&) {
        return Response::text(png(filled(6, 3, QColor(0, 128, 255))), 404, "image/png");
    });
    server.route("GET", "/broken.png", [](const RecordedRequest&) {
        return Response::text("not an image", 200, "image/png");
    });
    const auto url = [&](const char* path) {
        return server.url(QString::fromLatin1(path)).toString();
    };

    EXPECT_EQ(runTask(transfer_helper::getImageSizeAndEdgeColor(url("/ok.png"))),
              measure(0, 128, 255, 255, 6, 3));
    EXPECT_EQ(runTask(transfer_helper::getImageSizeAndEdgeColor(url("/missing.png"))),
              measure(0, 0, 0, 0, 100, 100));
    EXPECT_EQ(runTask(transfer_helper::getImageSizeAndEdgeColor(url("/broken.png"))),
              measure(0, 0, 0, 0, 100, 100));

    // Local addresses fail the request itself.
    korv::allowLoopbackOutsideRequestsForTesting(false);
    server.clearRequests();
    EXPECT_THROW(runTask(transfer_helper::getImageSizeAndEdgeColor(url("/ok.png"))),
                 korv::WebRequestError);
    EXPECT_THROW(runTask(transfer_helper::getImageSizeAndEdgeColor("file:///etc/hostname")),
                 korv::WebRequestError);
    EXPECT_TRUE(server.requests().isEmpty());
}

}  // namespace
