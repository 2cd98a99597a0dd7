#include "services/board/board_downloads.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUrl>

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
        static rest::ClientPtr slot;
        auto client = rest::sharedRequestClient(slot, korv::PoolLane::long_, std::chrono::seconds(300));
        auto request = rest::bareRequest("GET", QUrl(*address));
        const rest::Answer answer = co_await rest::exchange(client, request);
        if (answer.status != 200) {
            qaivDebug_BOARD(QStringLiteral("첨부 다운로드 실패: %1").arg(answer.status));
            co_return std::nullopt;
        }
        const QString folder = downloadFolder();
        QDir().mkpath(folder);
        const QString target = uniquePath(folder, attachment.originalName);
        QSaveFile file(target);
        if (!file.open(QIODevice::WriteOnly) || file.write(answer.body) != answer.body.size() || !file.commit()) {
            qaivDebug_BOARD(QStringLiteral("첨부 저장 실패: ") + file.errorString());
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

}  // namespace board
