#include "services/board/board_downloads.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>
#include <zip.h>

#include "common/debug_log.h"
#include "lib_data/http_helpers/rest_request.h"
#include "lib_data/http_helpers/shared_http_transport.h"
#include "lib_data/transfer_helper.h"
#include "platform/file_launcher.h"

namespace rest = korv::rest;

namespace board {

namespace downloads_detail {
QString& folderOverride() {
    static QString folder;
    return folder;
}

// The body of one https address, or none (logged).
QCoro::Task<std::optional<QByteArray>> fetch(QString address) {
    static rest::ClientPtr slot;
    auto client = rest::sharedRequestClient(slot, korv::PoolLane::long_, std::chrono::seconds(300));
    auto request = rest::bareRequest("GET", QUrl(address));
    const rest::Answer answer = co_await rest::exchange(client, request);
    if (answer.status != 200) {
        qaivDebug_BOARD(QStringLiteral("첨부 다운로드 실패: %1").arg(answer.status));
        co_return std::nullopt;
    }
    co_return answer.body;
}

bool writeAll(const QString& path, const QByteArray& bytes) {
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}
}  // namespace downloads_detail

QString AttachmentDownloadService::downloadFolder() {
    const QString& custom = downloads_detail::folderOverride();
    return custom.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) : custom;
}

void AttachmentDownloadService::setDownloadFolder(const QString& folder) { downloads_detail::folderOverride() = folder; }

std::optional<QString> AttachmentDownloadService::sourceAddress(const Attachment& attachment, const QString& baseUrl) {
    const QString raw = attachment.url.isEmpty() ? attachment.filePath : attachment.url;
    QString address = raw;
    if (!raw.startsWith(QLatin1String("http"), Qt::CaseInsensitive)) {
        address = baseUrl + (raw.startsWith(QLatin1Char('/')) ? QString() : QStringLiteral("/")) + raw;
    }
    // Plain http would carry the file (and any credentials) in the clear.
    const QUrl url(address);
    if (url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0 || url.host().isEmpty()) {
        return std::nullopt;
    }
    return address;
}

bool AttachmentDownloadService::mayOpen(const Attachment& attachment) {
    // The kind comes from the name alone: a server's MIME type cannot make a script openable.
    const QString kind = Attachment::detectFileType(attachment.originalName, Json()).first;
    return kind == QLatin1String("document") || kind == QLatin1String("image") || kind == QLatin1String("audio") ||
           kind == QLatin1String("video");
}

QString AttachmentDownloadService::uniquePath(const QString& folder, const QString& name) {
    const QString first = transfer_helper::normalizeNFD2NFC(transfer_helper::fileInFolder(folder, name));
    if (!QFileInfo::exists(first)) return first;
    const QFileInfo info(first);
    const QString base = info.completeBaseName();
    const QString suffix = info.suffix().isEmpty() ? QString() : QStringLiteral(".") + info.suffix();
    for (int n = 1;; ++n) {
        const QString candidate = QDir(info.path()).filePath(QStringLiteral("%1 (%2)%3").arg(base).arg(n).arg(suffix));
        if (!QFileInfo::exists(candidate)) return candidate;
    }
}

QCoro::Task<void> AttachmentDownloadService::openLocal(Attachment attachment, QString path) {
    try {
        if (mayOpen(attachment)) {
            co_await korv::FileLauncher::instance().open(path);
        } else {
            qaivDebug_BOARD(QStringLiteral("열지 않고 폴더에서 보여 줌: ") + attachment.originalName);
            co_await korv::FileLauncher::instance().reveal(path);
        }
    } catch (const std::exception& e) {
        qaivDebug_BOARD(QStringLiteral("첨부 열기 실패: ") + QString::fromUtf8(e.what()));
    }
}

QCoro::Task<std::optional<QString>> AttachmentDownloadService::downloadSingleFile(
    Attachment attachment, QString baseUrl, std::optional<QString> cachedPath,
    std::function<void(QString, QString)> onSaved) {
    try {
        if (cachedPath && !cachedPath->isEmpty()) {
            const QFileInfo cached(*cachedPath);
            if (cached.exists() && cached.size() > 0) {
                co_await openLocal(attachment, *cachedPath);
                co_return *cachedPath;
            }
            if (cached.exists()) QFile::remove(*cachedPath);
        }
        const auto address = sourceAddress(attachment, baseUrl);
        if (!address) {
            qaivDebug_BOARD(QStringLiteral("https 가 아닌 첨부 주소 거부: ") + attachment.fileId);
            co_return std::nullopt;
        }
        const std::optional<QByteArray> body = co_await downloads_detail::fetch(*address);
        if (!body) co_return std::nullopt;
        const QString folder = downloadFolder();
        QDir().mkpath(folder);
        const QString target = uniquePath(folder, attachment.originalName);
        if (!downloads_detail::writeAll(target, *body)) {
            qaivDebug_BOARD(QStringLiteral("첨부 저장 실패: ") + target);
            co_return std::nullopt;
        }
        if (onSaved) onSaved(attachment.fileId, target);
        co_await openLocal(attachment, target);
        co_return target;
    } catch (const std::exception& e) {
        qaivDebug_BOARD(QStringLiteral("첨부 다운로드 오류: ") + QString::fromUtf8(e.what()));
        co_return std::nullopt;
    }
}

void AttachmentDownloadService::writeZip(const QList<QPair<QString, QString>>& files, const QString& target) {
    int error = 0;
    zip_t* archive = zip_open(QFile::encodeName(target).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive) throw std::runtime_error("cannot create archive " + target.toStdString());
    for (const auto& [path, entry] : files) {
        zip_source_t* source = zip_source_file(archive, QFile::encodeName(path).constData(), 0, 0);
        if (!source || zip_file_add(archive, entry.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE) < 0) {
            if (source) zip_source_free(source);
            const std::string why = zip_strerror(archive);
            zip_discard(archive);
            throw std::runtime_error("cannot add " + entry.toStdString() + ": " + why);
        }
    }
    // The files are read here, piece by piece, as the archive is written.
    if (zip_close(archive) != 0) {
        const std::string why = zip_strerror(archive);
        zip_discard(archive);
        throw std::runtime_error("cannot write archive: " + why);
    }
}

QCoro::Task<std::optional<QString>> AttachmentDownloadService::downloadAsZip(QList<Attachment> attachments,
                                                                             QString baseUrl,
                                                                             std::optional<QString> cachedZip,
                                                                             QString zipFileName,
                                                                             std::function<void(QString)> onSaved) {
    try {
        if (attachments.isEmpty()) co_return std::nullopt;
        if (cachedZip && !cachedZip->isEmpty() && QFileInfo::exists(*cachedZip)) {
            co_await korv::FileLauncher::instance().reveal(*cachedZip);
            co_return *cachedZip;
        }
        // Readable by this user only, and gone with the call.
        QTemporaryDir work(QDir::tempPath() + QStringLiteral("/board_downloads_XXXXXX"));
        if (!work.isValid()) throw std::runtime_error("no temporary folder");
        QList<QPair<QString, QString>> fetched;
        for (const Attachment& attachment : std::as_const(attachments)) {
            const auto address = sourceAddress(attachment, baseUrl);
            if (!address) continue;
            const std::optional<QByteArray> body = co_await downloads_detail::fetch(*address);
            if (!body) continue;
            // Two attachments of one name become two files and two entries.
            const QString path = uniquePath(work.path(), attachment.originalName);
            if (!downloads_detail::writeAll(path, *body)) continue;
            fetched << qMakePair(path, QFileInfo(path).fileName());
        }
        if (fetched.isEmpty()) co_return std::nullopt;
        const QString folder = downloadFolder();
        QDir().mkpath(folder);
        const QString target = uniquePath(folder, zipFileName);
        QFuture<void> packing = QtConcurrent::run([fetched, target] { writeZip(fetched, target); });
        co_await packing;
        if (onSaved) onSaved(target);
        co_await korv::FileLauncher::instance().reveal(target);
        co_return target;
    } catch (const std::exception& e) {
        qaivDebug_BOARD(QStringLiteral("ZIP 만들기 실패: ") + QString::fromUtf8(e.what()));
        co_return std::nullopt;
    }
}

}  // namespace board
