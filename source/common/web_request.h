#pragma once
// Plain requests to web sites outside the app's own transport (link previews,
// oEmbed endpoints, preview images), over one QNetworkAccessManager.
//
// An outside request only reaches public addresses: the first address and
// every redirect hop must be http(s) and pass the local-address test of link
// detection; at most 5 redirects are followed, never from https to http.
#include <chrono>
#include <optional>
#include <stdexcept>

#include <qcoro/qcorotask.h>
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

class QNetworkAccessManager;

namespace korv {

using WebHeaderList = QList<QPair<QByteArray, QByteArray>>;

struct WebResponse {
    int statusCode = 0;
    QHash<QByteArray, QByteArray> headers;  // names in lower case
    QByteArray body;                        // content-encoding already undone
    QUrl url;                               // after redirects

    QByteArray header(const QByteArray& lowerCaseName) const {
        return headers.value(lowerCaseName);
    }
    bool hasHeader(const QByteArray& lowerCaseName) const {
        return headers.contains(lowerCaseName);
    }
};

// The request could not be made or gave no HTTP answer: a refused address,
// a network error, a time-out or an undecodable content-encoding.
struct WebRequestError : std::runtime_error {
    enum class Kind { refused, network, timeout, encoding };
    WebRequestError(Kind kind, const QString& what)
        : std::runtime_error(what.toStdString()), kind(kind) {}
    Kind kind;
};

struct WebRequest {
    QByteArray method = "GET";
    QUrl url;
    WebHeaderList headers;  // sent as given, in order
    QByteArray body;
    std::optional<std::chrono::milliseconds> timeout;  // whole exchange; none: no limit
    // Outside site: apply the address checks above. Off only for the app's
    // own configured server.
    bool outside = true;
};

inline constexpr int kMaxWebRedirects = 5;

// Whether an outside request may go to this address. Loopback hosts pass only
// while the developer setting AppSettings::kDevAllowLoopbackFetch is on.
bool isReachableOutsideAddress(const QUrl& url);

// Sends the request; an HTTP answer of any status is a response. Throws
// WebRequestError otherwise.
QCoro::Task<WebResponse> sendWebRequest(WebRequest request);

// The manager every web request of this process goes through.
QNetworkAccessManager& webNetworkAccessManager();

}  // namespace korv
