#pragma once
// Bringing an article's attachment to this computer: fetched from the app
// server over TLS only, saved under a sanitised name that never replaces
// another file, then opened when it is a document, image, audio or video and
// otherwise only shown in its folder (a script or program is never started).
#include <functional>
#include <optional>

#include <QString>
#include <qcoro/qcorotask.h>

#include "services/board/board_records.h"

namespace board {

class AttachmentDownloadService {
public:
    // The address of an attachment: its url, else its file path; a path is
    // joined to the base. None for anything but an https address.
    static std::optional<QString> sourceAddress(const Attachment& attachment, const QString& baseUrl);
    // Whether the file may be handed to the desktop's opener.
    static bool mayOpen(const Attachment& attachment);
    // folder + sanitised name, with " (n)" before the extension while taken.
    static QString uniquePath(const QString& folder, const QString& name);
    // Opens or reveals, by the rule above; failures are logged.
    static QCoro::Task<void> openLocal(Attachment attachment, QString path);

    // Reuses a cached copy longer than 0 bytes, else downloads into the
    // download folder; onSaved gets (file id, path) for a fresh file. Never
    // fails: none after any failure (logged).
    static QCoro::Task<std::optional<QString>> downloadSingleFile(
        Attachment attachment, QString baseUrl, std::optional<QString> cachedPath,
        std::function<void(QString, QString)> onSaved = {});

    // Fetches every attachment into a private temporary folder (one that
    // fails is left out), packs them into one ZIP in the download folder and
    // shows it there; a cached archive that still exists is shown instead.
    // onSaved gets the new archive's path. Never fails: none without any file.
    static QCoro::Task<std::optional<QString>> downloadAsZip(QList<Attachment> attachments, QString baseUrl,
                                                             std::optional<QString> cachedZip, QString zipFileName,
                                                             std::function<void(QString)> onSaved = {});
    // Writes the files (path, entry name) into a new archive at target; the
    // files are read while the archive is written, never held whole. Throws.
    static void writeZip(const QList<QPair<QString, QString>>& files, const QString& target);

    // The documents folder unless a test set another (empty restores it).
    static QString downloadFolder();
    static void setDownloadFolder(const QString& folder);
};

}  // namespace board
