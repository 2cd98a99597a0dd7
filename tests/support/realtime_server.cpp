#include "support/realtime_server.h"

#include <sys/socket.h>

#include <QPair>
#include <QPointer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTimer>

#include "library_communication/socket_frame_splitter.h"
#include "support/test_certificates.h"

namespace korvtest {

class RealtimeServer::Listener : public QTcpServer {
public:
    Listener(RealtimeServer* owner, bool tls) : _owner(owner), _tls(tls) {}

protected:
    void incomingConnection(qintptr descriptor) override { _owner->accept(descriptor, _tls); }

private:
    RealtimeServer* _owner;
    bool _tls;
};

class RealtimeServer::Connection : public QObject {
public:
    Connection(RealtimeServer* server, QSslSocket* socket, int id, bool tls)
        : server(server),
          socket(socket),
          id(id),
          tls(tls),
          splitter([](const QString&, qsizetype, const QString&) {}, std::chrono::hours(24)) {
        socket->setParent(this);
        connect(socket, &QSslSocket::readyRead, this, [this] { readAvailable(); });
        connect(socket, &QSslSocket::disconnected, this, [this] { gone(); });
        connect(socket, &QAbstractSocket::errorOccurred, this, [this](QAbstractSocket::SocketError) {
            if (!this->socket->isValid() || this->socket->state() == QAbstractSocket::UnconnectedState) gone();
        });
    }

    void readAvailable() {
        if (notReading) return;
        const QByteArray bytes = socket->readAll();
        if (bytes.isEmpty()) return;
        const QString text = decoder.decode(bytes);
        const QStringList frames = splitter.feed(text);
        for (const QString& f : frames) {
            if (closed) return;
            server->onFrame(this, f);
        }
    }

    void write(const QByteArray& bytes) {
        if (closed || bytes.isEmpty()) return;
        if (stalled) {
            held.append(bytes);
            return;
        }
        socket->write(bytes);
    }

    void gone() {
        if (closed) return;
        closed = true;
        server->onGone(this);
        deleteLater();
    }

    RealtimeServer* server;
    QSslSocket* socket;
    int id;
    bool tls;
    QString userCode;
    SocketFrameSplitter splitter;
    Utf8StreamDecoder decoder;
    bool stalled = false;
    bool notReading = false;
    bool closed = false;
    QByteArray held;
};

RealtimeServer::RealtimeServer(QObject* parent) : QObject(parent) {}

RealtimeServer::~RealtimeServer() { stop(); }

bool RealtimeServer::start(quint16 plainPort, quint16 tlsPort) {
    _plain = std::make_unique<Listener>(this, false);
    _tls = std::make_unique<Listener>(this, true);
    return _plain->listen(QHostAddress::LocalHost, plainPort) && _tls->listen(QHostAddress::LocalHost, tlsPort);
}

void RealtimeServer::stop() {
    if (_plain) _plain->close();
    if (_tls) _tls->close();
    const auto conns = _connections;
    for (Connection* c : conns) {
        c->socket->abort();
        c->gone();
    }
    _connections.clear();
}

quint16 RealtimeServer::plainPort() const { return _plain ? _plain->serverPort() : 0; }
quint16 RealtimeServer::tlsPort() const { return _tls ? _tls->serverPort() : 0; }

void RealtimeServer::accept(qintptr descriptor, bool tls) {
    auto* socket = new QSslSocket();
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    if (tls) {
        const auto& certs = testCertificates();
        socket->setLocalCertificate(certs.server);
        socket->setPrivateKey(certs.serverKey);
        socket->setPeerVerifyMode(QSslSocket::VerifyNone);
        socket->startServerEncryption();
    }
    ++_accepted;
    auto* c = new Connection(this, socket, _accepted, tls);
    c->setParent(this);
    _connections.append(c);
    Q_EMIT connectionOpened(c->id);
}

RealtimeServer::Connection* RealtimeServer::find(int id) const {
    for (Connection* c : _connections) {
        if (c->id == id) return c;
    }
    return nullptr;
}

QList<int> RealtimeServer::connections() const {
    QList<int> out;
    for (Connection* c : _connections) out << c->id;
    return out;
}

int RealtimeServer::openConnections() const { return static_cast<int>(_connections.size()); }

int RealtimeServer::lastConnection() const { return _connections.isEmpty() ? -1 : _connections.last()->id; }

bool RealtimeServer::isTls(int connection) const {
    Connection* c = find(connection);
    return c && c->tls;
}

int RealtimeServer::connectionOfUser(const QString& userCode) const {
    for (auto it = _connections.crbegin(); it != _connections.crend(); ++it) {
        if ((*it)->userCode == userCode) return (*it)->id;
    }
    return -1;
}

QList<korv::Json> RealtimeServer::frames(int connection) const {
    QList<korv::Json> out;
    for (const auto& [id, frame] : _frames) {
        if (connection < 0 || id == connection) out << frame;
    }
    return out;
}

korv::Json RealtimeServer::presenceWith(const std::string& description) const {
    for (const korv::Json& f : framesWithCode(QStringLiteral("msc"))) {
        if (f.value("description", "") == description) return f;
    }
    return korv::Json();
}

QList<korv::Json> RealtimeServer::framesWithCode(const QString& connectionCode, int connection) const {
    QList<korv::Json> out;
    const std::string code = connectionCode.toStdString();
    for (const auto& f : frames(connection)) {
        if (f.is_object() && f.value("connectionCode", std::string()) == code) out << f;
    }
    return out;
}

void RealtimeServer::clearReceived() {
    _frames.clear();
    _other.clear();
}

void RealtimeServer::onFrame(Connection* c, const QString& text) {
    if (SocketFrameSplitter::isToken(text)) {
        _other << text;
        return;
    }
    const QByteArray utf8 = text.toUtf8();
    korv::Json frame = korv::Json::parse(utf8.constData(), utf8.constData() + utf8.size(), nullptr, false);
    if (frame.is_discarded() || !frame.is_object()) {
        _other << text;
        return;
    }
    const auto user = frame.find("usercode");
    if (user != frame.end() && user->is_string()) {
        const QString code = QString::fromStdString(user->get<std::string>());
        if (!code.isEmpty() && code != QLatin1String("0")) c->userCode = code;
    }
    _frames.append(qMakePair(c->id, frame));
    const int id = c->id;
    QPointer<Connection> alive(c);
    Q_EMIT frameReceived(id, frame);
    if (_onFrame) _onFrame(id, frame);
    if (!alive) return;

    if (_relayTasks && frame.value("connectionCode", std::string()) == "mts" && frame.contains("receivers") &&
        frame["receivers"].is_array()) {
        korv::Json relayed = frame;
        if (frame.contains("task") && frame["task"].is_object() && frame["task"].contains("taskcode")) {
            relayed["taskcode"] = frame["task"]["taskcode"];
        }
        const QByteArray bytes = QByteArray::fromStdString(relayed.dump());
        QList<Connection*> targets;
        for (const auto& r : frame["receivers"]) {
            if (!r.is_string()) continue;
            const QString receiver = QString::fromStdString(r.get<std::string>());
            for (Connection* other : _connections) {
                if (other != c && other->userCode == receiver && !targets.contains(other)) targets << other;
            }
        }
        for (Connection* t : targets) t->write(bytes);
    }
}

void RealtimeServer::onGone(Connection* c) {
    _connections.removeAll(c);
    Q_EMIT connectionClosed(c->id);
}

void RealtimeServer::sendRaw(int connection, const QByteArray& bytes) {
    if (Connection* c = find(connection)) c->write(bytes);
}

void RealtimeServer::sendFrame(int connection, const korv::Json& frame) {
    sendRaw(connection, QByteArray::fromStdString(frame.dump()));
}

void RealtimeServer::sendInPieces(int connection, const QByteArray& bytes, QList<qsizetype> cuts,
                                  std::chrono::milliseconds gap) {
    Connection* c = find(connection);
    if (!c) return;
    cuts.prepend(0);
    cuts.append(bytes.size());
    QPointer<Connection> target(c);
    auto delay = std::chrono::milliseconds(0);
    for (qsizetype i = 0; i + 1 < cuts.size(); ++i) {
        const QByteArray piece = bytes.mid(cuts[i], cuts[i + 1] - cuts[i]);
        QTimer::singleShot(delay, c, [target, piece] {
            if (!target) return;
            target->write(piece);
            target->socket->flush();
        });
        delay += gap;
    }
}

void RealtimeServer::sendToUser(const QString& userCode, const korv::Json& frame) {
    const int id = connectionOfUser(userCode);
    if (id >= 0) sendFrame(id, frame);
}

void RealtimeServer::stall(int connection, bool on) {
    Connection* c = find(connection);
    if (!c) return;
    c->stalled = on;
    if (!on && !c->held.isEmpty()) c->socket->write(std::exchange(c->held, {}));
}

void RealtimeServer::stopReading(int connection, bool on) {
    Connection* c = find(connection);
    if (!c) return;
    c->notReading = on;
    // A bounded buffer makes the socket stop taking data from the kernel.
    c->socket->setReadBufferSize(on ? 1 : 0);
    // A small kernel window too, so that the client's writes back up soon.
    if (on) c->socket->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 4096);
    if (!on) QTimer::singleShot(0, c, [target = QPointer<Connection>(c)] {
        if (target) target->readAvailable();
    });
}

void RealtimeServer::limitReceiveWindow(int bytes) {
    // Set on the listening sockets: accepted sockets inherit it, and the
    // window scale is chosen from it at the handshake.
    for (Listener* l : {_plain.get(), _tls.get()}) {
        if (!l) continue;
        ::setsockopt(static_cast<int>(l->socketDescriptor()), SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
    }
}

void RealtimeServer::close(int connection) {
    if (Connection* c = find(connection)) {
        c->socket->flush();
        c->socket->disconnectFromHost();
    }
}

void RealtimeServer::abort(int connection) {
    if (Connection* c = find(connection)) {
        c->socket->abort();
        c->gone();
    }
}

void RealtimeServer::halfClose(int connection) {
    if (Connection* c = find(connection)) {
        c->socket->flush();
        ::shutdown(static_cast<int>(c->socket->socketDescriptor()), SHUT_WR);
    }
}

void RealtimeServer::closeAll() {
    for (int id : connections()) close(id);
}

}  // namespace korvtest
