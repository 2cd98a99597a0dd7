#include "services/media_viewer/media_staging.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>

#include "platform/app_settings.h"

namespace media_staging {

QString folder() {
    QString base = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (base.isEmpty()) base = QDir::tempPath();
    const QString path = base + QStringLiteral("/korvani-media-") + QString::number(getuid());
    const QByteArray native = QFile::encodeName(path);
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) return {};
    struct stat st {};
    // A link or a folder of someone else is never used.
    if (::lstat(native.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid()) return {};
    if ((st.st_mode & 0077) != 0 && ::chmod(native.constData(), 0700) != 0) return {};
    return path;
}

QString namePrefix(const QString& bridgeTicket) {
    const QByteArray digest = QCryptographicHash::hash(bridgeTicket.toUtf8(), QCryptographicHash::Sha256).toHex();
    return QStringLiteral("korvani_media_") + QString::fromLatin1(digest.left(32)) + QLatin1Char('_');
}

QString stageCopy(const QString& source, const QString& bridgeTicket, qint64 micros) {
    const QString dir = folder();
    if (dir.isEmpty()) return {};
    const QString target = dir + QLatin1Char('/') + namePrefix(bridgeTicket) + QString::number(micros) + QStringLiteral(".jpg");
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly) || in.size() > kMaxStagedBytes) return {};
    const int fd = ::open(QFile::encodeName(target).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return {};
    QFile out;
    if (!out.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        QFile::remove(target);
        return {};
    }
    qint64 copied = 0;
    while (!in.atEnd()) {
        const QByteArray chunk = in.read(1 << 20);
        copied += chunk.size();
        if (chunk.isEmpty() || copied > kMaxStagedBytes || out.write(chunk) != chunk.size()) {
            out.close();
            QFile::remove(target);
            return {};
        }
    }
    out.close();
    return target;
}

bool isServerUrl(const QString& url) {
    const QUrl parsed(url, QUrl::StrictMode);
    const QString scheme = parsed.scheme().toLower();
    if (!parsed.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) return false;
    const QString host = korv::AppSettings::instance().text(korv::AppSettings::kServerHost).trimmed().toLower();
    return !host.isEmpty() && parsed.host().toLower() == host && parsed.userInfo().isEmpty();
}

bool isProgramFile(const QString& path) {
    if (path.isEmpty() || !QDir::isAbsolutePath(path)) return false;
    const QString resolved = QFileInfo(path).canonicalFilePath();
    if (resolved.isEmpty()) return false;
    QStringList roots{QStandardPaths::writableLocation(QStandardPaths::CacheLocation),
                      QStandardPaths::writableLocation(QStandardPaths::AppDataLocation), folder()};
    for (const QString& root : roots) {
        const QString base = QFileInfo(root).canonicalFilePath();
        if (!base.isEmpty() && resolved.startsWith(base + QLatin1Char('/'))) return true;
    }
    return false;
}

bool removeEditedPhoto(const QString& path) {
    const QString base = folder();
    if (base.isEmpty() || path.isEmpty()) return false;
    const QFileInfo file(path);
    const QString name = file.fileName();
    if (name != QLatin1String("edited.jpg") && name != QLatin1String("edited.png")) return false;
    const QString dir = file.absolutePath();
    const QFileInfo dirInfo(dir);
    if (!dirInfo.fileName().startsWith(QLatin1String("korv-photo-edit-")) || dirInfo.absolutePath() != base) return false;
    struct stat st {};
    // Only the real folder and file this program made, never through a link.
    if (::lstat(QFile::encodeName(dir).constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid())
        return false;
    const QByteArray native = QFile::encodeName(dir + QLatin1Char('/') + name);
    if (::lstat(native.constData(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    const bool removed = ::unlink(native.constData()) == 0;
    ::rmdir(QFile::encodeName(dir).constData());
    return removed;
}

}  // namespace media_staging
