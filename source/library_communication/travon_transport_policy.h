#pragma once
// Transport policy of the real-time socket connection: which port it uses,
// how long a TLS connect may take, how a connection failure is classified
// and the bookkeeping of TLS failures. The link stays on TLS: failures are
// counted and reported, never answered by a fall-back to plain TCP.
#include <chrono>
#include <functional>
#include <optional>
#include <set>

#include <QString>
#include <QtGlobal>

enum class TravonFailureKind { tls, timeout, connectRefused, socket, networkDown, unrelated };

// "tls", "timeout", "connect-refused", "socket", "network-down", "unrelated".
QString travonFailureShortText(TravonFailureKind kind);
// "TravonFailureKind.<name>".
QString travonFailureKindName(TravonFailureKind kind);

// A failed connect as the policy classifies it.
struct TravonConnectError {
    enum class Type {
        tlsHandshake,    // the TLS handshake failed
        tlsCertificate,  // the peer's certificate was refused
        tlsOther,        // any other TLS failure
        timeout,         // the connect did not finish in time
        socket,          // a socket error (with an OS code where known)
        other,           // not a transport error
    };
    Type type = Type::other;
    QString message;
    std::optional<int> osErrorCode;
    QString osMessage;

    QString toString() const;
};

class TravonTransportPolicy {
public:
    using LogSink = std::function<void(const QString&)>;
    explicit TravonTransportPolicy(LogSink log = {}) : _logSink(std::move(log)) {}

    static constexpr int kReportThreshold = 3;

    // The TLS port of the socket server (22320 unless configured otherwise).
    static int tlsPort();
    // The override when it is above 0, else the TLS port.
    int resolveTravonPort(std::optional<qint64> override) const;
    // A port other than the TLS one is a developer setting: it goes plain
    // only to a loopback host. Every other link is TLS.
    static bool usesTls(const QString& host, int port);

    // 7 s, 15 s after one time-out in a row, 30 s after two or more.
    std::chrono::seconds tlsConnectTimeout() const;
    static std::chrono::seconds timeoutLadder(int consecutiveTimeouts);

    void setNetworkAvailable(bool available);
    bool networkAvailable() const { return _networkAvailable; }

    static TravonFailureKind classifyFailure(const TravonConnectError& error);
    // "handshake", "certificate", else the short text of the kind.
    static QString describeFailure(const TravonConnectError& error);

    void recordTlsFailure(const TravonConnectError& error);
    void recordPlaintextFailure(const TravonConnectError& error) {}
    void recordTlsSuccess();

    // One line for the debug page.
    QString describeState(int port, bool tls) const;

    int tlsFailureCount() const { return _tlsFailureCount; }
    int consecutiveTlsTimeouts() const { return _consecutiveTlsTimeouts; }
    std::optional<TravonFailureKind> lastFailureKind() const { return _lastFailureKind; }
    const std::set<TravonFailureKind>& failureKinds() const { return _failureKinds; }

private:
    void _log(const QString& line) const {
        if (_logSink) _logSink(line);
    }

    LogSink _logSink;
    int _tlsFailureCount = 0;
    int _consecutiveTlsTimeouts = 0;
    bool _networkAvailable = true;
    std::set<TravonFailureKind> _failureKinds;
    std::optional<TravonFailureKind> _lastFailureKind;
};

// The process-wide policy; its log lines go to the SOCKET debug area.
TravonTransportPolicy& travonTransportPolicy();
