#include "platform/http_client.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

#include <QHostAddress>
#include <QIODevice>
#include <QPointer>
#include <QSocketNotifier>
#include <QSslSocket>
#include <QTcpSocket>
#include <http_parser.h>

#include "platform/http_header_collector.h"
#include "platform/net_errors.h"

namespace korv::http {

SocketPtr adoptSocket(QTcpSocket* socket) {
    return SocketPtr(socket, [](QTcpSocket* s) {
        s->disconnect();
        s->abort();
        s->deleteLater();
    });
}

ConnectionTask ConnectionTask::failed(std::exception_ptr error) {
    ConnectionTask t;
    t.socket = Completer<SocketPtr>::create();
    t.socket->fail(std::move(error));
    t.cancel = [] {};
    return t;
}

int effectivePort(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return url.port(scheme == QLatin1String("https") ? 443 : scheme == QLatin1String("http") ? 80 : 0);
}

QString connectionKey(const QUrl& url) {
    return url.scheme().toLower() + QStringLiteral("://") + url.host() + QLatin1Char(':') +
           QString::number(effectivePort(url));
}

// ---------------------------------------------------------------------------
// Connecting

namespace {

QString osMessage(int code) { return QString::fromLocal8Bit(std::strerror(code)); }

// One TCP connect: lookup, then the addresses in turn, each with a
// non-blocking connect whose errno is kept.
class TcpConnect : public QObject, public std::enable_shared_from_this<TcpConnect> {
public:
    using Done = std::function<void(int fd, std::exception_ptr error)>;

    TcpConnect(QString host, int port, Done done) : _host(std::move(host)), _port(port), _done(std::move(done)) {}
    ~TcpConnect() override { closeFd(); }

    void start() {
        _selfKeep = shared_from_this();
        QHostAddress literal;
        if (literal.setAddress(_host)) {
            _addresses = {literal.toString()};
            tryNext();
            return;
        }
        auto self = shared_from_this();
        lookupHost(_host, [self](const HostLookupResult& r) { self->looked(r); });
    }

    void cancel() {
        if (_finished) return;
        _cancelled = true;
        finish(-1, std::make_exception_ptr(SocketException(QStringLiteral("Connection attempt cancelled"),
                                                           std::nullopt, _host, _port)));
    }

private:
    void looked(const HostLookupResult& r) {
        if (_finished) return;
        if (r.addresses.isEmpty()) {
            finish(-1, std::make_exception_ptr(SocketException(
                           QStringLiteral("Failed host lookup: '%1'").arg(_host),
                           OsError{r.errorCode, r.errorMessage}, _host, _port)));
            return;
        }
        _addresses = r.addresses;
        tryNext();
    }

    void tryNext() {
        if (_finished) return;
        if (_index >= _addresses.size()) {
            const int code = _lastErrno ? _lastErrno : ECONNREFUSED;
            finish(-1, std::make_exception_ptr(SocketException(osMessage(code), OsError{code, osMessage(code)},
                                                               _lastAddress, _port)));
            return;
        }
        _lastAddress = _addresses[_index++];
        QHostAddress addr(_lastAddress);
        sockaddr_storage ss{};
        socklen_t len = 0;
        if (addr.protocol() == QAbstractSocket::IPv6Protocol) {
            auto* s6 = reinterpret_cast<sockaddr_in6*>(&ss);
            s6->sin6_family = AF_INET6;
            s6->sin6_port = htons(static_cast<uint16_t>(_port));
            const Q_IPV6ADDR a = addr.toIPv6Address();
            std::memcpy(&s6->sin6_addr, &a, sizeof(a));
            len = sizeof(sockaddr_in6);
        } else {
            auto* s4 = reinterpret_cast<sockaddr_in*>(&ss);
            s4->sin_family = AF_INET;
            s4->sin_port = htons(static_cast<uint16_t>(_port));
            s4->sin_addr.s_addr = htonl(addr.toIPv4Address());
            len = sizeof(sockaddr_in);
        }
        _fd = ::socket(ss.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (_fd < 0) {
            _lastErrno = errno;
            tryNext();
            return;
        }
        const int rc = ::connect(_fd, reinterpret_cast<sockaddr*>(&ss), len);
        if (rc == 0) {
            connected();
            return;
        }
        if (errno != EINPROGRESS) {
            _lastErrno = errno;
            closeFd();
            tryNext();
            return;
        }
        _notifier = new QSocketNotifier(_fd, QSocketNotifier::Write, this);
        QObject::connect(_notifier, &QSocketNotifier::activated, this, [this] {
            auto keep = shared_from_this();
            int err = 0;
            socklen_t l = sizeof(err);
            ::getsockopt(_fd, SOL_SOCKET, SO_ERROR, &err, &l);
            dropNotifier();
            if (err == 0) {
                connected();
            } else {
                _lastErrno = err;
                closeFd();
                tryNext();
            }
        });
    }

    void connected() {
        const int fd = _fd;
        _fd = -1;
        int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
        finish(fd, nullptr);
    }

    void finish(int fd, std::exception_ptr error) {
        if (_finished) {
            if (fd >= 0) ::close(fd);
            return;
        }
        _finished = true;
        dropNotifier();
        closeFd();
        auto keep = std::move(_selfKeep);
        auto done = std::move(_done);
        if (done) done(fd, error);
    }

    void dropNotifier() {
        if (_notifier) {
            _notifier->setEnabled(false);
            _notifier->deleteLater();
            _notifier = nullptr;
        }
    }
    void closeFd() {
        dropNotifier();
        if (_fd >= 0) {
            ::close(_fd);
            _fd = -1;
        }
    }

    QString _host;
    int _port;
    Done _done;
    QList<QString> _addresses;
    qsizetype _index = 0;
    QString _lastAddress;
    int _lastErrno = 0;
    int _fd = -1;
    QSocketNotifier* _notifier = nullptr;
    bool _finished = false;
    bool _cancelled = false;
    std::shared_ptr<TcpConnect> _selfKeep;  // alive until finished
};

}  // namespace

ConnectionTask connectTcp(const QString& host, int port) {
    auto out = Completer<SocketPtr>::create();
    auto op = std::make_shared<TcpConnect>(host, port, [out](int fd, std::exception_ptr error) {
        if (error) {
            out->fail(error);
            return;
        }
        auto* socket = new QTcpSocket();
        if (!socket->setSocketDescriptor(fd)) {
            ::close(fd);
            delete socket;
            out->fail(std::make_exception_ptr(SocketException(QStringLiteral("Could not adopt the socket"))));
            return;
        }
        if (!out->complete(adoptSocket(socket))) {
            // Already cancelled: the completer refused it; adoptSocket's deleter ran.
        }
    });
    op->start();
    ConnectionTask task;
    task.socket = out;
    task.cancel = [weak = std::weak_ptr<TcpConnect>(op)] {
        if (auto o = weak.lock()) o->cancel();
    };
    return task;
}

ConnectionTask connectTls(const QString& host, int port) {
    auto out = Completer<SocketPtr>::create();
    struct State {
        std::shared_ptr<TcpConnect> tcp;
        QPointer<QSslSocket> ssl;
        bool cancelled = false;
    };
    auto state = std::make_shared<State>();
    auto failWith = [out, state](std::exception_ptr e) {
        if (state->ssl) {
            state->ssl->disconnect();
            state->ssl->abort();
            state->ssl->deleteLater();
            state->ssl = nullptr;
        }
        out->fail(std::move(e));
    };
    state->tcp = std::make_shared<TcpConnect>(host, port, [out, state, host, port, failWith](int fd, std::exception_ptr error) {
        if (error) {
            out->fail(error);
            return;
        }
        auto* ssl = new QSslSocket();
        state->ssl = ssl;
        if (!ssl->setSocketDescriptor(fd)) {
            ::close(fd);
            failWith(std::make_exception_ptr(SocketException(QStringLiteral("Could not adopt the socket"))));
            return;
        }
        ssl->setPeerVerifyName(host);
        ssl->setPeerVerifyMode(QSslSocket::VerifyPeer);
        QObject::connect(ssl, &QSslSocket::encrypted, ssl, [out, state, ssl] {
            ssl->disconnect(ssl, nullptr, nullptr, nullptr);
            state->ssl = nullptr;
            out->complete(adoptSocket(ssl));
        });
        QObject::connect(ssl, &QSslSocket::sslErrors, ssl, [failWith](const QList<QSslError>& errors) {
            QStringList texts;
            for (const auto& e : errors) texts << e.errorString();
            failWith(std::make_exception_ptr(TlsException(QStringLiteral("Handshake error: ") + texts.join(QStringLiteral("; ")))));
        });
        QObject::connect(ssl, &QAbstractSocket::errorOccurred, ssl, [failWith, ssl, host, port](QAbstractSocket::SocketError e) {
            if (e == QAbstractSocket::SslHandshakeFailedError) {
                failWith(std::make_exception_ptr(TlsException(ssl->errorString())));
            } else {
                failWith(std::make_exception_ptr(SocketException(ssl->errorString(), std::nullopt, host, port)));
            }
        });
        ssl->startClientEncryption();
    });
    state->tcp->start();
    ConnectionTask task;
    task.socket = out;
    task.cancel = [state, failWith, host, port] {
        if (state->cancelled) return;
        state->cancelled = true;
        state->tcp->cancel();
        failWith(std::make_exception_ptr(
            SocketException(QStringLiteral("Connection attempt cancelled"), std::nullopt, host, port)));
    };
    return task;
}

// ---------------------------------------------------------------------------
// Request bodies read while sending

namespace {

// How much of a streamed body may wait in the socket's buffers, and the size
// of one read: a large upload costs about this much memory, not its size.
constexpr qint64 kWriteAhead = 512 * 1024;
constexpr qint64 kReadPiece = 64 * 1024;

// Walks a body's stretches, opening each streamed one when it is reached.
class BodyReader {
public:
    explicit BodyReader(QList<BodySegment> segments) : _segments(std::move(segments)) {}

    // The next piece, at most max bytes; empty at the end. Throws
    // std::runtime_error when a source cannot be read or ends early.
    QByteArray read(qint64 max) {
        while (_index < _segments.size()) {
            const BodySegment& segment = _segments[_index];
            if (!segment.stream) {
                const QByteArray piece = segment.bytes.mid(_offset, max);
                _offset += piece.size();
                if (_offset >= segment.bytes.size()) next();
                if (!piece.isEmpty()) return piece;
                continue;
            }
            if (!_device) {
                _device = segment.stream->open ? segment.stream->open() : nullptr;
                if (!_device || !_device->isOpen()) {
                    throw std::runtime_error(_device ? _device->errorString().toStdString() : "no body source");
                }
            }
            const qint64 left = segment.stream->size - _offset;
            if (left <= 0) {
                next();
                continue;
            }
            const QByteArray piece = _device->read(std::min(max, left));
            if (piece.isEmpty()) {
                // The source is shorter than announced: the declared length can no longer be met.
                throw std::runtime_error(_device->atEnd() ? "body source ended early"
                                                          : _device->errorString().toStdString());
            }
            _offset += piece.size();
            return piece;
        }
        return {};
    }

private:
    void next() {
        ++_index;
        _offset = 0;
        _device.reset();
    }

    QList<BodySegment> _segments;
    qsizetype _index = 0;
    qint64 _offset = 0;
    std::unique_ptr<QIODevice> _device;
};

bool isBodilessStatus(unsigned status) { return (status >= 100 && status < 200) || status == 204 || status == 304; }

}  // namespace

// ---------------------------------------------------------------------------
// One connection: one exchange at a time.

class HttpConnection : public std::enable_shared_from_this<HttpConnection> {
public:
    HttpConnection(SocketPtr socket, QString key, std::weak_ptr<HttpClient> owner)
        : _socket(std::move(socket)), _key(std::move(key)), _owner(std::move(owner)) {
        http_parser_init(&_parser, HTTP_RESPONSE);
        _parser.data = this;
    }

    void attach() {
        std::weak_ptr<HttpConnection> weak = shared_from_this();
        QObject::connect(_socket.get(), &QIODevice::readyRead, _socket.get(), [weak] {
            if (auto c = weak.lock()) c->onReadyRead();
        });
        QObject::connect(_socket.get(), &QAbstractSocket::disconnected, _socket.get(), [weak] {
            if (auto c = weak.lock()) c->onClosed(QAbstractSocket::RemoteHostClosedError);
        });
        QObject::connect(_socket.get(), &QAbstractSocket::errorOccurred, _socket.get(),
                         [weak](QAbstractSocket::SocketError e) {
                             if (auto c = weak.lock()) c->onClosed(e);
                         });
        // A TLS socket reports its plain bytes as written once they are encrypted,
        // which is all at once; what left for the network is the real progress.
        if (auto* tls = qobject_cast<QSslSocket*>(_socket.get())) {
            QObject::connect(tls, &QSslSocket::encryptedBytesWritten, tls, [weak](qint64 n) {
                if (auto c = weak.lock()) c->onBytesWritten(n);
            });
        } else {
            QObject::connect(_socket.get(), &QIODevice::bytesWritten, _socket.get(), [weak](qint64 n) {
                if (auto c = weak.lock()) c->onBytesWritten(n);
            });
        }
    }

    const QString& key() const { return _key; }
    bool isUsable() const {
        return !_dead && _socket && _socket->state() == QAbstractSocket::ConnectedState &&
               _socket->bytesAvailable() == 0;
    }
    bool isBusy() const { return _request != nullptr; }
    quint64 idleGeneration() const { return _idleGeneration; }

    std::shared_ptr<Completer<ResponsePtr>> start(RequestPtr request) {
        _head = Completer<ResponsePtr>::create();
        auto head = _head;
        ++_idleGeneration;
        cancelIdleTimer();
        if (!isUsable()) {
            die(std::make_exception_ptr(
                ClientException(QStringLiteral("Socket closed before request was sent"), request->url)));
            return head;
        }
        _request = std::move(request);
        _headDone = false;
        _messageDone = false;
        _isHead = _request->method == "HEAD";
        _announcedBodyOnBodiless = false;
        _protocolError.clear();
        http_parser_init(&_parser, HTTP_RESPONSE);
        _parser.data = this;
        const QList<BodySegment> segments = _request->bodySegments();
        qint64 bodySize = 0;
        for (const auto& segment : segments) bodySize += segment.size();
        QByteArray wire = serializeHead(*_request, bodySize);
        _written = 0;
        _headSize = wire.size();
        _bodySize = bodySize;
        if (!_request->hasStreamedBody()) {
            for (const auto& segment : segments) wire += segment.bytes;
            _socket->write(wire);
            return head;
        }
        _bodyReader = std::make_unique<BodyReader>(segments);
        _socket->write(wire);
        pumpBody();
        return head;
    }

    void onBytesWritten(qint64 n) {
        if (!_request) return;
        auto keep = shared_from_this();
        if (_request->onSendProgress && _bodySize > 0) {
            _written += n;
            const qint64 sent = std::clamp<qint64>(_written - _headSize, 0, _bodySize);
            _request->onSendProgress(sent, _bodySize);
        }
        pumpBody();
    }

    // Closes the connection; a pending head or body gets the error.
    void die(std::exception_ptr error) {
        if (_dead) return;
        _dead = true;
        auto keep = shared_from_this();
        if (!error) error = std::make_exception_ptr(ClientException(QStringLiteral("Connection closed")));
        if (_head && !_head->isCompleted()) {
            _head->fail(error);
        } else if (_body && !_messageDone) {
            _body->addError(error);
        }
        _request.reset();
        _bodyReader.reset();
        _socket.reset();
        cancelIdleTimer();
        if (auto owner = _owner.lock()) owner->connectionGone(this);
    }

    void setIdleTimer(TimerId id) {
        cancelIdleTimer();
        _idleTimer = id;
    }
    void cancelIdleTimer() {
        if (_idleTimer) Clock::instance().cancel(_idleTimer);
        _idleTimer = 0;
    }

    void abortActive(const QUrl& url) {
        die(std::make_exception_ptr(RequestAbortedException(url)));
    }

private:
    static QByteArray serializeHead(const HttpRequest& r, qint64 bodySize) {
        QByteArray target = r.url.path(QUrl::FullyEncoded).toLatin1();
        if (target.isEmpty()) target = "/";
        if (r.url.hasQuery()) target += '?' + r.url.query(QUrl::FullyEncoded).toLatin1();
        QByteArray out = r.method + ' ' + target + " HTTP/1.1\r\n";
        const int port = effectivePort(r.url);
        const bool defaultPort = port == (r.url.scheme() == QLatin1String("https") ? 443 : 80);
        QByteArray host = r.url.host(QUrl::FullyEncoded).toLatin1();
        if (host.contains(':')) host = '[' + host + ']';
        if (!r.headers.contains("Host")) out += "Host: " + host + (defaultPort ? QByteArray() : ':' + QByteArray::number(port)) + "\r\n";
        for (const auto& [k, v] : r.headers.list()) {
            if (r.multipart && k.compare("Content-Type", Qt::CaseInsensitive) == 0) continue;
            if (k.compare("Content-Length", Qt::CaseInsensitive) == 0) continue;
            out += k + ": " + v + "\r\n";
        }
        if (!r.headers.contains("Accept-Encoding")) out += "Accept-Encoding: gzip\r\n";
        if (!r.headers.contains("User-Agent")) out += "User-Agent: Korvani\r\n";
        if (!r.persistentConnection) out += "Connection: close\r\n";
        if (r.multipart) out += "Content-Type: multipart/form-data; boundary=" + r.multipartBoundary() + "\r\n";
        const bool bodyless = bodySize == 0 && (r.method == "GET" || r.method == "HEAD" || r.method == "DELETE" ||
                                                r.method == "OPTIONS");
        if (!bodyless) out += "Content-Length: " + QByteArray::number(bodySize) + "\r\n";
        out += "\r\n";
        return out;
    }

    qint64 bytesWaitingToLeave() const {
        qint64 n = _socket->bytesToWrite();
        if (const auto* tls = qobject_cast<const QSslSocket*>(_socket.get())) n += tls->encryptedBytesToWrite();
        return n;
    }

    // Keeps the socket's buffers topped up from the body source as bytes leave.
    void pumpBody() {
        while (_bodyReader && !_dead && _socket && bytesWaitingToLeave() < kWriteAhead) {
            QByteArray piece;
            try {
                piece = _bodyReader->read(kReadPiece);
            } catch (const std::exception& e) {
                die(std::make_exception_ptr(ClientException(
                    QStringLiteral("Request body could not be read: ") + QString::fromLocal8Bit(e.what()),
                    _request ? _request->url : QUrl())));
                return;
            }
            if (piece.isEmpty()) {
                _bodyReader.reset();
                return;
            }
            _socket->write(piece);
        }
    }

    static http_parser_settings& settings() {
        static http_parser_settings s = [] {
            http_parser_settings st;
            http_parser_settings_init(&st);
            st.on_message_begin = [](http_parser* p) {
                auto* c = static_cast<HttpConnection*>(p->data);
                c->_reason.clear();
                c->_headerList.clear();
                c->_collector.reset();
                return 0;
            };
            st.on_status = [](http_parser* p, const char* at, size_t len) {
                static_cast<HttpConnection*>(p->data)->_reason.append(at, static_cast<qsizetype>(len));
                return 0;
            };
            st.on_header_field = [](http_parser* p, const char* at, size_t len) {
                static_cast<HttpConnection*>(p->data)->_collector.field(at, len);
                return 0;
            };
            st.on_header_value = [](http_parser* p, const char* at, size_t len) {
                auto* c = static_cast<HttpConnection*>(p->data);
                c->_collector.value(c->_headerList, at, len);
                return 0;
            };
            st.on_headers_complete = [](http_parser* p) {
                auto* c = static_cast<HttpConnection*>(p->data);
                if (p->status_code == 101 || p->upgrade) {
                    // We never ask to switch protocols: whatever follows is not our answer.
                    c->_protocolError = QStringLiteral("Unrequested protocol switch (status %1)").arg(p->status_code);
                    return -1;
                }
                // 1xx, 204 and 304 answers have no body, whatever their headers say
                // (returning 1 tells the parser so).
                const bool announcesBody = (p->flags & F_CHUNKED) ||
                                           (p->content_length > 0 && p->content_length != ULLONG_MAX);
                if (p->status_code >= 100 && p->status_code < 200) {
                    c->_informational = true;
                    return 1;
                }
                c->_informational = false;
                c->_headArrived = true;
                c->_chunks.clear();
                if (isBodilessStatus(p->status_code)) {
                    // Body bytes the server meant to send would be read as the next answer.
                    c->_announcedBodyOnBodiless = announcesBody;
                    return 1;
                }
                return c->_isHead ? 1 : 0;
            };
            st.on_body = [](http_parser* p, const char* at, size_t len) {
                auto* c = static_cast<HttpConnection*>(p->data);
                if (c->_headArrived) c->_chunks.append(QByteArray(at, static_cast<qsizetype>(len)));
                return 0;
            };
            st.on_message_complete = [](http_parser* p) {
                auto* c = static_cast<HttpConnection*>(p->data);
                if (c->_informational) {
                    c->_informational = false;
                    return 0;
                }
                c->_completeArrived = true;
                c->_keepAlive = http_should_keep_alive(p) != 0 && !c->_announcedBodyOnBodiless;
                http_parser_pause(p, 1);  // one message per exchange
                return 0;
            };
            return st;
        }();
        return s;
    }

    void onReadyRead() {
        if (_dead || !_socket) return;
        const QByteArray data = _socket->readAll();
        if (data.isEmpty()) return;
        if (!_request) {
            // Bytes on an idle connection: the peer is not speaking our protocol.
            die(std::make_exception_ptr(HttpProtocolException(QStringLiteral("Unexpected data on an idle connection"))));
            return;
        }
        feed(data.constData(), static_cast<size_t>(data.size()));
    }

    void feed(const char* data, size_t len) {
        auto keep = shared_from_this();
        const size_t n = http_parser_execute(&_parser, &settings(), data, len);
        const auto err = HTTP_PARSER_ERRNO(&_parser);
        const auto url = _request ? _request->url : QUrl();
        if (!_protocolError.isEmpty()) {
            die(std::make_exception_ptr(HttpProtocolException(_protocolError, url)));
            return;
        }
        if (err == HPE_OK && n < len) {
            // The parser stopped short without an error: it will not read the
            // rest, so waiting for more would only run into the deadline.
            die(std::make_exception_ptr(HttpProtocolException(QStringLiteral("Invalid HTTP response: unread bytes"), url)));
            return;
        }
        if (err != HPE_OK && err != HPE_PAUSED) {
            if (len == 0 && !_headDone) {
                die(std::make_exception_ptr(ClientException(
                    QStringLiteral("Connection closed before full header was received"), url)));
            } else if (len == 0) {
                die(std::make_exception_ptr(ClientException(QStringLiteral("Connection closed while receiving data"), url)));
            } else {
                die(std::make_exception_ptr(HttpProtocolException(
                    QStringLiteral("Invalid HTTP response: ") + QString::fromLatin1(http_errno_description(err)), url)));
            }
            return;
        }
        if (err == HPE_PAUSED && n < len && !_dead) {
            // Bytes after the end of the message: not ours to keep.
            _keepAlive = false;
        }
        deliver();
    }

    void deliver() {
        if (_headArrived && !_headDone) {
            _headDone = true;
            _body = ByteStream::create();
            std::weak_ptr<HttpConnection> weak = shared_from_this();
            _body->onCancel = [weak] {
                if (auto c = weak.lock()) {
                    if (!c->_messageDone) c->die(nullptr);
                }
            };
            Headers headers;
            for (const auto& [k, v] : _headerList) headers.add(k, v);
            auto r = std::make_shared<StreamedResponse>();
            r->statusCode = static_cast<int>(_parser.status_code);
            r->reasonPhrase = _reason;
            r->headers = headers;
            bool ok = false;
            const qint64 len = headers.valueOr("Content-Length").trimmed().toLongLong(&ok);
            if (isBodilessStatus(_parser.status_code)) {
                r->contentLength = 0;
            } else if (ok && !headers.contains("Transfer-Encoding")) {
                r->contentLength = len;
            }
            r->isRedirect = r->statusCode >= 300 && r->statusCode < 400 && headers.contains("Location");
            r->persistentConnection = http_should_keep_alive(&_parser) != 0;
            r->request = _request;
            r->stream = _body;
            auto head = _head;
            head->complete(r);
            if (_dead) return;
        }
        if (!_body) return;
        auto body = _body;
        while (!_chunks.isEmpty() && !_dead) body->add(_chunks.takeFirst());
        _chunks.clear();
        if (_completeArrived && !_messageDone && !_dead) {
            _messageDone = true;
            // A body still being sent (the server answered early) leaves the connection unusable.
            const bool reusable = _keepAlive && _request && _request->persistentConnection && !body->isCancelled() &&
                                  !_bodyReader;
            _request.reset();
            _headArrived = false;
            _completeArrived = false;
            if (reusable) {
                if (auto owner = _owner.lock()) owner->connectionIdle(shared_from_this());
            } else {
                die(nullptr);
            }
            body->close();
        }
    }

    void onClosed(QAbstractSocket::SocketError e) {
        if (_dead) return;
        auto keep = shared_from_this();
        if (_request && _socket && _socket->bytesAvailable() > 0) onReadyRead();
        if (_dead) return;
        if (_request && e == QAbstractSocket::RemoteHostClosedError) {
            feed(nullptr, 0);  // end of input: completes a close-delimited body
            if (_dead) return;
            if (_request) {
                die(std::make_exception_ptr(ClientException(
                    _headDone ? QStringLiteral("Connection closed while receiving data")
                              : QStringLiteral("Connection closed before full header was received"),
                    _request->url)));
            } else {
                die(nullptr);
            }
            return;
        }
        if (_request) {
            die(std::make_exception_ptr(SocketException(_socket ? _socket->errorString() : QStringLiteral("Socket error"),
                                                        std::nullopt, _request->url.host(), effectivePort(_request->url))));
            return;
        }
        die(nullptr);
    }

    SocketPtr _socket;
    qint64 _written = 0;
    qint64 _headSize = 0;
    qint64 _bodySize = 0;
    QString _key;
    std::weak_ptr<HttpClient> _owner;
    http_parser _parser{};
    RequestPtr _request;
    std::shared_ptr<Completer<ResponsePtr>> _head;
    ByteStreamPtr _body;
    QByteArray _reason;
    HttpHeaderCollector::List _headerList;
    HttpHeaderCollector _collector;
    QList<QByteArray> _chunks;
    std::unique_ptr<BodyReader> _bodyReader;  // set while a streamed body is being sent
    QString _protocolError;
    bool _announcedBodyOnBodiless = false;
    bool _isHead = false;
    bool _informational = false;
    bool _headArrived = false;
    bool _headDone = false;
    bool _completeArrived = false;
    bool _messageDone = false;
    bool _keepAlive = false;
    bool _dead = false;
    quint64 _idleGeneration = 0;
    TimerId _idleTimer = 0;
};

// ---------------------------------------------------------------------------
// The client

std::shared_ptr<HttpClient> HttpClient::create(HttpClientSettings settings) {
    return std::shared_ptr<HttpClient>(new HttpClient(std::move(settings)));
}

HttpClient::HttpClient(HttpClientSettings settings) : _settings(std::move(settings)) {}

HttpClient::~HttpClient() {
    auto all = std::move(_all);
    _idle.clear();
    for (auto& c : all) c->die(std::make_exception_ptr(ClientException(QStringLiteral("HTTP client closed"))));
}

int HttpClient::idleConnectionCount() const {
    int n = 0;
    for (const auto& [k, list] : _idle) n += static_cast<int>(list.size());
    return n;
}

void HttpClient::close() {
    _closed = true;
    auto all = _all;
    _idle.clear();
    for (auto& c : all) c->die(std::make_exception_ptr(ClientException(QStringLiteral("HTTP client closed"))));
    _all.clear();
}

std::shared_ptr<HttpConnection> HttpClient::takeIdle(const QString& key) {
    auto it = _idle.find(key);
    if (it == _idle.end()) return nullptr;
    auto& list = it->second;
    while (!list.empty()) {
        auto c = list.back();  // the most recently used one is the least likely to be stale
        list.pop_back();
        if (c->isUsable()) return c;
        c->die(nullptr);
    }
    return nullptr;
}

void HttpClient::connectionIdle(const std::shared_ptr<HttpConnection>& connection) {
    if (_closed) {
        connection->die(nullptr);
        return;
    }
    _idle[connection->key()].push_back(connection);
    const quint64 generation = connection->idleGeneration();
    std::weak_ptr<HttpConnection> weak = connection;
    connection->setIdleTimer(Clock::instance().schedule(_settings.idleTimeout, nullptr, [weak, generation] {
        auto c = weak.lock();
        if (c && !c->isBusy() && c->idleGeneration() == generation) c->die(nullptr);
    }));
}

void HttpClient::connectionGone(HttpConnection* connection) {
    auto it = _idle.find(connection->key());
    if (it != _idle.end()) {
        auto& list = it->second;
        list.erase(std::remove_if(list.begin(), list.end(), [&](const auto& c) { return c.get() == connection; }),
                   list.end());
    }
    _all.erase(std::remove_if(_all.begin(), _all.end(), [&](const auto& c) { return c.get() == connection; }),
               _all.end());
}

namespace {

bool sameOrigin(const QUrl& a, const QUrl& b) {
    return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0 &&
           a.host().compare(b.host(), Qt::CaseInsensitive) == 0 && effectivePort(a) == effectivePort(b);
}

}  // namespace

QCoro::Task<ResponsePtr> HttpClient::send(RequestPtr request, TaskContext context) {
    QUrl url = request->url;
    int redirects = 0;
    for (;;) {
        ResponsePtr response = co_await sendOnce(request, url, context);
        const bool follow = request->followRedirects && response->isRedirect &&
                            (request->method == "GET" || request->method == "HEAD") &&
                            redirects < request->maxRedirects;
        if (!follow) co_return response;
        ++redirects;
        response->stream->cancel();
        const QUrl next = url.resolved(QUrl::fromEncoded(response->headers.valueOr("Location")));
        if (url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 &&
            next.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0) {
            throw InsecureRedirectException(url, next);
        }
        url = next;
    }
}

QCoro::Task<ResponsePtr> HttpClient::sendOnce(RequestPtr request, QUrl url, TaskContext context) {
    if (_closed) throw ClientException(QStringLiteral("HTTP request failed. Client is already closed."), url);
    auto self = shared_from_this();
    SignalPtr abort = request->abortTrigger;
    if (abort && abort->isCompleted()) throw RequestAbortedException(url);
    const QString key = connectionKey(url);

    auto connection = takeIdle(key);
    if (!connection) {
        const QString scheme = url.scheme().toLower();
        ConnectionTask task;
        if (_settings.opener) {
            task = _settings.opener(url, std::nullopt, context);
        } else if (scheme == QLatin1String("https")) {
            task = connectTls(url.host(), effectivePort(url));
        } else if (scheme == QLatin1String("http")) {
            task = connectTcp(url.host(), effectivePort(url));
        } else {
            throw ArgumentError(QStringLiteral("Unsupported scheme '%1' in URI %2").arg(scheme, url.toString()));
        }
        // The connection time-out and the abort trigger both cancel the set-up.
        auto gate = Completer<SocketPtr>::create();
        task.socket->onComplete([gate](const Completer<SocketPtr>::Result& r) {
            if (r.index() == 1) {
                if (!gate->complete(std::get<1>(r))) { /* late socket: dropped, closes */ }
            } else {
                gate->fail(std::get<2>(r));
            }
        });
        const auto timer = Clock::instance().schedule(_settings.connectionTimeout, nullptr, [gate, task, url, limit = _settings.connectionTimeout] {
            if (gate->isCompleted()) return;
            task.cancel();
            gate->fail(std::make_exception_ptr(SocketException(
                QStringLiteral("HTTP connection timed out after %1 ms")
                    .arg(std::chrono::duration_cast<std::chrono::milliseconds>(limit).count()),
                std::nullopt, url.host(), effectivePort(url))));
        });
        if (abort) {
            abort->onComplete([gate, task, url](const auto&) {
                if (gate->isCompleted()) return;
                task.cancel();
                gate->fail(std::make_exception_ptr(RequestAbortedException(url)));
            });
        }
        SocketPtr socket;
        try {
            socket = co_await gate->wait();
        } catch (...) {
            Clock::instance().cancel(timer);
            throw;
        }
        Clock::instance().cancel(timer);
        if (_closed) throw ClientException(QStringLiteral("HTTP request failed. Client is already closed."), url);
        connection = std::make_shared<HttpConnection>(std::move(socket), key, self);
        connection->attach();
        _all.push_back(connection);
    }

    auto sendRequest = request;
    if (url != request->url) {
        sendRequest = copyRequest(*request);
        sendRequest->url = url;
        // A redirect to another origin must not carry our credentials there.
        if (!sameOrigin(url, request->url)) {
            for (const char* name : {"Authorization", "Proxy-Authorization", "Cookie", "Host"}) {
                sendRequest->headers.remove(name);
            }
        }
    }
    auto head = connection->start(sendRequest);
    if (abort) {
        std::weak_ptr<HttpConnection> weak = connection;
        abort->onComplete([weak, url](const auto&) {
            if (auto c = weak.lock(); c && c->isBusy()) c->abortActive(url);
        });
    }
    ResponsePtr response = co_await head->wait();
    response->request = request;
    co_return response;
}

}  // namespace korv::http
