#pragma once
// Files the media viewer window hands to its owner (an edited picture to
// share) live in a folder of this user only (0700) under the runtime
// location. Names carry a digest of the window's ticket, never the ticket.
#include <QString>

namespace media_staging {
constexpr qint64 kMaxStagedBytes = 67108864;
// The folder, created 0700 when missing; empty when it cannot be made private.
QString folder();
// "korvani_media_" + first 32 hex digits of SHA-256 of the ticket + "_".
QString namePrefix(const QString& bridgeTicket);
// Copies source to a new file of that folder (created exclusively, 0600,
// never through a link); the new path, or empty on failure.
QString stageCopy(const QString& source, const QString& bridgeTicket, qint64 micros);
// Only http(s) addresses on the configured server host are fetched or probed.
bool isServerUrl(const QString& url);
// A local path is honoured only inside this program's own folders (cache,
// data, staging), links resolved.
bool isProgramFile(const QString& path);
// Removes an edited photo and its private folder once its caller has used it
// (sent, set, dropped). Anything but "<folder>/korv-photo-edit-*/edited.*" is
// left alone; true when the file was removed.
bool removeEditedPhoto(const QString& path);
}  // namespace media_staging
