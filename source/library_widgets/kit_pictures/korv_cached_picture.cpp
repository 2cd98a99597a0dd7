#include "library_widgets/kit_pictures/korv_cached_picture.h"

#include <QImageReader>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

#include "common/debug_log.h"
#include "lib_data/file_cache_manager.h"
#include "library_widgets/foundation/korv_icons.h"
#include "platform/async.h"

QImage decodePictureScaled(const QString& path, int width) {
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (width > 0 && size.isValid() && size.width() > width) {
        reader.setScaledSize(QSize(width, qMax(1, size.height() * width / size.width())));
    }
    return reader.read();
}

namespace korv_cached_picture_detail {

QCoro::Task<QImage> decodeOffThread(QString path, int width) {
    // Named: g++ 12 destroys the temporaries of an await expression twice.
    auto pending = QtConcurrent::run([path, width] { return decodePictureScaled(path, width); });
    co_return co_await pending;
}

}  // namespace korv_cached_picture_detail

KorvCachedPicture::KorvCachedPicture(QObject* parent) : QObject(parent) {}

bool KorvCachedPicture::isNetworkAddress(const QString& url) {
    return url.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
           url.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
}

void KorvCachedPicture::setUrl(const QString& url, int decodeWidth) {
    if (url == _url && _state != State::none) return;
    _url = url;
    _image = QImage();
    ++_generation;
    if (!isNetworkAddress(url)) {
        _state = State::failed;
        Q_EMIT changed();
        return;
    }
    _state = State::loading;
    korv::runDetached(load(url, decodeWidth), "KorvCachedPicture.load");
}

QCoro::Task<void> KorvCachedPicture::load(QString url, int decodeWidth) {
    const int generation = _generation;
    QImage image;
    try {
        // Named: g++ 12 destroys the temporaries of an await expression twice.
        const auto pendingFile = korv::startDetached(korv::ForeverCacheManager::instance().getSingleFile(url));
        auto waitingFile = pendingFile->wait(this);
        const QString path = co_await std::move(waitingFile);
        const auto pendingImage = korv::startDetached(korv_cached_picture_detail::decodeOffThread(path, decodeWidth));
        auto waitingImage = pendingImage->wait(this);
        image = co_await std::move(waitingImage);
    } catch (const std::exception& e) {
        qaivDebugPrint(QStringLiteral("KorvCachedPicture: picture not loaded (harmless): ") + QString::fromUtf8(e.what()));
    }
    if (generation != _generation) co_return;
    _image = image;
    _state = image.isNull() ? State::failed : State::ready;
    Q_EMIT changed();
}

void paintCoverImage(QPainter& painter, const QRectF& rect, const QImage& image, double alignY) {
    if (image.isNull() || rect.isEmpty()) return;
    const double scale = std::max(rect.width() / image.width(), rect.height() / image.height());
    const QSizeF shown(rect.width() / scale, rect.height() / scale);
    const double x = (image.width() - shown.width()) / 2;
    const double y = (image.height() - shown.height()) * (alignY + 1) / 2;
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(rect, image, QRectF(QPointF(x, y), shown));
    painter.restore();
}

void paintDefaultGroupPicture(QPainter& painter, const QRectF& rect) {
    painter.save();
    QLinearGradient g(rect.topLeft(), rect.bottomRight());
    g.setColorAt(0, QColor(0xFFDCE8F7));
    g.setColorAt(1, QColor(0xFFB9CFEA));
    painter.fillRect(rect, g);
    const double side = std::min(rect.width(), rect.height()) * 0.45;
    lib_korv_ui::paintMaterialIcon(painter, rect, u"school", QColor(0xFF6E8DB5), side);
    painter.restore();
}

void paintDefaultProfilePicture(QPainter& painter, const QRectF& rect) {
    painter.save();
    painter.fillRect(rect, QColor(0xFFE3E6EA));
    lib_korv_ui::paintMaterialIcon(painter, rect, u"person", QColor(0xFFA7AEB8), std::min(rect.width(), rect.height()) * 0.8);
    painter.restore();
}
