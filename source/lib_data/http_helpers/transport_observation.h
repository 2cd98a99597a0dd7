#pragma once
// The record of one exchange of the request client, its log line and its
// report to the board debug overlay.
#include <optional>

#include <QString>

#include "lib_data/http_helpers/body_policies.h"
#include "services/board/board_debug_overlay.h"

namespace korv {

enum class TransportConnection { fresh, connecting, reused, queued, unknown };

struct TransportObservation {
    std::optional<qint64> progressReadBytes;
    std::optional<ProgressReadStop> progressReadStop;
    bool partialBody = false;
    QString route;
    qint64 sentBytes = 0;
    std::optional<qint64> receivedBytes;
    qint64 elapsedMs = 0;
    TransportConnection connection = TransportConnection::unknown;
    int statusCode = 0;
    bool staleReplayed = false;
    qint64 queueWaitMs = 0;
    qint64 setupWaitMs = 0;
    bool noNetwork = false;
    bool migrated = false;
};

QString connectionLabel(TransportConnection connection);
// "1023B", "1.0KB".
QString sizeLabel(qint64 bytes);
QString exchangeLogLine(const TransportObservation& observation, const std::optional<QString>& failureKind);

struct OverlayReport {
    QString label;
    DataCategory category;
};
// Label and data category of a real answer, from the request URL and method.
OverlayReport overlayReportFor(const QString& url, const QByteArray& method);

}  // namespace korv
