#pragma once
// Our HTTP/1.1 client over QTcpSocket/QSslSocket: kept-alive connections that
// it picks from, Content-Length, chunked and close-delimited bodies parsed
// with libhttp-parser, streamed bodies both ways, no decompression, and a
// connection opener hook so that a pool can see and steer every new
// connection. TLS uses the process's trusted roots (platform/tls_trust.h);
// verification is never switched off.
//
// Against a peer that does not play by the rules: 1xx, 204 and 304 answers
// have no body whatever their headers say (and a 204 or 304 that announced
// one leaves its connection unused afterwards); a protocol switch we did not
// ask for, or bytes the parser will not read, fail the exchange at once; a
// redirect from https to anything else is refused.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include <QString>

#include "common/korv_clock.h"
#include "platform/host_lookup.h"
#include "platform/http_types.h"

class QTcpSocket;

namespace korv::http {

using SocketPtr = std::shared_ptr<QTcpSocket>;
// Wraps a connected socket; dropping the last reference closes it.
SocketPtr adoptSocket(QTcpSocket* socket);

// A connection being set up: the socket to come and a cancel action that may
// be called any number of times.
struct ConnectionTask {
    std::shared_ptr<Completer<SocketPtr>> socket;
    std::function<void()> cancel;

    static ConnectionTask failed(std::exception_ptr error);
};

struct ProxyTarget {
    QString host;
    int port = 0;
};

// Called for every new connection, with the context of the request that needs it.
using ConnectionOpener =
    std::function<ConnectionTask(const QUrl& url, const std::optional<ProxyTarget>& proxy, const TaskContext& context)>;

// TCP connect (name lookup, then each address in turn); failures carry the OS error.
ConnectionTask connectTcp(const QString& host, int port);
// TCP connect plus TLS handshake with standard certificate verification.
ConnectionTask connectTls(const QString& host, int port);

struct HttpClientSettings {
    Micros idleTimeout{std::chrono::seconds(60)};
    Micros connectionTimeout{std::chrono::seconds(30)};
    bool autoUncompress = false;  // bodies are passed on as received
    ConnectionOpener opener;      // none: connect directly
};

class HttpConnection;

class HttpClient : public HttpClientBase, public std::enable_shared_from_this<HttpClient> {
public:
    static std::shared_ptr<HttpClient> create(HttpClientSettings settings = {});
    ~HttpClient() override;

    // Waits for the response head; the body follows on the response's stream.
    QCoro::Task<ResponsePtr> send(RequestPtr request, TaskContext context = {}) override;
    // Closes every connection, idle or busy; later sends fail.
    void close() override;

    int idleConnectionCount() const;
    int openConnectionCount() const { return static_cast<int>(_all.size()); }
    const HttpClientSettings& settings() const { return _settings; }

private:
    explicit HttpClient(HttpClientSettings settings);
    friend class HttpConnection;
    QCoro::Task<ResponsePtr> sendOnce(RequestPtr request, QUrl url, TaskContext context);
    std::shared_ptr<HttpConnection> takeIdle(const QString& key);
    void connectionIdle(const std::shared_ptr<HttpConnection>& connection);
    void connectionGone(HttpConnection* connection);

    HttpClientSettings _settings;
    std::map<QString, std::vector<std::shared_ptr<HttpConnection>>> _idle;
    std::vector<std::shared_ptr<HttpConnection>> _all;
    bool _closed = false;
};

using HttpClientPtr = std::shared_ptr<HttpClient>;

// "scheme://host:port" with the effective port.
QString connectionKey(const QUrl& url);
int effectivePort(const QUrl& url);

}  // namespace korv::http
