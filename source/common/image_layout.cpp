#include "common/image_layout.h"

#include <memory>
#include <stdexcept>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcoronetworkreply.h>
#include <qcoro/qcorosignal.h>
#include <QApplication>
#include <QBuffer>
#include <QFileDialog>
#include <QImage>
#include <QImageReader>
#include <QInputMethod>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <QtConcurrent/QtConcurrentRun>

#include "common/debug_log.h"
#include "common/delete_later.h"
#include "library_statusManager/korv_interface_provider.h"
#include "lib_data/file_cache_manager.h"

namespace {

constexpr bool kDesktop =
#if defined(Q_OS_WIN) || defined(Q_OS_LINUX) || defined(Q_OS_MACOS)
    true;
#else
    false;
#endif

// First frame of the image data; a null image when it does not decode.
QImage decodeFirstFrame(const QByteArray& bytes) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    return reader.read();
}

// Temporaries are kept out of co_await expressions: g++ 12 destroys them twice.
QCoro::Task<QImage> loadNetworkImage(QString url) {
    korv::DeleteLaterPtr<QNetworkAccessManager> nam(new QNetworkAccessManager());
    const QNetworkRequest request{QUrl(url)};
    korv::DeleteLaterPtr<QNetworkReply> reply(nam->get(request));
    co_await reply.get();
    if (reply->error() != QNetworkReply::NoError) {
        throw std::runtime_error("image load failed: " + reply->errorString().toStdString());
    }
    auto decode = [bytes = reply->readAll()] { return decodeFirstFrame(bytes); };
    QFuture<QImage> decoded = QtConcurrent::run(decode);
    const QImage image = co_await decoded;
    co_return image;
}

}  // namespace

QCoro::Task<std::optional<QSizeF>> getImageFileSize(QString filePath) {
    auto read = [filePath] {
        QImageReader reader(filePath);
        const QImage first = reader.read();
        return first.isNull() ? QSize() : first.size();
    };
    QFuture<QSize> future = QtConcurrent::run(read);
    const QSize size = co_await future;
    if (!size.isValid()) co_return std::nullopt;
    co_return QSizeF(size);
}

QCoro::Task<quint32> getPixel(QString imageUrl, int x, int y) {
    if (imageUrl.isEmpty() || !imageUrl.startsWith(QLatin1String("http"))) co_return 0u;
    const QImage image = co_await loadNetworkImage(imageUrl);
    if (image.isNull()) throw std::runtime_error("image load failed: the data is not an image");
    const int width = image.width();
    const int height = image.height();
    if (x == -1) x = width - 1;
    if (y == -1) y = height - 1;
    if (x < 0 || y < 0 || x >= width || y >= height) {
        throw std::runtime_error(
            QStringLiteral("Coordinates (x: %1, y: %2) are out of bounds (width: %3, height: %4)")
                .arg(x)
                .arg(y)
                .arg(width)
                .arg(height)
                .toStdString());
    }
    const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
    if (rgba.isNull() || !rgba.constBits()) throw std::runtime_error("Failed to get image data");
    const uchar* p = rgba.constScanLine(y) + static_cast<qsizetype>(x) * 4;
    co_return (quint32(p[3]) << 24) | (quint32(p[0]) << 16) | (quint32(p[1]) << 8) | quint32(p[2]);
}

QCoro::Task<QMap<QString, quint32>> getPixelColorFromImage(QString imageUrl) {
    const quint32 topLeft = co_await getPixel(imageUrl, 0, 0);
    const quint32 topRight = co_await getPixel(imageUrl, -1, 0);
    const quint32 bottomLeft = co_await getPixel(imageUrl, 0, -1);
    const quint32 bottomRight = co_await getPixel(imageUrl, -1, -1);
    co_return QMap<QString, quint32>{{QStringLiteral("topleft"), topLeft},
                                     {QStringLiteral("topright"), topRight},
                                     {QStringLiteral("bottomleft"), bottomLeft},
                                     {QStringLiteral("bottomright"), bottomRight}};
}

bool isPhoneLayout(const QWidget* context) {
    if constexpr (kDesktop) {
        return false;
    } else {
        const QScreen* screen =
            context && context->screen() ? context->screen() : QGuiApplication::primaryScreen();
        if (!screen) return false;
        const QSize size = screen->size();
        return std::min(size.width(), size.height()) < 600;
    }
}

QCoro::Task<bool> isTablet() {
    co_return false;
}

bool isiPadOS() {
    const korv::Json& info = KORV_INTERFACE_PROVIDER::instance().deviceInformation();
    const auto name = info.find("systemName");
    return name != info.end() && name->is_string() && name->get_ref<const std::string&>() == "iPadOS";
}

QCoro::Task<bool> hideKeyboard() {
    if constexpr (kDesktop) {
        co_return false;
    } else {
        if (QInputMethod* input = QGuiApplication::inputMethod()) {
            input->hide();
            co_return true;
        }
        qaivDebugPrint(QStringLiteral("ERROR hideKeyboard() no input method"));
        co_return false;
    }
}

QCoro::Task<void> clearAppCacheAll() {
    korv::DefaultCacheManager::instance().emptyCache();
    co_return;
}

QCoro::Task<std::optional<QString>> desktop_imagePicker() {
    try {
        // Owned here only: a parent widget would delete the dialog with itself
        // and leave this task waiting; stacking comes from the transient parent.
        korv::DeleteLaterPtr<QFileDialog> dialog(new QFileDialog());
        dialog->setWindowModality(Qt::ApplicationModal);
        if (QWidget* active = QApplication::activeWindow(); active && active->windowHandle()) {
            dialog->winId();
            if (QWindow* window = dialog->windowHandle())
                window->setTransientParent(active->windowHandle());
        }
        dialog->setFileMode(QFileDialog::ExistingFile);
        dialog->setAcceptMode(QFileDialog::AcceptOpen);
        dialog->setNameFilter(QStringLiteral("*.png *.jpg *.jpeg *.gif *.webp *.bmp"));
        dialog->open();
        auto finished = qCoro(dialog.get(), &QDialog::finished);
        const int result = co_await finished;
        if (result != QDialog::Accepted) co_return std::nullopt;
        const QStringList files = dialog->selectedFiles();
        if (files.isEmpty()) co_return std::nullopt;
        co_return files.first();
    } catch (const std::exception& e) {
        qaivDebugPrint(QStringLiteral("desktop_imagePicker() ") + QString::fromUtf8(e.what()));
    }
    co_return std::nullopt;
}
