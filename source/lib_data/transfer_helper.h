#pragma once
// File names, MIME types and file kinds, and placing files for the user.
// sanitizeFileName is the only road from an outside name (server, other
// users, pickers) to a path: fileInFolder never leaves its folder.
#include <QByteArray>
#include <QString>
#include <qcoro/qcorotask.h>

class QWidget;

namespace transfer_helper {

// The last path component with the characters a file system or a path could
// misread replaced and format characters removed, cut to 255 bytes keeping
// its extension; never empty, never "." or "..".
QString sanitizeFileName(const QString& name);
// folder + "/" + sanitizeFileName(name).
QString fileInFolder(const QString& folder, const QString& name);
// Unicode NFC (decomposed Hangul and accents, as some pickers deliver them).
QString normalizeNFD2NFC(const QString& text);

// The MIME type of a file name or path: the platform's registry first, then
// the table of common office, archive and media types; never empty.
QString getMimeType(const QString& fileName);
// The table alone (also used when the registry does not know the name).
QString mimeTypeFromTable(const QString& fileName);
// Which of the three HWP types the table answers (1, 2, anything else).
inline constexpr int kHwpMimeVariant = 1;

// Extension without its dot, any case.
bool isImage(const QString& extension);
bool isArchiveFile(const QString& fileName);

// Shows the file in the desktop's file manager (or opens its folder).
// Fails when neither can be started.
QCoro::Task<void> revealInFileManager(QString path);

// Writes the bytes to the documents folder under the sanitized name
// (replacing a file of that name) and offers the file for sharing.
QCoro::Task<bool> SaveFile(QWidget* context, QByteArray bytes, QString fileName);

}  // namespace transfer_helper
