#include "support/loopback_server.h"

#include <sys/socket.h>
#include <unistd.h>

#include <deque>

#include <QCryptographicHash>
#include <QPointer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <http_parser.h>

#include "common/gzip.h"
#include "platform/http_header_collector.h"
#include "support/test_certificates.h"

namespace korvtest {

QByteArray RecordedRequest::header(const QByteArray& name) const {
    for (const auto& [k, v] : headers) {
        if (k.compare(name, Qt::CaseInsensitive) == 0) return v;
    }
    return {};
}

bool RecordedRequest::hasHeader(const QByteArray& name) const {
    for (const auto& h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0) return true;
    }
    return false;
}

korv::Json RecordedRequest::jsonBody() const {
    return korv::Json::parse(body.constData(), body.constData() + body.size(), nullptr, false);
}

Response Response::text(const QByteArray& body, int status, const QByteArray& contentType) {
    Response r;
    r.status = status;
    r.body = body;
    r.header("Content-Type", contentType);
    return r;
}

Response Response::json(const korv::Json& body, int status) {
    return text(QByteArray::fromStdString(body.dump()), status, "application/json; charset=utf-8");
}

Response Response::html(const QByteArray& body, const QByteArray& charset, int status) {
    return text(body, status, "text/html; charset=" + charset);
}

Response Response::redirect(const QByteArray& location, int status) {
    Response r;
    r.status = status;
    r.header("Location", location);
    return r;
}

namespace {
QByteArray reasonPhrase(int status) {
    switch (status) {
        case 200: return "OK";
        case 201: return "Created";
        case 204: return "No Content";
        case 206: return "Partial Content";
        case 301: return "Moved Permanently";
        case 302: return "Found";
        case 303: return "See Other";
        case 304: return "Not Modified";
        case 307: return "Temporary Redirect";
        case 308: return "Permanent Redirect";
        case 400: return "Bad Request";
        case 401: return "Unauthorized";
        case 403: return "Forbidden";
        case 404: return "Not Found";
        case 408: return "Request Timeout";
        case 409: return "Conflict";
        case 413: return "Payload Too Large";
        case 429: return "Too Many Requests";
        case 500: return "Internal Server Error";
        case 502: return "Bad Gateway";
        case 503: return "Service Unavailable";
        case 504: return "Gateway Timeout";
        default: return "Status";
    }
}

bool hasHeader(const HeaderList& headers, const QByteArray& name) {
    for (const auto& h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0) return true;
    }
    return false;
}
}  // namespace

class LoopbackServer::Listener : public QTcpServer {
public:
    Listener(LoopbackServer* owner, bool tls) : _owner(owner), _tls(tls) {}

protected:
    void incomingConnection(qintptr descriptor) override { _owner->accept(descriptor, _tls); }

private:
    LoopbackServer* _owner;
    bool _tls;
};

class LoopbackServer::Connection : public QObject {
public:
    Connection(LoopbackServer* server, QTcpSocket* socket, int id, bool tls)
        : _server(server), _socket(socket), _id(id), _tls(tls) {
        socket->setParent(this);
        http_parser_init(&_parser, HTTP_REQUEST);
        _parser.data = this;
        connect(socket, &QTcpSocket::readyRead, this, &Connection::onReadyRead);
        connect(socket, &QTcpSocket::disconnected, this, &Connection::onGone);
        connect(socket, &QAbstractSocket::errorOccurred, this, [this](QAbstractSocket::SocketError e) {
            if (e == QAbstractSocket::RemoteHostClosedError || !_socket->isValid()) onGone();
        });
    }

    void closeNow(bool abort) {
        if (_closing) return;
        _closing = true;
        if (abort) {
            linger0();
            _socket->abort();
            onGone();
            return;
        }
        flushThen([this] {
            _socket->disconnectFromHost();
            QTimer::singleShot(2000, this, [this] { onGone(); });
        });
    }

private:
    struct Step {
        std::chrono::milliseconds delay{0};
        QByteArray data;
        bool waitForever = false;
    };

    static http_parser_settings& settings() {
        static http_parser_settings s = [] {
            http_parser_settings st;
            http_parser_settings_init(&st);
            st.on_message_begin = [](http_parser* p) {
                auto* c = static_cast<Connection*>(p->data);
                c->_current = RecordedRequest{};
                c->_collector.reset();
                c->_bodyHash.reset();
                return 0;
            };
            st.on_url = [](http_parser* p, const char* at, size_t len) {
                static_cast<Connection*>(p->data)->_current.target.append(at, static_cast<qsizetype>(len));
                return 0;
            };
            st.on_header_field = [](http_parser* p, const char* at, size_t len) {
                static_cast<Connection*>(p->data)->_collector.field(at, len);
                return 0;
            };
            st.on_header_value = [](http_parser* p, const char* at, size_t len) {
                auto* c = static_cast<Connection*>(p->data);
                c->_collector.value(c->_current.headers, at, len);
                return 0;
            };
            st.on_body = [](http_parser* p, const char* at, size_t len) {
                auto* c = static_cast<Connection*>(p->data);
                c->_current.bodySize += static_cast<qint64>(len);
                if (c->_server->_keepBodies) {
                    c->_current.body.append(at, static_cast<qsizetype>(len));
                } else {
                    c->_bodyHash.addData(QByteArrayView(at, static_cast<qsizetype>(len)));
                }
                return 0;
            };
            st.on_message_complete = [](http_parser* p) {
                auto* c = static_cast<Connection*>(p->data);
                RecordedRequest& r = c->_current;
                r.method = http_method_str(static_cast<http_method>(p->method));
                r.connectionId = c->_id;
                r.tls = c->_tls;
                r.indexOnConnection = c->_count++;
                if (!c->_server->_keepBodies) r.bodySha256 = c->_bodyHash.result().toHex();
                // Absolute-form targets come from clients that use us as their proxy.
                const QString target = QString::fromLatin1(r.target);
                const QUrl u = target.startsWith(QLatin1Char('/')) ? QUrl(QStringLiteral("http://h") + target)
                                                                   : QUrl(target);
                r.path = u.path(QUrl::FullyDecoded);
                r.query = QUrlQuery(u.query(QUrl::FullyEncoded));
                c->_queue.push_back(std::move(r));
                return 0;
            };
            return st;
        }();
        return s;
    }

    void onReadyRead() {
        const QByteArray data = _socket->readAll();
        const size_t n = http_parser_execute(&_parser, &settings(), data.constData(), static_cast<size_t>(data.size()));
        if (_parser.http_errno != HPE_OK || n != static_cast<size_t>(data.size())) {
            closeNow(true);
            return;
        }
        processNext();
    }

    void onGone() {
        if (_gone) return;
        _gone = true;
        _server->_connections.removeAll(this);
        deleteLater();
    }

    void linger0() {
        const qintptr fd = _socket->socketDescriptor();
        if (fd < 0) return;
        struct linger l {1, 0};
        ::setsockopt(static_cast<int>(fd), SOL_SOCKET, SO_LINGER, &l, sizeof(l));
    }

    void flushThen(std::function<void()> fn) {
        auto* ssl = qobject_cast<QSslSocket*>(_socket);
        const bool pending = _socket->bytesToWrite() > 0 || (ssl && ssl->encryptedBytesToWrite() > 0);
        if (!pending || _socket->state() != QAbstractSocket::ConnectedState) {
            fn();
            return;
        }
        _socket->flush();
        QTimer::singleShot(5, this, [this, fn = std::move(fn)]() mutable { flushThen(std::move(fn)); });
    }

    void processNext() {
        if (_busy || _queue.empty() || _closing) return;
        _busy = true;
        RecordedRequest request = std::move(_queue.front());
        _queue.pop_front();
        _server->_requests.append(request);
        Q_EMIT _server->requestReceived(request);
        const Response r = _server->dispatch(request);
        answer(request, r);
    }

    void answer(const RecordedRequest& request, const Response& r) {
        std::deque<Step> steps;
        if (r.closeBeforeHead) {
            steps.push_back(Step{r.delayBeforeHead, {}, false});
            run(std::move(steps), /*closeAfter=*/true, r.abortOnClose);
            return;
        }
        if (r.raw) {
            steps.push_back(Step{r.delayBeforeHead, *r.raw, false});
            run(std::move(steps), !r.keepAlive, r.abortOnClose);
            return;
        }
        const QByteArray body = r.gzip ? korv::gzipCompress(r.body) : r.body;
        const bool chunked = r.framing == Response::Framing::Chunked;
        const bool closeDelimited = r.framing == Response::Framing::CloseDelimited;
        const bool noBody = request.method == "HEAD" || r.status == 204 || r.status == 304;

        QByteArray head = "HTTP/1.1 " + QByteArray::number(r.status) + ' ' +
                          (r.reason.isEmpty() ? reasonPhrase(r.status) : r.reason) + "\r\n";
        for (const auto& [k, v] : r.headers) head += k + ": " + v + "\r\n";
        if (r.gzip && !hasHeader(r.headers, "Content-Encoding")) head += "Content-Encoding: gzip\r\n";
        if (!closeDelimited && !chunked && !hasHeader(r.headers, "Content-Length") && r.status != 204 &&
            r.status != 304) {
            head += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
        }
        if (chunked) head += "Transfer-Encoding: chunked\r\n";
        const bool keepAlive = r.keepAlive && !closeDelimited;
        if (!keepAlive) head += "Connection: close\r\n";
        head += "\r\n";
        steps.push_back(Step{r.delayBeforeHead, head, false});
        if (r.closeAfterHead) {
            run(std::move(steps), true, r.abortOnClose);
            return;
        }
        if (noBody) {
            run(std::move(steps), !keepAlive, r.abortOnClose);
            return;
        }

        const qsizetype end = r.truncateAfterBytes ? std::min(*r.truncateAfterBytes, body.size()) : body.size();
        QList<qsizetype> cuts{0, end};
        if (r.pieceSize > 0) {
            for (qsizetype p = r.pieceSize; p < end; p += r.pieceSize) cuts.append(p);
        }
        if (r.stallAfterBytes && *r.stallAfterBytes <= end) cuts.append(*r.stallAfterBytes);
        std::sort(cuts.begin(), cuts.end());
        cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());

        auto frame = [chunked](const QByteArray& piece) {
            if (!chunked || piece.isEmpty()) return piece;
            return QByteArray::number(piece.size(), 16) + "\r\n" + piece + "\r\n";
        };
        for (qsizetype i = 0; i + 1 < cuts.size() || (i == 0 && cuts.size() == 1); ++i) {
            const qsizetype from = cuts[i];
            const qsizetype to = i + 1 < cuts.size() ? cuts[i + 1] : end;
            Step step;
            if (r.stallAfterBytes && from == *r.stallAfterBytes) {
                if (!r.stallFor) {
                    steps.push_back(Step{{}, {}, true});
                    break;
                }
                step.delay = *r.stallFor;
            } else if (from > 0 && r.pieceSize > 0) {
                step.delay = r.pieceDelay;
            }
            step.data = frame(body.mid(from, to - from));
            steps.push_back(std::move(step));
        }
        if (r.stallAfterBytes && *r.stallAfterBytes == end && !r.stallFor) steps.push_back(Step{{}, {}, true});
        const bool truncated = r.truncateAfterBytes && *r.truncateAfterBytes < body.size();
        if (chunked && !truncated) steps.push_back(Step{{}, "0\r\n\r\n", false});
        run(std::move(steps), truncated || !keepAlive, r.abortOnClose);
    }

    void run(std::deque<Step> steps, bool closeAfter, bool abort) {
        if (_closing) return;
        if (steps.empty()) {
            if (closeAfter) {
                closeNow(abort);
            } else {
                _busy = false;
                processNext();
            }
            return;
        }
        Step step = std::move(steps.front());
        steps.pop_front();
        if (step.waitForever) return;  // the client gives up or the test closes us
        auto go = [this, step, steps = std::move(steps), closeAfter, abort]() mutable {
            if (_closing || _gone) return;
            if (!step.data.isEmpty()) _socket->write(step.data);
            run(std::move(steps), closeAfter, abort);
        };
        if (step.delay.count() > 0) {
            QTimer::singleShot(step.delay, this, std::move(go));
        } else {
            go();
        }
    }

    LoopbackServer* _server;
    QTcpSocket* _socket;
    int _id;
    bool _tls;
    http_parser _parser{};
    RecordedRequest _current;
    korv::http::HttpHeaderCollector _collector;
    QCryptographicHash _bodyHash{QCryptographicHash::Sha256};
    std::deque<RecordedRequest> _queue;
    int _count = 0;
    bool _busy = false;
    bool _closing = false;
    bool _gone = false;
};

LoopbackServer::LoopbackServer(QObject* parent) : QObject(parent) {
    _fallback = [](const RecordedRequest&) { return Response::text("not found", 404); };
}

LoopbackServer::~LoopbackServer() { stop(); }

bool LoopbackServer::start(quint16 httpPort, quint16 httpsPort) {
    _http = std::make_unique<Listener>(this, false);
    _https = std::make_unique<Listener>(this, true);
    return _http->listen(QHostAddress::LocalHost, httpPort) && _https->listen(QHostAddress::LocalHost, httpsPort);
}

void LoopbackServer::stop() {
    for (qintptr fd : std::exchange(_heldHandshakes, {})) ::close(static_cast<int>(fd));
    if (_http) _http->close();
    if (_https) _https->close();
    const auto conns = _connections;
    for (Connection* c : conns) c->closeNow(true);
    _connections.clear();
}

void LoopbackServer::releaseTlsHandshakes() {
    const auto held = std::exchange(_heldHandshakes, {});
    for (qintptr fd : held) accept(fd, true);
}

quint16 LoopbackServer::httpPort() const { return _http ? _http->serverPort() : 0; }
quint16 LoopbackServer::httpsPort() const { return _https ? _https->serverPort() : 0; }

QUrl LoopbackServer::url(const QString& pathAndQuery, bool tls) const {
    return QUrl(QStringLiteral("%1://%2:%3%4")
                    .arg(tls ? QStringLiteral("https") : QStringLiteral("http"), host())
                    .arg(tls ? httpsPort() : this->httpPort())
                    .arg(pathAndQuery));
}

void LoopbackServer::route(const QByteArray& method, const QString& path, Handler handler) {
    _routes.append(Route{method, path, false, std::move(handler)});
}

void LoopbackServer::routePrefix(const QByteArray& method, const QString& prefix, Handler handler) {
    _routes.append(Route{method, prefix, true, std::move(handler)});
}

void LoopbackServer::setFallback(Handler handler) { _fallback = std::move(handler); }

void LoopbackServer::clearRoutes() { _routes.clear(); }

QList<RecordedRequest> LoopbackServer::requestsTo(const QString& path) const {
    QList<RecordedRequest> out;
    for (const auto& r : _requests) {
        if (r.path == path) out.append(r);
    }
    return out;
}

int LoopbackServer::openConnections() const { return static_cast<int>(_connections.size()); }

void LoopbackServer::closeAllConnections() {
    const auto conns = _connections;
    for (Connection* c : conns) c->closeNow(false);
}

Response LoopbackServer::dispatch(const RecordedRequest& request) {
    // The most recently added route wins, so a test can override a default.
    for (auto it = _routes.crbegin(); it != _routes.crend(); ++it) {
        if (it->method != "*" && it->method != request.method) continue;
        const bool match = it->prefix ? request.path.startsWith(it->path) : request.path == it->path;
        if (match) return it->handler(request);
    }
    return _fallback(request);
}

void LoopbackServer::accept(qintptr descriptor, bool tls) {
    if (tls && _holdHandshakes) {
        // The client's hello waits in the kernel until the handshake is released.
        _heldHandshakes.append(descriptor);
        return;
    }
    QTcpSocket* socket = nullptr;
    if (tls) {
        auto* ssl = new QSslSocket();
        if (!ssl->setSocketDescriptor(descriptor)) {
            delete ssl;
            return;
        }
        const auto& certs = testCertificates();
        ssl->setLocalCertificate(certs.server);
        ssl->setPrivateKey(certs.serverKey);
        ssl->setPeerVerifyMode(QSslSocket::VerifyNone);
        ssl->startServerEncryption();
        socket = ssl;
    } else {
        socket = new QTcpSocket();
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
    }
    ++_accepted;
    auto* connection = new Connection(this, socket, _accepted, tls);
    connection->setParent(this);
    _connections.append(connection);
}

}  // namespace korvtest
