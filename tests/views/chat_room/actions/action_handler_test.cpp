// The room's bubble action handler: where downloads go and that they are never
// opened by themselves, what may be opened, which links open, and how taps and
// presses on images, calls and reply counts are routed.
#include "room_actions_fixture.h"

#include <QFileInfo>
#include <QUrlQuery>

#include "models/chat_message.h"
#include "models/room_main.h"
#include "platform/async.h"
#include "support/temp_dir.h"
#include "library_widgets/bubbles/media/attachment_cache_key.h"
#include "lib_data/localization/korv_localization.h"
#include "library_widgets/text_attachment/text_attachment_viewer.h"
#include "views/chat_room/actions/chat_room_action_handler.h"
#include "views/chat_room/actions/chat_room_await.h"

namespace korvtest {
namespace {

using chat_room_actions::ChatRoomActionHandlerV2;

class ActionHandlerTest : public RoomActionsTest {
protected:
    std::unique_ptr<ChatRoomActionHandlerV2> makeHandler() {
        chat_room_actions::ChatRoomActionCallbacks cb;
        cb.currentContext = [this] { return &window; };
        cb.findMessage = [this](const QString& code) { return find(code); };
        cb.requestRebuild = [this] { events << QStringLiteral("rebuild"); };
        cb.showBubbleMenu = [this](QWidget*, QPoint, ChatMessagePtr m, std::optional<int> index) {
            events << QStringLiteral("menu:%1:%2").arg(m->msgcode, index ? QString::number(*index) : QStringLiteral("-"));
        };
        cb.showImageMenu = [this](QWidget*, QPoint, ChatMessagePtr m, int index) {
            events << QStringLiteral("imageMenu:%1:%2").arg(m->msgcode).arg(index);
        };
        cb.openMediaViewer = [this](ChatMessagePtr m, int index) -> QCoro::Task<void> {
            events << QStringLiteral("viewer:%1:%2").arg(m->msgcode).arg(index);
            co_return;
        };
        cb.scrollToMessage = [this](QString code) -> QCoro::Task<void> {
            events << QStringLiteral("jump:") + code;
            co_return;
        };
        cb.downloadsFolder = [this] { return std::optional<QString>(downloads.path()); };
        return std::make_unique<ChatRoomActionHandlerV2>(chat, cb);
    }
    static ChatBubbleData bubbleOf(const ChatMessage& m) {
        ChatBubbleData b;
        b.msgcode = m.msgcode;
        b.roomcode = m.roomcode;
        b.usercode = m.usercode;
        return b;
    }
    void serveFile(const QString& path, const QByteArray& bytes) {
        server.route("*", path, [bytes](const RecordedRequest&) {
            return Response::text(bytes, 200, "application/octet-stream");
        });
    }
    static QByteArray bytesOf(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    TempDir downloads;
    QStringList events;
};

TEST_F(ActionHandlerTest, AFileTapSavesUnderItsRealNameBesideAnExistingFileAndNeverOpensIt) {
    serveFile(QStringLiteral("/files/report"), "fresh");
    const QString url = server.url(QStringLiteral("/files/report")).toString();
    ChatMessagePtr m = roomMsg(50);
    m->msgAttachmentDocuments << korv::Json{{"file", url.toStdString()}, {"infomation", {{"filename", "report.pdf"}}}};
    ChatBubbleData b = bubbleOf(*m);
    b.files = FileAttachmentData{{FileItem{url}}};
    {
        QFile old(downloads.file(QStringLiteral("report.pdf")));
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("mine");
    }
    auto h = makeHandler();

    // The first tap is in flight: a second one meanwhile is dropped without a request.
    auto first = korv::startDetached(
        chat_room_actions::await_detail::unitOf(h->runFileAction(ChatRoomActionHandlerV2::FileMode::tap, b, url, "file")));
    EXPECT_TRUE(h->fileActionBusy());
    runTask(h->runFileAction(ChatRoomActionHandlerV2::FileMode::tap, b, url, "file"));
    ASSERT_TRUE(waitUntil([&] { return first->isCompleted(); }));
    EXPECT_FALSE(h->fileActionBusy());

    const QString saved = downloads.file(QStringLiteral("report (1).pdf"));
    EXPECT_EQ(bytesOf(saved), QByteArray("fresh"));
    EXPECT_EQ(bytesOf(downloads.file(QStringLiteral("report.pdf"))), QByteArray("mine"));
    EXPECT_EQ(QDir(downloads.path()).entryList(QDir::Files).size(), 2);
    EXPECT_EQ(m->cachedFilePath, saved);
    EXPECT_TRUE(waitUntil([] { return DesktopDownloadTracker::isTracked(QStringLiteral("R1"), QStringLiteral("50")); }));
    EXPECT_TRUE(files.opened.isEmpty());
    EXPECT_TRUE(files.revealed.isEmpty());

    // Free again after the first ended: the next save takes the next free name.
    runTask(h->runFileAction(ChatRoomActionHandlerV2::FileMode::save, b, url, "report.pdf"));
    EXPECT_EQ(bytesOf(downloads.file(QStringLiteral("report (2).pdf"))), QByteArray("fresh"));
    EXPECT_TRUE(files.opened.isEmpty());
}

TEST_F(ActionHandlerTest, ALinkGivenFileIsRememberedUnderItsUrlKeyAndLeavesTheMessageAlone) {
    // A link in a text names an outside site; its file is already in the download cache.
    const QString url = QStringLiteral("https://files.example.org/docs/plan.pdf");
    transfer_helper::defaultFileCache().putFile(url, "plan");
    ChatMessagePtr m = roomMsg(51, QStringLiteral("8"), QStringLiteral("see ") + url);
    ChatBubbleData b = bubbleOf(*m);
    FileItem linked{url};
    linked.fromUrl = true;
    b.files = FileAttachmentData{{linked}};
    auto h = makeHandler();

    runTask(h->runFileAction(ChatRoomActionHandlerV2::FileMode::tap, b, url, QStringLiteral("plan.pdf")));
    EXPECT_EQ(bytesOf(downloads.file(QStringLiteral("plan.pdf"))), QByteArray("plan"));
    EXPECT_FALSE(m->cachedFilePath.has_value());
    EXPECT_TRUE(waitUntil([&] {
        return DesktopDownloadTracker::isTracked(QStringLiteral("R1"),
                                                 bubbles::media::externalAttachmentCacheKey(QStringLiteral("51"), url));
    }));
    EXPECT_TRUE(files.opened.isEmpty());

    // The link is gone from the text: the file is ignored.
    m->rawMessage = QStringLiteral("edited");
    QDir(downloads.path()).removeRecursively();
    QDir().mkpath(downloads.path());
    runTask(h->runFileAction(ChatRoomActionHandlerV2::FileMode::save, b, url, QStringLiteral("plan.pdf")));
    EXPECT_TRUE(QDir(downloads.path()).entryList(QDir::Files).isEmpty());
}

TEST_F(ActionHandlerTest, SenderChosenNamesStayInsideTheFolder) {
    const QString folder = downloads.path();
    const struct {
        const char* name;
        const char* expected;
    } cases[] = {
        {"../../../../tmp/evil.sh", "evil.sh"},
        {"a/b/c.txt", "c.txt"},
        {"..", "_"},
        {"..\\..\\win.ini", "win.ini"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = chat_room_actions::uniqueFileInFolder(folder, QString::fromUtf8(c.name));
        EXPECT_EQ(QFileInfo(path).absolutePath(), QFileInfo(folder).absoluteFilePath());
        EXPECT_EQ(QFileInfo(path).fileName(), QString::fromUtf8(c.expected));
    }
}

TEST_F(ActionHandlerTest, OpeningIsExplicitAndProgramsAreOnlyShownInTheirFolder) {
    auto h = makeHandler();
    for (const char* path : {"/x/run.sh", "/x/setup.exe", "/x/launch.desktop", "/x/tool.bat"}) {
        SCOPED_TRACE(path);
        runTask(h->openFile(QString::fromUtf8(path)));
        EXPECT_EQ(files.revealed.last(), QString::fromUtf8(path));
    }
    EXPECT_TRUE(files.opened.isEmpty());

    runTask(h->openFile(QStringLiteral("/x/report.pdf")));
    EXPECT_EQ(files.opened, QStringList{QStringLiteral("/x/report.pdf")});
    EXPECT_TRUE(snackTexts().isEmpty());

    files.failOpen = true;
    runTask(h->openFile(QStringLiteral("/x/other.pdf")));
    EXPECT_EQ(snackTexts(), QStringList{korv_localization::getLocalizedLabel(QStringLiteral("attachment_open_failed"))});

    // A saved text file opens in the in-app reader, not the system's application.
    QStringList read;
    text_attachment_viewer::setOpenerForTesting([&read](QWidget*, const QString& name, const QString& path) {
        read << name + QLatin1Char('|') + path;
        return true;
    });
    files.failOpen = false;
    const auto openedBefore = files.opened.size();
    runTask(h->openFile(QStringLiteral("/x/notes.md")));
    text_attachment_viewer::setOpenerForTesting(nullptr);
    EXPECT_EQ(read, QStringList{QStringLiteral("notes.md|/x/notes.md")});
    EXPECT_EQ(files.opened.size(), openedBefore);
}

TEST_F(ActionHandlerTest, LinksOpenOnlyAsWebAddressesWithAHost) {
    auto h = makeHandler();
    const struct {
        const char* link;
        const char* opened;  // null: refused
    } cases[] = {
        {"https://school.example.kr/notice?id=3", "https://school.example.kr/notice?id=3"},
        {"www.example.com/a", "https://www.example.com/a"},
        {"HTTP://Example.com", "HTTP://Example.com"},
        {"javascript:alert(1)", nullptr},
        {"file:///etc/passwd", nullptr},
        {"korvani-cmd:run", nullptr},
        {"http://", nullptr},
        {"", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.link);
        urls.opened.clear();
        h->onLinkTap(QString::fromUtf8(c.link));
        if (c.opened) {
            ASSERT_EQ(urls.opened.size(), 1);
            EXPECT_EQ(QUrl(urls.opened.first()), QUrl(QString::fromUtf8(c.opened)));
        } else {
            EXPECT_TRUE(urls.opened.isEmpty());
        }
    }
}

TEST_F(ActionHandlerTest, ImageTapsAndPressesGoToTheViewerTheMenuOrTheGuide) {
    auto h = makeHandler();
    ChatMessagePtr m = roomMsg(60);
    m->msgAttachmentImages << image(QStringLiteral("https://f/a.jpg"))
                           << image(QStringLiteral("https://f/b.jpg?code=B2"), QStringLiteral("blocked"));
    ChatBubbleData b = bubbleOf(*m);
    b.images = ImageAttachmentData{{ImageItem{QStringLiteral("https://f/a.jpg")},
                                    ImageItem{QStringLiteral("https://f/b.jpg?code=B2")},
                                    ImageItem{QStringLiteral("https://link/c.png")}}};
    b.images->images[1].nsfwStatus = QStringLiteral("blocked");
    b.images->images[2].fromUrl = true;

    h->onImageTap(b, 0);
    EXPECT_EQ(events.takeLast(), QStringLiteral("viewer:60:0"));
    // The blocked second image, and an index past the end judged by the last entry.
    for (int index : {1, 7}) {
        h->onImageTap(b, index);
        EXPECT_TRUE(events.isEmpty());
        EXPECT_EQ(dialogs->ofKind(lib_korv_ui::DialogKind::alert).size(), static_cast<size_t>(index == 1 ? 1 : 2));
    }
    h->onImageLongPress(b, 1, {}, &window);
    EXPECT_EQ(events.takeLast(), QStringLiteral("imageMenu:60:1"));
    h->onImageLongPress(b, 2, {}, &window);  // the image given as a link
    EXPECT_EQ(events.takeLast(), QStringLiteral("menu:60:-"));
    h->onImageLongPress(b, 3, {}, &window);
    EXPECT_TRUE(events.isEmpty());

    // A deleted message: nothing at all; a protected one: only the re-analysis sheet, when allowed.
    m->isDeleted = true;
    h->onImageTap(b, 0);
    h->onImageLongPress(b, 0, {}, &window);
    EXPECT_TRUE(events.isEmpty());
    m->isDeleted = false;
    m->isProtected = true;
    h->onBubbleLongPress(b, {}, &window);
    EXPECT_TRUE(screens.calls.isEmpty());
    screens.reanalyzable = true;
    h->onImageTap(b, 0);
    ASSERT_TRUE(waitUntil([&] { return events.contains(QStringLiteral("rebuild")); }));
    EXPECT_EQ(screens.calls, QStringList{QStringLiteral("reanalyze:B2")});
    EXPECT_FALSE(events.contains(QStringLiteral("viewer:60:0")));
}

TEST_F(ActionHandlerTest, TheModerationGuideShowsTheSendersDetailsOnlyToTheSender) {
    auto h = makeHandler();
    ChatMessagePtr m = roomMsg(61, QStringLiteral("7"));
    m->isProtected = true;
    m->originalBeforeProtection = QStringLiteral("what I wrote");
    m->verdictReason = QStringLiteral("  insult ");
    ChatBubbleData b = bubbleOf(*m);

    b.isMine = false;
    h->onProtectedTap(b);
    const auto receiver = dialogs->ofKind(lib_korv_ui::DialogKind::alert).back()->request;
    EXPECT_FALSE(receiver.text.contains(QStringLiteral("what I wrote")));
    EXPECT_FALSE(receiver.text.contains(QStringLiteral("insult")));

    b.isMine = true;
    h->onProtectedTap(b);
    const auto sender = dialogs->ofKind(lib_korv_ui::DialogKind::alert).back()->request;
    EXPECT_TRUE(sender.text.contains(QStringLiteral("what I wrote")));
    EXPECT_TRUE(sender.text.contains(QStringLiteral("insult")));

    // A kept "text" that is a stored file name is not shown.
    m->originalBeforeProtection = QStringLiteral("0123456789abcdef0123456789ABCDEF.jpg");
    h->onProtectedTap(b);
    EXPECT_FALSE(dialogs->ofKind(lib_korv_ui::DialogKind::alert).back()->request.text.contains(QStringLiteral(".jpg")));
}

TEST_F(ActionHandlerTest, CallsGoToThePartnerOfAOneToOneRoomOnly) {
    auto h = makeHandler();
    ChatMessagePtr m = roomMsg(70, QStringLiteral("8"), QStringLiteral("dod call"));
    h->onCallEvent(bubbleOf(*m));
    EXPECT_TRUE(screens.calls.isEmpty());  // a group room

    const RoomMainPtr room = chat->getRoomInfo();
    room->private_ = QStringLiteral("3");
    room->private_information = korv::Json{{"usercode1", "7"}, {"usercode2", "9"}};
    h->onCallEvent(bubbleOf(*m));
    ASSERT_EQ(screens.calls, QStringList{QStringLiteral("call")});
    EXPECT_EQ(screens.lastCall["sessionId"], "9");
    EXPECT_EQ(screens.lastCall["msgType"], "videvozu");
    EXPECT_EQ(screens.lastCallGroup, QStringLiteral("100"));
}

TEST_F(ActionHandlerTest, AReplyCountShowsTheLiveRepliesInCodeOrder) {
    auto h = makeHandler();
    ChatMessagePtr parent = roomMsg(80);
    ChatMessagePtr late = roomMsg(95), early = roomMsg(90), gone = roomMsg(85);
    for (const auto& r : {late, early, gone}) r->parent = QStringLiteral("80");
    gone->isDeleted = true;
    h->onReplyCountTap(bubbleOf(*parent));
    ASSERT_EQ(screens.calls, QStringList{QStringLiteral("replies")});
    EXPECT_EQ(codesOf(screens.lastReplies), (QStringList{QStringLiteral("90"), QStringLiteral("95")}));

    late->isDeleted = early->isDeleted = true;
    h->onReplyCountTap(bubbleOf(*parent));
    EXPECT_EQ(screens.calls.size(), 1);
}

}  // namespace
}  // namespace korvtest
