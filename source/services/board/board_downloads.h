#pragma once
// Bringing an article's attachment to this computer: fetched from the app
// server over TLS only, saved under a sanitised name that never replaces
// another file, then opened when it is a document, image, audio or video and
// otherwise only shown in its folder (a script or program is never started).
#include <functional>
#include <memory>
#include <optional>

#include <QString>
#include <qcoro/qcorotask.h>

#include "common/sink_slot.h"
#include "services/board/board_records.h"

class QWidget;

namespace board {

// A progress dialog the user cannot dismiss, as a download drives it.
class BoardProgressDialog {
public:
    virtual ~BoardProgressDialog() = default;
    virtual void setValue(double value) = 0;  // 0 to 1
    virtual void close() = 0;
};

// How downloads speak to the user; the widgets layer installs the real one.
class BoardDownloadUi : public SinkSlot<BoardDownloadUi> {
public:
    static constexpr const char* kSinkName = "BoardDownloadUi";
    virtual ~BoardDownloadUi() = default;
    // Red notice for 3 seconds at the bottom of the context's window.
    virtual void showError(QWidget* context, const QString& text);
    // Green notice for 2 seconds.
    virtual void showSuccess(QWidget* context, const QString& text);
    // With onCancel the dialog offers a cancel action that calls it.
    virtual std::shared_ptr<BoardProgressDialog> showProgress(QWidget* context, const QString& label,
                                                              std::function<void()> onCancel);
    // Opens a text format in the program's text reader; answers whether it did.
    virtual QCoro::Task<bool> openInTextReader(QWidget* context, QString fileName, QString path);
};

class AttachmentDownloadService {
public:
    // The address of an attachment: its url, else its file path; a path is
    // joined to the base. None for anything but an https address.
    static std::optional<QString> sourceAddress(const Attachment& attachment, const QString& baseUrl);
    // Whether the file may be handed to the desktop's opener.
    static bool mayOpen(const Attachment& attachment);
    // folder + sanitised name, with " (n)" before the extension while taken.
    static QString uniquePath(const QString& folder, const QString& name);
    // Whether the file goes to the PDF route: a .pdf name, or a PDF type on
    // a name that may be opened at all.
    static bool isPdf(const Attachment& attachment);
    // A PDF to the reader (the system's, until the program has its own);
    // a missing or empty file is reported and not opened.
    static QCoro::Task<void> openPdf(QWidget* context, QString path);
    // PDF route, else the text reader, else opens or reveals by the rule
    // above; failures are logged.
    static QCoro::Task<void> openLocal(QWidget* context, Attachment attachment, QString path);

    // Reuses a cached copy longer than 0 bytes, else downloads into the
    // download folder; onSaved gets (file id, path) for a fresh file. Never
    // fails: none after any failure (logged and told to the user).
    static QCoro::Task<std::optional<QString>> downloadSingleFile(
        QWidget* context, Attachment attachment, QString baseUrl, std::optional<QString> cachedPath,
        std::function<void(QString, QString)> onSaved = {});

    // Fetches every attachment into a private temporary folder (one that
    // fails is left out), packs them into one ZIP in the download folder and
    // shows it there; a cached archive that still exists is shown instead.
    // onSaved gets the new archive's path. Progress shows in a dialog. Never
    // fails: none without any file.
    static QCoro::Task<std::optional<QString>> downloadAsZip(QWidget* context, QList<Attachment> attachments,
                                                             QString baseUrl, std::optional<QString> cachedZip,
                                                             QString zipFileName,
                                                             std::function<void(QString)> onSaved = {});
    // Writes the files (path, entry name) into a new archive at target; the
    // files are read while the archive is written, never held whole. Throws.
    // onProgress (any thread) gets the share written, 0 to 1.
    static void writeZip(const QList<QPair<QString, QString>>& files, const QString& target,
                         std::function<void(double)> onProgress = {});
    // The share of a ZIP download: (files done + received / total) / count.
    static double zipProgress(int done, qint64 received, std::optional<qint64> total, int count);

    // The documents folder unless a test set another (empty restores it).
    static QString downloadFolder();
    static void setDownloadFolder(const QString& folder);
};

}  // namespace board
