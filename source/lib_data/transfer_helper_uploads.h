#pragma once
// Files to the server's upload routes over HTTPS, as multipart forms with the
// signed-in user's bearer token. Every file travels under the SHA-256 of its
// content (hex) followed by its extension. Hashing and image re-encoding run
// off the UI thread; files are read in pieces while they are sent.
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <qcoro/qcorotask.h>

#include "common/korv_clock.h"
#include "common/korv_json.h"
#include "platform/async.h"
#include "platform/http_types.h"

class QWidget;

namespace korv {
class ProgressNotifier;
namespace http {
class HttpClient;
}
}  // namespace korv

namespace transfer_helper {

// A file could not be read for hashing; its message is the user's text.
class FileHashException : public std::runtime_error {
public:
    explicit FileHashException(const QString& message) : std::runtime_error(message.toStdString()) {}
};

struct UploadOptions {
    korv::SignalPtr cancelToken;
    // Given: the caller shows the progress; no overlay here.
    QPointer<korv::ProgressNotifier> externalProgressNotifier;
    // Hashes already known, by position; the rest are computed.
    std::optional<QStringList> ovrridefileHashList;
};

// "upload_multiple_content": the server's list (one record per file); the
// empty list on any failure.
QCoro::Task<QList<korv::Json>> uploadFiles(QWidget* context, QStringList paths, QString uploadType,
                                           QList<korv::Json> contentData, QString contentType, UploadOptions options = {});
// "upload_content": the content code; the empty text on failure. Fails only
// when the file cannot be hashed (after telling the user).
QCoro::Task<QString> uploadFile(QWidget* context, QString path, QString uploadType);
// The image re-encoded at its target size, uploaded for a room; the empty
// text on failure; "압축 실패" when the image cannot be processed.
QCoro::Task<QString> uploadCompressedImage(QWidget* context, QString path);
// The platform's native image compressor; the desktop has none, so this fails.
QCoro::Task<QString> compressImage(QString path, QString baseName);
// The image's size capped at 2048 on the side that leads; 2048 x 2048 when
// its data cannot be decoded. Throws std::runtime_error when the file cannot
// be read.
QSize getImageSizeWithAspectRatio(const QString& path);

QCoro::Task<QString> calculateFileHash(QString path);
QCoro::Task<QString> calculateFileBytesHash(QByteArray bytes);
QString transferExceptionToUserMessage(const std::exception_ptr& error);

// A new client per upload, with the signed-in user's bearer token as a default
// header when one is available.
struct UploadClient {
    std::shared_ptr<korv::http::HttpClient> client;
    korv::http::Headers defaultHeaders;
};
QCoro::Task<UploadClient> _zeltUploadClient();

// "https://<server host>:<REST port>/<route>".
QUrl uploadUrl(const QString& route);
// The extension of a path from its last dot (dot included; empty without one).
QString extensionOf(const QString& path);
// Posts a multipart form with the bearer token and answers the decoded JSON;
// raises on a transfer failure, a status outside 2xx or a body that is no JSON.
// Sending fails after `limit` without progress, and so does receiving the
// answer. Parts with a stream are read in pieces while they are sent.
QCoro::Task<korv::Json> postUploadForm(QUrl url, QList<korv::http::MultipartPart> parts, korv::SignalPtr cancel,
                                       korv::Micros limit, QPointer<korv::ProgressNotifier> progress);

}  // namespace transfer_helper
