// Attachment downloads: names that stay inside the documents folder, the
// expired-file memory, cancel, the desktop save-as and what may be opened.
#include "transfer_fixture.h"

#include <QAbstractButton>
#include <QFileInfo>

#include "common/gzip.h"
#include "lib_data/localization/korv_localization.h"
#include "lib_data/progress_notifier.h"
#include "lib_data/transfer_fetch.h"
#include "platform/net_errors.h"

using namespace korv;
using namespace std::chrono_literals;
using transfer_helper::TransferResponse;

namespace {
std::optional<TransferResponse> run(QCoro::Task<std::optional<TransferResponse>> task) {
    return korvtest::runTask(std::move(task));
}
}  // namespace

TEST_F(TransferTest, HostileNamesFromTheServerStayInsideTheDocumentsFolder) {
    serveFile(QStringLiteral("/getfile"), "payload");
    struct Case {
        const char* name;
        QString expected;
    };
    const Case cases[] = {
        {"../../../../tmp/evil.sh", QStringLiteral("evil.sh")},
        {"..\\..\\x..y", QStringLiteral("x_y")},
        {"C:\\dir\\x:y?.txt", QStringLiteral("x_y_.txt")},
        {"a/b/", QStringLiteral("file")},
        {"..", QStringLiteral("_")},
    };
    for (bool cached : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << (cached ? " cached" : " direct"));
            QDir(documents).removeRecursively();
            const auto r = run(transfer_helper::downloadAndSaveFile_with_Caching(
                &window, url(QStringLiteral("/getfile?code=%1").arg(cached)), QString::fromUtf8(c.name), cached));
            ASSERT_TRUE(r.has_value());
            const QFileInfo saved(r->requestPath);
            EXPECT_EQ(saved.canonicalPath(), QFileInfo(documents).canonicalFilePath());
            EXPECT_EQ(saved.fileName(), c.expected);
            EXPECT_EQ(fileBytes(r->requestPath), QByteArray("payload"));
            EXPECT_EQ(r->data, QByteArray("payload"));
        }
    }
    EXPECT_TRUE(launcher.opened.isEmpty());
}

TEST_F(TransferTest, TheSameNameTwiceGetsANumberedCopy) {
    serveFile(QStringLiteral("/getfile"), "one");
    const auto first = run(transfer_helper::downloadAndSaveFile_with_Caching(&window, url("/getfile?c=1"), "report.pdf", false));
    const auto second = run(transfer_helper::downloadAndSaveFile_with_Caching(&window, url("/getfile?c=2"), "report.pdf", false));
    ASSERT_TRUE(first && second);
    EXPECT_EQ(QFileInfo(first->requestPath).fileName(), QStringLiteral("report.pdf"));
    EXPECT_EQ(QFileInfo(second->requestPath).fileName(), QStringLiteral("report (1).pdf"));
}

// A name longer than the file system takes is cut between two characters,
// keeps its extension, and its numbered copy fits as well.
TEST_F(TransferTest, LongNamesAreCutToFitAndTheirCopiesToo) {
    serveFile(QStringLiteral("/getfile"), "long");
    const QString smile = QString::fromUcs4(U"\U0001F600");
    const struct {
        QString name, first, second;
    } cases[] = {
        {QStringLiteral("가").repeated(120) + ".hwp", QStringLiteral("가").repeated(83) + ".hwp",
         QStringLiteral("가").repeated(82) + " (1).hwp"},
        {smile.repeated(80) + ".png", smile.repeated(62) + ".png", smile.repeated(61) + " (1).png"},
    };
    for (bool cached : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << c.first.left(3).toStdString() << (cached ? " cached" : " direct"));
            QDir(documents).removeRecursively();
            QStringList saved;
            for (int i = 0; i < 2; ++i) {
                const auto r = run(transfer_helper::downloadAndSaveFile_with_Caching(
                    &window, url(QStringLiteral("/getfile?c=%1%2").arg(cached).arg(i)), c.name, cached));
                ASSERT_TRUE(r.has_value());
                EXPECT_EQ(fileBytes(r->requestPath), QByteArray("long"));
                saved << QFileInfo(r->requestPath).fileName();
            }
            EXPECT_EQ(saved, (QStringList{c.first, c.second}));
        }
    }
}

// The question before opening a program names the file as it really ends.
TEST_F(TransferTest, TheProgramQuestionShowsTheRealExtension) {
    serveFile(QStringLiteral("/getfile"), "MZ");
    dialogs->answerConfirms = 1;  // the user declines
    const auto r = run(transfer_helper::downloadAndSaveFile_with_Caching(
        &window, url("/getfile?c=rlo"), QStringLiteral("photo\u202Egpj.exe"), false, true));
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(QFileInfo(r->requestPath).fileName(), QStringLiteral("photogpj.exe"));

    // A save-as name the user picked is shown without its format characters too.
    const QString picked = documents + QStringLiteral("/pay\u2067slip\u2069\u200B.bat");
    dialogs->savePath = picked;
    ASSERT_TRUE(run(transfer_helper::downloadAndSaveFile_desktop_with_Caching(
        &window, std::nullopt, url("/getfile?c=picked"), QStringLiteral("slip\u202Etxt.bat"))));
    EXPECT_EQ(dialogs->saveDialogProposals.last(), QStringLiteral("sliptxt.bat"));

    const auto questions = dialogs->ofKind(lib_korv_ui::DialogKind::confirm);
    ASSERT_EQ(questions.size(), 2u);
    EXPECT_TRUE(questions[0]->request.text.contains(QStringLiteral("photogpj.exe")));
    EXPECT_TRUE(questions[1]->request.text.contains(QStringLiteral("payslip.bat")));
    for (const auto& q : questions) {
        for (const char32_t u : q->request.text.toUcs4()) EXPECT_NE(QChar::category(u), QChar::Other_Format);
    }
    EXPECT_TRUE(launcher.opened.isEmpty());
}

TEST_F(TransferTest, AFileTheServerNoLongerHasIsRememberedAndRefusedWithoutARequest) {
    serveFile(QStringLiteral("/getfile"), "gone", 404);
    const QString gone = url("/getfile?code=old");
    EXPECT_FALSE(run(transfer_helper::downloadAndSaveFile_with_Caching(&window, gone, "old.pdf", false)));
    EXPECT_TRUE(transfer_helper::isKnownExpired(gone));
    EXPECT_EQ(hits("/getfile"), 1);
    EXPECT_FALSE(run(transfer_helper::downloadAndSaveFile_with_Caching(&window, gone, "old.pdf", false)));
    dialogs->savePath = documents + QStringLiteral("/picked.pdf");
    EXPECT_FALSE(run(transfer_helper::downloadAndSaveFile_desktop_with_Caching(&window, std::nullopt, gone, "old.pdf")));
    EXPECT_EQ(hits("/getfile"), 1);
    EXPECT_EQ(snackTexts().size(), 3);
    EXPECT_EQ(snackTexts().first(), korv_localization::getLocalizedLabel(QStringLiteral("attachment_expired")));
    EXPECT_FALSE(QFileInfo::exists(documents + QStringLiteral("/old.pdf")));

    // A redirect is not followed: the direct way fails and shows the notice.
    server.route("GET", QStringLiteral("/moved"), [](const korvtest::RecordedRequest&) {
        return korvtest::Response::redirect("/getfile?code=elsewhere");
    });
    EXPECT_FALSE(run(transfer_helper::downloadAndSaveFile_with_Caching(&window, url("/moved"), "m.pdf", false)));
    EXPECT_FALSE(transfer_helper::isKnownExpired(url("/moved")));
}

TEST_F(TransferTest, AUsersCancelIsReportedAsACancelNotAsAnExpiredFile) {
    serveFile(QStringLiteral("/slow"), QByteArray(1000, 'x'), 200, 2s);
    auto pending = startDetached(transfer_helper::downloadAndSaveFile_with_Caching(&window, url("/slow"), "slow.bin", false));
    ASSERT_TRUE(korvtest::waitUntil([&] { return lib_korv_ui::KorvProgress::visibleCard() != nullptr; }));
    ASSERT_TRUE(lib_korv_ui::currentHudCardView()->cancelVisible);
    ASSERT_TRUE(korvtest::waitUntil([&] { return hits("/slow") == 1; }));
    auto* cancel = lib_korv_ui::KorvProgress::visibleCard()->findChild<QAbstractButton*>();
    ASSERT_NE(cancel, nullptr);
    cancel->click();
    ASSERT_TRUE(korvtest::waitUntil([&] { return pending->isCompleted(); }));
    EXPECT_FALSE(std::get<1>(pending->result()).has_value());
    EXPECT_FALSE(transfer_helper::isKnownExpired(url("/slow")));
    EXPECT_EQ(snackTexts(), QStringList{korv_localization::getLocalizedLabel(QStringLiteral("file_download_canceled"))});
    ASSERT_TRUE(korvtest::waitUntil([] {
        const auto card = lib_korv_ui::currentHudCardView();
        return !card || card->state != lib_korv_ui::KorvHudState::running;
    }));
    EXPECT_FALSE(QFileInfo::exists(documents + QStringLiteral("/slow.bin")));
}

TEST_F(TransferTest, DesktopSaveAsOpensTheFileRevealsArchivesAndAsksBeforePrograms) {
    serveFile(QStringLiteral("/getfile"), "content");
    struct Case {
        const char* name;
        std::optional<int> confirm;  // button pressed on the program question
        bool opened, revealed;
    };
    const Case cases[] = {
        {"notes.pdf", std::nullopt, true, false},
        {"bundle.zip", std::nullopt, false, true},
        {"setup.exe", 1, false, false},  // the user declines
        {"run.sh", 0, true, false},      // the user agrees
        {"app.desktop", 1, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        launcher.opened.clear();
        launcher.revealed.clear();
        dialogs->answerConfirms = c.confirm;
        const QString target = documents + QLatin1Char('/') + QString::fromUtf8(c.name);
        dialogs->savePath = target;
        QDir().mkpath(documents);
        const auto r = run(transfer_helper::downloadAndSaveFile_desktop_with_Caching(
            &window, std::nullopt, url(QStringLiteral("/getfile?n=") + c.name), QString::fromUtf8(c.name)));
        ASSERT_TRUE(r.has_value());
        EXPECT_EQ(r->requestPath, target);
        EXPECT_EQ(fileBytes(target), QByteArray("content"));
        EXPECT_EQ(launcher.opened.size(), c.opened ? 1 : 0);
        EXPECT_EQ(launcher.revealed.size(), c.revealed ? 1 : 0);
        EXPECT_EQ(dialogs->ofKind(lib_korv_ui::DialogKind::confirm).size() > 0, c.confirm.has_value());
        dialogs->shown.clear();
    }
    EXPECT_EQ(dialogs->saveDialogProposals.first(), QStringLiteral("notes.pdf"));

    // Cancelling the save dialog saves nothing.
    dialogs->savePath.reset();
    EXPECT_FALSE(run(transfer_helper::downloadAndSaveFile_desktop_with_Caching(&window, std::nullopt, url("/getfile?n=x"), "x.pdf")));
}

TEST_F(TransferTest, DesktopProbeMarksAFileGoneEverywhere) {
    server.route("HEAD", QStringLiteral("/getfile"), [](const korvtest::RecordedRequest&) {
        return korvtest::Response::text("", 410);
    });
    const QString u = url("/getfile?code=gone");
    EXPECT_FALSE(run(transfer_helper::downloadAndSaveFile_desktop_with_Caching(&window, documents + "/g.pdf", u, "g.pdf")));
    EXPECT_TRUE(korvtest::waitUntil([&] { return AttachmentExpiryService::isExpired(u); }));
    EXPECT_TRUE(transfer_helper::isKnownExpired(u));
    EXPECT_EQ(server.requestsTo("/getfile").size(), 1);  // the probe only
}

TEST_F(TransferTest, TextAttachmentsOpenInTheReader) {
    serveFile(QStringLiteral("/getfile"), "# title");
    const auto r = run(transfer_helper::downloadAndSaveFile_with_Caching(&window, url("/getfile?m=1"), "README.md", true, true));
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(readerOpened, QStringList{r->requestPath});
    EXPECT_TRUE(launcher.opened.isEmpty());
}

TEST_F(TransferTest, AnEmptyCachedFileIsThrownOutOfTheCache) {
    serveFile(QStringLiteral("/getfile"), QByteArray());
    const QString u = url("/getfile?code=empty");
    EXPECT_FALSE(run(transfer_helper::downloadAndSaveFile_with_Caching(&window, u, "empty.pdf", true)));
    EXPECT_FALSE(transfer_helper::defaultFileCache().getFileFromCache(u).has_value());
}

TEST_F(TransferTest, CacheDownloadForViewersReportsProgressAndReusesTheCache) {
    const QByteArray body(300000, 'p');
    serveFile(QStringLiteral("/getfile"), body);
    ProgressNotifier progress;
    QList<double> seen;
    QObject::connect(&progress, &ProgressNotifier::changed, [&](double v) { seen.append(v); });
    transfer_helper::CacheDownloadOptions options;
    options.externalProgressNotifier = &progress;
    const QString u = url("/getfile?code=canvas");
    const auto data = korvtest::runTask(transfer_helper::downloadAndSaveFile_with_Caching2(&window, u, "b/ox.pdf", options));
    ASSERT_TRUE(data.has_value());
    EXPECT_EQ(data->response.data, body);
    EXPECT_EQ(data->response.requestPath, documents + QStringLiteral("/ox.pdf"));
    EXPECT_FALSE(QFileInfo::exists(data->response.requestPath));  // a label only
    ASSERT_FALSE(seen.isEmpty());
    EXPECT_DOUBLE_EQ(seen.last(), 1.0);
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    const auto again = korvtest::runTask(transfer_helper::downloadAndSaveFile_with_Caching2(&window, u, "ox.pdf"));
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(hits("/getfile"), 1);
}

TEST_F(TransferTest, FetchDecodesGzipStreamsToDiskAndLeavesNothingOnCancel) {
    // Inflates past what an answer held in memory may: a file is not bounded.
    const QByteArray plain = QByteArray(12 * 1024 * 1024, 'z') + QByteArray("tail");
    server.route("GET", QStringLiteral("/gz"), [plain](const korvtest::RecordedRequest&) {
        korvtest::Response r;
        r.body = gzipCompress(plain);
        r.header("Content-Encoding", "gzip");
        r.header("x-uncompressed-length", QByteArray::number(plain.size()));
        r.pieceSize = 4096;
        return r;
    });
    const QString target = documents + QStringLiteral("/gz.bin");
    QDir().mkpath(documents);
    qint64 lastReceived = 0;
    std::optional<qint64> lastTotal;
    transfer_helper::FetchOptions options;
    options.onProgress = [&](qint64 received, std::optional<qint64> total) {
        lastReceived = received;
        lastTotal = total;
    };
    const auto result = korvtest::runTask(transfer_helper::fetchToFile(server.url("/gz"), target, options));
    EXPECT_EQ(result.bytesWritten, plain.size());
    EXPECT_EQ(fileBytes(target), plain);
    EXPECT_EQ(lastReceived, plain.size());
    EXPECT_EQ(lastTotal, plain.size());

    serveFile(QStringLiteral("/stall"), QByteArray(100, 's'), 200, 3s);
    transfer_helper::FetchOptions cancelling;
    cancelling.cancel = Signal::create();
    auto pending = startDetached(transfer_helper::fetchToFile(server.url("/stall"), documents + "/stall.bin", cancelling));
    ASSERT_TRUE(korvtest::waitUntil([&] { return hits("/stall") == 1; }));
    cancelling.cancel->complete(Unit{});
    ASSERT_TRUE(korvtest::waitUntil([&] { return pending->isCompleted(); }));
    EXPECT_NE(errorAs<transfer_helper::TransferCancelledException>(std::get<2>(pending->result())), nullptr);
    EXPECT_FALSE(QFileInfo::exists(documents + "/stall.bin"));
}

TEST(TransferFormat, FileSizes) {
    EXPECT_EQ(transfer_helper::_formatFileSize(1023), QStringLiteral("1023 B"));
    EXPECT_EQ(transfer_helper::_formatFileSize(1024), QStringLiteral("1.0 KB"));
    EXPECT_EQ(transfer_helper::_formatFileSize(1572864), QStringLiteral("1.5 MB"));
    EXPECT_EQ(transfer_helper::_formatFileSize(1073741824), QStringLiteral("1.0 GB"));
    EXPECT_TRUE(transfer_helper::isProgramLikeFile(QStringLiteral("Setup.EXE")));
    EXPECT_FALSE(transfer_helper::isProgramLikeFile(QStringLiteral("report.pdf")));
}
