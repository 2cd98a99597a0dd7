#include "lib_data/transfer_helper.h"

#include <stdexcept>

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QMimeDatabase>
#include <QSaveFile>
#include <QSet>
#include <QStandardPaths>
#include <QWidget>

#include "common/debug_log.h"
#include "common/file_name_fit.h"
#include "platform/file_launcher.h"

namespace transfer_helper {

namespace {

QString lastComponent(const QString& path) {
    const qsizetype slash = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return path.mid(slash + 1);
}

// From the last dot of the last path component, dot included, lower case.
QString lowerExtension(const QString& fileName) {
    const QString name = lastComponent(fileName);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot).toLower();
}

bool isReplacedCharacter(QChar c) {
    switch (c.unicode()) {
    case '<':
    case '>':
    case ':':
    case '"':
    case '/':
    case '\\':
    case '|':
    case '?':
    case '*':
        return true;
    default:
        // Control characters have no business in a file name.
        return c.unicode() < 0x20 || c.unicode() == 0x7f;
    }
}

QString hwpMimeType() {
    switch (kHwpMimeVariant) {
    case 1:
        return QStringLiteral("application/vnd.hancom.hwp");
    case 2:
        return QStringLiteral("application/haansofthwp");
    default:
        return QStringLiteral("application/x-hwp");
    }
}

}  // namespace

QString normalizeNFD2NFC(const QString& text) { return text.normalized(QString::NormalizationForm_C); }

QString sanitizeFileName(const QString& name) {
    // Normalise first so that no later step can be undone by it; unpaired
    // surrogates (no valid UTF-8) become U+FFFD.
    QString text = normalizeNFD2NFC(name);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            ++i;
        } else if (c.isSurrogate()) {
            text[i] = QChar(QChar::ReplacementCharacter);
        }
    }
    text.replace(QLatin1Char('\\'), QLatin1Char('/'));
    text = text.mid(text.lastIndexOf(QLatin1Char('/')) + 1);
    // NUL and format characters go before the ".." pass, so ".\0." cannot
    // turn into "..". Format characters (bidirectional controls, zero-width
    // marks) would let a name display as another extension.
    text.remove(QChar(0));
    text = korv::withoutFormatCharacters(text);
    for (QChar& c : text) {
        if (isReplacedCharacter(c)) c = QLatin1Char('_');
    }
    text.replace(QStringLiteral(".."), QStringLiteral("_"));
    QString collapsed;
    collapsed.reserve(text.size());
    for (const QChar c : text) {
        if (c == QLatin1Char('_') && collapsed.endsWith(QLatin1Char('_'))) continue;
        collapsed += c;
    }
    if (collapsed.isEmpty()) return QStringLiteral("file");
    // A lone dot names the folder itself.
    if (collapsed == QLatin1String(".")) return QStringLiteral("_");
    return korv::fitFileName(collapsed);
}

QString fileInFolder(const QString& folder, const QString& name) {
    return QDir(folder).filePath(sanitizeFileName(name));
}

QString mimeTypeFromTable(const QString& fileName) {
    static const QHash<QString, QString> table{
        {".pdf", "application/pdf"},
        {".jpg", "image/jpeg"},
        {".jpeg", "image/jpeg"},
        {".png", "image/png"},
        {".mp4", "video/mp4"},
        {".mp3", "audio/mpeg"},
        {".txt", "text/plain"},
        {".doc", "application/msword"},
        {".dot", "application/msword"},
        {".docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
        {".dotx", "application/vnd.openxmlformats-officedocument.wordprocessingml.template"},
        {".docm", "application/vnd.ms-word.document.macroEnabled.12"},
        {".dotm", "application/vnd.ms-word.template.macroEnabled.12"},
        {".xls", "application/vnd.ms-excel"},
        {".xlt", "application/vnd.ms-excel"},
        {".xla", "application/vnd.ms-excel"},
        {".xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
        {".xltx", "application/vnd.openxmlformats-officedocument.spreadsheetml.template"},
        {".xlsm", "application/vnd.ms-excel.sheet.macroEnabled.12"},
        {".xltm", "application/vnd.ms-excel.template.macroEnabled.12"},
        {".xlam", "application/vnd.ms-excel.addin.macroEnabled.12"},
        {".xlsb", "application/vnd.ms-excel.sheet.binary.macroEnabled.12"},
        {".ppt", "application/vnd.ms-powerpoint"},
        {".pot", "application/vnd.ms-powerpoint"},
        {".pps", "application/vnd.ms-powerpoint"},
        {".ppa", "application/vnd.ms-powerpoint"},
        {".pptx", "application/vnd.openxmlformats-officedocument.presentationml.presentation"},
        {".potx", "application/vnd.openxmlformats-officedocument.presentationml.template"},
        {".ppsx", "application/vnd.openxmlformats-officedocument.presentationml.slideshow"},
        {".ppam", "application/vnd.ms-powerpoint.addin.macroEnabled.12"},
        {".pptm", "application/vnd.ms-powerpoint.presentation.macroEnabled.12"},
        {".potm", "application/vnd.ms-powerpoint.template.macroEnabled.12"},
        {".ppsm", "application/vnd.ms-powerpoint.slideshow.macroEnabled.12"},
        {".zip", "application/zip"},
        {".7z", "application/x-7z-compressed"},
        {".rar", "application/vnd.rar"},
        {".tar", "application/x-tar"},
    };
    const QString ext = lowerExtension(fileName);
    if (ext == QLatin1String(".hwp") || ext == QLatin1String(".hwt") || ext == QLatin1String(".hwpx")) {
        return hwpMimeType();
    }
    return table.value(ext, QStringLiteral("application/octet-stream"));
}

QString getMimeType(const QString& fileName) {
    static const QMimeDatabase registry;
    const QMimeType type = registry.mimeTypeForFile(lastComponent(fileName), QMimeDatabase::MatchExtension);
    if (type.isValid() && !type.isDefault()) return type.name();
    return mimeTypeFromTable(fileName);
}

bool isImage(const QString& extension) {
    static const QSet<QString> images{"jpg", "jpeg", "png", "gif", "bmp", "webp", "tga", "tiff", "sgi", "psd", "dng",
                                      "heic", "heif", "arw", "cr2", "cr3", "nef", "raf", "rw2", "orf", "srw"};
    return images.contains(extension.toLower());
}

bool isArchiveFile(const QString& fileName) {
    static const QSet<QString> archives{".zip", ".rar", ".7z", ".tar", ".gz", ".bz2", ".xz", ".tgz"};
    return archives.contains(lowerExtension(fileName));
}

QCoro::Task<void> revealInFileManager(QString path) { co_await korv::FileLauncher::instance().reveal(path); }

QCoro::Task<bool> SaveFile(QWidget* context, QByteArray bytes, QString fileName) {
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!QDir().mkpath(documents)) throw std::runtime_error("documents folder unavailable");
    const QString target = normalizeNFD2NFC(fileInFolder(documents, fileName));

    QSaveFile file(target);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        throw std::runtime_error("could not write " + target.toStdString() + ": " + file.errorString().toStdString());
    }
    const QString mime = getMimeType(target);
    const QString name = QFileInfo(target).fileName();
    QRect anchor;
    if (QWidget* window = context ? context->window() : nullptr) anchor = QRect(0, 0, window->width(), window->height() / 2);
    try {
        co_await korv::FileLauncher::instance().share(target, mime, name, anchor);
    } catch (const std::exception& e) {
        // The file is saved; only offering it failed.
        qaivDebugTRANSFER(QStringLiteral("share failed: ") + QString::fromUtf8(e.what()));
    }
    qaivDebugTRANSFER(QStringLiteral("파일 저장 위치: ") + target);
    co_return true;
}

}  // namespace transfer_helper
