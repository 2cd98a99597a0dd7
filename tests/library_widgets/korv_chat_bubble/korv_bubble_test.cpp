// The older chat bubble's pieces: the schedule chip and its analysis, the
// file cards' saved copies and saves, and what the bubble works out once.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QUrl>
#include <QWidget>

#include "common/korv_json.h"
#include "lib_data/box_sync/local_data_epoch.h"
#include "lib_data/file_cache_manager.h"
#include "lib_data/http_helpers/shared_http_transport.h"
#include "lib_data/lib_korv_data_shared_preference.h"
#include "lib_data/localization/korv_localization.h"
#include "lib_data/transfer_helper_downloads.h"
#include "library_statusManager/notifications_provider.h"
#include "library_widgets/korv_chat_bubble/korv_bubble_files.h"
#include "library_widgets/korv_chat_bubble/korv_bubble_schedule.h"
#include "library_widgets/korv_chat_bubble/korv_bubble_state.h"
#include "library_widgets/korv_chat_bubble/korv_chat_bubble.h"
#include "library_widgets/progress/korv_progress_hud.h"
#include "models/chat_message.h"
#include "models/korv_schedule.h"
#include "models/user.h"
#include "platform/app_settings.h"
#include "platform/file_launcher.h"
#include "platform/preference_store.h"
#include "library_statusManager/korv_interface_provider.h"
#include "services/multi_window/attachment_expiry_service.h"
#include "services/multi_window/desktop_download_tracker.h"
#include "support/log_capture.h"
#include "support/loopback_rest.h"
#include "support/loopback_server.h"
#include "support/scripted_dialogs.h"
#include "support/task_runner.h"
#include "support/temp_dir.h"

namespace {

using namespace korv_chat_bubble;
using korv::Json;

ChatMessagePtr bubbleMsg(const QString& code, const QString& text, const QString& room = QStringLiteral("12")) {
    return std::make_shared<ChatMessage>(std::nullopt, text, code, "", "T", room, "", "8",
                                         korv::TimePoint(std::chrono::seconds(1'772'000'000)));
}

Json pdfRecord(const QString& url, const QString& name) {
    return Json{{"content_type", "DOCUMENT"},
                {"file", url.toStdString()},
                {"filename", "abc.def.pdf"},
                {"infomation", {{"filename", name.toStdString()}, {"extension", "pdf"}, {"filesize", 2048}}}};
}

class Launcher : public korv::FileLauncher {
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
    QStringList opened, revealed;
};

// The services the analysis reaches, recorded; answers as scripted.
struct ScriptedAnalysis {
    QString pdfText;
    std::optional<QString> answer;
    QList<ScheduleRequest> asked;
    QStringList listsOpened;

    ScheduleAnalysisEnv env() {
        ScheduleAnalysisEnv e;
        e.pdfText = [this](QString) -> QCoro::Task<QString> { co_return pdfText; };
        e.pdfPageTexts = [](QWidget*, QString, QString) -> QCoro::Task<QStringList> { co_return QStringList(); };
        e.scheduleContexts = [](QString) -> QCoro::Task<QString> { co_return QString(); };
        e.ask = [this](ScheduleRequest r) -> QCoro::Task<korv::rest::Result<QString>> {
            asked << r;
            if (!answer) co_return korv::rest::Result<QString>{korv::rest::Status::refused(500), QString()};
            co_return korv::rest::Result<QString>::success(*answer);
        };
        e.openList = [this](QWidget*, ChatMessagePtr m) -> QCoro::Task<void> {
            listsOpened << m->msgcode;
            co_return;
        };
        e.serverHost = QStringLiteral("school.example");
        e.ownerCode = QStringLiteral("7");
        return e;
    }
};

class KorvBubbleTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A preference file of the test's own.
        KORV_INTERFACE_PROVIDER::instance().setPreferenceStore(
            korv::PreferenceStore::open(prefsDir.file(QStringLiteral("prefs.ini"))));
        dialogs = korvtest::ScriptedDialogs::install();
        korv::FileLauncher::setInstance(&launcher);
        NotificationsProvider::setContext(&window);
        DesktopDownloadTracker::clearForTesting();
    }
    void TearDown() override {
        korv::FileLauncher::setInstance(nullptr);
        korvtest::ScriptedDialogs::uninstall();
        KORV_INTERFACE_PROVIDER::instance().setPreferenceStore(nullptr);
    }
    korvtest::TempDir prefsDir;
    std::shared_ptr<korvtest::ScriptedDialogs> dialogs;
    Launcher launcher;
    QWidget window;
};

// ---- the schedule chip

TEST(KorvBubbleSchedule, TheAnswerIsTheListOfMapsBetweenTheFirstOpenAndTheLastCloseBracket) {
    struct Case {
        std::optional<QString> answer;
        ScheduleAnswer::Kind kind;
        int items;
    };
    const Case cases[] = {
        {std::nullopt, ScheduleAnswer::Kind::noAnswer, 0},
        {QStringLiteral("[]"), ScheduleAnswer::Kind::ok, 0},
        {QStringLiteral("Found these:\n[{\"start\":\"2026-03-05 09:00\"},{\"start\":\"2026-03-06\"}]\nDone."),
         ScheduleAnswer::Kind::ok, 2},
        {QStringLiteral("] nothing ["), ScheduleAnswer::Kind::notArray, 0},
        {QStringLiteral("no brackets"), ScheduleAnswer::Kind::notArray, 0},
        {QStringLiteral("[{\"start\": }]"), ScheduleAnswer::Kind::notList, 0},
        {QStringLiteral("[{\"start\":\"x\"}, 3]"), ScheduleAnswer::Kind::notMaps, 0},
    };
    for (const Case& c : cases) {
        const ScheduleAnswer a = parseScheduleAnswer(c.answer);
        EXPECT_EQ(a.kind, c.kind) << c.answer.value_or("(none)").toStdString();
        EXPECT_EQ(a.items.size(), c.items) << c.answer.value_or("(none)").toStdString();
    }
}

TEST(KorvBubbleSchedule, FacesFollowTheMessagesMarksAndColoursTellPastFromUpcoming) {
    auto m = bubbleMsg("55", "hi");
    EXPECT_EQ(overBubbleChipFace(*m), ScheduleChipFace::none);
    EXPECT_EQ(underLinkChipFace(*m), ScheduleChipFace::none);
    m->schedulesLoaded = true;
    m->isBusy = true;
    EXPECT_EQ(overBubbleChipFace(*m), ScheduleChipFace::spinner);
    EXPECT_EQ(underLinkChipFace(*m), ScheduleChipFace::none);

    const auto now = korv::TimePoint(std::chrono::seconds(1'772'000'000));
    m->korvSchedule = {KorvSchedule::fromJson(Json{{"start", "2020-01-01 09:00:00"}}),
                       KorvSchedule::fromJson(Json{{"start", "2020-01-02 09:00:00"}}),
                       KorvSchedule::fromJson(Json{{"start", "2099-01-02 09:00:00"}})};
    EXPECT_EQ(overBubbleChipFace(*m), ScheduleChipFace::none);
    EXPECT_EQ(underLinkChipFace(*m), ScheduleChipFace::spinner);
    m->isBusy = false;
    EXPECT_EQ(underLinkChipFace(*m), ScheduleChipFace::count);
    EXPECT_EQ(scheduleChipText(m->korvSchedule.size()), " 3");
    EXPECT_FALSE(isPastSchedule(m->korvSchedule, now));
    m->korvSchedule.removeLast();
    EXPECT_TRUE(isPastSchedule(m->korvSchedule, now));
    EXPECT_EQ(scheduleChipColors(false).fill, QColor(Qt::black));
    EXPECT_EQ(scheduleChipColors(true).ink, QColor(Qt::black));
}

// A PDF's text goes to the model beside the message's own text, but never
// becomes the message's text nor part of the stored schedules, and neither
// text reaches the log.
TEST_F(KorvBubbleTest, APdfsTextIsAskedAboutButNeverReplacesTheMessageOrReachesTheLog) {
    auto m = bubbleMsg("9101", QStringLiteral("Field trip letter"));
    m->msgAttachmentDocuments << pdfRecord(QStringLiteral("https://school.example/getfile?code=abc"), "trip.pdf");
    ScriptedAnalysis s;
    s.pdfText = QStringLiteral("Secret roster: March 5 at 9");
    s.answer = QStringLiteral("Sure. [{\"start\":\"2099-03-05 09:00:00\",\"title\":\"Museum visit\"}]");
    korvtest::LogCapture log({DebugArea::SCHEDULE, DebugArea::PRINT, DebugArea::MESSAGE});
    int redraws = 0;

    const ScheduleTapResult r =
        korvtest::runTask(onScheduleChipTap(m, &window, [&] { ++redraws; }, s.env()));
    EXPECT_EQ(r, ScheduleTapResult::found);
    EXPECT_EQ(m->message(), QStringLiteral("Field trip letter"));
    ASSERT_EQ(s.asked.size(), 1);
    EXPECT_EQ(s.asked[0].text, QStringLiteral("Field trip letter Secret roster: March 5 at 9"));
    EXPECT_EQ(s.asked[0].kind, QStringLiteral("text"));
    ASSERT_EQ(m->korvSchedule.size(), 1);
    EXPECT_FALSE(QString::fromStdString(m->korvSchedule[0].toJson().dump()).contains(QStringLiteral("roster")));
    EXPECT_EQ(m->korvSchedule[0].parentType(), QStringLiteral("CHAT"));
    EXPECT_EQ(m->korvSchedule[0].parentCode(), 9101);
    EXPECT_EQ(m->korvSchedule[0].originCode(), 12);
    EXPECT_EQ(m->schedulesLoaded, true);
    EXPECT_FALSE(m->isBusy);
    EXPECT_GE(redraws, 2);
    EXPECT_EQ(s.listsOpened, QStringList{QStringLiteral("9101")});
    ASSERT_FALSE(log.lines.isEmpty());
    for (const QString& line : log.lines) {
        EXPECT_FALSE(line.contains(QStringLiteral("Secret"))) << line.toStdString();
        EXPECT_FALSE(line.contains(QStringLiteral("Field trip"))) << line.toStdString();
        EXPECT_FALSE(line.contains(QStringLiteral("Museum"))) << line.toStdString();
    }

    // A new bubble of the message reads the schedules back from the preference.
    auto again = bubbleMsg("9101", QStringLiteral("Field trip letter"));
    EXPECT_EQ(again->getSchedulesFromPool().size(), 1);
    EXPECT_EQ(underLinkChipFace(*again), ScheduleChipFace::count);
    removeKorvPreferRecord(QStringLiteral("chat_TempKorvSchedule"), QStringLiteral("12"), QStringLiteral("9101"));
}

// Every way the analysis can end clears the busy mark; only a found list is stored.
TEST_F(KorvBubbleTest, EveryEndOfTheAnalysisClearsTheMarkAndOnlyAFoundListIsStored) {
    struct Case {
        const char* name;
        QString text;
        std::optional<QString> answer;
        ScheduleTapResult result;
        std::optional<bool> loaded;
        int asks;
    };
    const Case cases[] = {
        {"refused request", "meet friday", std::nullopt, ScheduleTapResult::failed, std::nullopt, 1},
        {"close before open", "meet friday", QStringLiteral("] ["), ScheduleTapResult::failed, std::nullopt, 1},
        {"element without start", "meet friday", QStringLiteral("[{\"title\":\"x\"}]"), ScheduleTapResult::failed,
         std::nullopt, 1},
        {"empty list", "meet friday", QStringLiteral("[]"), ScheduleTapResult::noneFound, false, 1},
        {"nothing to analyse", "", QStringLiteral("[]"), ScheduleTapResult::nothingToAnalyse, false, 0},
    };
    int code = 9200;
    for (const Case& c : cases) {
        auto m = bubbleMsg(QString::number(++code), c.text);
        ScriptedAnalysis s;
        s.answer = c.answer;
        dialogs->shown.clear();
        EXPECT_EQ(korvtest::runTask(onScheduleChipTap(m, &window, {}, s.env())), c.result) << c.name;
        EXPECT_FALSE(m->isBusy) << c.name;
        EXPECT_EQ(m->schedulesLoaded, c.loaded) << c.name;
        EXPECT_EQ(s.asked.size(), c.asks) << c.name;
        EXPECT_TRUE(m->korvSchedule.isEmpty()) << c.name;
        EXPECT_TRUE(getKorvPreferString(QStringLiteral("chat_TempKorvSchedule"), m->roomcode, m->msgcode).isEmpty())
            << c.name;
        const QString notFound = korv_localization::getLocalizedLabel(QStringLiteral("schedule_not_found_in_message"));
        if (c.result == ScheduleTapResult::noneFound) {
            ASSERT_EQ(dialogs->ofKind(lib_korv_ui::DialogKind::snackBar).size(), 1u) << c.name;
            EXPECT_EQ(dialogs->ofKind(lib_korv_ui::DialogKind::snackBar)[0]->request.text, notFound);
        }
        if (c.result == ScheduleTapResult::nothingToAnalyse) {
            ASSERT_TRUE(korvtest::waitUntil([&] { return !dialogs->ofKind(lib_korv_ui::DialogKind::alert).empty(); }));
            EXPECT_EQ(dialogs->ofKind(lib_korv_ui::DialogKind::alert)[0]->request.text, notFound);
            dialogs->ofKind(lib_korv_ui::DialogKind::alert)[0]->press(0);
        }
    }

    // A tap while another action of the message runs does nothing.
    auto busy = bubbleMsg("9300", QStringLiteral("meet friday"));
    busy->isBusy = true;
    ScriptedAnalysis s;
    EXPECT_EQ(korvtest::runTask(onScheduleChipTap(busy, &window, {}, s.env())), ScheduleTapResult::busy);
    EXPECT_TRUE(s.asked.isEmpty());
    EXPECT_TRUE(busy->isBusy);
}

TEST(KorvBubbleSchedule, PicturesAreAskedAboutByTheirServerAddressAndLinksByTheirUrls) {
    auto pictures = bubbleMsg("1", QString());
    pictures->msgAttachmentImages = {Json{{"filename", "a.jpg"}}, Json{{"filename", "b.png"}}};
    const auto p = scheduleRequestFor(*pictures, {}, {}, QStringLiteral("school.example"));
    ASSERT_TRUE(p);
    EXPECT_EQ(p->kind, QStringLiteral("image_url"));
    EXPECT_EQ(p->urls, (QStringList{"https://school.example/images/chat/a.jpg", "https://school.example/images/chat/b.png"}));

    auto both = bubbleMsg("2", QStringLiteral("see"));
    both->msgAttachmentImages = {Json{{"filename", "a.jpg"}}};
    both->msglinkDatas = {Json{{"url", "https://news.example/a"}}};
    const auto b = scheduleRequestFor(*both, {}, {}, QStringLiteral("school.example"));
    ASSERT_TRUE(b);
    EXPECT_EQ(b->kind, QStringLiteral("image_url"));
    EXPECT_EQ(b->urls, QStringList{QStringLiteral("https://news.example/a")});

    EXPECT_FALSE(scheduleRequestFor(*bubbleMsg("3", QString()), {}, {}, QStringLiteral("h")));
}

// ---- what the bubble works out once

TEST(KorvBubbleState, WidthsScaleWithTheHostsWidthWithinHalfAndWhole) {
    struct Case {
        double maxWidth, scale, bubble;
    };
    for (const Case& c : {Case{420, 1.0, 259.96}, Case{800, 1.0, 259.96}, Case{300, 300.0 / 420, 185.685},
                          Case{100, 0.5, 129.98}}) {
        const BubbleWidths w = bubbleWidthsFor(c.maxWidth);
        EXPECT_NEAR(w.widthScale, c.scale, 1e-3) << c.maxWidth;
        EXPECT_NEAR(w.maxBubbleWidth, c.bubble, 1e-2) << c.maxWidth;
        EXPECT_NEAR(w.maxPreviewWidth, c.bubble, 1e-2) << c.maxWidth;
    }
    EXPECT_TRUE(isSvgThumbnail(QStringLiteral("https://x/thumb.SVG")));
    EXPECT_FALSE(isSvgThumbnail(QStringLiteral("https://x/thumb.svg?x=1")));
    EXPECT_FALSE(isSvgThumbnail(QStringLiteral("https://x/thumb.svg")));
    const Json notice = noticeRequestFor(*bubbleMsg("77", "x"), QStringLiteral("7"));
    EXPECT_EQ(notice, (Json{{"method", "insert"}, {"roomcode", "12"}, {"usercode", "7"}, {"msgcode", "77"},
                            {"override", ""}, {"state", "Y"}}));
}

// A received message's local path or file URI is never read; a copy this
// device recorded is, until its file is gone.
TEST_F(KorvBubbleTest, ALocalPathCarriedByAMessageIsNeverReadOnlyThisDevicesOwnRecord) {
    korvtest::TempDir dir;
    const QString local = dir.file(QStringLiteral("private.jpg"));
    {
        QFile f(local);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("jpeg");
    }
    auto m = bubbleMsg("9400", QString());
    m->cachedFilePath = local;  // as a received record could carry it
    EXPECT_FALSE(remotePictureUrl(local));
    EXPECT_FALSE(remotePictureUrl(QUrl::fromLocalFile(local).toString()));
    EXPECT_TRUE(remotePictureUrl(QStringLiteral("https://school.example/images/chat/a.jpg")));
    EXPECT_EQ(korvtest::runTask(initializeCachedImageFile(m, local)), std::nullopt);
    EXPECT_EQ(korvtest::runTask(initializeCachedImageFile(m, QUrl::fromLocalFile(local).toString())), std::nullopt);

    // The file cards read only the device's per-attachment record, not the message's path.
    m->msgAttachmentDocuments << pdfRecord(QStringLiteral("https://school.example/getfile?code=abc"), "a.pdf");
    const auto card = attachmentCardOf(m->msgAttachmentDocuments[0]);
    ASSERT_TRUE(card);
    EXPECT_EQ(savedCopyOf(*m, *card), std::nullopt);

    // The device's own picture record is used while its file exists, and dropped after.
    setKorvPreferString(QStringLiteral("chat_ImageCache"), m->roomcode, m->msgcode, local);
    EXPECT_EQ(korvtest::runTask(initializeCachedImageFile(m, QStringLiteral("https://h/x.jpg"))), local);
    QFile::remove(local);
    m->cachedFilePath.reset();
    EXPECT_EQ(korvtest::runTask(initializeCachedImageFile(m, local)), std::nullopt);
    EXPECT_TRUE(getKorvPreferString(QStringLiteral("chat_ImageCache"), m->roomcode, m->msgcode).isEmpty());
    EXPECT_FALSE(m->cachedFilePath.has_value());
}

// ---- file cards

TEST(KorvBubbleFiles, ACardReadsItsRecordsNameKindSizeAndPreview) {
    struct Case {
        Json filesize;
        const char* text;
    };
    for (const Case& c : {Case{2048, "2.0Kb"}, Case{1048576, "1.0Mb"}, Case{500, "500b"}, Case{0, "0.0Kb"},
                          Case{"big", "0.0Kb"}, Case{1536.0, "1.5Kb"}}) {
        EXPECT_EQ(attachmentSizeText(c.filesize), QString::fromLatin1(c.text)) << c.filesize.dump();
    }
    const auto hwp = attachmentCardOf(Json{{"content_type", "DOCUMENT"},
                                           {"infomation", {{"filename", "report.hwp"}, {"extension", "NULL"}}}});
    ASSERT_TRUE(hwp);
    EXPECT_EQ(hwp->extension, QStringLiteral("HWP"));
    EXPECT_EQ(hwp->displayName, QStringLiteral("report"));

    const auto pdf = attachmentCardOf(pdfRecord(QStringLiteral("u"), QStringLiteral("plan.pdf")));
    ASSERT_TRUE(pdf);
    EXPECT_EQ(attachmentPreviewUrl(*pdf, QStringLiteral("h")),
              QStringLiteral("https://h:22319/getimage?type=pdf_thumb&code=abc"));
    EXPECT_EQ(attachmentPreviewUrl(*hwp, QStringLiteral("h")), std::nullopt);
    // A sender's code cannot add parameters to the request.
    auto crafted = *pdf;
    crafted.serverCode = QStringLiteral("a&type=x#b.pdf");
    EXPECT_EQ(attachmentPreviewUrl(crafted, QStringLiteral("h")),
              QStringLiteral("https://h:22319/getimage?type=pdf_thumb&code=a%26type%3Dx%23b"));

    const auto bare = attachmentCardOf(Json{{"content_type", "ARCHIVE"}, {"filename", "x.zip"}});
    ASSERT_TRUE(bare);
    EXPECT_TRUE(bare->fileName.isEmpty());
    EXPECT_EQ(bare->sizeText, QStringLiteral("0.0Kb"));
    EXPECT_FALSE(attachmentCardOf(Json{{"file", "u"}}));
}

class KorvBubbleSaveTest : public KorvBubbleTest {
protected:
    void SetUp() override {
        KorvBubbleTest::SetUp();
        korvtest::useLoopbackRest(server);
        lib_korv_ui::KorvProgress::dismissAll();
        transfer_helper::clearExpiredAttachmentUrlsForTesting();
        transfer_helper::defaultFileCache().emptyCache();
        AttachmentExpiryService::clearForTesting();
    }
    void TearDown() override {
        lib_korv_ui::KorvProgress::dismissAll();
        korv::SharedHttpTransport::resetForTesting();
        korv::AppSettings::instance().reload();
        KorvBubbleTest::TearDown();
    }
    QString serve(const QString& path, const QByteArray& bytes) {
        server.route("*", path, [bytes](const korvtest::RecordedRequest&) {
            return korvtest::Response::text(bytes, 200, "application/octet-stream");
        });
        return server.url(path).toString();
    }
    static QByteArray bytesOf(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    korvtest::LoopbackServer server;
    korvtest::TempDir downloads;
};

// Saving one card saves beside an existing file under a free name, marks that
// card alone as saved, and opens nothing; opening is a separate act.
TEST_F(KorvBubbleSaveTest, SavingOneCardMarksOnlyItAndNeverOpensOrOverwrites) {
    auto m = bubbleMsg("9500", QStringLiteral("two files"));
    m->msgAttachmentDocuments << pdfRecord(serve(QStringLiteral("/getfile/a"), "first"), QStringLiteral("plan.pdf"))
                              << pdfRecord(serve(QStringLiteral("/getfile/b"), "second"), QStringLiteral("menu.pdf"));
    const auto first = attachmentCardOf(m->msgAttachmentDocuments[0]);
    const auto second = attachmentCardOf(m->msgAttachmentDocuments[1]);
    {
        QFile mine(downloads.file(QStringLiteral("plan.pdf")));
        ASSERT_TRUE(mine.open(QIODevice::WriteOnly));
        mine.write("mine");
    }
    AttachmentCardActions actions(&window);
    actions.setDownloadsFolder(downloads.path());

    const std::optional<QString> saved = korvtest::runTask(actions.save(m, *first, false));
    ASSERT_TRUE(saved);
    EXPECT_EQ(QFileInfo(*saved).fileName(), QStringLiteral("plan (1).pdf"));
    EXPECT_EQ(bytesOf(*saved), QByteArray("first"));
    EXPECT_EQ(bytesOf(downloads.file(QStringLiteral("plan.pdf"))), QByteArray("mine"));
    EXPECT_FALSE(actions.busy());
    EXPECT_EQ(savedCopyOf(*m, *first), saved);
    EXPECT_EQ(savedCopyOf(*m, *second), std::nullopt);
    EXPECT_FALSE(m->cachedFilePath.has_value());
    EXPECT_TRUE(launcher.opened.isEmpty());
    EXPECT_TRUE(launcher.revealed.isEmpty());

    EXPECT_TRUE(korvtest::runTask(actions.open(m, *saved)));
    EXPECT_EQ(launcher.opened, QStringList{*saved});
    EXPECT_FALSE(m->isBusy);

    // A copy deleted outside the program makes the card unsaved again.
    QFile::remove(*saved);
    EXPECT_EQ(savedCopyOf(*m, *first), std::nullopt);
}

// A sender-chosen name cannot leave the downloads folder, and a saved program
// or script is only shown in its folder.
TEST_F(KorvBubbleSaveTest, ASendersNameStaysInsideTheFolderAndAProgramIsOnlyRevealed) {
    for (const QString& name : {QStringLiteral("../../evil.sh"), QStringLiteral("/etc/passwd"), QStringLiteral("..")}) {
        const std::optional<QString> target = downloadTargetFor(downloads.path(), name);
        ASSERT_TRUE(target) << name.toStdString();
        EXPECT_EQ(QFileInfo(*target).absolutePath(), QFileInfo(downloads.path()).canonicalFilePath())
            << name.toStdString();
    }
    EXPECT_EQ(downloadTargetFor(std::nullopt, QStringLiteral("a.pdf")), std::nullopt);

    auto m = bubbleMsg("9501", QStringLiteral("script"));
    m->msgAttachmentExecuteables << Json{{"content_type", "EXECUTEABLE"},
                                         {"file", serve(QStringLiteral("/getfile/s"), "#!/bin/sh").toStdString()},
                                         {"infomation", {{"filename", "../../evil.sh"}, {"extension", "sh"}}}};
    const auto card = attachmentCardOf(m->msgAttachmentExecuteables[0]);
    AttachmentCardActions actions(&window);
    actions.setDownloadsFolder(downloads.path());
    const std::optional<QString> saved = korvtest::runTask(actions.save(m, *card, false));
    ASSERT_TRUE(saved);
    EXPECT_EQ(QFileInfo(*saved).absolutePath(), QFileInfo(downloads.path()).canonicalFilePath());
    EXPECT_TRUE(korvtest::runTask(actions.open(m, *saved)));
    EXPECT_TRUE(launcher.opened.isEmpty());
    EXPECT_EQ(launcher.revealed, QStringList{*saved});
}

// The menu's save-all goes one picture after another into the folder the
// user picks, through the batch save with its stall limits; a failing
// picture is skipped, nothing is opened, and a picture named by a local path
// is never read.
TEST_F(KorvBubbleSaveTest, SaveAllSkipsAFailingPictureAndAPictureCellNeverReadsALocalPath) {
    server.route("*", "/broken", [](const korvtest::RecordedRequest&) { return korvtest::Response::text("no", 404); });
    auto m = bubbleMsg("9502", QString());
    m->msgAttachmentImages = {Json{{"file", serve(QStringLiteral("/p1.jpg"), "one").toStdString()}},
                              Json{{"file", server.url(QStringLiteral("/broken")).toString().toStdString()}},
                              Json{{"file", serve(QStringLiteral("/p3.jpg"), "three").toStdString()}}};
    dialogs->directoryPath = downloads.path();
    KorvChatBubbleConfig config;
    config.message = m;
    config.userInfo = std::make_shared<User>();
    KorvChatBubble bubble(config);
    bubble.dispatch(QStringLiteral("download_images_all"));
    ASSERT_TRUE(korvtest::waitUntil([&] { return QDir(downloads.path()).entryList(QDir::Files).size() == 2; },
                                    std::chrono::seconds(30)));
    EXPECT_EQ(server.requestsTo(QStringLiteral("/broken")).size(), 1);
    EXPECT_TRUE(launcher.opened.isEmpty());

    korvtest::TempDir dir;
    const QString local = dir.file(QStringLiteral("secret.jpg"));
    QImage(4, 4, QImage::Format_RGB32).save(local, "JPG");
    auto received = bubbleMsg("9503", QString());
    KorvChatBubbleConfig pictureConfig;
    pictureConfig.message = received;
    pictureConfig.imageFile = local;
    KorvChatBubble picture(pictureConfig);
    auto* cell = picture.findChild<QLabel*>(QStringLiteral("korvBubblePicture"));
    ASSERT_NE(cell, nullptr);
    QCoreApplication::processEvents();
    EXPECT_TRUE(cell->pixmap().isNull());
    EXPECT_FALSE(received->cachedFilePath.has_value());
}

}  // namespace
