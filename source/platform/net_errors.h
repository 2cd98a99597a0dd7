#pragma once
// Errors of the network layer. Transport code tells failures apart by type
// (time-out, socket, TLS, protocol, client) and by the OS error code.
#include <exception>
#include <optional>

#include <QByteArray>
#include <QString>
#include <QUrl>

#include "common/korv_clock.h"

namespace korv {

struct OsError {
    int code = 0;
    QString message;
};

class NetError : public std::exception {
public:
    explicit NetError(QString message) : _message(std::move(message)), _utf8(_message.toUtf8()) {}
    const char* what() const noexcept override { return _utf8.constData(); }
    const QString& message() const { return _message; }
    virtual QString typeName() const = 0;

private:
    QString _message;
    QByteArray _utf8;
};

// A failure of a socket (connect, name lookup, read, write), with the
// operating system's error when one is known.
class SocketException : public NetError {
public:
    explicit SocketException(QString message, std::optional<OsError> os = std::nullopt, QString address = {},
                             int port = 0)
        : NetError(std::move(message)), osError(std::move(os)), address(std::move(address)), port(port) {}
    QString typeName() const override { return QStringLiteral("SocketException"); }
    std::optional<OsError> osError;
    QString address;
    int port = 0;
};

// Certificate or handshake failure of a TLS connection.
class TlsException : public NetError {
public:
    using NetError::NetError;
    QString typeName() const override { return QStringLiteral("HandshakeException"); }
};

class TimeoutException : public NetError {
public:
    explicit TimeoutException(QString message, std::optional<Micros> duration = std::nullopt)
        : NetError(std::move(message)), duration(duration) {}
    QString typeName() const override { return QStringLiteral("TimeoutException"); }
    std::optional<Micros> duration;
};

class ArgumentError : public NetError {
public:
    using NetError::NetError;
    QString typeName() const override { return QStringLiteral("ArgumentError"); }
};

namespace http {

// A failure of the HTTP client itself (connection closed early, bad state).
class ClientException : public NetError {
public:
    explicit ClientException(QString message, QUrl uri = {}) : NetError(std::move(message)), uri(std::move(uri)) {}
    QString typeName() const override { return QStringLiteral("ClientException"); }
    QUrl uri;
};

// The request's abort trigger completed.
class RequestAbortedException : public ClientException {
public:
    explicit RequestAbortedException(QUrl uri)
        : ClientException(QStringLiteral("Request aborted by `abortTrigger`"), std::move(uri)) {}
    QString typeName() const override { return QStringLiteral("RequestAbortedException"); }
};

// The peer spoke something that is not HTTP/1.1.
class HttpProtocolException : public NetError {
public:
    explicit HttpProtocolException(QString message, QUrl uri = {}) : NetError(std::move(message)), uri(std::move(uri)) {}
    QString typeName() const override { return QStringLiteral("HttpException"); }
    QUrl uri;
};

// A redirect from https to an address that is not https: the answer would
// travel unprotected, so it is not followed.
class InsecureRedirectException : public ClientException {
public:
    InsecureRedirectException(const QUrl& from, const QUrl& to)
        : ClientException(QStringLiteral("Redirect from https to a non-https address refused: ") + to.toString(), from),
          location(to) {}
    QString typeName() const override { return QStringLiteral("RedirectException"); }
    QUrl location;
};

// A compressed body inflated past its limit (a small answer that would fill
// the memory); the body is dropped.
class DecodedSizeLimitException : public NetError {
public:
    DecodedSizeLimitException(qint64 limit, qint64 wireBytes)
        : NetError(QStringLiteral("Decompressed body exceeds %1 bytes (%2 bytes received)").arg(limit).arg(wireBytes)),
          limit(limit),
          wireBytes(wireBytes) {}
    QString typeName() const override { return QStringLiteral("DecompressionLimitException"); }
    qint64 limit;
    qint64 wireBytes;
};

}  // namespace http

// The exception of type E inside p, or nullptr. The pointer lives as long as p.
template <class E>
const E* errorAs(const std::exception_ptr& p) {
    if (!p) return nullptr;
    try {
        std::rethrow_exception(p);
    } catch (const E& e) {
        return &e;
    } catch (...) {
        // Another type: the negative answer of this test, not a failure to report.
        return nullptr;
    }
}

// Type name and message of a network error; the plain what() otherwise.
QString errorText(const std::exception_ptr& p);

}  // namespace korv
