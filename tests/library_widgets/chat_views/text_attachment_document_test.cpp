#include <gtest/gtest.h>

#include <QFile>

#include "library_widgets/text_attachment/text_attachment_document.h"
#include "support/task_runner.h"
#include "support/temp_dir.h"

namespace {

QString decodeFailure(const QByteArray& bytes) {
    try {
        TextAttachmentDocument::decode(bytes);
        return QStringLiteral("(decoded)");
    } catch (const TextAttachmentException& e) {
        return e.key;
    }
}

QByteArray bytesOf(std::initializer_list<int> values) {
    QByteArray out;
    for (int v : values) out.append(static_cast<char>(v));
    return out;
}

void writeFile(const QString& path, qint64 size) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_TRUE(f.resize(size));
    // resize pads with NUL; the text must be valid for the exact-limit case.
    f.seek(0);
    const QByteArray block(1024 * 1024, 'a');
    for (qint64 written = 0; written < size; written += block.size())
        f.write(block.constData(), std::min<qint64>(block.size(), size - written));
}

}  // namespace

TEST(TextAttachmentDocument, ExtensionsSupportAndMarkdownByLastComponent) {
    struct Case {
        const char* name;
        const char* ext;
        bool supported;
        bool markdown;
    };
    const Case cases[] = {
        {"Notes.TXT", "txt", true, false},      {"Plan.MD", "md", true, true},
        {"archive.tar.gz", "gz", false, false}, {"README", "", false, false},
        {"report.", "", false, false},          {".csv", "csv", true, false},
        {"C:\\docs.old\\list.json", "json", true, false},
        {"/home/x.markdown/file", "", false, false},
        {"guide.markdown", "markdown", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TextAttachmentDocument::extension(QString::fromUtf8(c.name)), QString::fromUtf8(c.ext));
        EXPECT_EQ(TextAttachmentDocument::supports(QString::fromUtf8(c.name)), c.supported);
        EXPECT_EQ(TextAttachmentDocument::isMarkdown(QString::fromUtf8(c.name)), c.markdown);
    }
}

TEST(TextAttachmentDocument, DecodesUtf8AndMarkedUtf16AndRefusesEverythingElse) {
    struct Case {
        const char* what;
        QByteArray bytes;
        QString text;  // null: refused with the encoding key
    };
    const Case cases[] = {
        {"utf16 le", bytesOf({0xFF, 0xFE, 0x41, 0x00}), QStringLiteral("A")},
        {"utf16 be", bytesOf({0xFE, 0xFF, 0x00, 0x41}), QStringLiteral("A")},
        {"utf16 pair", bytesOf({0xFF, 0xFE, 0x3D, 0xD8, 0x00, 0xDE}), QString::fromUtf8("\xF0\x9F\x98\x80")},
        {"bom only", bytesOf({0xFF, 0xFE}), QStringLiteral("")},
        {"empty", QByteArray(), QStringLiteral("")},
        {"utf8 bom skipped", QByteArray("\xEF\xBB\xBFhi"), QStringLiteral("hi")},
        {"tab cr lf del", QByteArray("a\tb\r\nc\x7F"), QStringLiteral("a\tb\r\nc\x7F")},
        {"odd utf16", bytesOf({0xFF, 0xFE, 0x41}), QString()},
        {"low surrogate first", bytesOf({0xFF, 0xFE, 0x00, 0xDC, 0x41, 0x00}), QString()},
        {"high surrogate last", bytesOf({0xFF, 0xFE, 0x41, 0x00, 0x3D, 0xD8}), QString()},
        {"high then letter", bytesOf({0xFF, 0xFE, 0x3D, 0xD8, 0x41, 0x00}), QString()},
        {"malformed utf8", bytesOf({0xC3, 0x28}), QString()},
        {"truncated utf8", bytesOf({0x61, 0xE2, 0x82}), QString()},
        {"nul", QByteArray("a\0b", 3), QString()},
        {"form feed", QByteArray("a\x0C"), QString()},
        {"escape", QByteArray("\x1B[31m"), QString()},
        {"control in utf16", bytesOf({0xFF, 0xFE, 0x1B, 0x00}), QString()},
        {"utf16 without mark", bytesOf({0x41, 0x00, 0x42, 0x00}), QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.text.isNull()) {
            EXPECT_EQ(decodeFailure(c.bytes), TextAttachmentDocument::kEncodingKey);
            continue;
        }
        const auto doc = TextAttachmentDocument::decode(c.bytes);
        EXPECT_EQ(doc.text(), c.text);
        EXPECT_EQ(doc.chunks().isEmpty(), c.text.isEmpty());
    }
}

TEST(TextAttachmentDocument, ChunksJoinToTheTextAndKeepSurrogatePairsWhole) {
    const auto tenThousand = TextAttachmentDocument::decode(QByteArray(10000, 'x'));
    ASSERT_EQ(tenThousand.chunks().size(), 3);
    EXPECT_EQ(tenThousand.chunks()[0].size(), 4096);
    EXPECT_EQ(tenThousand.chunks()[1].size(), 4096);
    EXPECT_EQ(tenThousand.chunks()[2].size(), 1808);
    EXPECT_EQ(TextAttachmentDocument::decode(QByteArray(4096, 'x')).chunks().size(), 1);

    // Units 4095 and 4096 (0-based) form a pair: the first chunk stops before it.
    const QByteArray split = QByteArray(4095, 'x') + "\xF0\x9F\x98\x80" + "yz";
    const auto doc = TextAttachmentDocument::decode(split);
    ASSERT_EQ(doc.chunks().size(), 2);
    EXPECT_EQ(doc.chunks()[0].size(), 4095);
    EXPECT_TRUE(doc.chunks()[1].at(0).isHighSurrogate());
    EXPECT_EQ(doc.chunks().join(QString()), doc.text());
}

TEST(TextAttachmentDocument, SizeLimitIsInclusiveForBytesAndFiles) {
    EXPECT_EQ(decodeFailure(QByteArray(TextAttachmentDocument::kMaxBytes + 1, 'a')),
              TextAttachmentDocument::kTooLargeKey);
    korvtest::TempDir dir;
    const QString exact = dir.path() + "/exact.txt";
    const QString over = dir.path() + "/over.txt";
    writeFile(exact, TextAttachmentDocument::kMaxBytes);
    writeFile(over, TextAttachmentDocument::kMaxBytes + 1);

    const QByteArray bytes = korvtest::runTask(readTextAttachmentBytes(exact));
    EXPECT_EQ(bytes.size(), TextAttachmentDocument::kMaxBytes);
    EXPECT_EQ(TextAttachmentDocument::decode(bytes).text().size(), TextAttachmentDocument::kMaxBytes);

    try {
        korvtest::runTask(readTextAttachmentBytes(over));
        ADD_FAILURE() << "an oversized file was read";
    } catch (const TextAttachmentException& e) {
        EXPECT_EQ(e.key, TextAttachmentDocument::kTooLargeKey);
    }
    EXPECT_THROW(korvtest::runTask(readTextAttachmentBytes(dir.path() + "/missing.txt")), std::runtime_error);
}

TEST(TextAttachmentDocument, MermaidFenceAnywhereWithoutRegardToCase) {
    struct Case {
        const char* text;
        bool fence;
    };
    const Case cases[] = {
        {"intro\n```mermaid\ngraph TD\n```", true},
        {"~~~ Mermaid\nA-->B", true},
        {"````MERMAID graph", true},
        {"text ```mermaid inline", true},
        {"``mermaid", false},
        {"```mermaids", false},
        {"```js\nmermaid()\n```", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(TextAttachmentDocument::hasMermaid(QString::fromUtf8(c.text)), c.fence);
    }
}
