#include "lib_data/transfer_helper_uploads.h"

#include <cmath>

#include <QBuffer>
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QtConcurrent>
#include <qcoro/qcorofuture.h>

#include "common/debug_log.h"
#include "lib_data/localization/korv_localization.h"
#include "lib_data/progress_notifier.h"
#include "lib_data/transfer_progress_pace.h"
#include "lib_data/transfer_fetch.h"
#include "lib_data/transfer_helper_p.h"
#include "library_statusManager/notifications_provider.h"
#include "library_widgets/korv_dialogs.h"
#include "platform/app_settings.h"
#include "platform/http_client.h"
#include "platform/net_errors.h"
#include "services/auth_service/token_store.h"

using namespace korv;

namespace transfer_helper {

namespace {

constexpr Micros kUploadLimit = std::chrono::seconds(600);
const QString kCompressFailed = QStringLiteral("압축 실패");

using detail::log;
using detail::label;

struct HashResult {
    QString hex;
    QString error;
};

// Runs on a worker thread: reads the file in pieces, never whole.
HashResult hashFileSync(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {QString(), file.errorString()};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file)) return {QString(), file.errorString()};
    return {QString::fromLatin1(hash.result().toHex()), QString()};
}

// A file name or extension as it may stand in a part's header.
QByteArray headerSafe(const QString& text) {
    QByteArray out;
    for (const char c : text.toUtf8()) {
        if (c == '"' || c == '\\' || c == '\r' || c == '\n') continue;
        out += c;
    }
    return out;
}

QCoro::Task<Unit> hud(QString text, QPointer<ProgressNotifier> progress, SignalPtr done) {
    co_await lib_korv_ui::showKorvCommonTextSnack(text, progress, done);
    co_return Unit{};
}

QWidget* appContext() {
    try {
        return NotificationsProvider::getContext();
    } catch (...) {
        log(QStringLiteral("진행 안내를 띄울 창 찾기 실패: ") + errorText(std::current_exception()));
        return nullptr;
    }
}

// Fails an upload whose sending makes no progress for the limit, or whose
// answer then stalls for the limit (before its head or between body bytes).
class UploadStallWatch : public std::enable_shared_from_this<UploadStallWatch> {
public:
    using Stalled = std::function<void(std::exception_ptr)>;

    static std::shared_ptr<UploadStallWatch> start(Micros limit, Stalled onStall) {
        auto watch = std::shared_ptr<UploadStallWatch>(new UploadStallWatch(limit, std::move(onStall)));
        watch->arm();
        return watch;
    }
    ~UploadStallWatch() { stop(); }

    void sent(qint64 sent, qint64 total) {
        if (_receiving) return;
        if (sent >= total) _receiving = true;
        arm();
    }
    // The answer's head or body bytes came (a server may answer before the body is all sent).
    void received() {
        _receiving = true;
        arm();
    }
    void stop() {
        if (_timer) Clock::instance().cancel(_timer);
        _timer = 0;
        _onStall = nullptr;
    }

private:
    UploadStallWatch(Micros limit, Stalled onStall) : _limit(limit), _onStall(std::move(onStall)) {}

    void arm() {
        if (!_onStall) return;
        if (_timer) Clock::instance().cancel(_timer);
        std::weak_ptr<UploadStallWatch> weak = weak_from_this();
        _timer = Clock::instance().schedule(_limit, nullptr, [weak] {
            auto self = weak.lock();
            if (!self || !self->_onStall) return;
            self->_timer = 0;
            auto fn = std::exchange(self->_onStall, nullptr);
            fn(std::make_exception_ptr(TimeoutException(
                self->_receiving ? QStringLiteral("Upload receive time-out") : QStringLiteral("Upload send time-out"),
                self->_limit)));
        });
    }

    Micros _limit;
    Stalled _onStall;
    TimerId _timer = 0;
    bool _receiving = false;
};

QCoro::Task<Json> exchange(std::shared_ptr<http::HttpClient> client, http::RequestPtr request,
                           std::shared_ptr<UploadStallWatch> watch) {
    auto response = co_await client->send(request);
    watch->received();
    // Named: GCC 12 destroys a temporary inside a co_await expression twice.
    std::function<void(qint64)> noteBytes = [watch](qint64) { watch->received(); };
    const QByteArray body = co_await readAllBytes(response->stream, noteBytes);
    if (response->statusCode < 200 || response->statusCode > 299) {
        throw TransferStatusException(response->statusCode, response->reasonPhrase);
    }
    Json answer = Json::parse(body.toStdString());
    co_return answer;
}

struct ImageSizes {
    QSize target;
    bool measured = false;
};

struct Reencoded {
    QByteArray bytes;       // empty when the image cannot be decoded or encoded
    QString measureError;   // the target size could not be measured: 2048 x 2048 was used
};

// Runs on a worker thread: the image at its target size, PNG or JPEG 100.
Reencoded reencodeSync(const QString& path, bool png) {
    Reencoded out;
    QSize target(2048, 2048);
    try {
        target = getImageSizeWithAspectRatio(path);
    } catch (const std::exception& e) {
        out.measureError = QString::fromUtf8(e.what());
    }
    QImage image(path);
    if (image.isNull()) return out;
    const QImage scaled = image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QBuffer buffer(&out.bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!scaled.save(&buffer, png ? "PNG" : "JPEG", png ? -1 : 100)) out.bytes.clear();
    return out;
}

QString answerFilename(const Json& answer) {
    if (!answer.is_object() || !answer.contains("filename")) throw std::runtime_error("answer without filename");
    const Json& f = answer["filename"];
    return f.is_string() ? QString::fromStdString(f.get<std::string>()) : QString::fromStdString(f.dump());
}

// The "file" part of a form: the file read in pieces while it is sent.
http::MultipartPart filePart(const QString& path, const QByteArray& name, const QByteArray& mediaType) {
    return http::MultipartPart{"file", name, mediaType, {}, http::StreamedBody::file(path)};
}

QCoro::Task<QString> uploadContent(QWidget* context, http::MultipartPart file, QString hash, QString uploadType) {
    auto* bar = new ProgressNotifier(0.0);
    QPointer<ProgressNotifier> progress(bar);
    auto hudDone = Signal::create();
    startDetached(hud(label("uploading"), progress, hudDone));
    co_await sleepFor(processContext(), std::chrono::milliseconds(64));
    QList<http::MultipartPart> parts{
        std::move(file),
        {"type", {}, {}, uploadType.toUtf8()},
        {"content_type", {}, {}, {}},
        {"content_data", {}, {}, {}},
        {"hash", {}, {}, hash.toUtf8()},
    };
    QString result;
    try {
        const Json answer = co_await postUploadForm(uploadUrl(QStringLiteral("upload_content")), parts, nullptr,
                                                    kUploadLimit, progress);
        result = answerFilename(answer);
        log(QStringLiteral("업로드 완료"));
    } catch (...) {
        const auto error = std::current_exception();
        if (errorAs<NetError>(error) || errorAs<TransferStatusException>(error) ||
            errorAs<TransferCancelledException>(error)) {
            log(QStringLiteral("업로드 실패: ") + errorText(error) + QStringLiteral(" — ") + transferExceptionToUserMessage(error));
        } else {
            log(QStringLiteral("업로드 실패: ") + errorText(error));
        }
        result.clear();
    }
    hudDone->complete(Unit{});
    if (bar) bar->deleteLater();
    co_return result;
}

}  // namespace

QUrl uploadUrl(const QString& route) {
    const auto& settings = AppSettings::instance();
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setHost(settings.text(AppSettings::kServerHost));
    url.setPort(settings.integer(AppSettings::kRestPort));
    url.setPath(QLatin1Char('/') + route);
    return url;
}

QString extensionOf(const QString& path) {
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot);
}

QCoro::Task<UploadClient> _zeltUploadClient() {
    UploadClient upload{http::HttpClient::create(), {}};
    // Without a token the upload still goes; the server's refusal comes back as a failed upload.
    try {
        const std::optional<QString> token = co_await TokenStore::instance().getValidAccessToken();
        if (token && !token->isEmpty()) upload.defaultHeaders.set("Authorization", "Bearer " + token->toUtf8());
    } catch (...) {
        log(QStringLiteral("업로드 토큰 받기 실패(토큰 없이 보냄): ") + errorText(std::current_exception()));
    }
    co_return upload;
}

QCoro::Task<Json> postUploadForm(QUrl url, QList<http::MultipartPart> parts, SignalPtr cancel, Micros limit,
                                 QPointer<ProgressNotifier> progress) {
    auto request = http::makeRequest("POST", url);
    request->multipart = parts;
    request->followRedirects = false;
    const UploadClient upload = co_await _zeltUploadClient();
    for (const auto& [name, value] : upload.defaultHeaders.list()) request->headers.set(name, value);
    auto abort = Signal::create();
    request->abortTrigger = abort;
    if (cancel) cancel->onComplete([abort](const Signal::Result&) { abort->complete(Unit{}); });

    auto out = Completer<Json>::create();
    // Sending and receiving each get the limit, counted from their last progress.
    auto watch = UploadStallWatch::start(limit, [out, abort](std::exception_ptr stalled) {
        if (out->fail(stalled)) abort->complete(Unit{});
    });
    auto pace = std::make_shared<TransferProgressPace>();
    request->onSendProgress = [progress, watch, pace](qint64 sent, qint64 total) {
        watch->sent(sent, total);
        if (progress && total > 0 && pace->due(sent, total, sent == total)) {
            progress->setValue(static_cast<double>(sent) / static_cast<double>(total));
        }
    };

    auto client = upload.client;
    auto running = startDetached(exchange(client, request, watch));
    running->onComplete([out](const Completer<Json>::Result& r) {
        if (r.index() == 1) {
            out->complete(std::get<1>(r));
        } else {
            out->fail(std::get<2>(r));
        }
    });
    std::exception_ptr failure;
    Json answer;
    try {
        answer = co_await out->wait();
    } catch (...) {
        failure = std::current_exception();
    }
    watch->stop();
    request->onSendProgress = nullptr;
    client->close();
    if (failure) {
        if (cancel && cancel->isCompleted()) throw TransferCancelledException(label("file_upload_canceled"));
        std::rethrow_exception(failure);
    }
    if (progress) progress->setValue(1.0);
    co_return answer;
}

QCoro::Task<QString> calculateFileHash(QString path) {
    QString local = path;
    const QString decoded = QUrl::fromPercentEncoding(path.toUtf8());
    // A path that only looks percent-encoded stays as it is.
    if (decoded != path && QFileInfo::exists(decoded) && !QFileInfo::exists(path)) local = decoded;
    log(QStringLiteral("calculateFileHash: ") + local);
    const HashResult result = co_await QtConcurrent::run(hashFileSync, local);
    if (!result.hex.isEmpty()) co_return result.hex;
    log(QStringLiteral("calculateFileHash 실패: ") + result.error);
    // Built outside the co_await: GCC 12 cannot hold a braced list across one.
    const QMap<QString, QString> params{{QStringLiteral("path"), path}};
    const QString message = korv_localization::getLocalizedLabelWithParams(QStringLiteral("file_hash_read_failed"), params);
    co_await lib_korv_ui::showKorvAdaptiveAlert(appContext(), QString(), message);
    throw FileHashException(label("file_hash_failed"));
}

QCoro::Task<QString> calculateFileBytesHash(QByteArray bytes) {
    // Named: a lambda temporary inside a co_await expression is destroyed twice by GCC 12.
    auto digest = [bytes] { return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex()); };
    const QString hex = co_await QtConcurrent::run(digest);
    if (!hex.isEmpty()) co_return hex;
    log(QStringLiteral("calculateFileBytesHash 실패"));
    co_await lib_korv_ui::showKorvAdaptiveAlert(appContext(), QString(), label("file_read_failed"));
    throw FileHashException(label("file_hash_failed"));
}

QString transferExceptionToUserMessage(const std::exception_ptr& error) {
    if (errorAs<TimeoutException>(error)) return label("net_timeout");
    if (errorAs<TlsException>(error)) return label("net_cert_error");
    if (const auto* s = errorAs<TransferStatusException>(error)) {
        const char* key = s->status >= 500 ? "net_server_error_code" : "net_request_failed_code";
        return korv_localization::getLocalizedLabelWithParams(QString::fromLatin1(key),
                                                              {{QStringLiteral("code"), QString::number(s->status)}});
    }
    if (errorAs<TransferCancelledException>(error) || errorAs<http::RequestAbortedException>(error)) {
        return label("file_upload_canceled");
    }
    if (errorAs<SocketException>(error)) return label("check_your_internet_connection");
    return label("common_unknown_error_c2");
}

QSize getImageSizeWithAspectRatio(const QString& path) {
    // A file we cannot read is the caller's error; only data we cannot decode gets the fallback size.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw std::runtime_error(("cannot read " + path + ": " + file.errorString()).toStdString());
    }
    QImageReader reader(&file);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (reader.error() == QImageReader::DeviceError) {
        throw std::runtime_error(("cannot read " + path + ": " + reader.errorString()).toStdString());
    }
    if (!reader.canRead() || !size.isValid() || size.isEmpty()) return QSize(2048, 2048);
    const double ratio = static_cast<double>(size.width()) / size.height();
    if (ratio > 1) {
        const int width = std::min(size.width(), 2048);
        return QSize(width, static_cast<int>(std::lround(width / ratio)));
    }
    const int height = std::min(size.height(), 2048);
    return QSize(static_cast<int>(std::lround(height * ratio)), height);
}

QCoro::Task<QString> compressImage(QString, QString) {
    // No native compressor on the desktop: callers take their in-app fallback.
    throw std::runtime_error("no native image compressor on this platform");
    co_return QString();
}

QCoro::Task<QList<Json>> uploadFiles(QWidget* context, QStringList paths, QString uploadType, QList<Json> contentData,
                                     QString contentType, UploadOptions options) {
    ProgressNotifier* own = nullptr;
    QPointer<ProgressNotifier> progress = options.externalProgressNotifier;
    auto hudDone = Signal::create();
    if (!progress) {
        own = new ProgressNotifier(0.0);
        progress = own;
        startDetached(hud(label("uploading"), progress, hudDone));
    }
    QList<Json> result;
    try {
        QList<http::MultipartPart> parts;
        QStringList hashes;
        for (int i = 0; i < paths.size(); ++i) {
            const QString& path = paths[i];
            QString hash;
            if (options.ovrridefileHashList && i < options.ovrridefileHashList->size()) {
                hash = options.ovrridefileHashList->at(i);
            } else {
                hash = co_await calculateFileHash(path);
            }
            hashes.append(hash);
            const QString ext = extensionOf(path);
            if (!QFile(path).open(QIODevice::ReadOnly)) throw std::runtime_error(("cannot read " + path).toStdString());
            const QByteArray mediaType = contentType == QLatin1String("IMAGE") && !ext.isEmpty()
                                             ? "image/" + headerSafe(ext.mid(1).toLower())
                                             : QByteArray("application/octet-stream");
            parts.append(filePart(path, headerSafe(hash + ext), mediaType));
        }
        Json descriptions = Json::array();
        for (const Json& d : contentData) descriptions.push_back(d);
        parts.append({"type", {}, {}, uploadType.toUtf8()});
        parts.append({"content_type", {}, {}, contentType.toUtf8()});
        parts.append({"content_data", {}, {}, QByteArray::fromStdString(descriptions.dump())});
        parts.append({"hashs", {}, {}, hashes.join(QLatin1Char(',')).toUtf8()});
        const Json answer = co_await postUploadForm(uploadUrl(QStringLiteral("upload_multiple_content")), parts,
                                                    options.cancelToken, kUploadLimit, progress);
        if (!answer.is_array()) throw std::runtime_error("answer is not a list");
        for (const Json& item : answer) result.append(item);
        log(QStringLiteral("업로드 완료 ") + QString::fromStdString(answer.dump()));
    } catch (...) {
        log(QStringLiteral("업로드 실패: ") + errorText(std::current_exception()));
        result.clear();
    }
    hudDone->complete(Unit{});
    if (own) own->deleteLater();
    co_return result;
}

QCoro::Task<QString> uploadFile(QWidget* context, QString path, QString uploadType) {
    const QString hash = co_await calculateFileHash(path);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        log(QStringLiteral("업로드 실패: ") + file.errorString());
        co_return QString();
    }
    http::MultipartPart part = filePart(path, headerSafe(hash + extensionOf(path)), "application/octet-stream");
    const QString code = co_await uploadContent(context, std::move(part), hash, uploadType);
    co_return code;
}

QCoro::Task<QString> uploadCompressedImage(QWidget* context, QString path) {
    const bool png = extensionOf(path).toLower() == QLatin1String(".png");
    const Reencoded reencoded = co_await QtConcurrent::run(reencodeSync, path, png);
    if (!reencoded.measureError.isEmpty()) log(QStringLiteral("uploadCompressedImage() ERROR: ") + reencoded.measureError);
    const QByteArray bytes = reencoded.bytes;
    if (bytes.isEmpty()) {
        log(QStringLiteral("[Windows] 이미지 변환 실패: ") + path);
        co_return kCompressFailed;
    }
    const QString hash = co_await calculateFileBytesHash(bytes);
    const QByteArray name = headerSafe(hash + (png ? QStringLiteral(".png") : QStringLiteral(".jpg")));
    http::MultipartPart part{"file", name, "application/octet-stream", bytes};
    const QString code = co_await uploadContent(context, std::move(part), hash, QStringLiteral("room"));
    co_return code;
}

}  // namespace transfer_helper
