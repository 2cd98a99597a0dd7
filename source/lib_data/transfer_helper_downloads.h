#pragma once
// Every file the user fetches from the server or a school site: into the
// documents folder under a unique, sanitised name (through the file cache or
// directly), the desktop save-as, fetching into the cache for in-app viewers,
// the click on a chat attachment, and the cached file of a URL. Attachments
// the server no longer has are remembered for the run and refused at once.
#include <optional>

#include <QByteArray>
#include <QPointer>
#include <QString>
#include <qcoro/qcorotask.h>

#include "common/korv_json.h"
#include "platform/async.h"
#include "platform/http_types.h"

class QWidget;

namespace korv {
class FileCacheManager;
class ProgressNotifier;
}  // namespace korv

namespace transfer_helper {

// The answer of a download. For a file taken from the cache it is made up:
// the local path as requestPath, the file's bytes, 200 and "OK".
struct TransferResponse {
    QString requestPath;
    QByteArray data;
    int statusCode = 200;
    QByteArray statusMessage = "OK";
    korv::http::Headers headers;
};

struct QaivFileData {
    TransferResponse response;
    QString file;  // the file in the cache
};

// Into the documents folder. Fails only for a cache or copy failure of the
// cached way; every other failure answers none (and, for a file the server
// no longer has, tells the user so).
QCoro::Task<std::optional<TransferResponse>> downloadAndSaveFile_with_Caching(QWidget* context, QString url,
                                                                              QString fileName, bool withCaching = true,
                                                                              bool afterOpen = false);
// Asks where to save (when no target is given), checks that the file still
// exists, fetches it through the file cache, copies it there and opens it.
QCoro::Task<std::optional<TransferResponse>> downloadAndSaveFile_desktop_with_Caching(
    QWidget* context, std::optional<QString> targetPath, QString url, QString fileName, bool afterLaunch = true);

struct CacheDownloadOptions {
    korv::FileCacheManager* cacheManager = nullptr;  // none: the default file cache
    korv::SignalPtr cancelToken;
    QPointer<korv::ProgressNotifier> externalProgressNotifier;
    std::optional<qint64> fileSizeBytes;
};
// Into the file cache, for an in-app viewer.
QCoro::Task<std::optional<QaivFileData>> downloadAndSaveFile_with_Caching2(QWidget* context, QString url,
                                                                           QString fileName,
                                                                           CacheDownloadOptions options = {});
// The click on an attachment record ("file", "infomation").
QCoro::Task<void> CachedDownloadProcessor(QWidget* context, korv::Json attachment, bool afterOpen = false);
// The cached local file of a URL (downloaded into the cache when missing); none on failure.
QCoro::Task<std::optional<QString>> getCachedFileFromUrl(QString url);

QCoro::Task<bool> shouldProceedWithDownload(QWidget* context, std::optional<qint64> sizeBytes);
QString _formatFileSize(qint64 bytes);
bool _isMobileData();
void _notifyAttachmentExpired(QWidget* context);

// The file cache of downloads: the platform cache's usual limits.
korv::FileCacheManager& defaultFileCache();
// Whether the URL is known to be gone from the server in this run.
bool isKnownExpired(const QString& url);
void clearExpiredAttachmentUrlsForTesting();

// Whether opening the file would run a program or script (executables,
// scripts, installers, desktop entries): such files are opened only after
// the user confirms.
bool isProgramLikeFile(const QString& fileName);

}  // namespace transfer_helper
