#include "common/web_request.h"

#include <algorithm>
#include <memory>

#include <qcoro/qcoronetworkreply.h>
#include <QCoreApplication>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

#include "common/debug_log.h"
#include "common/korv_clock.h"
#include "lib_data/sync/link_url_detector.h"
#include "platform/async.h"
#include "platform/host_lookup.h"
#include "platform/net_errors.h"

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

bool& loopbackAllowed() {
    static bool allowed = false;
    return allowed;
}

// The address an outside request connects to: the first the name resolves to
// that is public (or loopback, under the test allowance).
QCoro::Task<QHostAddress> checkedAddress(QUrl url, std::optional<SteadyPoint> deadline) {
    auto looked = Completer<http::HostLookupResult>::create();
    http::lookupHost(url.host(), [looked](const http::HostLookupResult& r) { looked->complete(r); });
    if (deadline) {
        const TimerId timer =
            Clock::instance().schedule(std::max(Micros(0), *deadline - steadyNow()), nullptr, [looked, url] {
                looked->fail(std::make_exception_ptr(
                    WebRequestError(WebRequestError::Kind::timeout, QStringLiteral("timed out: ") + url.toString())));
            });
        looked->onComplete([timer](const auto&) { Clock::instance().cancel(timer); });
    }
    const http::HostLookupResult result = co_await looked->wait();
    if (result.addresses.isEmpty()) {
        throw WebRequestError(WebRequestError::Kind::network,
                              QStringLiteral("Failed host lookup: '%1' (%2)").arg(url.host(), result.errorMessage));
    }
    for (const QString& text : result.addresses) {
        const QHostAddress address(text);
        if (http::isPublicAddress(address) || (loopbackAllowed() && address.isLoopback())) co_return address;
    }
    throw WebRequestError(WebRequestError::Kind::refused,
                          QStringLiteral("refused address: ") + url.host() + QStringLiteral(" resolves to ") +
                              result.addresses.join(QStringLiteral(", ")));
}

// "host[:port]" as the Host header names it.
QByteArray hostHeaderOf(const QUrl& url) {
    QByteArray host = url.host(QUrl::FullyEncoded).toLatin1();
    if (host.contains(':')) host = '[' + host + ']';
    const int defaultPort = url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 ? 443 : 80;
    if (url.port() != -1 && url.port() != defaultPort) host += ':' + QByteArray::number(url.port());
    return host;
}

}  // namespace

bool isReachableOutsideAddress(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return false;
    if (url.host().isEmpty()) return false;
    if (!ChatUrlAttachment::isLocalAddress(url.toString(QUrl::FullyEncoded))) return true;
    return isLoopbackHost(url.host()) && loopbackAllowed();
}

void allowLoopbackOutsideRequestsForTesting(bool allowed) { loopbackAllowed() = allowed; }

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

// The reply's body as it arrives: content codings we asked for by hand are
// undone on the way, the cap and the decode limit are applied as bytes come,
// and a followed redirect's body is dropped.
struct BodyReader {
    bool decodeByHand = false;
    bool outside = false;
    std::optional<qint64> cap;
    DecodeLimit limit;

    std::unique_ptr<ContentDecoder> decoder;
    QByteArray body;
    bool started = false;
    bool skip = false;
    bool stopped = false;
    bool truncated = false;
    std::exception_ptr error;

    // Returns whether reading should stop.
    bool take(QNetworkReply* reply) {
        const QByteArray chunk = reply->isReadable() ? reply->readAll() : QByteArray();
        if (stopped) return false;
        if (!started) begin(reply);
        if (skip || stopped || chunk.isEmpty()) return stopped;
        try {
            if (decoder) {
                body += decoder->feed(chunk);
                if (decoder->capped()) stopAt(true);
            } else if (cap && body.size() + chunk.size() > *cap) {
                body += chunk.left(*cap - body.size());
                stopAt(true);
            } else {
                body += chunk;
            }
        } catch (const http::DecodedSizeLimitException& e) {
            failWith(WebRequestError::Kind::tooLarge, e.message());
        } catch (const std::exception& e) {
            failWith(WebRequestError::Kind::encoding, QString::fromUtf8(e.what()));
        }
        return stopped;
    }

    void finish() {
        if (stopped || skip || !decoder) return;
        try {
            decoder->finish();
        } catch (const std::exception& e) {
            failWith(WebRequestError::Kind::encoding, QString::fromUtf8(e.what()));
        }
    }

private:
    void begin(QNetworkReply* reply) {
        started = true;
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (outside && isFollowedRedirect(status) && reply->hasRawHeader("location")) {
            skip = true;
            return;
        }
        const QByteArray coding = reply->rawHeader("content-encoding");
        // With the header set by hand the manager leaves the body as sent.
        if (!decodeByHand || coding.trimmed().isEmpty()) return;
        if (!ContentDecoder::supports(coding)) {
            failWith(WebRequestError::Kind::encoding,
                     QStringLiteral("undecodable content-encoding: ") + QString::fromLatin1(coding));
            return;
        }
        decoder = std::make_unique<ContentDecoder>(coding, limit);
        if (cap) decoder->setOutputCap(*cap);
    }
    void stopAt(bool cut) {
        stopped = true;
        truncated = cut;
    }
    void failWith(WebRequestError::Kind kind, const QString& what) {
        error = std::make_exception_ptr(WebRequestError(kind, what));
        body.clear();
        stopAt(false);
    }
};

// One exchange with the manager, which follows no redirect for outside
// requests (the caller checks each hop first). With an address given the
// connection goes to it, the URL's name kept for the Host header and the
// certificate check.
QCoro::Task<WebResponse> exchange(const WebRequest& request, const QUrl& url, std::optional<QHostAddress> address,
                                  std::optional<SteadyPoint> deadline) {
    QUrl target = url;
    if (address) target.setHost(address->toString());
    QNetworkRequest req(target);
    for (const auto& [name, value] : request.headers) req.setRawHeader(name, value);
    if (address && target.host() != url.host()) {
        if (!hasHeader(request.headers, "Host")) req.setRawHeader("Host", hostHeaderOf(url));
        req.setPeerVerifyName(url.host());
        // HTTP/2 names the site by the URL, which now holds the address.
        req.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    }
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
    QNetworkReply* raw = reply.get();
    // Bytes wait in the manager only up to this; the rest stays in the socket
    // until read, so a body past the cap is never fetched whole.
    raw->setReadBufferSize(256 * 1024);

    auto reader = std::make_shared<BodyReader>();
    reader->decodeByHand = hasHeader(request.headers, "Accept-Encoding");
    reader->outside = request.outside;
    reader->cap = request.bodyCap;
    reader->limit = request.decodeLimit;
    QObject::connect(raw, &QIODevice::readyRead, raw, [raw, reader] {
        if (reader->take(raw)) QMetaObject::invokeMethod(raw, &QNetworkReply::abort, Qt::QueuedConnection);
    });

    auto timedOut = std::make_shared<bool>(false);
    TimerId timer = 0;
    if (deadline) {
        const Micros left = std::max(Micros(0), *deadline - steadyNow());
        timer = Clock::instance().schedule(left, raw, [raw, timedOut] {
            *timedOut = true;
            raw->abort();
        });
    }
    if (!raw->isFinished()) co_await qCoro(raw).waitForFinished();
    if (timer) Clock::instance().cancel(timer);
    reader->take(raw);

    if (reader->error) std::rethrow_exception(reader->error);
    if (*timedOut && !reader->stopped)
        throw WebRequestError(WebRequestError::Kind::timeout,
                              QStringLiteral("timed out: ") + url.toString());
    const QVariant status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QNetworkReply::NetworkError error = raw->error();
    const bool cutOnPurpose = reader->stopped && error == QNetworkReply::OperationCanceledError;
    if (!status.isValid() || error == QNetworkReply::TooManyRedirectsError ||
        error == QNetworkReply::InsecureRedirectError ||
        (error == QNetworkReply::OperationCanceledError && !cutOnPurpose)) {
        throw WebRequestError(WebRequestError::Kind::network, raw->errorString());
    }
    reader->finish();
    if (reader->error) std::rethrow_exception(reader->error);

    WebResponse response;
    response.statusCode = status.toInt();
    response.url = address ? url : raw->url();
    for (const auto& [name, value] : raw->rawHeaderPairs()) {
        const QByteArray key = name.toLower();
        auto it = response.headers.find(key);
        if (it == response.headers.end())
            response.headers.insert(key, value);
        else
            *it += ", " + value;
    }
    response.body = std::move(reader->body);
    response.truncated = reader->truncated;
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
        std::optional<QHostAddress> address;
        if (request.outside) {
            if (!isReachableOutsideAddress(url)) {
                qaivDebugWEB((hop == 0 ? QStringLiteral("⛔ 외부 요청 거부 (로컬/비웹 주소): ")
                                       : QStringLiteral("⛔ 리다이렉트 거부: ") +
                                             request.url.toString() + QStringLiteral(" → ")) +
                             url.toString());
                throw WebRequestError(WebRequestError::Kind::refused,
                                      QStringLiteral("refused address: ") + url.toString());
            }
            try {
                address = co_await checkedAddress(url, deadline);
            } catch (const WebRequestError& e) {
                if (e.kind == WebRequestError::Kind::refused) {
                    qaivDebugWEB(QStringLiteral("⛔ 외부 요청 거부 (로컬 주소로 풀리는 이름): ") +
                                 QString::fromUtf8(e.what()));
                }
                throw;
            }
        }
        response = co_await exchange(request, url, address, deadline);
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
    co_return response;
}

}  // namespace korv
