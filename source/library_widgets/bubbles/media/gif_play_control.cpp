#include "library_widgets/bubbles/media/gif_play_control.h"

#include <QAbstractScrollArea>
#include <QHash>
#include <QMovie>
#include <QPainter>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

#include "common/debug_log.h"
#include "lib_data/file_cache_manager.h"
#include "library_widgets/bubbles/media/media_common.h"
#include "library_widgets/foundation/korv_icons.h"
#include "library_widgets/kit_pictures/korv_cached_picture.h"
#include "platform/async.h"

namespace bubbles::media {

namespace gif_play_detail {

// A window of 20 s at 25 frames a second; longer animations loop within it.
constexpr int kMaxFrames = 500;

struct DecodedFrames {
    std::vector<QImage> images;
    std::vector<int> delays;
};

// QMovie lives and decodes on the worker thread that runs this.
DecodedFrames decodeGifFrames(const QString& path, int width) {
    DecodedFrames out;
    QMovie movie(path);
    if (!movie.isValid()) return out;
    movie.setCacheMode(QMovie::CacheNone);
    bool scaled = false;
    while (static_cast<int>(out.images.size()) < kMaxFrames && movie.jumpToNextFrame()) {
        QImage frame = movie.currentImage();
        if (frame.isNull()) break;
        if (!scaled && width > 0 && frame.width() > width) {
            movie.setScaledSize(QSize(width, std::max(1, frame.height() * width / frame.width())));
            scaled = true;
            frame = frame.scaled(movie.scaledSize(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        }
        out.images.push_back(frame.convertToFormat(QImage::Format_ARGB32_Premultiplied));
        const int delay = movie.nextFrameDelay();
        out.delays.push_back(delay > 10 ? delay : 100);
        if (movie.frameCount() > 0 && movie.currentFrameNumber() >= movie.frameCount() - 1) break;
    }
    return out;
}

QCoro::Task<DecodedFrames> decodeGifOffThread(QString path, int width) {
    // Named: g++ 12 destroys the temporaries of an await expression twice.
    auto pending = QtConcurrent::run([path, width] { return decodeGifFrames(path, width); });
    co_return co_await pending;
}

QHash<QString, std::weak_ptr<GifPlayControl>>& gifRegistry() {
    static QHash<QString, std::weak_ptr<GifPlayControl>> registry;
    return registry;
}

}  // namespace gif_play_detail

GifPlayControl::GifPlayControl(Params params) : _params(std::move(params)) {
    const auto elapsed = korv::nowMicros() - _params.sentAt;
    const auto remaining = std::chrono::duration_cast<korv::Micros>(_params.playWindow) - elapsed;
    if (remaining > korv::Micros(0)) {
        _playing = true;
        _stopTimer = korv::Clock::instance().schedule(remaining, this, [this] {
            _stopTimer = 0;
            stop();
        });
        korv::runDetached(loadFrames(), "GifPlayControl.loadFrames");
    }
}

GifPlayControl::~GifPlayControl() {
    if (_stopTimer) korv::Clock::instance().cancel(_stopTimer);
    if (_frameTimer) korv::Clock::instance().cancel(_frameTimer);
}

std::shared_ptr<GifPlayControl> GifPlayControl::forMessage(const QString& msgcode, const Params& params) {
    auto& registry = gif_play_detail::gifRegistry();
    const QString key = msgcode + QLatin1Char('|') + params.gifUrl;
    if (auto existing = registry.value(key).lock()) return existing;
    // Drop the entries of controls that are gone.
    for (auto it = registry.begin(); it != registry.end();) it = it->expired() ? registry.erase(it) : std::next(it);
    auto control = std::make_shared<GifPlayControl>(params);
    registry.insert(key, control);
    return control;
}

QImage GifPlayControl::currentFrame() const {
    if (_frames.empty()) return {};
    return _frames[static_cast<std::size_t>(_frameIndex) % _frames.size()].image;
}

void GifPlayControl::attach(const BubbleContext& ctx) {
    _host = ctx.host;
    _hadHost = ctx.host != nullptr;
    _relayout = ctx.relayout;
}

QCoro::Task<void> GifPlayControl::loadFrames() {
    gif_play_detail::DecodedFrames decoded;
    try {
        QString path;
        const QString& url = _params.gifUrl;
        if (isLocalSource(url)) {
            if (_params.allowLocal) path = localPathOf(url);
        } else if (isFetchableAttachmentUrl(url)) {
            // Named: g++ 12 destroys the temporaries of an await expression twice.
            const auto pendingFile = korv::startDetached(korv::ForeverCacheManager::instance().getSingleFile(url));
            auto waitingFile = pendingFile->wait(this);
            path = co_await std::move(waitingFile);
        }
        if (!path.isEmpty()) {
            const auto pendingFrames =
                korv::startDetached(gif_play_detail::decodeGifOffThread(path, _params.decodeWidth));
            auto waitingFrames = pendingFrames->wait(this);
            decoded = co_await std::move(waitingFrames);
        }
    } catch (const std::exception& e) {
        qaivDebugPrint(QStringLiteral("GifPlayControl: animation not loaded: ") + QString::fromUtf8(e.what()));
    }
    if (decoded.images.empty()) {
        _frameState = FrameState::failed;
    } else {
        for (std::size_t i = 0; i < decoded.images.size(); ++i)
            _frames.push_back({std::move(decoded.images[i]), decoded.delays[i]});
        _frameState = FrameState::ready;
        if (_playing) scheduleNextFrame();
    }
    emit changed();
    requestRedraw();
}

void GifPlayControl::scheduleNextFrame() {
    if (_frames.size() < 2 || !_playing) return;
    const int delay = _frames[static_cast<std::size_t>(_frameIndex) % _frames.size()].delayMs;
    _frameTimer = korv::Clock::instance().schedule(std::chrono::milliseconds(delay), this, [this] {
        _frameTimer = 0;
        _frameIndex = (_frameIndex + 1) % static_cast<int>(_frames.size());
        emit changed();
        requestRedraw();
        scheduleNextFrame();
    });
}

void GifPlayControl::stop() {
    _playing = false;
    if (_frameTimer) korv::Clock::instance().cancel(_frameTimer);
    _frameTimer = 0;
    _frames.clear();
    emit changed();
    // The still picture is a different piece: the row lays out again.
    if (_relayout && (!_hadHost || _host)) _relayout();
}

void GifPlayControl::requestRedraw() const {
    QWidget* host = _host.data();
    if (!host) return;
    if (auto* area = qobject_cast<QAbstractScrollArea*>(host)) area->viewport()->update();
    else host->update();
}

void GifPlayControl::paint(QPainter& painter, const QRectF& rect, const QImage& still, bool stillFailed) const {
    if (_playing) {
        if (_frameState == FrameState::failed) paintBrokenImageBox(painter, rect, 40);
        else paintCoverImage(painter, rect, currentFrame());
        return;
    }
    if (stillFailed) paintBrokenImageBox(painter, rect, 40);
    else paintCoverImage(painter, rect, still);
    paintGifMark(painter, rect);
}

void GifPlayControl::paintGifMark(QPainter& painter, const QRectF& rect) {
    const QRectF mark(rect.right() - 6 - 28, rect.bottom() - 6 - 22, 28, 22);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 128));
    painter.drawRoundedRect(mark, 4, 4);
    lib_korv_ui::paintMaterialIcon(painter, mark, u"gif", Qt::white, 20);
    painter.restore();
}

}  // namespace bubbles::media
