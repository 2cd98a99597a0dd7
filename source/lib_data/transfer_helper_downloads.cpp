#include "lib_data/transfer_helper_downloads.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStandardPaths>
#include <QUrl>
#include <QUuid>
#include <QWidget>

#include "common/codes.h"
#include "common/debug_log.h"
#include "common/file_name_fit.h"
#include "lib_data/file_cache_manager.h"
#include "lib_data/localization/korv_localization.h"
#include "lib_data/progress_notifier.h"
#include "lib_data/transfer_fetch.h"
#include "lib_data/transfer_helper.h"
#include "lib_data/transfer_helper_p.h"
#include "lib_data/transfer_helper_vov.h"
#include "library_widgets/korv_dialogs.h"
#include "library_widgets/text_attachment/text_attachment_viewer.h"
#include "platform/file_launcher.h"
#include "platform/http_client.h"
#include "platform/net_errors.h"
#include "services/multi_window/attachment_expiry_service.h"

using namespace korv;

namespace transfer_helper {

namespace {

using Progress = std::function<void(qint64, std::optional<qint64>)>;
using Outcome = std::optional<TransferResponse>;

QSet<QString>& expiredUrls() {
    static QSet<QString> urls;
    return urls;
}

using detail::log;

using detail::label;

QString errorOf(const std::exception_ptr& e) {
    const QString t = errorText(e);
    return t.isEmpty() ? QStringLiteral("Exception") : t;
}

QString documentsFolder() {
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    QDir().mkpath(dir);
    return dir;
}

// The target for a name from outside: sanitised, unique, inside the folder.
QString uniqueTargetIn(const QString& folder, const QString& fileName) {
    return normalizeNFD2NFC(QDir(folder).filePath(resolveUniqueFileName(folder, sanitizeFileName(fileName))));
}

QByteArray readAll(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) throw std::runtime_error(("cannot read " + path + ": " + f.errorString()).toStdString());
    return f.readAll();
}

void copyReplacing(const QString& from, const QString& to) {
    if (QFileInfo::exists(to)) QFile::remove(to);
    QFile source(from);
    if (!source.copy(to)) {
        throw std::runtime_error(("cannot copy to " + to + ": " + source.errorString()).toStdString());
    }
}

TransferResponse madeUp(const QString& path, const QByteArray& bytes) {
    TransferResponse r;
    r.requestPath = path;
    r.data = bytes;
    return r;
}

// The progress bar only moves forward, and only with a known total.
Progress forwardProgress(QPointer<ProgressNotifier> bar) {
    return [bar](qint64 received, std::optional<qint64> total) {
        if (!bar || !total || *total <= 0 || received > *total) return;
        const double fraction = static_cast<double>(received) / static_cast<double>(*total);
        if (fraction > bar->value()) bar->setValue(fraction);
    };
}

QCoro::Task<Unit> hud(QString text, QPointer<ProgressNotifier> progress, SignalPtr done, std::function<void()> onCancel) {
    co_await lib_korv_ui::showKorvCommonTextSnack(text, progress, done, onCancel);
    co_return Unit{};
}

// The cache's file of the URL; a missing one is fetched through the
// transport (progress reported) and kept in the cache.
QCoro::Task<QString> cacheFile(FileCacheManager* cache, QString url, http::Headers headers, Progress progress,
                               SignalPtr cancel) {
    if (auto hit = cache->getFileFromCache(url)) co_return *hit;
    const QString part = QDir::temp().filePath(QStringLiteral("korv_download_") +
                                               QUuid::createUuid().toString(QUuid::WithoutBraces) +
                                               QStringLiteral(".part"));
    FetchOptions options;
    options.headers = headers;
    options.followRedirects = true;
    options.cancel = cancel;
    options.onProgress = progress;
    co_await fetchToFile(QUrl(url), part, options);
    QByteArray bytes;
    try {
        bytes = readAll(part);
    } catch (...) {
        QFile::remove(part);
        throw;
    }
    QFile::remove(part);
    const QString path = cache->putFile(url, bytes);
    co_return path;
}

// Opens a downloaded file with its application. Programs and scripts are
// never started on their own: the user is asked first.
QCoro::Task<void> openDownloaded(QWidget* context, QString path, QString failurePrefix) {
    if (isProgramLikeFile(path)) {
        // The name as it really ends: no format character may make "exe"
        // display as another extension in the question.
        const QMap<QString, QString> params{{QStringLiteral("name"), withoutFormatCharacters(QFileInfo(path).fileName())}};
        const QString warning =
            korv_localization::getLocalizedLabelWithParams(QStringLiteral("downloaded_program_open_warning"), params);
        const bool agreed = co_await lib_korv_ui::showKorvAdaptiveConfirm(context, warning, label("downloaded_program_open_title"),
                                                                          label("open"), label("cancel"));
        if (!agreed) {
            log(QStringLiteral("실행 파일 열기 안 함(사용자 거절): ") + path);
            co_return;
        }
    }
    try {
        co_await FileLauncher::instance().open(path);
    } catch (...) {
        log(failurePrefix + errorOf(std::current_exception()));
    }
}

http::Headers toHeaders(const QMap<QString, QString>& map) {
    http::Headers headers;
    for (auto it = map.begin(); it != map.end(); ++it) headers.set(it.key().toUtf8(), it.value().toUtf8());
    return headers;
}

int statusOf(const std::exception_ptr& e) {
    if (const auto* s = errorAs<TransferStatusException>(e)) return s->status;
    return 0;
}

// A download through the file cache under the overlay, copied to the target.
// The overlay's cancel answers none at once; a cache or copy failure fails
// the result. The desktop save-as fills the bar at the file and reveals
// archives; the documents-folder way refuses an empty cached file.
struct CacheWay {
    QPointer<QWidget> ui;
    QString url;
    QString target;
    bool open = false;
    bool desktop = false;
};

QCoro::Task<void> finishDesktopCopy(QPointer<QWidget> ui, QString target) {
    const QString uri = QUrl::fromLocalFile(target).toString();
    if (isArchiveFile(target)) {
        try {
            co_await revealInFileManager(target);
        } catch (...) {
            log(QStringLiteral("Could not launch ") + uri);
        }
    } else if (QFileInfo::exists(target)) {
        co_await openDownloaded(ui, target, QStringLiteral("Could not launch ") + uri + QStringLiteral(": "));
    } else {
        log(uri + QStringLiteral(" does not exist!"));
    }
}

QCoro::Task<Outcome> viaCache(CacheWay way) {
    auto* bar = new ProgressNotifier(0.0);
    QPointer<ProgressNotifier> progress(bar);
    auto result = Completer<Outcome>::create();
    auto hudDone = Signal::create();
    auto cancel = Signal::create();
    auto cancelled = std::make_shared<bool>(false);
    auto onCancel = [cancel, cancelled, result] {
        *cancelled = true;
        cancel->complete(Unit{});
        result->complete(std::nullopt);
    };
    result->onComplete([hudDone](const Completer<Outcome>::Result&) { hudDone->complete(Unit{}); });
    startDetached(hud(label("downloading"), progress, hudDone, onCancel));
    co_await sleepFor(processContext(), std::chrono::milliseconds(64));

    auto& cache = defaultFileCache();
    std::optional<QString> cached;
    try {
        const http::Headers noHeaders;
        cached = co_await cacheFile(&cache, way.url, noHeaders, forwardProgress(progress), cancel);
    } catch (...) {
        if (!*cancelled) {
            log((way.desktop ? QStringLiteral("ERROR downloadAndSaveFile_desktop_with_Caching: ")
                             : QStringLiteral("ERROR downloadAndSaveFile_with_Caching: ")) +
                errorOf(std::current_exception()));
            result->fail(std::current_exception());
        }
    }
    if (cached && !*cancelled && !result->isCompleted()) {
        try {
            if (way.desktop && progress) progress->setValue(1.0);
            copyReplacing(*cached, way.target);
            if (!*cancelled) {
                if (way.open && way.desktop) {
                    co_await finishDesktopCopy(way.ui, way.target);
                } else if (way.open) {
                    co_await openDownloaded(way.ui, way.target, QStringLiteral("데스크톱 파일 열기 실패(cache): "));
                }
                const QByteArray bytes = readAll(*cached);
                if (way.desktop || !bytes.isEmpty()) {
                    log((way.desktop ? QStringLiteral("파일 저장 위치1: ") : QStringLiteral("파일 저장 위치: ")) + way.target);
                    result->complete(madeUp(way.target, bytes));
                } else {
                    log(QStringLiteral("캐시 파일이 0바이트 — 캐시 무효화 후 실패 처리: ") + way.url);
                    QFile::remove(way.target);
                    try {
                        cache.removeFile(way.url);
                    } catch (...) {
                        log(QStringLiteral("0바이트 캐시 항목 지우기 실패: ") + way.url + QStringLiteral(" — ") +
                            errorText(std::current_exception()));
                    }
                    result->complete(std::nullopt);
                }
            }
        } catch (...) {
            log(QStringLiteral("파일 저장 중 오류 발생: ") + errorOf(std::current_exception()));
            result->fail(std::current_exception());
        }
    }
    if (!result->isCompleted()) {
        if (!way.desktop) log(QStringLiteral("다운로드 스트림이 파일 없이 종료 — null 로 완료"));
        result->complete(std::nullopt);
    }
    if (bar) bar->deleteLater();
    const Outcome outcome = co_await result->wait();
    co_return outcome;
}

QCoro::Task<Outcome> directWay(QWidget* context, QString url, QString target, bool afterOpen, bool board,
                               QMap<QString, QString> boardHeaders) {
    QPointer<QWidget> ui(context);
    auto* bar = new ProgressNotifier(0.0);
    QPointer<ProgressNotifier> progress(bar);
    auto hudDone = Signal::create();
    auto cancel = Signal::create();
    auto onCancel = [cancel] {
        if (!cancel->isCompleted()) cancel->complete(Unit{});
    };
    startDetached(hud(label("downloading"), progress, hudDone, onCancel));
    co_await sleepFor(processContext(), std::chrono::milliseconds(64));
    auto finish = [&](Outcome outcome) {
        hudDone->complete(Unit{});
        if (bar) bar->deleteLater();
        return outcome;
    };

    if (expiredUrls().contains(url)) {
        _notifyAttachmentExpired(ui);
        co_return finish(std::nullopt);
    }
    FetchOptions options;
    options.headers = toHeaders(boardHeaders);
    options.followRedirects = false;
    options.cancel = cancel;
    options.cancelReason = label("file_download_canceled");
    options.onProgress = [progress](qint64 received, std::optional<qint64> total) {
        if (progress && total && *total > 0) progress->setValue(static_cast<double>(received) / *total);
    };
    std::exception_ptr failure;
    try {
        const FetchResult fetched = co_await fetchToFile(QUrl(url), target, options);
        const QByteArray bytes = readAll(target);
        if (board && _isVovAlertResponse(fetched.headers, bytes)) {
            log(QStringLiteral("[VovClassic] fileDown alert(잘못된 접근) 감지 → 세션 무효화 + 만료 안내"));
            QFile::remove(target);  // the alert page is not the file
            invalidateVovSession(url);
            _notifyAttachmentExpired(ui);
            co_return finish(std::nullopt);
        }
        TransferResponse response;
        response.requestPath = target;
        response.data = bytes;
        response.statusCode = fetched.statusCode;
        response.statusMessage = fetched.statusMessage;
        response.headers = fetched.headers;
        if (afterOpen) co_await openDownloaded(ui, target, QStringLiteral("데스크톱 파일 열기 실패: "));
        log(QStringLiteral("다운로드 완료"));
        co_return finish(response);
    } catch (...) {
        failure = std::current_exception();
    }
    log(QStringLiteral("다운로드 실패: ") + errorOf(failure));
    const int status = statusOf(failure);
    if (status == 404 || status == 410) expiredUrls().insert(url);
    if (board) invalidateVovSession(url);
    if (errorAs<TransferCancelledException>(failure)) {
        // The user's own cancel: say so, not that the file is gone.
        if (ui) lib_korv_ui::showKorvSnackBar(ui, label("file_download_canceled"), std::chrono::seconds(3));
    } else {
        _notifyAttachmentExpired(ui);
    }
    co_return finish(std::nullopt);
}

// HEAD with 3-s connect and receive limits, 4 s in all; none on any failure.
QCoro::Task<std::optional<int>> probeStatus(QString url) {
    http::HttpClientSettings settings;
    settings.connectionTimeout = std::chrono::seconds(3);
    auto client = http::HttpClient::create(settings);
    auto request = http::makeRequest("HEAD", QUrl(url));
    auto send = [](std::shared_ptr<http::HttpClient> c, http::RequestPtr r) -> QCoro::Task<int> {
        auto response = co_await c->send(r);
        co_await readAllBytes(response->stream);
        co_return response->statusCode;
    };
    auto running = startDetached(send(client, request));
    auto out = Completer<std::optional<int>>::create();
    running->onComplete([out](const Completer<int>::Result& r) {
        out->complete(r.index() == 1 ? std::optional<int>(std::get<1>(r)) : std::nullopt);
    });
    const TimerId timer = Clock::instance().schedule(std::chrono::seconds(4), nullptr, [out] { out->complete(std::nullopt); });
    const std::optional<int> status = co_await out->wait();
    Clock::instance().cancel(timer);
    client->close();
    co_return status;
}

}  // namespace

FileCacheManager& defaultFileCache() { return DefaultCacheManager::instance(); }

bool isKnownExpired(const QString& url) { return expiredUrls().contains(url); }

void clearExpiredAttachmentUrlsForTesting() { expiredUrls().clear(); }

bool isProgramLikeFile(const QString& fileName) {
    static const QSet<QString> programs{
        "exe", "msi", "msix", "appx", "bat", "cmd", "com", "scr", "pif", "cpl", "msc", "lnk", "reg", "hta",
        "vbs", "vbe", "js",   "jse",  "wsf", "wsh", "ps1", "psm1", "jar", "sh", "bash", "zsh", "csh", "ksh",
        "run", "bin", "appimage", "desktop", "deb", "rpm", "apk", "py", "pyw", "pl", "rb", "command", "app", "elf"};
    const QString name = QFileInfo(fileName).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot >= 0 && programs.contains(name.mid(dot + 1).toLower());
}

QString _formatFileSize(qint64 bytes) {
    if (bytes < 1024) return QString::number(bytes) + QStringLiteral(" B");
    if (bytes < 1048576) return QString::number(bytes / 1024.0, 'f', 1) + QStringLiteral(" KB");
    if (bytes < 1073741824) return QString::number(bytes / 1048576.0, 'f', 1) + QStringLiteral(" MB");
    return QString::number(bytes / 1073741824.0, 'f', 1) + QStringLiteral(" GB");
}

// A desktop client: downloads never count against a mobile data plan here.
bool _isMobileData() { return false; }

// On the desktop every download goes ahead: the question about large files on
// mobile data is for phones.
QCoro::Task<bool> shouldProceedWithDownload(QWidget*, std::optional<qint64>) { co_return true; }

void _notifyAttachmentExpired(QWidget* context) {
    QPointer<QWidget> ui(context);
    if (!ui) return;
    try {
        lib_korv_ui::showKorvSnackBar(ui, label("attachment_expired"), std::chrono::seconds(3));
    } catch (...) {
        log(QStringLiteral("첨부 만료 안내 표시 실패: ") + errorText(std::current_exception()));
    }
}

QCoro::Task<Outcome> downloadAndSaveFile_with_Caching(QWidget* context, QString url, QString fileName,
                                                      bool withCaching, bool afterOpen) {
    QPointer<QWidget> ui(context);
    if (afterOpen && TextAttachmentDocument::supports(fileName)) {
        const Outcome saved = co_await downloadAndSaveFile_with_Caching(context, url, fileName, withCaching, false);
        if (saved && ui) {
            QCoro::Task<bool> reading = text_attachment_viewer::openTextAttachment(ui, fileName, saved->requestPath);
            co_await std::move(reading);
        }
        co_return saved;
    }
    const bool board = _isVovBoardCntsFileDown(url);
    QMap<QString, QString> boardHeaders;
    if (board) boardHeaders = co_await _resolveVovFileDownHeaders(url);
    const QString target = uniqueTargetIn(documentsFolder(), fileName);
    if (withCaching && !board) {
        // Named first: g++ 12 destroys a braced temporary inside co_await twice.
        CacheWay way{ui, url, target, afterOpen, false};
        const Outcome outcome = co_await viaCache(std::move(way));
        co_return outcome;
    }
    const Outcome outcome = co_await directWay(ui, url, target, afterOpen, board, boardHeaders);
    co_return outcome;
}

QCoro::Task<Outcome> downloadAndSaveFile_desktop_with_Caching(QWidget* context, std::optional<QString> targetPath,
                                                              QString url, QString fileName, bool afterLaunch) {
    QPointer<QWidget> ui(context);
    if (afterLaunch && TextAttachmentDocument::supports(fileName)) {
        const Outcome saved = co_await downloadAndSaveFile_desktop_with_Caching(context, targetPath, url, fileName, false);
        if (saved && ui) {
            QCoro::Task<bool> reading = text_attachment_viewer::openTextAttachment(ui, fileName, saved->requestPath);
            co_await std::move(reading);
        }
        co_return saved;
    }
    if (!targetPath) {
        targetPath = co_await lib_korv_ui::showSaveFileDialog(ui, label("file_choose_save_location"), sanitizeFileName(fileName));
        if (!targetPath) {
            log(QStringLiteral("파일 저장이 취소되었습니다."));
            co_return std::nullopt;
        }
    }
    const QString target = normalizeNFD2NFC(*targetPath);
    if (expiredUrls().contains(url) || AttachmentExpiryService::isExpired(url)) {
        expiredUrls().insert(url);
        _notifyAttachmentExpired(ui);
        co_return std::nullopt;
    }
    const std::optional<int> probed = co_await probeStatus(url);
    if (probed == 404 || probed == 410) {
        expiredUrls().insert(url);
        AttachmentExpiryService::markExpired(url);
        _notifyAttachmentExpired(ui);
        co_return std::nullopt;
    }

    CacheWay way{ui, url, target, afterLaunch, true};
    const Outcome outcome = co_await viaCache(std::move(way));
    co_return outcome;
}

QCoro::Task<std::optional<QaivFileData>> downloadAndSaveFile_with_Caching2(QWidget* context, QString url,
                                                                           QString fileName,
                                                                           CacheDownloadOptions options) {
    SignalPtr cancel = options.cancelToken ? options.cancelToken : Signal::create();
    FileCacheManager* cache = options.cacheManager ? options.cacheManager : &defaultFileCache();
    if (!cache->getFileFromCache(url)) {
        const bool proceed = co_await shouldProceedWithDownload(context, options.fileSizeBytes);
        if (!proceed) co_return std::nullopt;
    }
    const QString labelPath = normalizeNFD2NFC(documentsFolder() + QLatin1Char('/') + sanitizeFileName(fileName));
    log(QStringLiteral("파일 경로: ") + labelPath);
    QPointer<ProgressNotifier> external = options.externalProgressNotifier;
    Progress progress = [external](qint64 received, std::optional<qint64> total) {
        if (external && total && *total >= 1) external->setValue(static_cast<double>(received) / *total);
    };
    std::optional<QString> file;
    try {
        const http::Headers noHeaders;
        file = co_await cacheFile(cache, url, noHeaders, progress, cancel);
    } catch (...) {
        if (!cancel->isCompleted()) {
            log(QStringLiteral("캐시에서 파일 불러오기 중 오류 발생: ") + errorOf(std::current_exception()));
            co_return std::nullopt;
        }
    }
    if (!file || cancel->isCompleted() || !QFileInfo::exists(*file)) {
        log(QStringLiteral("파일이 저장되지 않았습니다."));
        co_return std::nullopt;
    }
    log(QStringLiteral("파일 저장 성공: ") + *file);
    QaivFileData data{madeUp(labelPath, readAll(*file)), *file};
    co_return data;
}

QCoro::Task<void> CachedDownloadProcessor(QWidget* context, Json attachment, bool afterOpen) {
    if (!attachment.is_object()) co_return;
    const QString url = attachment.value("file", Json()).is_string()
                            ? QString::fromStdString(attachment["file"].get<std::string>())
                            : QString();
    const Json info = attachment.value("infomation", Json::object());
    if (!defaultFileCache().getFileFromCache(url)) {
        std::optional<qint64> size;
        if (info.is_object() && info.contains("filesize") && info["filesize"].is_number()) {
            size = static_cast<qint64>(info["filesize"].get<double>());
        }
        const bool proceed = co_await shouldProceedWithDownload(context, size);
        if (!proceed) co_return;
    }
    const QString fileName = info.is_object() && info.contains("filename") && info["filename"].is_string()
                                 ? QString::fromStdString(info["filename"].get<std::string>())
                                 : QString();
    log(QStringLiteral("#1 isDesktop method CachedDownloadProcessor()"));
    co_await downloadAndSaveFile_desktop_with_Caching(context, std::nullopt, url, fileName);
}

QCoro::Task<std::optional<QString>> getCachedFileFromUrl(QString url) {
    if (url.isEmpty()) co_return std::nullopt;
    http::Headers headers;
    if (_isVovHost(url)) {
        co_await ensureVovSession(url);
        if (auto h = vovRequestHeaders(url)) headers = toHeaders(*h);
    }
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            const Progress noProgress;
            const QString path = co_await cacheFile(&defaultFileCache(), url, headers, noProgress, nullptr);
            co_return path;
        } catch (...) {
            log(QStringLiteral("캐시 파일 받기 실패(시도 ") + QString::number(attempt + 1) + QStringLiteral("/2): ") +
                errorText(std::current_exception()));
        }
    }
    co_return std::nullopt;
}

}  // namespace transfer_helper
