#include "library_widgets/text_attachment/text_attachment_document.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

namespace text_attachment_detail {

bool isHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool isLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

QString decodeUtf16WithBom(const QByteArray& bytes) {
    if (bytes.size() % 2 != 0) throw TextAttachmentException(TextAttachmentDocument::kEncodingKey);
    const bool little = static_cast<unsigned char>(bytes[0]) == 0xFF;
    QString text;
    text.reserve((bytes.size() - 2) / 2);
    for (qsizetype i = 2; i + 1 < bytes.size(); i += 2) {
        const auto a = static_cast<unsigned char>(bytes[i]);
        const auto b = static_cast<unsigned char>(bytes[i + 1]);
        text.append(QChar(static_cast<char16_t>(little ? a + 256 * b : b + 256 * a)));
    }
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i].unicode();
        if (isHighSurrogate(unit)) {
            if (i + 1 >= text.size() || !isLowSurrogate(text[i + 1].unicode()))
                throw TextAttachmentException(TextAttachmentDocument::kEncodingKey);
            ++i;
        } else if (isLowSurrogate(unit)) {
            throw TextAttachmentException(TextAttachmentDocument::kEncodingKey);
        }
    }
    return text;
}

QString decodeUtf8Strict(QByteArray bytes) {
    if (bytes.startsWith("\xEF\xBB\xBF")) bytes.remove(0, 3);
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) throw TextAttachmentException(TextAttachmentDocument::kEncodingKey);
    return text;
}

bool hasForbiddenControl(const QString& text) {
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x20 && u != 0x09 && u != 0x0A && u != 0x0D) return true;
    }
    return false;
}

QStringList cutIntoChunks(const QString& text) {
    QStringList chunks;
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = start + TextAttachmentDocument::kChunkUnits;
        if (end >= text.size()) end = text.size();
        else if (isLowSurrogate(text[end].unicode())) --end;
        chunks.append(text.mid(start, end - start));
        start = end;
    }
    return chunks;
}

}  // namespace text_attachment_detail

QString TextAttachmentDocument::extension(const QString& fileNameOrPath) {
    QString name = fileNameOrPath;
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    name = name.mid(name.lastIndexOf(QLatin1Char('/')) + 1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot + 1).toLower();
}

bool TextAttachmentDocument::supports(const QString& fileNameOrPath) {
    static const QStringList extensions{"md",   "markdown", "txt", "text", "log", "csv", "tsv",
                                        "json", "yaml",     "yml", "xml",  "ini", "conf"};
    return extensions.contains(extension(fileNameOrPath));
}

bool TextAttachmentDocument::isMarkdown(const QString& fileNameOrPath) {
    const QString ext = extension(fileNameOrPath);
    return ext == QLatin1String("md") || ext == QLatin1String("markdown");
}

bool TextAttachmentDocument::hasMermaid(const QString& text) {
    static const QRegularExpression fence(QStringLiteral("(?:`{3,}|~{3,})\\s*mermaid\\b"),
                                          QRegularExpression::CaseInsensitiveOption);
    return fence.match(text).hasMatch();
}

TextAttachmentDocument TextAttachmentDocument::decode(const QByteArray& bytes) {
    using namespace text_attachment_detail;
    if (bytes.size() > kMaxBytes) throw TextAttachmentException(kTooLargeKey);
    const bool utf16Bom = bytes.size() >= 2 && ((static_cast<unsigned char>(bytes[0]) == 0xFF &&
                                                 static_cast<unsigned char>(bytes[1]) == 0xFE) ||
                                                (static_cast<unsigned char>(bytes[0]) == 0xFE &&
                                                 static_cast<unsigned char>(bytes[1]) == 0xFF));
    QString text = utf16Bom ? decodeUtf16WithBom(bytes) : decodeUtf8Strict(bytes);
    // Also what refuses UTF-16 without a mark: its zero bytes are valid UTF-8.
    if (hasForbiddenControl(text)) throw TextAttachmentException(kEncodingKey);
    QStringList chunks = cutIntoChunks(text);
    return TextAttachmentDocument(std::move(text), std::move(chunks));
}

namespace text_attachment_detail {

// Exceptions do not cross QtConcurrent unchanged; the outcome does.
struct ReadOutcome {
    QByteArray bytes;
    bool tooLarge = false;
    QString error;
};

ReadOutcome readAttachmentBytesSync(const QString& path) {
    ReadOutcome out;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        out.error = file.errorString();
        return out;
    }
    if (file.size() > TextAttachmentDocument::kMaxBytes) {
        out.tooLarge = true;
        return out;
    }
    // One byte past the limit, so a file that grew since the check still
    // reaches decode as too large.
    constexpr qint64 kBlock = 64 * 1024;
    while (out.bytes.size() <= TextAttachmentDocument::kMaxBytes) {
        const qint64 want = std::min<qint64>(kBlock, TextAttachmentDocument::kMaxBytes + 1 - out.bytes.size());
        const QByteArray block = file.read(want);
        if (block.isEmpty()) {
            if (file.error() != QFileDevice::NoError) out.error = file.errorString();
            break;
        }
        out.bytes.append(block);
    }
    return out;
}

}  // namespace text_attachment_detail

QCoro::Task<QByteArray> readTextAttachmentBytes(QString path) {
    text_attachment_detail::ReadOutcome out =
        co_await QtConcurrent::run(text_attachment_detail::readAttachmentBytesSync, path);
    if (out.tooLarge) throw TextAttachmentException(TextAttachmentDocument::kTooLargeKey);
    if (!out.error.isEmpty()) throw std::runtime_error(out.error.toStdString());
    co_return std::move(out.bytes);
}
