#pragma once
// The platform file cache: downloaded images and files kept on disk under a
// folder of the application's cache location. The storage layer grows the
// fetch side here; the default instance is the cache of downloaded images
// and files.
#include <qcoro/qcorotask.h>
#include <QString>

namespace korv {

class FileCacheManager {
public:
    explicit FileCacheManager(QString key);
    static FileCacheManager& defaultInstance();

    const QString& key() const { return _key; }
    // The folder that holds the cached files.
    QString directory() const;
    // Removes every cached file (the folder stays).
    QCoro::Task<void> emptyCache();

private:
    QString _key;
};

}  // namespace korv
