#include "lib_data/transfer_helper_image_measure.h"

#include <qcoro/qcorofuture.h>
#include <QImage>
#include <QtConcurrent/QtConcurrentRun>

#include "common/web_request.h"

namespace transfer_helper {

korv::Json imageSizeAndEdgeColor(const QImage& decoded) {
    if (decoded.isNull() || decoded.width() <= 0 || decoded.height() <= 0) {
        return korv::Json{
            {"width", 100}, {"height", 100}, {"edge", {{"r", 0}, {"g", 0}, {"b", 0}, {"a", 0}}}};
    }
    const QImage image =
        decoded.convertToFormat(QImage::Format_ARGB32);  // straight, not premultiplied
    const int w = image.width();
    const int h = image.height();
    qint64 r = 0, g = 0, b = 0, a = 0;
    const auto add = [&](int x, int y) {
        const QRgb p = reinterpret_cast<const QRgb*>(image.constScanLine(y))[x];
        r += qRed(p);
        g += qGreen(p);
        b += qBlue(p);
        a += qAlpha(p);
    };
    // Corners are counted twice: 2 x width + 2 x height samples.
    for (int x = 0; x < w; ++x) {
        add(x, 0);
        add(x, h - 1);
    }
    for (int y = 0; y < h; ++y) {
        add(0, y);
        add(w - 1, y);
    }
    const qint64 count = 2LL * w + 2LL * h;
    return korv::Json{
        {"width", w},
        {"height", h},
        {"edge", {{"r", r / count}, {"g", g / count}, {"b", b / count}, {"a", a / count}}}};
}

QCoro::Task<korv::Json> getImageSizeAndEdgeColor(QString url) {
    korv::WebRequest request;
    request.url = QUrl(url);
    const korv::WebResponse response = co_await korv::sendWebRequest(std::move(request));
    if (response.statusCode != 200) co_return imageSizeAndEdgeColor(QImage());
    // Decoding a large image takes a while: keep it off the event loop.
    // Not a temporary inside co_await: g++ 12 destroys such lambda captures twice.
    QFuture<korv::Json> measured = QtConcurrent::run([body = response.body] {
        QImage image;
        image.loadFromData(body);
        return imageSizeAndEdgeColor(image);
    });
    co_return co_await measured;
}

}  // namespace transfer_helper
