#pragma once
// Box attachments (photos and sketches in answers), stored on the server by
// content hash per group; the temporary PDF canvases of boxes and their place
// in the long-lived file cache; images made safe for the PDF writer.
#include <optional>

#include <QByteArray>
#include <QString>
#include <qcoro/qcorotask.h>

#include "common/korv_json.h"

namespace transfer_helper {

// The server's file hash of the uploaded attachment; none on any failure.
// Images are re-encoded (at most 2048 px, JPEG 88 or PNG) off the UI thread.
QCoro::Task<std::optional<QString>> uploadBoxAttachment(QString path, QString groupCode);
QCoro::Task<std::optional<QString>> uploadBoxAttachmentBytes(QByteArray bytes, QString suffix, QString groupCode);
// Pure, for a worker thread: {"path", "hash"} → the re-encoded file's path.
std::optional<QString> boxTranscodeImageSync(const korv::Json& args);

// Every value placed into a URL is percent-encoded.
QString boxAttachmentFileUrl(const QString& groupCode, const QString& fileHash);
QString boxAttachmentPublicUrl(const QString& imageName);
QString boxCanvasDownloadUrl(const QString& contentCode);

QString boxCanvasTag(const std::optional<QString>& boxCode);
QString boxCanvasTempBaseName(const QString& tag);
// The folder of temporary canvases ("box_canvas" in the temporary directory).
QString boxCanvasTempFolder();
void registerBoxCanvasTemp(const QString& path, const QString& tag);
QCoro::Task<void> sweepBoxCanvasTemp(std::optional<QString> currentTag = std::nullopt);
QCoro::Task<void> seedBoxCanvasCache(QString contentCode, QString localPdfPath);
QCoro::Task<void> evictBoxCanvasCache(QString contentCode);
bool isLiveBoxCanvasTemp(const QString& path);
void clearLiveBoxCanvasTempsForTesting();

// A copy of the image that the PDF writer can embed (no alpha, 8-bit RGB, at
// most 4000 px); none on any failure.
QCoro::Task<std::optional<QString>> ensurePdfSafeImagePath(QString path);
// Pure, for a worker thread: {"path", "key"} → the normalised file's path.
std::optional<QString> pdfNormalizeImageSync(const korv::Json& args);

}  // namespace transfer_helper
