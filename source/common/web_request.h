#pragma once
// Plain requests to web sites outside the app's own transport (link previews,
// oEmbed endpoints, preview images), over one QNetworkAccessManager.
//
// An outside request only reaches public addresses: the first address and
// every redirect hop must be http(s) and pass the local-address test of link
// detection, and the name must resolve to a public address, which is the one
// connected to (a name cannot be re-pointed between the check and the
// connect). At most 5 redirects are followed, never from https to http.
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

#include "platform/content_decoder.h"

class QNetworkAccessManager;

namespace korv {

using WebHeaderList = QList<QPair<QByteArray, QByteArray>>;

struct WebResponse {
    int statusCode = 0;
    QHash<QByteArray, QByteArray> headers;  // names in lower case
    QByteArray body;                        // content-encoding already undone
    QUrl url;                               // after redirects
    bool truncated = false;                 // cut at the request's bodyCap

    QByteArray header(const QByteArray& lowerCaseName) const {
        return headers.value(lowerCaseName);
    }
    bool hasHeader(const QByteArray& lowerCaseName) const {
        return headers.contains(lowerCaseName);
    }
};

// The request could not be made or gave no HTTP answer: a refused address,
// a network error, a time-out, an undecodable content-encoding or a body that
// inflated past its decode limit.
struct WebRequestError : std::runtime_error {
    enum class Kind { refused, network, timeout, encoding, tooLarge };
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
    // Set: reading stops after this many (decoded) body bytes and the answer
    // keeps what came.
    std::optional<qint64> bodyCap;
    // How far a body whose coding we undo may inflate.
    DecodeLimit decodeLimit;
};

inline constexpr int kMaxWebRedirects = 5;

// Whether an outside request may go to this address, judged by its name.
// Loopback hosts pass only under the test allowance below.
bool isReachableOutsideAddress(const QUrl& url);

// Lets outside requests reach loopback hosts and addresses, so that tests can
// serve pages from a local server. Tests only: nothing else sets it.
void allowLoopbackOutsideRequestsForTesting(bool allowed);

// Sends the request; an HTTP answer of any status is a response. Throws
// WebRequestError otherwise.
QCoro::Task<WebResponse> sendWebRequest(WebRequest request);

// The manager every web request of this process goes through.
QNetworkAccessManager& webNetworkAccessManager();

}  // namespace korv
