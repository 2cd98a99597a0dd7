#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QWidget>

#include "common/korv_json.h"
#include "lib_data/http_helpers/shared_http_transport.h"
#include "library_widgets/batch_image_save/media_batch_download.h"
#include "library_widgets/progress/korv_progress_hud.h"
#include "platform/app_settings.h"
#include "platform/file_launcher.h"
#include "support/log_capture.h"
#include "support/loopback_rest.h"
#include "support/loopback_server.h"
#include "support/scripted_dialogs.h"
#include "support/task_runner.h"
#include "support/temp_dir.h"
#include "support/test_clock.h"

namespace {

class BatchSaveLauncher : public korv::FileLauncher {
public:
    QCoro::Task<void> open(QString path) override {
        touched.append(path);
        co_return;
    }
    QCoro::Task<void> reveal(QString path) override {
        touched.append(path);
        co_return;
    }
    QCoro::Task<void> share(QString path, QString, QString, QRect) override {
        touched.append(path);
        co_return;
    }
    QStringList touched;
};

class BatchImageSaveTest : public ::testing::Test {
protected:
    void SetUp() override {
        korvtest::useLoopbackRest(server);
        dialogs = korvtest::ScriptedDialogs::install();
        dialogs->directoryPath = folder.path();
        lib_korv_ui::KorvProgress::dismissAll();
        korv::FileLauncher::setInstance(&launcher);
    }
    void TearDown() override {
        korv::FileLauncher::setInstance(nullptr);
        lib_korv_ui::KorvProgress::dismissAll();
        korvtest::ScriptedDialogs::uninstall();
        korv::SharedHttpTransport::resetForTesting();
        korv::AppSettings::instance().reload();
    }
    QString serve(const QString& path, const QByteArray& bytes) {
        server.route("*", path, [bytes](const korvtest::RecordedRequest&) {
            return korvtest::Response::text(bytes, 200, "image/jpeg");
        });
        return server.url(path).toString();
    }
    QStringList savedNames() const { return QDir(folder.path()).entryList(QDir::Files, QDir::Name); }
    int save(const QList<BatchImageFile>& files, const QString& suffix = QString()) {
        return korvtest::runTask(media_batch_download::saveImageBatchToDevice(&window, files, suffix),
                                 std::chrono::seconds(60));
    }

    korvtest::LoopbackServer server;
    std::shared_ptr<korvtest::ScriptedDialogs> dialogs;
    korvtest::TempDir folder;
    QWidget window;
    BatchSaveLauncher launcher;
};

}  // namespace

TEST(BatchImageFile, FromAttachmentReadsUrlAndGifMark) {
    struct Case {
        const char* json;
        const char* file;
        bool gif;
    };
    const Case cases[] = {
        {R"({"file":"https://h/a.gif","infomation":{"extension":"gif"}})", "https://h/a.gif", true},
        {R"({"file":"https://h/a","infomation":{"extension":"GiF"}})", "https://h/a", true},
        {R"({"file":"https://h/b.png","infomation":{"extension":"png"}})", "https://h/b.png", false},
        {R"({"file":"https://h/c","infomation":"gif"})", "https://h/c", false},
        {R"({"infomation":{}})", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        const auto f = BatchImageFile::fromAttachment(korv::Json::parse(c.json));
        EXPECT_EQ(f.file, QString::fromUtf8(c.file));
        EXPECT_EQ(f.isGif, c.gif);
    }
}

TEST(BatchImageFile, GeneratedNamesAreSanitised) {
    using media_batch_download::fileNameOf;
    using media_batch_download::nameSuffixFor;
    EXPECT_EQ(fileNameOf(2, nameSuffixFor("T1"), "20240315_0907", 41230, false),
              "Korvani_[T1]_3_20240315_0907_41232.jpg");
    EXPECT_EQ(fileNameOf(0, nameSuffixFor(""), "20240315_0907", 5, true), "Korvani_1_20240315_0907_5.gif");
    EXPECT_EQ(fileNameOf(0, nameSuffixFor("a:b"), "20240315_0907", 5, false), "Korvani_[a_b]_1_20240315_0907_5.jpg");
    // A slash in a sender's name cannot point into another folder.
    EXPECT_EQ(fileNameOf(0, nameSuffixFor("../../x/y"), "20240315_0907", 5, false), "y]_1_20240315_0907_5.jpg");
    EXPECT_EQ(media_batch_download::timeStampOf(QDateTime(QDate(2024, 3, 15), QTime(9, 7))), "20240315_0907");
}

TEST_F(BatchImageSaveTest, EmptyListAndCancelledFolderSaveNothing) {
    EXPECT_EQ(save({}), 0);
    EXPECT_TRUE(dialogs->directoryDialogTitles.isEmpty());
    dialogs->directoryPath.reset();
    EXPECT_EQ(save({{serve("/a.jpg", "A"), false}}), 0);
    EXPECT_EQ(dialogs->directoryDialogTitles.size(), 1);
    EXPECT_EQ(server.requestsTo("/a.jpg").size(), 0);
    EXPECT_TRUE(savedNames().isEmpty());
}

TEST_F(BatchImageSaveTest, TwoHundredPicturesWithThreeFailingSavesTheRestOnceAndLogsTheFailures) {
    korvtest::LogCapture log;
    QList<BatchImageFile> files;
    const QSet<int> failing{17, 101, 198};
    server.route("*", "/broken", [](const korvtest::RecordedRequest&) { return korvtest::Response::text("no", 404); });
    server.route("*", "/cut", [](const korvtest::RecordedRequest&) {
        auto r = korvtest::Response::text(QByteArray(1000, 'x'));
        r.truncateAfterBytes = 10;
        return r;
    });
    for (int i = 0; i < 200; ++i) {
        if (i == 17 || i == 198) files.append({server.url("/broken").toString(), false});
        else if (i == 101) files.append({server.url("/cut").toString(), false});
        else files.append({serve(QStringLiteral("/img%1").arg(i), QByteArray::number(i)), i == 5});
    }
    EXPECT_EQ(save(files, media_batch_download::nameSuffixFor("T1")), 197);
    const QStringList names = savedNames();
    ASSERT_EQ(names.size(), 197);
    static const QRegularExpression pattern(QStringLiteral("^Korvani_\\[T1\\]_(\\d+)_\\d{8}_\\d{4}_\\d+\\.(jpg|gif)$"));
    QSet<int> numbers;
    for (const QString& name : names) {
        const auto m = pattern.match(name);
        ASSERT_TRUE(m.hasMatch()) << name.toStdString();
        const int n = m.captured(1).toInt();
        numbers.insert(n);
        EXPECT_EQ(m.captured(2), n == 6 ? "gif" : "jpg") << name.toStdString();
        QFile f(QDir(folder.path()).filePath(name));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), QByteArray::number(n - 1));
    }
    for (int i = 0; i < 200; ++i) EXPECT_EQ(numbers.contains(i + 1), !failing.contains(i)) << i;
    // Saved files are never opened, revealed or shared by themselves.
    EXPECT_TRUE(launcher.touched.isEmpty());
    for (int i : failing) EXPECT_EQ(log.count(QStringLiteral("download_images_all ERROR [%1]: ").arg(i)), 1) << i;
    for (int i = 0; i < 200; ++i) {
        if (!failing.contains(i)) {
            EXPECT_EQ(server.requestsTo(QStringLiteral("/img%1").arg(i)).size(), 1) << i;
        }
    }
}

TEST_F(BatchImageSaveTest, EntriesWithoutUrlLeaveGapsAndTakenNamesAreNeverOverwritten) {
    // Time stands still, so a second batch would produce the same names.
    korvtest::TestClock clock;
    const QList<BatchImageFile> files{{serve("/one", "new1"), false}, {QString(), false}, {serve("/three", "new3"), true}};
    EXPECT_EQ(save(files), 2);
    const QStringList first = savedNames();
    ASSERT_EQ(first.size(), 2);
    EXPECT_TRUE(first[0].startsWith("Korvani_1_")) << first[0].toStdString();
    EXPECT_TRUE(first[1].startsWith("Korvani_3_") && first[1].endsWith(".gif")) << first[1].toStdString();

    for (const QString& name : first) {
        QFile f(QDir(folder.path()).filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("kept");
    }
    EXPECT_EQ(save(files), 2);
    const QStringList second = savedNames();
    ASSERT_EQ(second.size(), 4);
    for (const QString& name : first) {
        QFile f(QDir(folder.path()).filePath(name));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), "kept") << name.toStdString();
    }
}

TEST_F(BatchImageSaveTest, LocalPathsNamedByAMessageAreNeverRead) {
    korvtest::TempDir elsewhere;
    const QString secret = elsewhere.file("secret.jpg");
    {
        QFile f(secret);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("private");
    }
    const QList<BatchImageFile> files{{QUrl::fromLocalFile(secret).toString(), false},
                                      {secret, false},
                                      {serve("/ok", "fine"), false}};
    EXPECT_EQ(save(files), 1);
    const QStringList names = savedNames();
    ASSERT_EQ(names.size(), 1);
    EXPECT_TRUE(names[0].startsWith("Korvani_3_"));
}
