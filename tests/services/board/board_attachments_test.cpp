// Uploading attachments against the loopback server: a file the server holds
// is attached without its bytes, failures name their step, and hashing reads
// a large file in pieces.
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QFile>
#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <zip.h>

#include "lib_data/board_database_helper.h"
#include "lib_data/localization/korv_localization.h"
#include "lib_data/sqlite/sqlite_database.h"
#include "platform/file_launcher.h"
#include "services/board/board_attachments.h"
#include "services/board/board_downloads.h"
#include "services/board/local_board_data_source.h"
#include "support/board_routes.h"
#include "support/rest_fixture.h"
#include "support/temp_dir.h"

namespace {

class BoardAttachmentTest : public korvtest::RestTest {
protected:
    void SetUp() override {
        korvtest::RestTest::SetUp();
        BoardDatabaseHelper::setStorageDirectory(dir.path());
    }
    void TearDown() override {
        BoardDatabaseHelper::setStorageDirectory(QString());
        korvtest::RestTest::TearDown();
    }
    QString writeFile(const QString& name, const QByteArray& bytes) {
        QFile f(dir.file(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return f.fileName();
    }
    static qint64 peakKiB() {
        QFile status(QStringLiteral("/proc/self/status"));
        if (!status.open(QIODevice::ReadOnly)) return 0;
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').first().toLongLong();
        }
        return 0;
    }

    korvtest::TempDir dir;
    korvtest::BoardRoutes boardServer{rest};
    BoardDatabaseHelper helper;
    board::LocalAttachmentDataSource local{&helper};
    board::RemoteAttachmentDataSource remote;
    board::BoardAttachmentRepositoryImpl repository{&remote, &local};
};

}  // namespace

TEST_F(BoardAttachmentTest, AFileTheServerHoldsIsAttachedWithoutItsBytes) {
    const QString path = writeFile("report.pdf", QByteArray(5000, 'r'));
    const board::Attachment first = run(repository.uploadFile("a1", path, "report.pdf"));
    EXPECT_EQ(boardServer.byteUploads(), 1);
    EXPECT_EQ(first.mimeType, "application/pdf");

    const board::Attachment again = run(repository.uploadFile("a2", path, "copy.pdf"));
    EXPECT_EQ(boardServer.byteUploads(), 1) << "the bytes went a second time";
    EXPECT_EQ(again.fileHash, first.fileHash);
    EXPECT_EQ(again.articleId, "a2");
    // The record is stored locally under its file id.
    auto& db = helper.openNow();
    auto rows = db.prepare("SELECT COUNT(*) FROM BOARD_ATTACHMENTS");
    ASSERT_TRUE(rows.step());
    EXPECT_EQ(rows.int64(0), 1);
}

TEST_F(BoardAttachmentTest, FailuresNameTheirStepAndStoreNothing) {
    const QString path = writeFile("a.txt", "text");
    rest.enqueue(korvtest::BoardRoutes::kRoute, korvtest::Response::json(korv::Json::object(), 201));
    EXPECT_EQ(QString::fromUtf8([&] {
                  try {
                      run(repository.uploadFile("a1", path, "a.txt"));
                  } catch (const std::exception& e) {
                      return std::string(e.what());
                  }
                  return std::string();
              }()),
              QStringLiteral("Error verifying file hash: Exception: Failed to verify file hash: 201"));
    EXPECT_THROW(run(remote.calculateFileHash(dir.file("missing.bin"))), board::BoardError);
    auto& db = helper.openNow();
    auto rows = db.prepare("SELECT COUNT(*) FROM BOARD_ATTACHMENTS");
    ASSERT_TRUE(rows.step());
    EXPECT_EQ(rows.int64(0), 0);
}

TEST_F(BoardAttachmentTest, LargeFileIsHashedInBoundedMemory) {
    const qint64 size = 200LL * 1024 * 1024;
    QFile big(dir.file("big.bin"));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    ASSERT_TRUE(big.resize(size));
    big.close();
    QCryptographicHash expected(QCryptographicHash::Sha256);
    const QByteArray zeros(1 << 20, '\0');
    for (qint64 done = 0; done < size; done += zeros.size()) expected.addData(zeros);

    const qint64 before = peakKiB();
    const QString hash = run(remote.calculateFileHash(big.fileName()));
    EXPECT_EQ(hash, QString::fromLatin1(expected.result().toHex()));
    EXPECT_LT(peakKiB() - before, 64 * 1024) << "hashing held the file in memory";
}

TEST(BoardAttachmentTypes, ImagesAreKnownByTheirExtension) {
    EXPECT_TRUE(board::RemoteAttachmentDataSource::isImageFile("/x/Photo.PNG"));
    EXPECT_FALSE(board::RemoteAttachmentDataSource::isImageFile("/x/Photo.tiff"));
    EXPECT_EQ(board::RemoteAttachmentDataSource::determineMimeType("/x/a.hwp"), "application/octet-stream");
    EXPECT_EQ(board::RemoteAttachmentDataSource::determineFileType("/x/run.sh"), "other");
}

namespace {
class RecordingLauncher : public korv::FileLauncher {
public:
    QCoro::Task<void> open(QString path) override {
        opened << path;
        co_return;
    }
    QCoro::Task<void> reveal(QString path) override {
        revealed << path;
        co_return;
    }
    QCoro::Task<void> share(QString, QString, QString, QRect) override { co_return; }
    QStringList opened;
    QStringList revealed;
};

board::Attachment attachmentNamed(const char* name) {
    board::Attachment a;
    a.fileId = QString::fromLatin1(name);
    a.originalName = QString::fromLatin1(name);
    a.filePath = QStringLiteral("/files/") + QString::fromLatin1(name);
    return a;
}
}  // namespace

namespace {
QString downloadText(const char* key) { return korv_localization::getLocalizedLabel(QString::fromLatin1(key)); }

// Records what a download tells the user; its text reader takes ".txt" files.
class RecordingDownloadUi : public board::BoardDownloadUi {
public:
    class Dialog : public board::BoardProgressDialog {
    public:
        explicit Dialog(RecordingDownloadUi* owner) : _owner(owner) {}
        void setValue(double value) override { _owner->values << value; }
        void close() override { ++_owner->closed; }

    private:
        RecordingDownloadUi* _owner;
    };
    void showError(QWidget*, const QString& text) override { errors << text; }
    void showSuccess(QWidget*, const QString& text) override { successes << text; }
    std::shared_ptr<board::BoardProgressDialog> showProgress(QWidget*, const QString& label,
                                                              std::function<void()> onCancel) override {
        dialogs << label;
        cancel = std::move(onCancel);
        if (cancelAtOnce && cancel) cancel();
        return std::make_shared<Dialog>(this);
    }
    QCoro::Task<bool> openInTextReader(QWidget*, QString name, QString path) override {
        if (!name.endsWith(QLatin1String(".txt"))) co_return false;
        read << path;
        co_return true;
    }
    QStringList errors, successes, dialogs, read;
    QList<double> values;
    int closed = 0;
    std::function<void()> cancel;
    bool cancelAtOnce = false;
};

struct InstalledDownloadUi {
    InstalledDownloadUi() { board::BoardDownloadUi::install(&ui); }
    ~InstalledDownloadUi() { board::BoardDownloadUi::install(nullptr); }
    RecordingDownloadUi ui;
};
}  // namespace

TEST_F(BoardAttachmentTest, EachKindOfFileGoesToItsReader) {
    RecordingLauncher launcher;
    korv::FileLauncher::setInstance(&launcher);
    InstalledDownloadUi installed;
    const QString base = board::ApiConfig::current().baseUrl();
    struct Case {
        const char* name;
        const char* mimeType;
        const char* route;  // "opened", "read" or "revealed"
    } cases[] = {
        {"Report.PDF", "application/octet-stream", "opened"},
        {"scan", "application/pdf", "revealed"},  // a PDF type does not make an unknown file openable
        {"notes.txt", "text/plain", "read"},
        {"paper.docx", "", "opened"},
        {"tool.exe", "application/pdf", "revealed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        launcher.opened.clear();
        launcher.revealed.clear();
        installed.ui.read.clear();
        board::Attachment a = attachmentNamed(c.name);
        a.mimeType = QString::fromLatin1(c.mimeType);
        // A cached copy of 1 byte is used without a download.
        const QString cached = writeFile(QString::fromLatin1(c.name), "x");
        EXPECT_EQ(run(board::AttachmentDownloadService::downloadSingleFile(nullptr, a, base, cached)), cached);
        const QStringList none;
        const QString route = QString::fromLatin1(c.route);
        EXPECT_EQ(launcher.opened, route == "opened" ? QStringList{cached} : none);
        EXPECT_EQ(installed.ui.read, route == "read" ? QStringList{cached} : none);
        EXPECT_EQ(launcher.revealed, route == "revealed" ? QStringList{cached} : none);
    }
    EXPECT_TRUE(installed.ui.errors.isEmpty());
    korv::FileLauncher::setInstance(nullptr);
}

TEST_F(BoardAttachmentTest, EmptyCopiesAreFetchedAgainAndFailuresAreTold) {
    RecordingLauncher launcher;
    korv::FileLauncher::setInstance(&launcher);
    InstalledDownloadUi installed;
    board::AttachmentDownloadService::setDownloadFolder(dir.file("downloads"));
    boardServer.putFile("a.png", "png-bytes");
    const QString base = board::ApiConfig::current().baseUrl();

    const QString empty = writeFile("old.png", "");
    QStringList saved;
    const auto fresh = run(board::AttachmentDownloadService::downloadSingleFile(
        nullptr, attachmentNamed("a.png"), base, empty, [&saved](QString, QString path) { saved << path; }));
    ASSERT_TRUE(fresh);
    EXPECT_NE(*fresh, empty);
    EXPECT_FALSE(QFileInfo::exists(empty)) << "the empty copy stayed";
    EXPECT_EQ(saved, QStringList{*fresh});

    // A file the server lacks.
    EXPECT_FALSE(run(board::AttachmentDownloadService::downloadSingleFile(nullptr, attachmentNamed("gone.png"), base, {})));
    EXPECT_EQ(installed.ui.errors, QStringList{downloadText("board_file_download_failed")});

    // A download the user cancels leaves no file and no failure notice.
    installed.ui.errors.clear();
    installed.ui.cancelAtOnce = true;
    const int filesBefore = static_cast<int>(QDir(dir.file("downloads")).entryList(QDir::Files).size());
    EXPECT_FALSE(run(board::AttachmentDownloadService::downloadSingleFile(nullptr, attachmentNamed("a.png"), base, {})));
    EXPECT_EQ(QDir(dir.file("downloads")).entryList(QDir::Files).size(), filesBefore);
    EXPECT_TRUE(installed.ui.errors.isEmpty());
    installed.ui.cancelAtOnce = false;

    // The PDF reader's own checks.
    installed.ui.errors.clear();
    launcher.opened.clear();
    run(board::AttachmentDownloadService::openPdf(nullptr, dir.file("missing.pdf")));
    run(board::AttachmentDownloadService::openPdf(nullptr, writeFile("empty.pdf", "")));
    EXPECT_EQ(installed.ui.errors, QStringList({downloadText("board_pdf_not_found"), downloadText("board_pdf_corrupted")}));
    EXPECT_TRUE(launcher.opened.isEmpty());

    board::AttachmentDownloadService::setDownloadFolder(QString());
    korv::FileLauncher::setInstance(nullptr);
}

TEST(BoardZipProgress, ShareOfFilesAndBytes) {
    struct Case {
        int done;
        qint64 received;
        std::optional<qint64> total;
        int count;
        double share;
    } cases[] = {
        {1, 50, 100, 4, 0.375},           // half of the second of four: 38 %
        {1, 50, std::nullopt, 4, 0.25},   // no total: whole files only
        {3, 100, 100, 4, 1.0},
        {0, 0, 0, 0, 0.0},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(board::AttachmentDownloadService::zipProgress(c.done, c.received, c.total, c.count), c.share);
    }
}

TEST_F(BoardAttachmentTest, DownloadsOpenDocumentsAndOnlyRevealOtherFiles) {
    RecordingLauncher launcher;
    korv::FileLauncher::setInstance(&launcher);
    board::AttachmentDownloadService::setDownloadFolder(dir.file("downloads"));
    boardServer.putFile("run.sh", "#!/bin/sh\necho hi\n");
    boardServer.putFile("report.pdf", "%PDF-1.4");
    const QString base = board::ApiConfig::current().baseUrl();

    const auto script = run(board::AttachmentDownloadService::downloadSingleFile(nullptr, attachmentNamed("run.sh"), base, {}));
    ASSERT_TRUE(script);
    EXPECT_EQ(launcher.revealed, QStringList{*script});
    EXPECT_TRUE(launcher.opened.isEmpty()) << "a script was handed to the opener";

    QStringList saved;
    const auto first = run(board::AttachmentDownloadService::downloadSingleFile(
        nullptr, attachmentNamed("report.pdf"), base, {}, [&saved](QString, QString path) { saved << path; }));
    const auto second = run(board::AttachmentDownloadService::downloadSingleFile(nullptr, attachmentNamed("report.pdf"), base, {}));
    ASSERT_TRUE(first && second);
    EXPECT_NE(*first, *second) << "a second download replaced the first";
    EXPECT_TRUE(second->endsWith(QStringLiteral("report (1).pdf")));
    EXPECT_EQ(launcher.opened, QStringList({*first, *second}));
    EXPECT_EQ(saved, QStringList{*first});

    // A plain-http address is never fetched.
    board::Attachment plain = attachmentNamed("report.pdf");
    plain.url = QStringLiteral("http://example.invalid/report.pdf");
    EXPECT_FALSE(run(board::AttachmentDownloadService::downloadSingleFile(nullptr, plain, base, {})));
    EXPECT_FALSE(board::AttachmentDownloadService::sourceAddress(plain, base));

    board::AttachmentDownloadService::setDownloadFolder(QString());
    korv::FileLauncher::setInstance(nullptr);
}

namespace {
QStringList zipEntries(const QString& path) {
    int error = 0;
    zip_t* archive = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &error);
    if (!archive) return {};
    QStringList names;
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) names << QString::fromUtf8(zip_get_name(archive, i, 0));
    zip_discard(archive);
    return names;
}
}  // namespace

TEST_F(BoardAttachmentTest, ZipHoldsEveryFetchedFileUnderItsOwnName) {
    RecordingLauncher launcher;
    korv::FileLauncher::setInstance(&launcher);
    InstalledDownloadUi installed;
    RecordingDownloadUi& ui = installed.ui;
    board::AttachmentDownloadService::setDownloadFolder(dir.file("downloads"));
    boardServer.putFile("a.txt", "first");
    boardServer.putFile("b.txt", "second");
    board::Attachment sameName = attachmentNamed("b.txt");
    sameName.originalName = QStringLiteral("a.txt");
    const QList<board::Attachment> list{attachmentNamed("a.txt"), sameName, attachmentNamed("missing.txt")};
    const QString base = board::ApiConfig::current().baseUrl();

    QStringList saved;
    const auto zip = run(board::AttachmentDownloadService::downloadAsZip(nullptr, list, base, {}, "T_attachments.zip",
                                                                        [&saved](QString path) { saved << path; }));
    ASSERT_TRUE(zip);
    EXPECT_EQ(zipEntries(*zip), QStringList({"a.txt", "a (1).txt"}));
    EXPECT_EQ(saved, QStringList{*zip});
    EXPECT_EQ(launcher.revealed, QStringList{*zip});
    // One file missing still makes the archive; both dialogs were closed.
    EXPECT_EQ(ui.dialogs, QStringList({downloadText("board_downloading_files"), downloadText("board_zip_compressing")}));
    EXPECT_EQ(ui.closed, 2);
    EXPECT_EQ(ui.successes, QStringList{downloadText("board_zip_downloaded")});
    EXPECT_TRUE(ui.errors.isEmpty());
    ASSERT_FALSE(ui.values.isEmpty());
    EXPECT_TRUE(std::is_sorted(ui.values.begin(), ui.values.begin() + ui.values.indexOf(1.0) + 1));
    ui.successes.clear();
    // An archive made before is shown again without any download.
    const int before = boardServer.count("GET", "");
    EXPECT_EQ(run(board::AttachmentDownloadService::downloadAsZip(nullptr, list, base, zip, "T_attachments.zip")), zip);
    EXPECT_EQ(boardServer.count("GET", ""), before);
    EXPECT_EQ(ui.successes, QStringList{downloadText("board_cached_zip_opened")});
    EXPECT_FALSE(run(board::AttachmentDownloadService::downloadAsZip(nullptr, {attachmentNamed("missing.txt")}, base, {}, "x.zip")));
    EXPECT_FALSE(run(board::AttachmentDownloadService::downloadAsZip(nullptr, {}, base, {}, "x.zip")));
    EXPECT_EQ(ui.errors, QStringList({downloadText("board_no_downloadable_files"), downloadText("board_no_files_to_download")}));

    board::AttachmentDownloadService::setDownloadFolder(QString());
    korv::FileLauncher::setInstance(nullptr);
}

TEST_F(BoardAttachmentTest, LargeFileIsZippedInBoundedMemory) {
    const qint64 size = 200LL * 1024 * 1024;
    QFile big(dir.file("big.bin"));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    ASSERT_TRUE(big.resize(size));
    big.close();
    const qint64 before = peakKiB();
    board::AttachmentDownloadService::writeZip({{big.fileName(), QStringLiteral("big.bin")}}, dir.file("big.zip"));
    EXPECT_LT(peakKiB() - before, 64 * 1024) << "the archive held the file in memory";
    EXPECT_EQ(zipEntries(dir.file("big.zip")), QStringList{"big.bin"});
}
