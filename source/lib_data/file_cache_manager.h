#pragma once
// File caches under the application's cache folder: each cache keeps its
// files in a folder named after its key and their records in "<key>.json".
// An object unused for the stale period is dropped, and beyond the object
// limit the least recently used ones go. Downloads run at most ten at a time;
// two asks for one key share one download.
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QUrl>
#include <qcoro/qcorotask.h>

namespace korv {

struct FetchedFile {
    int status = 0;
    QByteArray body;
    QString contentType;
};

// Fetches one URL; throws on a network failure.
using CacheFetcher = std::function<QCoro::Task<FetchedFile>(QUrl url, QMap<QString, QString> headers)>;

class FileCacheManager {
public:
    struct Config {
        QString key;
        std::chrono::seconds stalePeriod{0};
        int maxNrOfCacheObjects = 0;
        int maxConcurrentDownloads = 10;
        // Empty: the application's cache folder.
        QString baseDirectory;
    };

    explicit FileCacheManager(Config config);
    ~FileCacheManager();
    FileCacheManager(const FileCacheManager&) = delete;
    FileCacheManager& operator=(const FileCacheManager&) = delete;

    const Config& config() const;
    QString cacheDirectory() const;

    // The cached file of the key (the URL when no key is given), downloading
    // it first when it is not cached. Throws when the download fails.
    QCoro::Task<QString> getSingleFile(QString url, QString key = QString(), QMap<QString, QString> headers = {});
    // Downloads (again) and stores; answers the file path.
    QCoro::Task<QString> downloadFile(QString url, QString key = QString(), QMap<QString, QString> headers = {});
    // The path of a cached file, or none; marks it as used.
    std::optional<QString> getFileFromCache(const QString& key);
    // Stores bytes under the key (the URL when no key is given). A max age
    // keeps this entry for that long instead of the cache's stale period.
    QString putFile(const QString& url, const QByteArray& bytes, const QString& key = QString(),
                    const QString& fileExtension = QString(),
                    std::optional<std::chrono::seconds> maxAge = std::nullopt);
    void removeFile(const QString& key);
    void emptyCache();
    int objectCount() const;

    // Replaces the network fetcher (the transfer layer's authorised client, tests).
    void setFetcher(CacheFetcher fetcher);

private:
    struct Impl;
    std::unique_ptr<Impl> _d;
};

// Images and files of the many screens that show them: 1095 days, 5000 objects.
class ForeverCacheManager {
public:
    static FileCacheManager& instance();
};

// Box canvas pages and other box files: 365 days, 300 objects.
class KorvFileCacheManager {
public:
    static FileCacheManager& instance();
};

// The default cache of downloaded images and files: 30 days, 200 objects.
class DefaultCacheManager {
public:
    static FileCacheManager& instance();
};

}  // namespace korv
