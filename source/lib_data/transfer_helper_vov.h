#pragma once
// The browser session that one school-homepage system wants before it serves
// board attachments: one session cookie per host, fetched from the site's
// main page, shared by concurrent callers, with a 30-s pause after a failure.
#include <optional>

#include <QByteArray>
#include <QMap>
#include <QString>
#include <qcoro/qcorotask.h>

#include "platform/http_types.h"

namespace transfer_helper {

inline const QString kVovUserAgent =
    QStringLiteral("Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/537.36");

// Whether the URL's host belongs to the school-homepage family (a setting).
bool _isVovHost(const QString& url);
// A board attachment download of the family: http(s), one host label, a
// family suffix, no port (or the configured homepage port when it is not
// 443), then "/boardCnts/fileDown.do".
bool _isVovBoardCntsFileDown(const QString& url);
// Completes when the host has a session, or when none can be had now.
QCoro::Task<void> ensureVovSession(QString url);
QCoro::Task<void> _fetchVovSession(QString host);
void invalidateVovSession(const QString& url);
// The headers for the URL's host; none for other hosts.
std::optional<QMap<QString, QString>> vovRequestHeaders(const QString& url);
QCoro::Task<QMap<QString, QString>> _resolveVovFileDownHeaders(QString url);
// Whether an answer is the site's "invalid access" alert page instead of the file.
bool _isVovAlertResponse(const korv::http::Headers& headers, const QByteArray& body);

// Tests: forget every cookie, pause and pending request.
void resetVovSessionsForTesting();

}  // namespace transfer_helper
