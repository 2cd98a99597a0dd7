#include "services/media_viewer/photo_edit_image_jobs.h"

#include <cmath>

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QTransform>
#include <QtConcurrent/QtConcurrent>
#include <qcoro/qcorofuture.h>

namespace photo_edit {

QImage decodePhoto(const QByteArray& bytes) {
    if (bytes.size() > kMaxBytes) throw PhotoFormatError("Photo file exceeds editing limit");
    QByteArray data = bytes;
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(true);
    const bool known = reader.canRead();
    const QSize size = known ? reader.size() : QSize();
    int frames = known ? reader.imageCount() : 0;
    // A still WebP, and formats that do not count frames, are one frame.
    if (known && frames <= 0 && !reader.supportsAnimation()) frames = 1;
    if (known && reader.format() == "webp" && !reader.supportsAnimation()) frames = 1;
    const qint64 w = size.width();
    const qint64 h = size.height();
    if (!known || w <= 0 || h <= 0 || frames != 1 || w * h > kMaxPixels)
        throw PhotoFormatError("Unsupported photo dimensions or animation");
    QImage image = reader.read();
    if (image.isNull()) throw PhotoFormatError("Cannot decode photo");
    return image;
}

PreparedPhoto preparePhoto(const PreparePhoto& request) {
    QFile file(request.path);
    if (QFileInfo(request.path).size() > kMaxBytes) throw PhotoFormatError("Photo file exceeds editing limit");
    if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error("photo_read_failed");
    // Read at most one byte past the limit: a file that grew meanwhile is still refused.
    QByteArray bytes = file.read(kMaxBytes + 1);
    const QImage image = decodePhoto(bytes);
    const double scale = std::min(1.0, double(kPreviewSide) / std::max(image.width(), image.height()));
    QImage preview = image;
    if (scale < 1) {
        const int pw = std::clamp(static_cast<int>(std::round(image.width() * scale)), 1, kPreviewSide);
        const int ph = std::clamp(static_cast<int>(std::round(image.height() * scale)), 1, kPreviewSide);
        preview = image.scaled(pw, ph, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    PreparedPhoto out;
    out.isPng = image.hasAlphaChannel() ||
                (bytes.size() >= 8 && bytes.startsWith(QByteArray::fromRawData("\x89PNG", 4)));
    QBuffer png(&out.preview);
    png.open(QIODevice::WriteOnly);
    preview.save(&png, "PNG");
    out.sourceBytes = std::move(bytes);
    out.width = image.width();
    out.height = image.height();
    out.maxPixels = request.maxPixels;
    return out;
}

QByteArray encodePhoto(const ExportPhoto& request) {
    if (!request.photo) throw std::invalid_argument("Invalid photo crop");
    QImage image = decodePhoto(request.photo->sourceBytes);
    const int turns = ((request.quarterTurns % 4) + 4) % 4;
    if (turns != 0) image = image.transformed(QTransform().rotate(90.0 * turns));
    const PhotoCropBounds b = photoCropBounds(request.crop, image.width(), image.height(), request.aspectRatio);
    if (b.left != 0 || b.top != 0 || b.width != image.width() || b.height != image.height())
        image = image.copy(int(b.left), int(b.top), int(b.width), int(b.height));
    // A bare copy of the pixels: no text chunks or other metadata go out.
    const QImage bare = QImage(image.constBits(), image.width(), image.height(), image.bytesPerLine(), image.format())
                            .copy();
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, request.photo->isPng ? "png" : "jpeg");
    if (!request.photo->isPng) writer.setQuality(100);
    if (!writer.write(bare)) throw std::runtime_error("photo_encode_failed");
    return out;
}

namespace {
// Worker errors come back as they were thrown, not wrapped by the thread pool.
template <class T>
struct PhotoWorkOutcome {
    T value{};
    std::exception_ptr error;
};

template <class T, class F>
QCoro::Task<T> photoOnWorker(F work) {
    QFuture<PhotoWorkOutcome<T>> running = QtConcurrent::run([work] {
        PhotoWorkOutcome<T> out;
        try {
            out.value = work();
        } catch (...) {
            out.error = std::current_exception();
        }
        return out;
    });
    PhotoWorkOutcome<T> done = co_await running;
    if (done.error) std::rethrow_exception(done.error);
    co_return std::move(done.value);
}
}  // namespace

QCoro::Task<PreparedPhoto> preparePhotoInBackground(PreparePhoto request) {
    auto work = [request] { return preparePhoto(request); };
    PreparedPhoto done = co_await photoOnWorker<PreparedPhoto>(work);
    co_return done;
}

QCoro::Task<QByteArray> encodePhotoInBackground(ExportPhoto request) {
    auto work = [request] { return encodePhoto(request); };
    QByteArray done = co_await photoOnWorker<QByteArray>(work);
    co_return done;
}

}  // namespace photo_edit

PhotoEditImageJobQueue& PhotoEditImageJobQueue::instance() {
    static PhotoEditImageJobQueue queue;
    return queue;
}
