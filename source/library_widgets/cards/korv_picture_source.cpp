#include "library_widgets/cards/korv_picture_source.h"

#include <QPainter>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

#include "common/debug_log.h"
#include "lib_data/file_cache_manager.h"
#include "library_widgets/foundation/korv_icons.h"
#include "library_widgets/kit_pictures/korv_cached_picture.h"
#include "platform/async.h"

namespace lib_korv_ui {

namespace {

QString pictureKey(const QString& url, int width) { return url + QLatin1Char('#') + QString::number(width); }

}  // namespace

KorvPictureSource& KorvPictureSource::instance() {
    static KorvPictureSource* source = new KorvPictureSource();
    return *source;
}

void KorvPictureSource::setFetcher(CachedFileFetcher fetcher) { _fetcher = std::move(fetcher); }

void KorvPictureSource::clear() {
    _images.clear();
    _pending.clear();
    _failed.clear();
}

QImage KorvPictureSource::picture(const QString& value, int decodeWidth) {
    if (!value.startsWith(QLatin1String("http"))) return {};
    const QString key = pictureKey(value, decodeWidth);
    const auto it = _images.constFind(key);
    if (it != _images.constEnd()) return *it;
    if (!_pending.contains(key) && !_failed.contains(key)) {
        _pending.insert(key);
        korv::runDetached(load(value, decodeWidth), "KorvPictureSource::load");
    }
    return {};
}

bool KorvPictureSource::isLoading(const QString& value, int decodeWidth) {
    if (!picture(value, decodeWidth).isNull()) return false;
    return _pending.contains(pictureKey(value, decodeWidth));
}

QCoro::Task<void> KorvPictureSource::load(QString url, int decodeWidth) {
    const QString key = pictureKey(url, decodeWidth);
    std::optional<QString> file;
    // Tasks are named: g++ 12 destroys temporaries of an await expression twice.
    if (_fetcher) {
        auto fetch = _fetcher(url);
        file = co_await std::move(fetch);
    } else {
        try {
            auto fetch = korv::ForeverCacheManager::instance().getSingleFile(url);
            file = co_await std::move(fetch);
        } catch (const std::exception& e) {
            qaivDebugPrint(QStringLiteral("[KorvPictureSource] download failed (harmless): ") + QString::fromUtf8(e.what()));
        }
    }
    QImage image;
    if (file && !file->isEmpty()) {
        const QString path = *file;
        QFuture<QImage> decoding =
            QtConcurrent::run([path, decodeWidth] { return decodePictureScaled(path, decodeWidth); });
        image = co_await decoding;
    }
    _pending.remove(key);
    if (image.isNull()) {
        // The caller keeps drawing its default picture.
        _failed.insert(key);
        qaivDebugPrint(QStringLiteral("[KorvPictureSource] picture not available (harmless): ") + url);
        emit pictureFailed(url);
        co_return;
    }
    _images.insert(key, image);
    emit pictureReady(url);
}

QImage korvDefaultProfileImage(int side) {
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor::fromRgba(0xFFD9DEE4));
    QPainter p(&image);
    paintTintedSvg(p, QRectF(side * 0.18, side * 0.2, side * 0.64, side * 0.64), QStringLiteral(":/assets/icons/me.svg"),
                   QColor::fromRgba(0xFFFFFFFF));
    return image;
}

QImage korvSchoolDefaultImage(int side) {
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor::fromRgba(0xFFA0C8FF));
    QPainter p(&image);
    paintMaterialIcon(p, QRectF(0, 0, side, side), u"school", Qt::white, side * 0.54);
    return image;
}

}  // namespace lib_korv_ui
