#pragma once
// Call signals from every source (socket frames, push messages, the call
// screen) in one vocabulary; the recently cancelled calls; and the socket
// server's own HTTPS address with the developer switch to its plain port.
#include <chrono>
#include <optional>
#include <vector>

#include <QString>
#include <QUrl>
#include <qcoro/qcorotask.h>

#include "common/korv_json_fwd.h"

// "cancel" → "CALL_CANCEL" and so on; other names come back trimmed.
QString normalizeCallSignalName(const std::optional<QString>& name);
// True for the signals on which a ringing screen must close.
bool isCallDismissSignal(const std::optional<QString>& name);
// A copy of the payload with the eleven normalised keys always present as texts.
korv::Json normalizeCallSignalData(const korv::Json& payload);

// Remembers a dismissed call (the last 128, trimmed and lower-cased).
void registerCancelledCall(const QString& callUuid);
bool isCallCancelledRecently(const QString& callUuid);

inline const QString kTravonPortOverrideKey = QStringLiteral("rnd_travon_port_override");

// Address of a request to the socket server: HTTPS on its TLS port, or plain
// HTTP on the developer override port. The plain address is a developer
// setting only: never send a token or other secret to it.
QUrl travonHttpApiUri(const QString& pathWithQuery);
// Port of the socket connection (the override, else the TLS port).
int getActiveTravonPort();
// Developer switch: moves the socket to the server's plain port, and back.
void setActiveTravonPortOverride();
void clearActiveTravonPortOverride();

// The server's state of a call ("ringing", "canceled", ...), or "active" /
// "unreachable" (failOpen false) when it cannot be learned in time. Sends no
// credentials.
QCoro::Task<QString> checkCallStateViaTravon(
    QString callUuid, bool failOpen = true,
    std::chrono::milliseconds timeout = std::chrono::seconds(1));

namespace detail {
// Text form of the first value that is not null and not empty as text.
QString _firstNonEmpty(const std::vector<const korv::Json*>& values);
}  // namespace detail
