#pragma once
// Downloading a URL into a file through the shared transport (the long lane,
// past the host gates), streamed to disk with progress and cancel. A gzip body
// is decoded on the way. The file appears under its name only when the body
// arrived whole; a failed or cancelled download leaves nothing behind.
#include <functional>
#include <optional>
#include <stdexcept>

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <qcoro/qcorotask.h>

#include "platform/async.h"
#include "platform/http_types.h"

namespace transfer_helper {

// The server answered outside 200..299 (a redirect that is not followed included).
class TransferStatusException : public std::runtime_error {
public:
    TransferStatusException(int status, const QByteArray& reason)
        : std::runtime_error("HTTP status " + std::to_string(status) + " " + reason.toStdString()), status(status) {}
    int status;
};

// The caller cancelled the transfer.
class TransferCancelledException : public std::runtime_error {
public:
    explicit TransferCancelledException(const QString& reason)
        : std::runtime_error(reason.toStdString()), reason(reason) {}
    QString reason;
};

struct FetchOptions {
    korv::http::Headers headers;
    bool followRedirects = false;
    // Completing it cancels the transfer (TransferCancelledException).
    korv::SignalPtr cancel;
    QString cancelReason;
    // Decoded bytes so far and the expected total when the server gave one.
    std::function<void(qint64 received, std::optional<qint64> total)> onProgress;
};

struct FetchResult {
    int statusCode = 0;
    QByteArray statusMessage;
    korv::http::Headers headers;
    qint64 bytesWritten = 0;
};

QCoro::Task<FetchResult> fetchToFile(QUrl url, QString path, FetchOptions options);

}  // namespace transfer_helper
