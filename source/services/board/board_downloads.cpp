#include "services/board/board_downloads.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>
#include <QWidget>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>
#include <zip.h>

#include <QCoreApplication>
#include <QPointer>

#include "common/debug_log.h"
#include "lib_data/localization/korv_localization.h"
#include "lib_data/transfer_fetch.h"
#include "lib_data/http_helpers/http_client_with_timeout.h"
#include "lib_data/transfer_helper.h"
#include "platform/file_launcher.h"

namespace board {

namespace downloads_detail {
QString& folderOverride() {
    static QString folder;
    return folder;
}

QString downloadLabel(const char* key) { return korv_localization::getLocalizedLabel(QString::fromLatin1(key)); }

// Stands in while no dialog can be shown.
class NoProgressDialog : public BoardProgressDialog {
public:
    void setValue(double) override {}
    void close() override {}
};

// The session token, for the app server only: no other host ever sees it.
QCoro::Task<void> addBearerForAppServer(QUrl url, transfer_helper::FetchOptions* options) {
    if (!korv::HttpClientWithTimeout::isApiEndpoint(url)) co_return;
    const std::optional<QString> token = co_await korv::HttpClientWithTimeout::_acquireAccessToken();
    if (token && !token->isEmpty()) options->headers.set("Authorization", QByteArray("Bearer ") + token->toUtf8());
}

}  // namespace downloads_detail

void BoardDownloadUi::showError(QWidget*, const QString& text) {
    notWired("showError");
    qaivDebug_BOARD(QStringLiteral("[notice] ") + text);
}

void BoardDownloadUi::showSuccess(QWidget*, const QString& text) {
    notWired("showSuccess");
    qaivDebug_BOARD(QStringLiteral("[notice] ") + text);
}

std::shared_ptr<BoardProgressDialog> BoardDownloadUi::showProgress(QWidget*, const QString&, std::function<void()>) {
    notWired("showProgress");
    return std::make_shared<downloads_detail::NoProgressDialog>();
}

QCoro::Task<bool> BoardDownloadUi::openInTextReader(QWidget*, QString, QString) {
    notWired("openInTextReader");
    co_return false;
}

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

bool AttachmentDownloadService::isPdf(const Attachment& attachment) {
    if (attachment.originalName.toLower().endsWith(QLatin1String(".pdf"))) return true;
    // A server's type alone never sends a script to an opener.
    return attachment.mimeType == QLatin1String("application/pdf") && mayOpen(attachment);
}

QCoro::Task<void> AttachmentDownloadService::openPdf(QWidget* context, QString path) {
    QPointer<QWidget> ui(context);
    const QFileInfo info(path);
    qaivDebug_BOARD(QStringLiteral("PDF 열기: %1 (%2 bytes)").arg(path).arg(info.exists() ? info.size() : -1));
    if (!info.exists()) {
        BoardDownloadUi::instance().showError(ui, downloads_detail::downloadLabel("board_pdf_not_found"));
        co_return;
    }
    if (info.size() == 0) {
        BoardDownloadUi::instance().showError(ui, downloads_detail::downloadLabel("board_pdf_corrupted"));
        co_return;
    }
    try {
        co_await korv::FileLauncher::instance().open(path);
    } catch (const std::exception& e) {
        qaivDebug_BOARD(QStringLiteral("PDF 열기 실패: ") + QString::fromUtf8(e.what()));
        BoardDownloadUi::instance().showError(ui, downloads_detail::downloadLabel("board_pdf_open_failed"));
    }
}

QCoro::Task<void> AttachmentDownloadService::openLocal(QWidget* context, Attachment attachment, QString path) {
    QPointer<QWidget> ui(context);
    try {
        if (isPdf(attachment)) {
            co_await openPdf(ui, path);
            co_return;
        }
        const bool read = co_await BoardDownloadUi::instance().openInTextReader(ui, attachment.originalName, path);
        if (read) co_return;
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
    QWidget* context, Attachment attachment, QString baseUrl, std::optional<QString> cachedPath,
    std::function<void(QString, QString)> onSaved) {
    QPointer<QWidget> ui(context);
    const QString failedText = downloads_detail::downloadLabel("board_file_download_failed");
    try {
        if (cachedPath && !cachedPath->isEmpty()) {
            const QFileInfo cached(*cachedPath);
            if (cached.exists() && cached.size() > 0) {
                co_await openLocal(ui, attachment, *cachedPath);
                co_return *cachedPath;
            }
            if (cached.exists() && !QFile::remove(*cachedPath)) {
                qaivDebug_BOARD(QStringLiteral("빈 사본 삭제 실패: ") + *cachedPath);
            } else if (!cached.exists()) {
                qaivDebug_BOARD(QStringLiteral("저장된 사본 없음, 다시 받음: ") + *cachedPath);
            }
        }
        const auto address = sourceAddress(attachment, baseUrl);
        if (!address) {
            qaivDebug_BOARD(QStringLiteral("https 가 아닌 첨부 주소 거부: ") + attachment.fileId);
            BoardDownloadUi::instance().showError(ui, failedText);
            co_return std::nullopt;
        }
        const QString folder = downloadFolder();
        QDir().mkpath(folder);
        const QString target = uniquePath(folder, attachment.originalName);
        // Streamed to disk; the file appears under its name only when it arrived whole.
        auto cancel = korv::Signal::create();
        const std::function<void()> onCancel = [cancel] {
            if (!cancel->isCompleted()) cancel->complete(korv::Unit{});
        };
        std::shared_ptr<BoardProgressDialog> dialog =
            BoardDownloadUi::instance().showProgress(ui, downloads_detail::downloadLabel("board_downloading_files"), onCancel);
        dialog->setValue(0);
        transfer_helper::FetchOptions options;
        options.cancel = cancel;
        options.cancelReason = QStringLiteral("cancelled by the user");
        std::weak_ptr<BoardProgressDialog> shown = dialog;
        options.onProgress = [shown](qint64 received, std::optional<qint64> total) {
            if (!total || *total <= 0) return;
            if (auto d = shown.lock()) d->setValue(static_cast<double>(received) / static_cast<double>(*total));
        };
        const QUrl url(*address);
        co_await downloads_detail::addBearerForAppServer(url, &options);
        bool cancelled = false;
        std::exception_ptr failure;
        try {
            co_await transfer_helper::fetchToFile(url, target, options);
        } catch (const transfer_helper::TransferCancelledException&) {
            cancelled = true;
        } catch (...) {
            failure = std::current_exception();
        }
        dialog->close();
        dialog.reset();
        if (cancelled) {
            qaivDebug_BOARD(QStringLiteral("첨부 다운로드 취소: ") + attachment.originalName);
            co_return std::nullopt;
        }
        if (failure) std::rethrow_exception(failure);
        if (!QFileInfo::exists(target)) co_return std::nullopt;
        if (onSaved) onSaved(attachment.fileId, target);
        co_await openLocal(ui, attachment, target);
        co_return target;
    } catch (const std::exception& e) {
        qaivDebug_BOARD(QStringLiteral("첨부 다운로드 오류: ") + QString::fromUtf8(e.what()));
        BoardDownloadUi::instance().showError(ui, failedText);
        co_return std::nullopt;
    }
}

namespace downloads_detail {
void zipProgressCallback(zip_t*, double share, void* state) {
    (*static_cast<std::function<void(double)>*>(state))(share);
}
}  // namespace downloads_detail

double AttachmentDownloadService::zipProgress(int done, qint64 received, std::optional<qint64> total, int count) {
    if (count <= 0) return 0;
    double part = 0;
    if (total && *total > 0) part = static_cast<double>(received) / static_cast<double>(*total);
    return (done + part) / count;
}

void AttachmentDownloadService::writeZip(const QList<QPair<QString, QString>>& files, const QString& target,
                                         std::function<void(double)> onProgress) {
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
    if (onProgress) {
        zip_register_progress_callback_with_state(archive, 0.01, downloads_detail::zipProgressCallback, nullptr,
                                                  &onProgress);
    }
    // The files are read here, piece by piece, as the archive is written.
    if (zip_close(archive) != 0) {
        const std::string why = zip_strerror(archive);
        zip_discard(archive);
        throw std::runtime_error("cannot write archive: " + why);
    }
}

QCoro::Task<std::optional<QString>> AttachmentDownloadService::downloadAsZip(QWidget* context,
                                                                             QList<Attachment> attachments,
                                                                             QString baseUrl,
                                                                             std::optional<QString> cachedZip,
                                                                             QString zipFileName,
                                                                             std::function<void(QString)> onSaved) {
    using downloads_detail::downloadLabel;
    QPointer<QWidget> ui(context);
    BoardDownloadUi& notices = BoardDownloadUi::instance();
    if (attachments.isEmpty()) {
        notices.showError(ui, downloadLabel("board_no_files_to_download"));
        co_return std::nullopt;
    }
    std::shared_ptr<BoardProgressDialog> dialog;
    try {
        if (cachedZip && !cachedZip->isEmpty()) {
            if (QFileInfo::exists(*cachedZip)) {
                co_await korv::FileLauncher::instance().reveal(*cachedZip);
                notices.showSuccess(ui, downloadLabel("board_cached_zip_opened"));
                co_return *cachedZip;
            }
            qaivDebug_BOARD(QStringLiteral("저장된 ZIP 없음, 다시 만듦: ") + *cachedZip);
        }
        // Readable by this user only, and gone with the call.
        QTemporaryDir work(QDir::tempPath() + QStringLiteral("/board_downloads_XXXXXX"));
        if (!work.isValid()) throw std::runtime_error("no temporary folder");
        dialog = notices.showProgress(ui, downloadLabel("board_downloading_files"), {});
        dialog->setValue(0);
        const int count = static_cast<int>(attachments.size());
        QList<QPair<QString, QString>> fetched;
        for (int i = 0; i < count; ++i) {
            const Attachment& attachment = attachments.at(i);
            const auto address = sourceAddress(attachment, baseUrl);
            if (!address) {
                qaivDebug_BOARD(QStringLiteral("ZIP: https 가 아닌 주소 건너뜀: ") + attachment.originalName);
                dialog->setValue(static_cast<double>(i + 1) / count);
                continue;
            }
            // Two attachments of one name become two files and two entries.
            const QString path = uniquePath(work.path(), attachment.originalName);
            transfer_helper::FetchOptions options;
            std::weak_ptr<BoardProgressDialog> shown = dialog;
            options.onProgress = [shown, i, count](qint64 received, std::optional<qint64> total) {
                if (!total) return;
                if (auto d = shown.lock()) d->setValue(zipProgress(i, received, total, count));
            };
            try {
                const QUrl url(*address);
                co_await downloads_detail::addBearerForAppServer(url, &options);
                co_await transfer_helper::fetchToFile(url, path, options);
                fetched << qMakePair(path, QFileInfo(path).fileName());
            } catch (const std::exception& e) {
                qaivDebug_BOARD(QStringLiteral("ZIP: 받지 못한 파일 ") + attachment.originalName + QStringLiteral(": ") +
                                QString::fromUtf8(e.what()));
            }
            dialog->setValue(static_cast<double>(i + 1) / count);
        }
        if (fetched.isEmpty()) {
            dialog->close();
            dialog.reset();
            notices.showError(ui, downloadLabel("board_no_downloadable_files"));
            co_return std::nullopt;
        }
        dialog->setValue(0);
        dialog->close();
        dialog = notices.showProgress(ui, downloadLabel("board_zip_compressing"), {});
        dialog->setValue(0);
        const QString folder = downloadFolder();
        QDir().mkpath(folder);
        const QString target = uniquePath(folder, zipFileName);
        // The packing thread reports through the UI thread's loop.
        std::weak_ptr<BoardProgressDialog> packingDialog = dialog;
        std::function<void(double)> onPacked = [packingDialog](double share) {
            QMetaObject::invokeMethod(qApp, [packingDialog, share] {
                if (auto d = packingDialog.lock()) d->setValue(share);
            });
        };
        QFuture<void> packing = QtConcurrent::run([fetched, target, onPacked] { writeZip(fetched, target, onPacked); });
        co_await packing;
        qaivDebug_BOARD(QStringLiteral("ZIP 저장: ") + target);
        if (onSaved) onSaved(target);
        dialog->close();
        dialog.reset();
        co_await korv::FileLauncher::instance().reveal(target);
        notices.showSuccess(ui, downloadLabel("board_zip_downloaded"));
        co_return target;
    } catch (const std::exception& e) {
        if (dialog) dialog->close();
        qaivDebug_BOARD(QStringLiteral("ZIP 만들기 실패: ") + QString::fromUtf8(e.what()));
        notices.showError(ui, downloadLabel("board_zip_create_failed"));
        co_return std::nullopt;
    }
}

}  // namespace board
