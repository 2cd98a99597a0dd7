#include "library_widgets/shell/image_clipboard.h"

#include <stdexcept>

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QMimeData>
#include <QPointer>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QUrl>
#include <QWidget>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

#include "common/debug_log.h"
#include "common/korv_clock.h"
#include "lib_data/file_cache_manager.h"
#include "lib_data/localization/korv_localization.h"
#include "lib_data/transfer_helper_downloads.h"
#include "library_widgets/progress/korv_progress_hud.h"
#include "platform/app_settings.h"
#include "platform/net_errors.h"

namespace image_clipboard_detail {

std::optional<QByteArray> readWholeFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
    return f.readAll();
}

// The future is held in a local: a lambda temporary inside the awaited
// expression is destroyed twice by this compiler.
QCoro::Task<std::optional<QByteArray>> readOffThread(QString path) {
    QFuture<std::optional<QByteArray>> reading = QtConcurrent::run(&readWholeFile, path);
    co_return co_await reading;
}

QByteArray encodeFirstFrameAsPng(const QByteArray& bytes) {
    QBuffer in;
    in.setData(bytes);
    QImageReader reader(&in);
    const QImage frame = reader.read();
    if (frame.isNull()) throw std::runtime_error("Image decoding failed");
    QByteArray png;
    QBuffer out(&png);
    out.open(QIODevice::WriteOnly);
    if (!frame.save(&out, "PNG") || png.isEmpty()) throw std::runtime_error("Image encoding failed");
    return png;
}

}  // namespace image_clipboard_detail

ImageClipboardSourceReader& ImageClipboardSourceReader::instance() {
    static ImageClipboardSourceReader reader;
    return reader;
}

ImageClipboardSourceReader::ImageClipboardSourceReader() {
    allowedRoots = [] {
        return QStringList{QStandardPaths::writableLocation(QStandardPaths::CacheLocation),
                           korv::ForeverCacheManager::instance().cacheDirectory(),
                           transfer_helper::defaultFileCache().cacheDirectory()};
    };
    readFile = [this](QString path) -> QCoro::Task<std::optional<QByteArray>> {
        if (!isInOwnCache(path)) {
            qaivDebugPrint(QStringLiteral("[IMAGE_CLIPBOARD] 캐시 밖의 경로는 읽지 않음"));
            co_return std::nullopt;
        }
        co_return co_await image_clipboard_detail::readOffThread(path);
    };
    readAsset = [](QString name) -> QCoro::Task<std::optional<QByteArray>> {
        // Assets live in the program's resources; ".." cannot leave them.
        co_return image_clipboard_detail::readWholeFile(QStringLiteral(":/") + QDir::cleanPath(name));
    };
    readCachedImage = [](QString url) -> QCoro::Task<std::optional<QByteArray>> {
        const std::optional<QString> file = korv::ForeverCacheManager::instance().getFileFromCache(url);
        if (!file) co_return std::nullopt;
        co_return co_await image_clipboard_detail::readOffThread(*file);
    };
    readDownloaded = [](QString url) -> QCoro::Task<std::optional<QByteArray>> {
        const std::optional<QString> file = co_await transfer_helper::getCachedFileFromUrl(url);
        if (!file) co_return std::nullopt;
        co_return co_await image_clipboard_detail::readOffThread(*file);
    };
}

bool ImageClipboardSourceReader::isInOwnCache(const QString& path) const {
    const QString canonical = QFileInfo(path).canonicalFilePath();
    if (canonical.isEmpty()) return false;
    for (const QString& root : allowedRoots()) {
        const QString base = QFileInfo(root).canonicalFilePath();
        if (!base.isEmpty() && canonical.startsWith(base + QLatin1Char('/'))) return true;
    }
    return false;
}

bool ImageClipboardSourceReader::isServerUrl(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    const QString host = korv::AppSettings::instance().text(korv::AppSettings::kServerHost);
    return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !host.isEmpty() &&
           url.host().compare(host, Qt::CaseInsensitive) == 0;
}

QCoro::Task<std::optional<QByteArray>> ImageClipboardSourceReader::read(QString source) const {
    if (source.isEmpty()) co_return std::nullopt;
    if (source.startsWith(QLatin1String("assets/"))) co_return co_await readAsset(source);
    static const QRegularExpression drive(QStringLiteral("^[a-zA-Z]:[\\\\/]"));
    if (drive.match(source).hasMatch() || source.startsWith(QLatin1String("\\\\"))) {
        co_return co_await readFile(source);
    }
    const QUrl url(source, QUrl::StrictMode);
    if (!url.isValid()) co_return std::nullopt;
    const QString scheme = url.scheme().toLower();
    if (scheme.isEmpty()) co_return co_await readFile(source);
    if (scheme == QLatin1String("file")) co_return co_await readFile(url.toLocalFile());
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) co_return std::nullopt;
    if (!isServerUrl(url)) {
        qaivDebugPrint(QStringLiteral("[IMAGE_CLIPBOARD] 서버 밖의 주소는 읽지 않음: ") + url.host());
        co_return std::nullopt;
    }
    std::optional<QByteArray> cached = co_await readCachedImage(source);
    if (cached && !cached->isEmpty()) co_return cached;
    co_return co_await readDownloaded(source);
}

QCoro::Task<QByteArray> imageClipboardPng(QByteArray bytes) {
    // Decoding a large photo takes long enough to stall painting.
    QFuture<QByteArray> encoding = QtConcurrent::run(&image_clipboard_detail::encodeFirstFrameAsPng, bytes);
    co_return co_await encoding;
}

ImageClipboardService& ImageClipboardService::instance() {
    static ImageClipboardService service;
    return service;
}

ImageClipboardService::ImageClipboardService() {
    read = [](QString source) { return ImageClipboardSourceReader::instance().read(source); };
    toPng = [](QByteArray bytes) { return imageClipboardPng(std::move(bytes)); };
    writeClipboard = [](const QByteArray& png) {
        auto* mime = new QMimeData;
        mime->setData(QStringLiteral("image/png"), png);
        mime->setImageData(QImage::fromData(png, "PNG"));
        QGuiApplication::clipboard()->setMimeData(mime);
    };
}

QCoro::Task<ImageClipboardResult> ImageClipboardService::copy(QString source, ImageBytesLoader loader,
                                                              std::function<bool()> isCurrent) {
    if (_busy) co_return ImageClipboardResult::busy;
    if (!isCurrent()) co_return ImageClipboardResult::cancelled;
    if (source.isEmpty() && !loader) co_return ImageClipboardResult::unavailable;
    _busy = true;
    struct Release {
        bool& busy;
        ~Release() { busy = false; }
    } release{_busy};
    std::exception_ptr failure;
    try {
        std::optional<QByteArray> bytes;
        if (loader) {
            bytes = co_await loader();
        } else {
            bytes = co_await read(source);
        }
        if (!isCurrent()) co_return ImageClipboardResult::cancelled;
        if (!bytes || bytes->isEmpty()) co_return ImageClipboardResult::unavailable;
        const QByteArray png = co_await toPng(*bytes);
        if (!isCurrent()) co_return ImageClipboardResult::cancelled;
        writeClipboard(png);
        co_return ImageClipboardResult::copied;
    } catch (...) {
        failure = std::current_exception();
    }
    qaivDebugPrint(QStringLiteral("[IMAGE_CLIPBOARD] 복사 실패: ") + korv::errorText(failure));
    co_return isCurrent() ? ImageClipboardResult::failed : ImageClipboardResult::cancelled;
}

namespace image_clipboard_detail {

// The route is in front when no other modal window stands over it.
bool routeIsCurrent(QWidget* route) {
    QWidget* modal = QApplication::activeModalWidget();
    return !modal || modal == route->window();
}

}  // namespace image_clipboard_detail

QCoro::Task<bool> waitForImageCopyRoute(QWidget* context, QWidget* route) {
    const QPointer<QWidget> ctx(context);
    const QPointer<QWidget> r(route);
    const bool hadRoute = route != nullptr;
    for (int i = 0; i < 60 && ctx && r; ++i) {
        if (!r->isVisible() || image_clipboard_detail::routeIsCurrent(r)) break;
        co_await korv::sleepFor(ctx, std::chrono::milliseconds(16));
    }
    if (!ctx) co_return false;
    if (!hadRoute) co_return true;
    co_return r && r->isVisible() && image_clipboard_detail::routeIsCurrent(r);
}

QCoro::Task<void> copyImageWithFeedback(QWidget* context, QString source, std::function<bool()> isCurrent,
                                        bool finalMessage, QWidget* route, ImageBytesLoader imageLoader) {
    using korv_localization::getLocalizedLabel;
    const QPointer<QWidget> ctx(context);
    if (!co_await waitForImageCopyRoute(context, route) || !ctx || !isCurrent()) co_return;
    lib_korv_ui::KorvProgressHandle progress =
        lib_korv_ui::KorvProgress::start(getLocalizedLabel(QStringLiteral("chat_copy_image")));
    struct Dismiss {
        lib_korv_ui::KorvProgressHandle& h;
        ~Dismiss() { h.dismiss(); }
    } dismiss{progress};
    std::function<bool()> stillWanted = [ctx, isCurrent] { return ctx && isCurrent(); };
    const ImageClipboardResult result =
        co_await ImageClipboardService::instance().copy(source, std::move(imageLoader), std::move(stillWanted));
    if (!ctx || !isCurrent() || result == ImageClipboardResult::cancelled || result == ImageClipboardResult::busy) {
        co_return;
    }
    const QString key = result == ImageClipboardResult::copied        ? QStringLiteral("common_copied_to_clipboard")
                        : result == ImageClipboardResult::unsupported ? QStringLiteral("chat_copy_image_unsupported")
                                                                      : QStringLiteral("common_error_try_again");
    if (!finalMessage) co_return;
    if (result == ImageClipboardResult::copied) {
        progress.done(getLocalizedLabel(key));
    } else {
        progress.fail(getLocalizedLabel(key));
    }
}
