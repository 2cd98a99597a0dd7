#include "lib_data/file_cache_manager.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMimeDatabase>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUuid>
#include <qcoro/qcoronetworkreply.h>

#include "common/debug_log.h"
#include "common/korv_clock.h"
#include "common/korv_json.h"
#include "lib_data/upload_semaphore.h"
#include "platform/async.h"

namespace korv {

namespace {

struct Entry {
    QString url;
    QString file;  // name inside the cache folder
    qint64 touched = 0;  // microseconds since the epoch
    qint64 maxAgeSeconds = 0;  // 0: the cache's stale period
};

qint64 nowUs() { return korv::nowMicros().time_since_epoch().count(); }

// A short alphanumeric suffix from the URL path, else from the content type.
QString extensionFor(const QUrl& url, const QString& contentType, const QString& given) {
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9]{1,8}$"));
    QString ext = given.startsWith(QLatin1Char('.')) ? given.mid(1) : given;
    if (ext.isEmpty()) ext = QFileInfo(url.path()).suffix();
    if (!plain.match(ext).hasMatch() && !contentType.isEmpty()) {
        ext = QMimeDatabase().mimeTypeForName(contentType.section(QLatin1Char(';'), 0, 0).trimmed()).preferredSuffix();
    }
    return plain.match(ext).hasMatch() ? ext.toLower() : QString();
}

QCoro::Task<FetchedFile> fetchWithNetworkAccess(std::shared_ptr<QNetworkAccessManager> network, QUrl url,
                                                QMap<QString, QString> headers) {
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    for (auto it = headers.cbegin(); it != headers.cend(); ++it) request.setRawHeader(it.key().toUtf8(), it.value().toUtf8());
    std::unique_ptr<QNetworkReply> reply(network->get(request));
    co_await reply.get();
    FetchedFile fetched;
    fetched.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() != QNetworkReply::NoError && fetched.status == 0) {
        throw std::runtime_error("download failed: " + reply->errorString().toStdString());
    }
    fetched.body = reply->readAll();
    fetched.contentType = reply->header(QNetworkRequest::ContentTypeHeader).toString();
    co_return fetched;
}

}  // namespace

struct FileCacheManager::Impl {
    Config config;
    QString directory;
    QString metadataPath;
    bool loaded = false;
    QHash<QString, Entry> entries;
    UploadSemaphore downloads;
    QHash<QString, std::shared_ptr<Completer<QString>>> inFlight;
    CacheFetcher fetcher;
    std::shared_ptr<QNetworkAccessManager> network;

    explicit Impl(Config c) : config(std::move(c)), downloads(std::max(1, config.maxConcurrentDownloads)) {
        const QString base = config.baseDirectory.isEmpty()
                                 ? QStandardPaths::writableLocation(QStandardPaths::CacheLocation)
                                 : config.baseDirectory;
        directory = QDir(base).filePath(config.key);
        metadataPath = QDir(base).filePath(config.key + QStringLiteral(".json"));
    }

    void load() {
        if (loaded) return;
        loaded = true;
        QFile file(metadataPath);
        if (!file.open(QIODevice::ReadOnly)) return;
        const Json json = Json::parse(file.readAll().toStdString(), nullptr, false);
        if (!json.is_object()) return;
        for (auto it = json.begin(); it != json.end(); ++it) {
            const Json& e = it.value();
            if (!e.is_object() || !e.contains("file")) continue;
            Entry entry{QString::fromStdString(e.value("url", "")), QString::fromStdString(e.value("file", "")),
                        e.value("touched", qint64(0)), e.value("maxage", qint64(0))};
            // Only plain names inside the cache folder are trusted.
            if (entry.file.isEmpty() || entry.file.contains(QLatin1Char('/')) || entry.file.startsWith(QLatin1Char('.'))) {
                continue;
            }
            entries.insert(QString::fromStdString(it.key()), entry);
        }
        cleanUp();
    }

    void save() {
        Json json = Json::object();
        for (auto it = entries.cbegin(); it != entries.cend(); ++it) {
            Json entry = {{"url", it->url.toStdString()}, {"file", it->file.toStdString()}, {"touched", it->touched}};
            if (it->maxAgeSeconds > 0) entry["maxage"] = it->maxAgeSeconds;
            json[it.key().toStdString()] = std::move(entry);
        }
        QDir().mkpath(QFileInfo(metadataPath).absolutePath());
        QSaveFile file(metadataPath);
        if (!file.open(QIODevice::WriteOnly)) return;
        file.write(QByteArray::fromStdString(json.dump()));
        if (!file.commit()) qaivDebugTRANSFER(QStringLiteral("[cache] ") + config.key + QStringLiteral(" save failed"));
    }

    QString pathOf(const Entry& entry) const { return QDir(directory).filePath(entry.file); }

    void drop(const QString& key) {
        auto it = entries.find(key);
        if (it == entries.end()) return;
        QFile::remove(pathOf(*it));
        entries.erase(it);
    }

    // Drops objects unused for the stale period, then the least recently used
    // beyond the object limit.
    void cleanUp() {
        const qint64 now = nowUs();
        const qint64 stale = std::chrono::duration_cast<Micros>(config.stalePeriod).count();
        for (const QString& key : entries.keys()) {
            const Entry& e = entries[key];
            const qint64 age = e.maxAgeSeconds > 0 ? e.maxAgeSeconds * 1000000 : stale;
            if (e.touched < now - age || !QFileInfo::exists(pathOf(e))) drop(key);
        }
        if (config.maxNrOfCacheObjects > 0 && entries.size() > config.maxNrOfCacheObjects) {
            std::vector<std::pair<qint64, QString>> byUse;
            for (auto it = entries.cbegin(); it != entries.cend(); ++it) byUse.emplace_back(it->touched, it.key());
            std::sort(byUse.begin(), byUse.end());
            const size_t excess = static_cast<size_t>(entries.size() - config.maxNrOfCacheObjects);
            for (size_t i = 0; i < excess; ++i) drop(byUse[i].second);
        }
    }

    QString store(const QString& key, const QString& url, const QByteArray& bytes, const QString& ext,
                  qint64 maxAgeSeconds = 0) {
        load();
        QDir().mkpath(directory);
        Entry entry{url, QUuid::createUuid().toString(QUuid::WithoutBraces) + (ext.isEmpty() ? QString() : QLatin1Char('.') + ext),
                    nowUs(), maxAgeSeconds};
        QSaveFile file(pathOf(entry));
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
            throw std::runtime_error("cache write failed: " + file.errorString().toStdString());
        }
        drop(key);
        entries.insert(key, entry);
        cleanUp();
        save();
        return pathOf(entry);
    }

    QCoro::Task<FetchedFile> fetch(QUrl url, QMap<QString, QString> headers) {
        if (fetcher) co_return co_await fetcher(url, headers);
        if (!network) network = std::make_shared<QNetworkAccessManager>();
        co_return co_await fetchWithNetworkAccess(network, url, headers);
    }
};

FileCacheManager::FileCacheManager(Config config) : _d(std::make_unique<Impl>(std::move(config))) {}

FileCacheManager::~FileCacheManager() = default;

const FileCacheManager::Config& FileCacheManager::config() const { return _d->config; }

QString FileCacheManager::cacheDirectory() const { return _d->directory; }

int FileCacheManager::objectCount() const {
    _d->load();
    return static_cast<int>(_d->entries.size());
}

void FileCacheManager::setFetcher(CacheFetcher fetcher) { _d->fetcher = std::move(fetcher); }

std::optional<QString> FileCacheManager::getFileFromCache(const QString& key) {
    _d->load();
    auto it = _d->entries.find(key);
    if (it == _d->entries.end()) return std::nullopt;
    if (!QFileInfo::exists(_d->pathOf(*it))) {
        _d->entries.erase(it);
        _d->save();
        return std::nullopt;
    }
    it->touched = nowUs();
    _d->save();
    return _d->pathOf(*it);
}

QString FileCacheManager::putFile(const QString& url, const QByteArray& bytes, const QString& key,
                                  const QString& fileExtension, std::optional<std::chrono::seconds> maxAge) {
    return _d->store(key.isEmpty() ? url : key, url, bytes, extensionFor(QUrl(url), QString(), fileExtension),
                     maxAge ? maxAge->count() : 0);
}

void FileCacheManager::removeFile(const QString& key) {
    _d->load();
    _d->drop(key);
    _d->save();
}

void FileCacheManager::emptyCache() {
    _d->load();
    for (const QString& key : _d->entries.keys()) _d->drop(key);
    _d->save();
}

QCoro::Task<QString> FileCacheManager::getSingleFile(QString url, QString key, QMap<QString, QString> headers) {
    if (key.isEmpty()) key = url;
    const std::optional<QString> cached = getFileFromCache(key);
    if (cached) co_return *cached;
    const QString path = co_await downloadFile(url, key, headers);
    co_return path;
}

QCoro::Task<QString> FileCacheManager::downloadFile(QString url, QString key, QMap<QString, QString> headers) {
    if (key.isEmpty()) key = url;
    const std::shared_ptr<Completer<QString>> running = _d->inFlight.value(key);
    if (running) {
        const QString path = co_await running->wait();
        co_return path;
    }

    auto result = Completer<QString>::create();
    _d->inFlight.insert(key, result);
    Impl* d = _d.get();
    try {
        // A named callable: g++ 12 destroys a lambda temporary in a co_await
        // expression twice.
        auto fetchOnce = [d, url, headers]() { return d->fetch(QUrl(url), headers); };
        const FetchedFile fetched = co_await d->downloads.run(fetchOnce);
        if (fetched.status < 200 || fetched.status > 299) {
            throw std::runtime_error("download failed: HTTP " + std::to_string(fetched.status));
        }
        result->complete(d->store(key, url, fetched.body, extensionFor(QUrl(url), fetched.contentType, QString())));
    } catch (...) {
        result->fail(std::current_exception());
    }
    d->inFlight.remove(key);
    const QString path = co_await result->wait();
    co_return path;
}

FileCacheManager& ForeverCacheManager::instance() {
    static FileCacheManager cache({QStringLiteral("foreverCache"), std::chrono::seconds(94608000), 5000, 10, {}});
    return cache;
}

FileCacheManager& KorvFileCacheManager::instance() {
    static FileCacheManager cache({QStringLiteral("korvFileCache"), std::chrono::seconds(31536000), 300, 10, {}});
    return cache;
}

FileCacheManager& DefaultCacheManager::instance() {
    static FileCacheManager cache({QStringLiteral("libCachedImageData"), std::chrono::seconds(2592000), 200, 10, {}});
    return cache;
}

}  // namespace korv
