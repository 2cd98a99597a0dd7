#pragma once
// The photo editor's image work: loading a photo with a small preview and
// exporting the cut, turned photo. Decoding is bounded (file size, pixel
// count, one frame) before any pixel is allocated, and every job runs on a
// worker thread behind one serial queue per window.
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

#include <QByteArray>
#include <QImage>
#include <QString>
#include <qcoro/qcorotask.h>

#include "platform/async.h"
#include "services/media_viewer/photo_crop_geometry.h"

// Input that cannot be edited (oversized, animated, undecodable).
class PhotoFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

namespace photo_edit {

constexpr qint64 kMaxBytes = 67108864;
constexpr qint64 kMaxPixels = 40000000;
constexpr int kPreviewSide = 1600;

struct PreparePhoto {
    QString path;
    qint64 maxPixels = kMaxPixels;
};

struct PreparedPhoto {
    QByteArray sourceBytes;
    QByteArray preview;  // PNG
    qint64 width = 0;
    qint64 height = 0;
    bool isPng = false;
    qint64 maxPixels = kMaxPixels;
};

struct ExportPhoto {
    std::shared_ptr<const PreparedPhoto> photo;
    int quarterTurns = 0;
    PhotoRect crop{0, 0, 1, 1};
    std::optional<double> aspectRatio;
};

// Upright image of the bytes; throws PhotoFormatError.
QImage decodePhoto(const QByteArray& bytes);
// Blocking forms, run on a worker.
PreparedPhoto preparePhoto(const PreparePhoto& request);
QByteArray encodePhoto(const ExportPhoto& request);
// The same on a worker thread.
QCoro::Task<PreparedPhoto> preparePhotoInBackground(PreparePhoto request);
QCoro::Task<QByteArray> encodePhotoInBackground(ExportPhoto request);

}  // namespace photo_edit

// Runs the window's image jobs one after another in submission order. A job
// whose still-wanted test fails when its turn comes never starts.
class PhotoEditImageJobQueue {
public:
    static PhotoEditImageJobQueue& instance();

    template <class T>
    QCoro::Task<std::optional<T>> run(std::function<QCoro::Task<T>()> job, std::function<bool()> stillWanted) {
        korv::SignalPtr mine = korv::Signal::create();
        korv::SignalPtr previous = _tail;
        _tail = mine;
        if (previous) co_await previous->wait();
        if (!stillWanted()) {
            finish(mine);
            co_return std::nullopt;
        }
        std::optional<T> result;
        try {
            QCoro::Task<T> running = job();
            result = co_await std::move(running);
        } catch (...) {
            finish(mine);
            throw;
        }
        finish(mine);
        co_return result;
    }

    bool idle() const { return !_tail; }

private:
    void finish(const korv::SignalPtr& mine) {
        if (_tail == mine) _tail.reset();
        mine->complete(korv::Unit{});
    }
    korv::SignalPtr _tail;
};
