#pragma once
// Helpers shared by the socket service's source files.
#include <memory>
#include <utility>

#include <QSslSocket>
#include <QString>

#include "common/debug_log.h"
#include "common/korv_json.h"
#include "library_communication/socket_frame_splitter.h"
#include "models/json_read.h"

class KORV_SOCKETSERVICE_PROVIDER;

namespace korv_socket_detail {

namespace jr = korv::json;

// The member's text form; absent or null gives the empty text.
inline QString tx(const korv::Json& obj, std::string_view key) { return jr::textForm(jr::member(obj, key), QString()); }
inline bool has(const korv::Json& obj, std::string_view key) { return jr::member(obj, key) != nullptr; }
inline korv::Json js(const QString& s) { return jr::jtext(s); }
// A map's JSON text for log lines.
QString dumpText(const korv::Json& value);

// The head of a dropped text for a log line: its shape and digits only,
// since it may hold message text.
inline QString logHead(const QString& head) {
    QString out = head;
    for (QChar& c : out) {
        if (c.isLetter() || c.isSurrogate() || c.isMark()) c = QLatin1Char('*');
    }
    return out;
}

QString myCode();
QString myName();
QString myGroupCode();
bool isSubWindow();
int buildNumber();

}  // namespace korv_socket_detail

namespace korv_socket_detail {

// One connection: a socket (TLS or plain), the UTF-8 decoder of its byte
// stream and the frame splitter of its text. Its handlers name it as their
// owner so that events of a replaced link are recognised as stale.
class Link {
public:
    Link(KORV_SOCKETSERVICE_PROVIDER* service, bool tls)
        : _service(service),
          _tls(tls),
          _socket(std::make_unique<QSslSocket>()),
          _splitter([](const QString& reason, qsizetype length, const QString& head) {
              qaivDebugSOCKET(QStringLiteral("[FRAME-DROP] reason=%1 len=%2 head=%3").arg(reason).arg(length).arg(logHead(head)));
          }) {
        static quint64 next = 0;
        _id = ++next;
    }
    ~Link() { destroy(); }

    QSslSocket* socket() const { return _socket.get(); }
    bool tls() const { return _tls; }
    quint64 id() const { return _id; }
    SocketFrameSplitter& splitter() { return _splitter; }

    // The newly readable bytes, decoded; a sequence cut between two reads is
    // decoded whole with the next one.
    QString readDecoded() {
        if (!_socket) return {};
        return _decoder.decode(_socket->readAll());
    }

    void destroy() {
        if (!_socket) return;
        _socket->disconnect();
        _socket->abort();
        _socket.release()->deleteLater();
    }
    bool destroyed() const { return !_socket; }
    // True the first time only: a loss noticed by several paths (a stream
    // error and the write that failed with it) counts once.
    bool takeLoss() { return !std::exchange(_lossCounted, true); }

    KORV_SOCKETSERVICE_PROVIDER* _service;

private:
    bool _tls;
    std::unique_ptr<QSslSocket> _socket;
    Utf8StreamDecoder _decoder;
    SocketFrameSplitter _splitter;
    quint64 _id = 0;
    bool _lossCounted = false;
};

}  // namespace korv_socket_detail
