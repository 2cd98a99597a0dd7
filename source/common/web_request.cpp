#include "common/web_request.h"

#include <memory>

#include <brotli/decode.h>
#include <qcoro/qcoronetworkreply.h>
#include <zstd.h>
#include <QCoreApplication>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

#include "common/debug_log.h"
#include "common/gzip.h"
#include "common/korv_clock.h"
#include "lib_data/sync/link_url_detector.h"
#include "platform/app_settings.h"

namespace korv {

namespace {

bool isLoopbackHost(QString host) {
    host = host.toLower();
    if (host.endsWith(QLatin1Char('.'))) host.chop(1);
    if (host == QLatin1String("localhost") || host.endsWith(QLatin1String(".localhost")))
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

// Like the platform's own decompression: output may grow to 10 MB, beyond that
// only up to 40 times the compressed size (a small body that inflates to
// gigabytes is refused).
qsizetype decompressedLimit(qsizetype compressed) {
    return std::max<qsizetype>(10 * 1024 * 1024, compressed * 40);
}

std::optional<QByteArray> brotliDecompress(const QByteArray& data, qsizetype limit) {
    std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> state(
        BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
    if (!state) return std::nullopt;
    size_t availIn = static_cast<size_t>(data.size());
    auto nextIn = reinterpret_cast<const uint8_t*>(data.constData());
    QByteArray out;
    uint8_t buffer[64 * 1024];
    for (;;) {
        size_t availOut = sizeof(buffer);
        uint8_t* nextOut = buffer;
        const BrotliDecoderResult rc = BrotliDecoderDecompressStream(state.get(), &availIn, &nextIn,
                                                                     &availOut, &nextOut, nullptr);
        out.append(reinterpret_cast<const char*>(buffer),
                   static_cast<qsizetype>(sizeof(buffer) - availOut));
        if (out.size() > limit) return std::nullopt;
        if (rc == BROTLI_DECODER_RESULT_SUCCESS) return out;
        if (rc != BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT)
            return std::nullopt;  // error or truncated
    }
}

std::optional<QByteArray> zstdDecompress(const QByteArray& data, qsizetype limit) {
    std::unique_ptr<ZSTD_DStream, decltype(&ZSTD_freeDStream)> stream(ZSTD_createDStream(),
                                                                      &ZSTD_freeDStream);
    if (!stream) return std::nullopt;
    ZSTD_inBuffer in{data.constData(), static_cast<size_t>(data.size()), 0};
    QByteArray out;
    char buffer[64 * 1024];
    size_t rc = 1;
    while (in.pos < in.size || rc != 0) {
        ZSTD_outBuffer o{buffer, sizeof(buffer), 0};
        const size_t before = in.pos;
        rc = ZSTD_decompressStream(stream.get(), &o, &in);
        if (ZSTD_isError(rc)) return std::nullopt;
        out.append(buffer, static_cast<qsizetype>(o.pos));
        if (out.size() > limit) return std::nullopt;
        if (rc != 0 && o.pos == 0 && in.pos == before) return std::nullopt;  // truncated
    }
    return out;
}

// Undoes the content codings listed in the header, last applied first.
std::optional<QByteArray> decodeContent(QByteArray body, const QByteArray& contentEncoding) {
    QList<QByteArray> codings = contentEncoding.toLower().split(',');
    for (auto it = codings.crbegin(); it != codings.crend(); ++it) {
        const QByteArray coding = it->trimmed();
        const qsizetype limit = decompressedLimit(body.size());
        std::optional<QByteArray> next;
        if (coding.isEmpty() || coding == "identity") {
            continue;
        } else if (coding == "gzip" || coding == "x-gzip" || coding == "deflate") {
            next = gzipDecompress(body, limit);
        } else if (coding == "br") {
            next = brotliDecompress(body, limit);
        } else if (coding == "zstd") {
            next = zstdDecompress(body, limit);
        }
        if (!next) return std::nullopt;
        body = std::move(*next);
    }
    return body;
}

bool hasHeader(const WebHeaderList& headers, const QByteArray& name) {
    for (const auto& h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0) return true;
    }
    return false;
}

bool isFollowedRedirect(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

bool isDowngrade(const QUrl& from, const QUrl& to) {
    return from.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 &&
           to.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0;
}

}  // namespace

bool isReachableOutsideAddress(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return false;
    if (url.host().isEmpty()) return false;
    if (!ChatUrlAttachment::isLocalAddress(url.toString(QUrl::FullyEncoded))) return true;
    return isLoopbackHost(url.host()) &&
           AppSettings::instance().value(AppSettings::kDevAllowLoopbackFetch).toBool();
}

QNetworkAccessManager& webNetworkAccessManager() {
    static QPointer<QNetworkAccessManager> manager;
    if (!manager) {
        manager = new QNetworkAccessManager(QCoreApplication::instance());
        // Gone before the application object is torn down: the manager's
        // worker thread must not deliver events into a dying application.
        qAddPostRoutine([] { delete manager.data(); });
    }
    return *manager;
}

namespace {

// One exchange with the manager, which follows no redirect for outside
// requests (the caller checks each hop first).
QCoro::Task<WebResponse> exchange(const WebRequest& request, const QUrl& url,
                                  std::optional<SteadyPoint> deadline) {
    QNetworkRequest req(url);
    for (const auto& [name, value] : request.headers) req.setRawHeader(name, value);
    // One request per call: nothing is remembered between sites.
    req.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    req.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    req.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    req.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    req.setMaximumRedirectsAllowed(kMaxWebRedirects);
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                     request.outside ? QNetworkRequest::ManualRedirectPolicy
                                     : QNetworkRequest::NoLessSafeRedirectPolicy);

    QNetworkAccessManager& nam = webNetworkAccessManager();
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> reply(
        request.method == "GET"    ? nam.get(req)
        : request.method == "POST" ? nam.post(req, request.body)
                                   : nam.sendCustomRequest(req, request.method, request.body),
        [](QNetworkReply* r) { r->deleteLater(); });

    auto timedOut = std::make_shared<bool>(false);
    TimerId timer = 0;
    if (deadline) {
        QNetworkReply* raw = reply.get();
        const Micros left = std::max(Micros(0), *deadline - steadyNow());
        timer = Clock::instance().schedule(left, raw, [raw, timedOut] {
            *timedOut = true;
            raw->abort();
        });
    }
    if (!reply->isFinished()) co_await qCoro(reply.get()).waitForFinished();
    if (timer) Clock::instance().cancel(timer);

    if (*timedOut)
        throw WebRequestError(WebRequestError::Kind::timeout,
                              QStringLiteral("timed out: ") + url.toString());
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QNetworkReply::NetworkError error = reply->error();
    if (!status.isValid() || error == QNetworkReply::TooManyRedirectsError ||
        error == QNetworkReply::InsecureRedirectError ||
        error == QNetworkReply::OperationCanceledError) {
        throw WebRequestError(WebRequestError::Kind::network, reply->errorString());
    }

    WebResponse response;
    response.statusCode = status.toInt();
    response.url = reply->url();
    for (const auto& [name, value] : reply->rawHeaderPairs()) {
        const QByteArray key = name.toLower();
        auto it = response.headers.find(key);
        if (it == response.headers.end())
            response.headers.insert(key, value);
        else
            *it += ", " + value;
    }
    response.body = reply->readAll();
    co_return response;
}

}  // namespace

QCoro::Task<WebResponse> sendWebRequest(WebRequest request) {
    std::optional<SteadyPoint> deadline;
    if (request.timeout)
        deadline = steadyNow() + std::chrono::duration_cast<Micros>(*request.timeout);

    QUrl url = request.url;
    WebResponse response;
    for (int hop = 0;; ++hop) {
        if (request.outside && !isReachableOutsideAddress(url)) {
            qaivDebugWEB((hop == 0 ? QStringLiteral("⛔ 외부 요청 거부 (로컬/비웹 주소): ")
                                   : QStringLiteral("⛔ 리다이렉트 거부: ") +
                                         request.url.toString() + QStringLiteral(" → ")) +
                         url.toString());
            throw WebRequestError(WebRequestError::Kind::refused,
                                  QStringLiteral("refused address: ") + url.toString());
        }
        response = co_await exchange(request, url, deadline);
        const QByteArray location = response.header("location");
        if (!request.outside || !isFollowedRedirect(response.statusCode) || location.isEmpty())
            break;

        const QUrl next = url.resolved(QUrl::fromEncoded(location.trimmed()));
        if (hop == kMaxWebRedirects) {
            throw WebRequestError(WebRequestError::Kind::network,
                                  QStringLiteral("more than %1 redirects: ").arg(kMaxWebRedirects) +
                                      request.url.toString());
        }
        if (isDowngrade(url, next)) {
            qaivDebugWEB(QStringLiteral("⛔ 리다이렉트 거부 (https → http): ") + url.toString() +
                         QStringLiteral(" → ") + next.toString());
            throw WebRequestError(WebRequestError::Kind::refused,
                                  QStringLiteral("refused redirect to ") + next.toString());
        }
        url = next;
    }

    // With the header set by hand the manager leaves the body as sent.
    if (hasHeader(request.headers, "Accept-Encoding") && response.hasHeader("content-encoding")) {
        auto decoded = decodeContent(response.body, response.header("content-encoding"));
        if (!decoded) {
            throw WebRequestError(WebRequestError::Kind::encoding,
                                  QStringLiteral("undecodable content-encoding: ") +
                                      QString::fromLatin1(response.header("content-encoding")));
        }
        response.body = std::move(*decoded);
    }
    co_return response;
}

}  // namespace korv
