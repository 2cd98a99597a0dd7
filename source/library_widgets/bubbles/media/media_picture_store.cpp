#include "library_widgets/bubbles/media/media_picture_store.h"

#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

#include "common/debug_log.h"
#include "lib_data/file_cache_manager.h"
#include "library_widgets/bubbles/media/media_common.h"
#include "library_widgets/kit_pictures/korv_cached_picture.h"
#include "platform/async.h"

namespace bubbles::media {

namespace media_picture_detail {
// A failed picture is tried again after this long (a passing network fault).
constexpr qint64 kRetryAfterMs = 30000;

QCoro::Task<QImage> decodeMediaOffThread(QString path, int width) {
    // Named: g++ 12 destroys the temporaries of an await expression twice.
    auto pending = QtConcurrent::run([path, width] { return decodePictureScaled(path, width); });
    co_return co_await pending;
}
}  // namespace media_picture_detail

MediaPictureStore& MediaPictureStore::instance() {
    static MediaPictureStore store;
    return store;
}

QString MediaPictureStore::keyOf(const QString& source, int width) {
    return source + QLatin1Char('#') + QString::number(width);
}

std::optional<MediaPictureStore::State> MediaPictureStore::peek(const QString& source, int decodeWidth) const {
    const QString key = keyOf(source, decodeWidth);
    if (_ready.contains(key)) return State::ready;
    if (_loading.contains(key)) return State::loading;
    if (_failedAt.contains(key)) return State::failed;
    return std::nullopt;
}

void MediaPictureStore::addWaiter(const QString& key, const BubbleContext& ctx) {
    if (!ctx.relayout) return;
    _loading[key].append({QPointer<QWidget>(ctx.host), ctx.host != nullptr, ctx.relayout});
}

MediaPictureStore::Picture MediaPictureStore::picture(const QString& source, int decodeWidth, bool allowLocal,
                                                      const BubbleContext& ctx) {
    const QString key = keyOf(source, decodeWidth);
    if (const QImage* image = _ready.object(key)) return {State::ready, *image};
    if (_loading.contains(key)) {
        addWaiter(key, ctx);
        return {State::loading, {}};
    }
    const auto failed = _failedAt.constFind(key);
    if (failed != _failedAt.constEnd() &&
        QDateTime::currentMSecsSinceEpoch() - *failed < media_picture_detail::kRetryAfterMs)
        return {State::failed, {}};

    QString localPath;
    if (isLocalSource(source)) {
        // Received message data never names files of this computer.
        if (!allowLocal) return {State::failed, {}};
        localPath = localPathOf(source);
        if (localPath.isEmpty()) return {State::failed, {}};
    } else if (!isFetchableAttachmentUrl(source)) {
        return {State::failed, {}};
    }
    _failedAt.remove(key);
    _loading.insert(key, {});
    addWaiter(key, ctx);
    korv::runDetached(load(key, source, localPath, decodeWidth), "MediaPictureStore.load");
    return {State::loading, {}};
}

QCoro::Task<void> MediaPictureStore::load(QString key, QString source, QString localPath, int width) {
    QImage image;
    try {
        QString path = localPath;
        if (path.isEmpty()) {
            // Named: g++ 12 destroys the temporaries of an await expression twice.
            const auto pendingFile = korv::startDetached(korv::ForeverCacheManager::instance().getSingleFile(source));
            auto waitingFile = pendingFile->wait(this);
            path = co_await std::move(waitingFile);
        }
        const auto pendingImage = korv::startDetached(media_picture_detail::decodeMediaOffThread(path, width));
        auto waitingImage = pendingImage->wait(this);
        image = co_await std::move(waitingImage);
    } catch (const std::exception& e) {
        qaivDebugPrint(QStringLiteral("MediaPictureStore: picture not loaded: ") + QString::fromUtf8(e.what()));
    }
    finish(key, source, image);
}

void MediaPictureStore::finish(const QString& key, const QString& source, const QImage& image) {
    const QList<Waiter> waiters = _loading.take(key);
    if (image.isNull()) {
        _failedAt.insert(key, QDateTime::currentMSecsSinceEpoch());
    } else {
        const qsizetype kib = std::max<qsizetype>(1, image.sizeInBytes() / 1024);
        _ready.insert(key, new QImage(image), static_cast<int>(kib));
    }
    emit arrived(source);
    for (const Waiter& waiter : waiters) {
        if (waiter.hadHost && !waiter.host) continue;  // the list is gone
        waiter.relayout();
    }
}

void MediaPictureStore::clearForTesting() {
    _ready.clear();
    _failedAt.clear();
    _loading.clear();
}

}  // namespace bubbles::media
