#pragma once
// Transport policy of the real-time socket connection: which port it uses.
// The socket service grows the rest of the policy here (connect limits,
// failure bookkeeping).
#include <functional>
#include <optional>

#include <QString>
#include <QtGlobal>

class TravonTransportPolicy {
public:
    using LogSink = std::function<void(const QString&)>;
    explicit TravonTransportPolicy(LogSink log = {}) : _log(std::move(log)) {}

    // The TLS port of the socket server (22320 unless configured otherwise).
    static int tlsPort();
    // The override when it is above 0, else the TLS port.
    int resolveTravonPort(std::optional<qint64> override) const;

private:
    LogSink _log;
};

// The process-wide policy; its log lines go to the SOCKET debug area.
TravonTransportPolicy& travonTransportPolicy();
