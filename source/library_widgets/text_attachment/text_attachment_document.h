#pragma once
// The text reader's non-visual base: which files it takes, reading a file's
// bytes under the size limit, and decoding them strictly (UTF-8, or UTF-16
// with a byte-order mark; no control characters) into a text and its display
// chunks.
#include <stdexcept>

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

// Thrown by decode and readTextAttachmentBytes; key is the label to show.
class TextAttachmentException : public std::runtime_error {
public:
    explicit TextAttachmentException(QString key) : std::runtime_error(key.toStdString()), key(std::move(key)) {}
    QString key;
};

class TextAttachmentDocument {
public:
    static constexpr qint64 kMaxBytes = 8 * 1024 * 1024;
    static constexpr qsizetype kChunkUnits = 4096;
    static inline const QString kTooLargeKey = QStringLiteral("text_reader_too_large");
    static inline const QString kEncodingKey = QStringLiteral("text_reader_encoding");

    // Lower-cased, without the dot, of the last component ("/" or "\"); "" when none.
    static QString extension(const QString& fileNameOrPath);
    static bool supports(const QString& fileNameOrPath);
    static bool isMarkdown(const QString& fileNameOrPath);
    // A fence of 3+ backticks or tildes opened for a mermaid diagram, anywhere.
    static bool hasMermaid(const QString& text);
    // Pure, safe on a worker thread; throws TextAttachmentException.
    static TextAttachmentDocument decode(const QByteArray& bytes);

    const QString& text() const { return _text; }
    const QStringList& chunks() const { return _chunks; }

private:
    TextAttachmentDocument(QString text, QStringList chunks) : _text(std::move(text)), _chunks(std::move(chunks)) {}
    QString _text;
    QStringList _chunks;
};

// Reads at most the limit plus one byte off the UI thread. Throws
// TextAttachmentException (too large, checked before reading) or
// std::runtime_error with the file system's message.
QCoro::Task<QByteArray> readTextAttachmentBytes(QString path);
