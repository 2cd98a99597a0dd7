#include "platform/file_cache_manager.h"

#include <qcoro/qcorofuture.h>
#include <QDir>
#include <QStandardPaths>
#include <QtConcurrent/QtConcurrentRun>

namespace korv {

FileCacheManager::FileCacheManager(QString key) : _key(std::move(key)) {}

FileCacheManager& FileCacheManager::defaultInstance() {
    static FileCacheManager manager(QStringLiteral("libCachedImageData"));
    return manager;
}

QString FileCacheManager::directory() const {
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QLatin1Char('/') +
           _key;
}

QCoro::Task<void> FileCacheManager::emptyCache() {
    // Named lambda and future: g++ 12 destroys temporaries of a co_await
    // expression twice.
    auto removeAll = [dir = directory()] {
        QDir folder(dir);
        if (!folder.exists()) return;
        const auto entries = folder.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot |
                                                  QDir::Hidden | QDir::System);
        for (const QFileInfo& entry : entries) {
            if (entry.isDir() && !entry.isSymLink()) {
                QDir(entry.absoluteFilePath()).removeRecursively();
            } else {
                QFile::remove(entry.absoluteFilePath());
            }
        }
    };
    QFuture<void> done = QtConcurrent::run(removeAll);
    co_await done;
}

}  // namespace korv
