#pragma once
// The loopback server the client is tested against: plain HTTP and HTTPS on
// free loopback ports, every request recorded, answers scripted per route.
// The HTTPS side presents a certificate of the test CA (test_certificates.h).
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QUrl>
#include <QUrlQuery>

#include "common/korv_json.h"

class QTcpServer;

namespace korvtest {

using HeaderList = QList<QPair<QByteArray, QByteArray>>;

// One part of a multipart/form-data body, as the server parsed it.
struct MultipartField {
    QByteArray name;
    QByteArray filename;     // empty for a plain field
    QByteArray contentType;  // empty when the part gave none
    QByteArray data;
};

struct RecordedRequest {
    int connectionId = 0;
    int indexOnConnection = 0;  // 0 for the first request of its connection
    bool tls = false;
    QByteArray method;
    QByteArray target;  // as sent: path and query (absolute URL when we served as a proxy)
    QString path;       // decoded path without the query
    QUrlQuery query;
    HeaderList headers;  // in order, names as sent
    QByteArray body;     // as received (empty while the server keeps no bodies)
    qint64 bodySize = 0;
    QByteArray bodySha256;  // hex; only while the server keeps no bodies

    // First value of the header, names compared case-insensitively.
    QByteArray header(const QByteArray& name) const;
    bool hasHeader(const QByteArray& name) const;
    korv::Json jsonBody() const;
    // The parts of a multipart/form-data body in order; empty when the body
    // is not one (or its framing is broken).
    QList<MultipartField> multipartFields() const;
    // The first part of that name, or none.
    std::optional<MultipartField> multipartField(const QByteArray& name) const;
};

struct Response {
    enum class Framing { ContentLength, Chunked, CloseDelimited };

    int status = 200;
    QByteArray reason;  // standard text when empty
    HeaderList headers;
    QByteArray body;
    Framing framing = Framing::ContentLength;
    bool gzip = false;       // compress the body and send "Content-Encoding: gzip"
    bool keepAlive = true;   // false: "Connection: close", then close
    std::chrono::milliseconds delayBeforeHead{0};
    // Body bytes go out in pieces of this size, with chunkDelay between them.
    qsizetype pieceSize = 0;
    std::chrono::milliseconds pieceDelay{0};
    // After this many body bytes the server waits stallFor (forever when unset).
    std::optional<qsizetype> stallAfterBytes;
    std::optional<std::chrono::milliseconds> stallFor;
    // Sends this many body bytes (the head announces the full body), then closes.
    std::optional<qsizetype> truncateAfterBytes;
    // Written as it stands in place of an answer built from the fields above
    // (after delayBeforeHead; then closed unless keepAlive).
    std::optional<QByteArray> raw;
    bool closeBeforeHead = false;  // drops the connection without an answer
    bool closeAfterHead = false;   // sends the head only, then closes
    bool abortOnClose = false;     // reset (RST) instead of a graceful close

    Response& header(const QByteArray& name, const QByteArray& value) {
        headers.append({name, value});
        return *this;
    }
    static Response text(const QByteArray& body, int status = 200,
                         const QByteArray& contentType = "text/plain; charset=utf-8");
    static Response json(const korv::Json& body, int status = 200);
    static Response html(const QByteArray& body, const QByteArray& charset = "utf-8", int status = 200);
    static Response redirect(const QByteArray& location, int status = 302);
};

using Handler = std::function<Response(const RecordedRequest&)>;

class LoopbackServer : public QObject {
    Q_OBJECT
public:
    explicit LoopbackServer(QObject* parent = nullptr);
    ~LoopbackServer() override;

    // Listens on 127.0.0.1, plain and TLS, on free ports (or the given ones).
    bool start(quint16 httpPort = 0, quint16 httpsPort = 0);
    void stop();

    quint16 httpPort() const;
    quint16 httpsPort() const;
    QString host() const { return QStringLiteral("127.0.0.1"); }
    // Absolute URL of a path (with optional query) on the TLS or plain side.
    QUrl url(const QString& pathAndQuery, bool tls = true) const;

    // Exact path match, without the query. method "*" matches any method.
    void route(const QByteArray& method, const QString& path, Handler handler);
    void routePrefix(const QByteArray& method, const QString& prefix, Handler handler);
    void setFallback(Handler handler);  // default: 404
    void clearRoutes();

    // While held, new TLS connections are accepted but their handshake waits
    // (a connection set-up that does not finish); release starts them in order.
    void holdTlsHandshakes(bool hold) { _holdHandshakes = hold; }
    void releaseTlsHandshakes();
    int heldHandshakes() const { return static_cast<int>(_heldHandshakes.size()); }

    // Off: request bodies are only counted and hashed, for uploads too large to hold.
    void setKeepBodies(bool keep) { _keepBodies = keep; }

    QList<RecordedRequest> requests() const { return _requests; }
    QList<RecordedRequest> requestsTo(const QString& path) const;
    void clearRequests() { _requests.clear(); }
    int connectionsAccepted() const { return _accepted; }
    int openConnections() const;
    void closeAllConnections();

Q_SIGNALS:
    void requestReceived(const korvtest::RecordedRequest& request);

private:
    class Connection;
    struct Route {
        QByteArray method;
        QString path;
        bool prefix;
        Handler handler;
    };
    Response dispatch(const RecordedRequest& request);
    void accept(qintptr descriptor, bool tls);
    friend class Connection;

    class Listener;
    std::unique_ptr<Listener> _http;
    std::unique_ptr<Listener> _https;
    QList<Route> _routes;
    Handler _fallback;
    QList<RecordedRequest> _requests;
    QList<Connection*> _connections;
    int _accepted = 0;
    bool _holdHandshakes = false;
    bool _keepBodies = true;
    QList<qintptr> _heldHandshakes;  // accepted descriptors, not yet read
};

}  // namespace korvtest
