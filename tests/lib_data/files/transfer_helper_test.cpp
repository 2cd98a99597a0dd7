#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include "lib_data/transfer_helper.h"
#include "platform/file_launcher.h"
#include "support/gtest_qt.h"
#include "support/task_runner.h"
#include "support/temp_dir.h"

using namespace transfer_helper;

namespace {

TEST(SanitizeFileNameTest, KnownNames) {
    const std::vector<std::pair<QString, QString>> cases{
        {"", "file"},
        {"a/b/", "file"},
        {"<>", "_"},
        {"C:\\dir\\x:y?.txt", "x_y_.txt"},
        {"..\\..\\x..y", "x_y"},
        {"a...b", "a_.b"},
        {"report..pdf", "report_pdf"},
        {"../../etc/passwd", "passwd"},
        {"/abs/path/보고서.hwp", "보고서.hwp"},
        {"..", "_"},
        {".", "_"},
        {"C:", "C_"},
        {QStringLiteral("a") + QChar(0) + QStringLiteral("..b"), "a_b"},
        {QStringLiteral(".") + QChar(0) + QStringLiteral("."), "_"},
        {"tab\tname\n.txt", "tab_name_.txt"},
        {"a__b", "a_b"},
        {" spaced name .txt", " spaced name .txt"},
    };
    for (const auto& [input, expected] : cases) EXPECT_EQ(sanitizeFileName(input), expected) << input.toStdString();

    // Decomposed Hangul (as some pickers deliver it) comes back composed.
    const QString nfd = QStringLiteral("한글.txt").normalized(QString::NormalizationForm_D);
    ASSERT_NE(nfd, QStringLiteral("한글.txt"));
    EXPECT_EQ(sanitizeFileName(nfd), QStringLiteral("한글.txt"));
    EXPECT_EQ(sanitizeFileName(QString(QChar(0xD800)) + QStringLiteral("x")), QString(QChar(0xFFFD)) + QStringLiteral("x"));
}

// Names from outside are cut to what a file system takes (255 bytes of UTF-8)
// between two characters, keep their extension, and lose every format
// character that could make them display as something else.
TEST(SanitizeFileNameTest, LongAndInvisibleNames) {
    const auto rep = [](const QString& s, int n) { return s.repeated(n); };
    const QString smile = QString::fromUcs4(U"\U0001F600");                 // 4 bytes, a surrogate pair
    const QString thumb = QString::fromUcs4(U"\U0001F44D\U0001F3FD");       // one character of two code points
    const QString underlined = QStringLiteral("a\u0332");                     // a letter and its combining mark
    const struct {
        const char* what;
        QString in;
        QString out;
    } cases[] = {
        {"Korean", rep("가", 100) + ".hwp", rep("가", 83) + ".hwp"},
        {"emoji", rep(smile, 70) + ".png", rep(smile, 62) + ".png"},
        {"emoji with modifier", rep(thumb, 40) + ".jpg", rep(thumb, 31) + ".jpg"},
        {"combining marks", rep(underlined, 100) + ".txt", rep(underlined, 83) + ".txt"},
        {"no extension", rep("n", 300), rep("n", 255)},
        {"255 bytes stay", rep("가", 84) + ".pd", rep("가", 84) + ".pd"},
        {"256 bytes", rep("가", 84) + ".pdf", rep("가", 83) + ".pdf"},
        {"a blank is no extension", rep("a", 300) + ".my notes", rep("a", 255)},
        {"cut before a dot", rep("x", 250) + ".yyyy.pdf", rep("x", 250) + ".pdf"},
        {"right-to-left override", QStringLiteral("photo\u202Egpj.exe"), "photogpj.exe"},
        {"isolates", QStringLiteral("report\u2066.pdf\u2069.exe"), "report.pdf.exe"},
        {"zero-width marks", QStringLiteral("in\u200Bvoi\u200Dce\uFEFF\u00AD.pdf"), "invoice.pdf"},
        {"format character beyond the BMP", QString::fromUcs4(U"a\U000E0041b.txt"), "ab.txt"},
        {"hidden dot pair", QStringLiteral("x.\u200B.y"), "x_y"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString safe = sanitizeFileName(c.in);
        EXPECT_EQ(safe, c.out);
        EXPECT_LE(safe.toUtf8().size(), 255);
        EXPECT_TRUE(safe.isValidUtf16());
        for (const char32_t u : safe.toUcs4()) EXPECT_NE(QChar::category(u), QChar::Other_Format);
    }
}

TEST(SanitizeFileNameTest, NoNameLeavesItsFolder) {
    korvtest::TempDir dir;
    const QString folder = QDir(dir.path()).canonicalPath();
    const QStringList pieces{"..", ".", "/", "\\", QString(QChar(0)), "a", ":", "C", "\x1f"};
    // Every name of up to four pieces.
    std::vector<QString> names{QString()};
    for (int len = 0; len < 4; ++len) {
        std::vector<QString> next;
        for (const QString& n : names) {
            for (const QString& p : pieces) next.push_back(n + p);
        }
        names.insert(names.end(), next.begin(), next.end());
        if (names.size() > 8000) break;
    }
    for (const QString& name : names) {
        const QString safe = sanitizeFileName(name);
        ASSERT_FALSE(safe.isEmpty());
        ASSERT_NE(safe, ".");
        ASSERT_NE(safe, "..");
        for (const QChar c : safe) ASSERT_TRUE(c.unicode() >= 0x20 && c != '/' && c != '\\') << name.toStdString();
        const QFileInfo target(fileInFolder(folder, name));
        ASSERT_EQ(QDir::cleanPath(target.absolutePath()), folder) << name.toStdString();
        ASSERT_EQ(QDir::cleanPath(target.absoluteFilePath()), folder + QLatin1Char('/') + safe);
    }
}

TEST(FileKindTest, MimeTypesImagesAndArchives) {
    EXPECT_EQ(getMimeType("/x/Report.PDF"), "application/pdf");
    EXPECT_EQ(getMimeType("x.qqzzyy"), "application/octet-stream");
    const std::vector<std::pair<QString, QString>> table{
        {"Report.HWPX", "application/vnd.hancom.hwp"},
        {"a.hwt", "application/vnd.hancom.hwp"},
        {"a.docm", "application/vnd.ms-word.document.macroEnabled.12"},
        {"a.XLSB", "application/vnd.ms-excel.sheet.binary.macroEnabled.12"},
        {"a.ppsm", "application/vnd.ms-powerpoint.slideshow.macroEnabled.12"},
        {"a.7z", "application/x-7z-compressed"},
        {"dir.v2/noext", "application/octet-stream"},
    };
    for (const auto& [name, type] : table) EXPECT_EQ(mimeTypeFromTable(name), type) << name.toStdString();

    EXPECT_TRUE(isImage("JPG"));
    EXPECT_TRUE(isImage("srw"));
    EXPECT_FALSE(isImage(".jpg"));
    EXPECT_FALSE(isImage("tif"));
    EXPECT_TRUE(isArchiveFile("backup.TGZ"));
    EXPECT_TRUE(isArchiveFile("a.tar.gz"));
    EXPECT_FALSE(isArchiveFile("README"));
    EXPECT_FALSE(isArchiveFile("zip.d/file"));
}

class RecordingLauncher : public korv::FileLauncher {
public:
    QCoro::Task<void> open(QString path) override {
        calls << "open " + path;
        co_return;
    }
    QCoro::Task<void> reveal(QString path) override {
        calls << "reveal " + path;
        co_return;
    }
    QCoro::Task<void> share(QString path, QString mime, QString subject, QRect) override {
        calls << "share " + path + " " + mime + " " + subject;
        co_return;
    }
    QStringList calls;
};

TEST(SaveFileTest, WritesIntoDocumentsAndOffersTheFile) {
    RecordingLauncher launcher;
    korv::FileLauncher::setInstance(&launcher);
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    EXPECT_TRUE(korvtest::runTask(SaveFile(nullptr, "first", "../../명단..pdf")));
    EXPECT_TRUE(korvtest::runTask(SaveFile(nullptr, "second", "../../명단..pdf")));
    const QString target = documents + QStringLiteral("/명단_pdf");
    QFile file(target);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "second");
    EXPECT_EQ(QDir(documents).entryList(QDir::Files), QStringList{"명단_pdf"});
    EXPECT_EQ(launcher.calls.last(), "share " + target + " application/octet-stream 명단_pdf");

    korvtest::runTask(revealInFileManager(target));
    EXPECT_EQ(launcher.calls.last(), "reveal " + target);
    korv::FileLauncher::setInstance(nullptr);
}

}  // namespace
