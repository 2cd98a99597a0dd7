#pragma once
// Saving all pictures of a message (or an image bundle) into a folder the
// user picks, under generated time-stamped names, while a "downloading" card
// is shown. Downloads run one after another; a failed one is logged and
// skipped. No file is opened or revealed afterwards.
//
// Callers (room context menu, media viewer):
//   QList<BatchImageFile> files;
//   for (const auto& a : attachments) files.append(BatchImageFile::fromAttachment(a));
//   const int saved = co_await media_batch_download::saveImageBatchToDevice(
//       widget, files, media_batch_download::nameSuffixFor(senderDisplayName));
#include <QDateTime>
#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

#include "common/korv_json_fwd.h"

class QWidget;

struct BatchImageFile {
    QString file;  // download URL; empty when the attachment has none
    bool isGif = false;

    // "file" as text; GIF when "infomation" is a map whose "extension" is gif in any case.
    static BatchImageFile fromAttachment(const korv::Json& attachment);
};

namespace media_batch_download {

// Stall limits of one download: no answer within the first, no data within the second.
inline constexpr int kConnectTimeoutSeconds = 15;
inline constexpr int kReceiveTimeoutSeconds = 60;

// "_[name]", or "" for an empty name.
QString nameSuffixFor(const QString& senderDisplayName);
// yyyyMMdd_HHmm of the local time.
QString timeStampOf(const QDateTime& localTime);
// "Korvani" + suffix + "_" + (index+1) + "_" + stamp + "_" + (serialBase+index) + ".gif"/".jpg", sanitised.
QString fileNameOf(int index, const QString& nameSuffix, const QString& stamp, qint64 serialBase, bool isGif);

// The number of pictures written (0 for an empty list, a cancelled folder
// choice or when every download failed). A name already taken in the folder
// gets a " (n)" suffix; nothing is overwritten.
QCoro::Task<int> saveImageBatchToDevice(QWidget* context, QList<BatchImageFile> files, QString nameSuffix);

}  // namespace media_batch_download
