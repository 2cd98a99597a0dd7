#pragma once
// The real-time server the socket service is tested against: plain TCP and
// TLS on free loopback ports (TLS with a certificate of the test CA), JSON
// frames and bare tokens back to back in both directions, a registry of
// connections by the user code they announce, and relaying of task signals to
// the connections of their receivers. Knobs cut outgoing data at any byte,
// inject garbage, stall, stop reading, and close, reset or half-close a
// connection.
#include <chrono>
#include <functional>
#include <memory>

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include "common/korv_json.h"

namespace korvtest {

class RealtimeServer : public QObject {
    Q_OBJECT
public:
    explicit RealtimeServer(QObject* parent = nullptr);
    ~RealtimeServer() override;

    bool start(quint16 plainPort = 0, quint16 tlsPort = 0);
    void stop();
    quint16 plainPort() const;
    quint16 tlsPort() const;
    QString host() const { return QStringLiteral("127.0.0.1"); }

    // Open connections in the order they were accepted.
    QList<int> connections() const;
    int connectionsAccepted() const { return _accepted; }
    int openConnections() const;
    // The newest open connection, or -1.
    int lastConnection() const;
    bool isTls(int connection) const;
    // The newest open connection that announced that user code, or -1.
    int connectionOfUser(const QString& userCode) const;

    // JSON frames received (all connections when connection is -1).
    QList<korv::Json> frames(int connection = -1) const;
    QList<korv::Json> framesWithCode(const QString& connectionCode, int connection = -1) const;
    // The first presence signal ("msc") with that description; null when none came.
    korv::Json presenceWith(const std::string& description) const;
    // Everything else the client sent: tokens and text that was no JSON.
    QStringList otherReceived() const { return _other; }
    void clearReceived();

    // Writes bytes as they are (held while the connection is stalled).
    void sendRaw(int connection, const QByteArray& bytes);
    void sendFrame(int connection, const korv::Json& frame);
    // Writes the bytes in pieces cut at the given byte offsets, one piece per
    // turn of the event loop with gap between them, so the client reads them
    // apart (cuts may fall inside UTF-8 sequences).
    void sendInPieces(int connection, const QByteArray& bytes, QList<qsizetype> cuts,
                      std::chrono::milliseconds gap = std::chrono::milliseconds(15));
    void sendToUser(const QString& userCode, const korv::Json& frame);

    // While stalled, outgoing data is held; releasing writes it in order.
    void stall(int connection, bool on);
    // While not reading, the client's data stays in the kernel buffers, so
    // the client's writes stop completing once they are full.
    void stopReading(int connection, bool on);
    // Connections accepted from now on advertise a receive window of about
    // this many bytes from their handshake on, so that a client's writes back
    // up as soon as the server stops reading (a window that already grew
    // cannot shrink, and loopback windows grow to megabytes).
    void limitReceiveWindow(int bytes);
    void close(int connection);      // orderly close
    void abort(int connection);      // reset
    void halfClose(int connection);  // no more data from the server; still reads
    void closeAll();

    // Task signals ("mts") are relayed to every other connection of each of
    // their receivers, with "taskcode" repeated at the top level.
    void setRelayTasks(bool on) { _relayTasks = on; }
    // Called for every JSON frame after it was recorded (scripted answers).
    void setOnFrame(std::function<void(int connection, const korv::Json& frame)> fn) { _onFrame = std::move(fn); }

Q_SIGNALS:
    void frameReceived(int connection, const korv::Json& frame);
    void connectionOpened(int connection);
    void connectionClosed(int connection);

private:
    class Connection;
    class Listener;
    void accept(qintptr descriptor, bool tls);
    void onFrame(Connection* c, const QString& text);
    void onGone(Connection* c);
    Connection* find(int id) const;

    std::unique_ptr<Listener> _plain;
    std::unique_ptr<Listener> _tls;
    QList<Connection*> _connections;
    QList<QPair<int, korv::Json>> _frames;
    QStringList _other;
    int _accepted = 0;
    bool _relayTasks = true;
    std::function<void(int, const korv::Json&)> _onFrame;
};

}  // namespace korvtest
