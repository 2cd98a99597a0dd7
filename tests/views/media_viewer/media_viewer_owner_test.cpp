// The desktop media viewer end to end in one process: the owner service opens
// the viewer window over the window bridge (the window is id 5 of an
// in-process channel), the viewer pages the list, follows diffs, asks for
// permission and actions, and closes when its owner stops answering.
#include <gtest/gtest.h>

#include <QLabel>

#include <QFile>

#include "lib_data/localization/korv_localization.h"
#include "platform/app_settings.h"
#include "services/chat_room/chat_media_gallery.h"
#include "services/media_viewer/media_staging.h"
#include "services/multi_window/auxiliary_window.h"
#include "services/multi_window/multi_window_channel.h"
#include "services/multi_window/window_bridge.h"
#include "services/multi_window/window_scope_registry.h"
#include "support/chat_pool_fixture.h"
#include "support/loopback_rest.h"
#include "support/loopback_server.h"
#include "platform/file_launcher.h"
#include "views/media_viewer/media_viewer_tool.h"
#include "support/widget_snapshots.h"
#include "../../services/media_viewer/photo_test_images.h"

#include <QDir>
#include <QToolButton>
#include <QStandardPaths>
#include "views/media_viewer/media_viewer_window_service.h"
#include "views/media_viewer/photo_editor.h"

using korv::Json;
using namespace korvtest;

namespace {
constexpr int kViewer = 5;
const QString kRoom = QStringLiteral("500");
const QString kGroup = QStringLiteral("100");
}  // namespace

class MediaViewerOwnerTest : public ChatPoolTest {
protected:
    void SetUp() override {
        ChatPoolTest::SetUp();
        signIn(QStringLiteral("7"), kGroup, QStringLiteral("2"));
        setCurrentWindowId(0);
        WindowBridge::currentAccount = [] { return KORV_INTERFACE_PROVIDER::instance().loginUserInfo().userCode; };
        channel = std::make_shared<InProcessWindowChannel>(kViewer, mainHub);
        channel->nextWindowId = kViewer;
        // Pushes to the viewer window land in this process's hub, as the window would receive them.
        channel->otherWindows = [this](int target, QString method, Json args) -> QCoro::Task<Json> {
            const int self = currentWindowId();
            setCurrentWindowId(target);
            Json reply;
            const WindowCaller caller{0, true, WindowKind::main};
            try {
                reply = co_await mainHub->handle(caller, method, args);
            } catch (...) {
                setCurrentWindowId(self);
                throw;
            }
            setCurrentWindowId(self);
            co_return reply;
        };
        MultiWindowChannel::setInstance(channel);
        auto& hooks = MediaViewerWindowService::hooks();
        hooks.jump = [this](QString code, QString room) -> QCoro::Task<void> {
            jumps << code + QLatin1Char('@') + room;
            co_return;
        };
        hooks.share = [this](QWidget*, Json entry, std::function<bool()> canContinue) -> QCoro::Task<bool> {
            shared << entry;
            co_return canContinue();
        };
        hooks.isStaff = [] { return false; };
        MediaViewerWindowService::install();
        chat = addChat(kRoom, QStringLiteral("2"), kGroup);
    }
    void TearDown() override {
        viewer.reset();
        MediaViewerWindowService::resetForTesting();
        MediaViewerWindowService::hooks() = {};
        MultiWindowChannel::setInstance(nullptr);
        WindowBridge::resetForTesting();
        WindowBridge::currentAccount = {};
        AuxiliaryWindowService::resetForTesting();
        WindowScopeRegistry::resetForTesting();
        setCurrentWindowId(0);
        ChatPoolTest::TearDown();
    }

    // A pooled room message with one picture.
    ChatMessagePtr pictureMessage(qint64 code) {
        auto m = msg(code, kRoom);
        m->msgAttachmentImages = {Json{{"file", "https://h/" + std::to_string(code) + ".jpg"}}};
        pool().append(m);
        return m;
    }
    QList<Json> roomMedia() {
        QList<ChatMessagePtr> list = pool().roomMessages(kRoom);
        return ChatMediaGallery::buildRoomMedia(list, kGroup);
    }
    bool openRoom(int index) {
        return runTask(MediaViewerWindowService::open(&caller, roomMedia(), kGroup, kRoom, index, true));
    }
    MediaViewerWindowService::FeedPtr feed() {
        return MediaViewerWindowService::feedForTesting(QStringLiteral("media:100:500"));
    }
    // The viewer window's state, quoting the feed's ticket.
    MediaViewerToolState& startViewer() {
        WindowBridge::installTool(0, feed()->bridgeTicket);
        viewer = std::make_unique<MediaViewerToolState>(feed()->bridgeTicket, std::nullopt);
        viewer->closeWindow = [this] { ++closes; };
        viewer->start();
        return *viewer;
    }
    // A request as the viewer window sends it; an error the owner raised is a failed request.
    BridgeResult call(const char* action, Json data) {
        try {
            return runTask(WindowBridge::call(QString::fromLatin1(action), std::move(data)));
        } catch (const std::exception& e) {
            return BridgeResult{BridgeStatus::invalid, Json::object(), QString::fromUtf8(e.what())};
        }
    }

    std::shared_ptr<MultiWindowHandlerHub> mainHub = std::make_shared<MultiWindowHandlerHub>(true);
    std::shared_ptr<InProcessWindowChannel> channel;
    KorvChatDataPtr chat;
    QWidget caller;
    std::unique_ptr<MediaViewerToolState> viewer;
    QStringList jumps;
    QList<Json> shared;
    int closes = 0;
};

TEST_F(MediaViewerOwnerTest, OpensTheWindowPagesFiveThousandItemsAndFollowsChanges) {
    for (int i = 1; i <= 5000; ++i) pictureMessage(i);
    ASSERT_TRUE(openRoom(4999));
    ASSERT_TRUE(feed());
    EXPECT_EQ(channel->openWindows, QList<int>{kViewer});
    EXPECT_EQ(feed()->ticket->windowId, kViewer);
    EXPECT_EQ(feed()->items.size(), 5000);
    ASSERT_EQ(channel->createdArguments.size(), 1);
    // The window's arguments carry a ticket token and the selected item, not the list.
    EXPECT_TRUE(channel->createdArguments[0].contains(QStringLiteral("5000:0:IMAGE")));
    EXPECT_LT(channel->createdArguments[0].size(), 4096);

    MediaViewerToolState& tool = startViewer();
    ASSERT_TRUE(waitUntil([&] { return tool.displayed().size() == 5000 && !tool.loading(); }));
    EXPECT_TRUE(tool.canJump());
    EXPECT_TRUE(tool.showFileMenu());
    EXPECT_FALSE(tool.canInspect());
    const qint64 revision = tool.collection().revision();

    // A new message: one debounced refresh, one change (a reload notice at this
    // size), the same revision on both sides.
    pictureMessage(5001);
    for (int i = 0; i < 10; ++i) MediaViewerWindowService::roomArrived(kGroup, kRoom, QStringLiteral("5001"));
    ASSERT_TRUE(waitUntil([&] { return tool.displayed().size() == 5001; }));
    EXPECT_EQ(tool.collection().revision(), revision + 1);
    EXPECT_EQ(feed()->revision, revision + 1);
    EXPECT_EQ(media_viewer::scalarText(tool.displayed().back(), "id"), QStringLiteral("5001:0:IMAGE"));

    // A deleted message leaves at the next refresh.
    pool().find(QStringLiteral("17"))->isDeleted = true;
    MediaViewerWindowService::messageChanged(Json{{"roomcode", "500"}, {"msgcode", "17"}});
    ASSERT_TRUE(waitUntil([&] { return tool.displayed().size() == 5000; }));
    EXPECT_EQ(tool.collection().revision(), revision + 2);
}

TEST_F(MediaViewerOwnerTest, RequestsAreCheckedAndActionsRunOneAtATime) {
    for (int i = 1; i <= 3; ++i) pictureMessage(i);
    ASSERT_TRUE(openRoom(0));
    MediaViewerToolState& tool = startViewer();
    ASSERT_TRUE(waitUntil([&] { return tool.displayed().size() == 3 && !tool.loading(); }));

    // A small change travels as a diff the viewer applies.
    pictureMessage(4);
    MediaViewerWindowService::roomArrived(kGroup, kRoom, QStringLiteral("4"));
    ASSERT_TRUE(waitUntil([&] { return tool.displayed().size() == 4; }));
    EXPECT_EQ(tool.collection().revision(), feed()->revision);

    EXPECT_EQ(call("media.page", Json{{"offset", "0"}}).code, QStringLiteral("invalid_media_offset"));
    EXPECT_EQ(call("media.page", Json{{"offset", 0}, {"revision", feed()->revision + 7}}).data, (Json{{"reload", true}}));
    EXPECT_EQ(call("media.authorize", Json{{"id", "2:0:IMAGE"}}).data, (Json{{"allowed", true}}));
    pool().find(QStringLiteral("2"))->protectedAt = korv::nowMicros();
    EXPECT_EQ(call("media.authorize", Json{{"id", "2:0:IMAGE"}}).data, (Json{{"allowed", false}}));

    EXPECT_EQ(call("media.action", Json{{"jobId", std::string(129, 'j')}, {"operation", "jump"}, {"id", "1:0:IMAGE"}}).code,
              QStringLiteral("invalid_media_job"));
    EXPECT_EQ(call("media.action", Json{{"jobId", "x"}, {"operation", "print"}, {"id", "1:0:IMAGE"}}).code,
              QStringLiteral("invalid_media_action"));

    // Jump: reaches the owner's room with the item's message.
    EXPECT_TRUE(runTask(tool.jumpTo(QStringLiteral("3"))));
    EXPECT_EQ(jumps, QStringList{QStringLiteral("3@500")});

    // Share: the owner shares the item's cached copy; an item that is no longer allowed is refused.
    MediaViewerWindowService::hooks().cachedFile = [](QString) -> QCoro::Task<std::optional<QString>> {
        co_return QStringLiteral("/tmp/cached.jpg");
    };
    const Json first = tool.displayed()[0];
    korv::AppSettings::instance().setValue(korv::AppSettings::kServerHost, QStringLiteral("h"));
    EXPECT_TRUE(runTask(tool.shareItem(first)));
    ASSERT_EQ(shared.size(), 1);
    EXPECT_EQ(shared[0]["path"], "/tmp/cached.jpg");
    EXPECT_EQ(shared[0]["mimeType"], "image/jpeg");
    EXPECT_FALSE(runTask(tool.shareItem(tool.displayed()[1])));  // protected meanwhile

    // A repeated job id runs once; after 64 more jobs the oldest is forgotten.
    const Json again{{"jobId", "same"}, {"operation", "jump"}, {"id", "1:0:IMAGE"}};
    EXPECT_EQ(call("media.action", again).data, (Json{{"jobId", "same"}}));
    ASSERT_TRUE(waitUntil([&] { return call("media.job", Json{{"jobId", "same"}}).data.value("state", "") == "done"; }));
    EXPECT_EQ(call("media.action", again).data, (Json{{"jobId", "same"}}));
    EXPECT_EQ(jumps.size(), 2);
    for (int i = 0; i < 64; ++i) {
        const Json job{{"jobId", "j" + std::to_string(i)}, {"operation", "jump"}, {"id", "1:0:IMAGE"}};
        ASSERT_EQ(call("media.action", job).status, BridgeStatus::ok);
        ASSERT_TRUE(waitUntil([&] { return call("media.job", Json{{"jobId", job["jobId"]}}).data.value("state", "") == "done"; }));
    }
    EXPECT_EQ(call("media.job", Json{{"jobId", "same"}}).data, (Json{{"state", "missing"}}));
}

TEST_F(MediaViewerOwnerTest, OpeningTheSameRoomAgainReusesTheWindowAndFocusesTheItem) {
    for (int i = 1; i <= 3; ++i) pictureMessage(i);
    ASSERT_TRUE(openRoom(0));
    MediaViewerToolState& tool = startViewer();
    ASSERT_TRUE(waitUntil([&] { return tool.displayed().size() == 3 && !tool.loading(); }));
    EXPECT_EQ(tool.collection().selectedIndex(), 0);
    const QString token = feed()->bridgeTicket;

    ASSERT_TRUE(openRoom(2));
    EXPECT_EQ(channel->createdArguments.size(), 1);  // no second window
    EXPECT_EQ(feed()->bridgeTicket, token);
    ASSERT_TRUE(waitUntil([&] { return tool.collection().selectedIndex() == 2; }));
    EXPECT_EQ(tool.collection().selectedId(), QStringLiteral("3:0:IMAGE"));
}

TEST_F(MediaViewerOwnerTest, StagedSketchesAreCheckedAndRemoved) {
    pictureMessage(1);
    ASSERT_TRUE(openRoom(0));
    MediaViewerToolState& tool = startViewer();
    ASSERT_TRUE(waitUntil([&] { return tool.displayed().size() == 1 && !tool.loading(); }));
    const QString folder = media_staging::folder();
    ASSERT_FALSE(folder.isEmpty());
    EXPECT_EQ(QFile::permissions(folder) & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteOther),
              QFileDevice::Permissions());
    TempDir dir;
    const auto write = [&dir](const QString& name, qint64 size) {
        QFile f(dir.file(name));
        f.open(QIODevice::WriteOnly);
        f.resize(size);
        return f.fileName();
    };
    const Json item = tool.displayed()[0];
    // Two files, or not a JPEG: refused without asking the owner.
    EXPECT_FALSE(runTask(tool.shareFiles({Json{{"path", "a.jpg"}}, Json{{"path", "b.jpg"}}}, item)));
    EXPECT_FALSE(runTask(tool.shareFiles({Json{{"path", write(QStringLiteral("e.png"), 10).toStdString()}}}, item)));
    EXPECT_TRUE(shared.isEmpty());
    // An upper-case extension is staged, shared from the private folder and removed afterwards.
    EXPECT_TRUE(runTask(tool.shareFiles({Json{{"path", write(QStringLiteral("e.JPG"), 10).toStdString()}}}, item)));
    ASSERT_EQ(shared.size(), 1);
    const QString staged = QString::fromStdString(shared[0]["path"].get<std::string>());
    EXPECT_TRUE(staged.startsWith(QFileInfo(folder).canonicalFilePath()));
    EXPECT_FALSE(staged.contains(feed()->bridgeTicket));
    EXPECT_FALSE(QFile::exists(staged));

    // Files named for another window, outside the folder, too large, or a link: refused.
    const QString prefix = media_staging::namePrefix(feed()->bridgeTicket);
    const QString big = folder + QLatin1Char('/') + prefix + QStringLiteral("1.jpg");
    {
        QFile f(big);
        f.open(QIODevice::WriteOnly);
        f.resize(media_staging::kMaxStagedBytes + 1);
    }
    const QString link = folder + QLatin1Char('/') + prefix + QStringLiteral("2.jpg");
    QFile::link(write(QStringLiteral("target.jpg"), 10), link);
    const QString other = folder + QLatin1Char('/') + media_staging::namePrefix(QStringLiteral("other")) + QStringLiteral("3.jpg");
    {
        QFile f(other);
        f.open(QIODevice::WriteOnly);
    }
    struct Case {
        QString path;
        const char* error;
    } cases[] = {
        {other, "invalid_media_staged_path"},
        {dir.file(prefix + QStringLiteral("4.jpg")), "invalid_media_staged_file"},
        {big, "invalid_media_staged_file"},
        {link, "invalid_media_staged_file"},
    };
    for (const Case& c : cases) {
        if (c.path.startsWith(dir.path())) write(QFileInfo(c.path).fileName(), 10);
        const auto checked = checkStagedSketch(c.path, feed()->bridgeTicket, folder);
        ASSERT_EQ(checked.index(), 1u) << c.path.toStdString();
        EXPECT_EQ(std::get<1>(checked), QString::fromLatin1(c.error));
    }
    QFile::remove(big);
    QFile::remove(link);
    QFile::remove(other);
}

TEST_F(MediaViewerOwnerTest, ASilentOwnerClosesTheViewerAndARevokedTicketClosesItAtOnce) {
    pictureMessage(1);
    ASSERT_TRUE(openRoom(0));
    MediaViewerToolState& tool = startViewer();
    ASSERT_TRUE(waitUntil([&] { return tool.displayed().size() == 1 && !tool.loading(); }));

    // One failed poll is not enough; a good poll resets the count.
    channel->broken = true;
    runTask(tool.pollStatus());
    EXPECT_EQ(tool.statusFailures(), 1);
    channel->broken = false;
    runTask(tool.pollStatus());
    EXPECT_EQ(tool.statusFailures(), 0);
    channel->broken = true;
    runTask(tool.pollStatus());
    runTask(tool.pollStatus());
    EXPECT_EQ(closes, 1);
    EXPECT_TRUE(tool.collection().revoked());
    EXPECT_FALSE(tool.allows(Json{{"id", "1:0:IMAGE"}}));

    // A ticket revoked by the owner: the next poll is refused and the window closes.
    channel->broken = false;
    closes = 0;
    viewer.reset();
    MediaViewerToolState& second = startViewer();
    ASSERT_TRUE(waitUntil([&] { return second.displayed().size() == 1 && !second.loading(); }));
    WindowScopeRegistry::discard(feed()->ticket);
    runTask(second.pollStatus());
    EXPECT_EQ(closes, 1);
}

TEST_F(MediaViewerOwnerTest, SnapshotFeedsAndTitles) {
    const QList<Json> loose = {Json{{"file", "https://h/a.jpg"}, {"msgcode", "undefined"}}};
    ASSERT_TRUE(runTask(MediaViewerWindowService::open(&caller, loose, std::nullopt, std::nullopt, -3, false)));
    const auto feeds = MediaViewerWindowService::feedsForTesting();
    ASSERT_EQ(feeds.size(), 1);
    EXPECT_TRUE(feeds[0]->key.startsWith(QStringLiteral("media:snapshot:")));
    EXPECT_TRUE(feeds[0]->items[0]->id().startsWith(QStringLiteral("snapshot:0:")));
    EXPECT_FALSE(feeds[0]->scope.room.has_value());
    // A callback item cannot cross to the viewer window: the caller falls back.
    const QList<Json> callback = {Json{{"file", "https://h/b.jpg"}, {"savecompose", true}}};
    EXPECT_THROW(runTask(MediaViewerWindowService::open(&caller, callback, std::nullopt, std::nullopt, 0, false)),
                 MediaViewerFormatError);

    struct Case {
        std::optional<QString> room;
        QString want;
    } cases[] = {
        {QStringLiteral("Class\n\t3\r\nB"), QStringLiteral("Class 3 B · Media")},
        {QString(201, QChar(0xAC00)), QString(200, QChar(0xAC00)) + QStringLiteral("… · Media")},
        {QStringLiteral(" \n"), QStringLiteral("Media")},
        {std::nullopt, QStringLiteral("Media")},
    };
    korv_localization::applyForcedLanguage(QStringLiteral("en"));
    for (const Case& c : cases) EXPECT_EQ(mediaViewerWindowTitle(c.room), c.want);
    korv_localization::applyForcedLanguage(std::nullopt);
}

// The viewer's photo edit: the editor opens over the viewer window on the
// shown picture, the edited copy reaches the owner as a staged JPEG, and
// neither the edited file nor the editor's source copy stays behind.
TEST_F(MediaViewerOwnerTest, AnEditedPictureIsSharedThroughTheOwnerAndThenRemoved) {
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/media-edit");
    QDir().mkpath(cache);
    phototest::filled(320, 200, QColor(70, 130, 180)).save(cache + QStringLiteral("/p.png"));
    pictureMessage(1)->cachedFilePath = cache + QStringLiteral("/p.png");
    ASSERT_TRUE(openRoom(0));
    const QString folder = media_staging::folder();
    const auto leftovers = [&folder] {
        return QDir(folder).entryList({QStringLiteral("korv-photo-edit-*"), QStringLiteral("korv-media-source-*")},
                                      QDir::AllEntries | QDir::NoDotAndDotDot);
    };
    const QStringList before = leftovers();

    WindowBridge::installTool(0, feed()->bridgeTicket);
    AuxiliaryWindowSpec spec;
    spec.kind = QStringLiteral("media_viewer");
    spec.payload = Json{{"bridgeTicket", feed()->bridgeTicket.toStdString()}};
    MediaViewerTool tool(spec);
    tool.state()->closeWindow = [] {};
    tool.resize(720, 560);
    tool.show();
    ASSERT_TRUE(waitUntil([&] { return tool.state()->displayed().size() == 1 && !tool.state()->loading(); }));
    auto* edit = tool.findChild<QToolButton*>(QStringLiteral("media-edit-share"));
    ASSERT_TRUE(waitUntil([&] { return edit->isVisible(); }));

    auto sharing = korv::startDetached(tool.editAndShare(tool.state()->displayed()[0]));
    KorvPhotoEditorPage* page = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        page = tool.findChild<KorvPhotoEditorPage*>();
        return page && page->photo() != nullptr;
    }));
    page->rotate();
    // The editor as it covers the viewer window.
    renderOnBackground(tool).save(widgetSnapshotDir() + QStringLiteral("/media_viewer_window_editing.png"));
    runTask(page->confirm());
    ASSERT_TRUE(waitUntil([&] { return sharing->isCompleted(); }));
    EXPECT_TRUE(std::get<1>(sharing->result()));
    ASSERT_EQ(shared.size(), 1);
    EXPECT_EQ(shared[0]["mimeType"], "image/jpeg");
    EXPECT_EQ(leftovers(), before);
    QDir(cache).removeRecursively();
}

namespace {
class OpenRecorder : public korv::FileLauncher {
public:
    QCoro::Task<void> open(QString path) override {
        opened << path;
        co_return;
    }
    QCoro::Task<void> reveal(QString) override { co_return; }
    QCoro::Task<void> share(QString, QString, QString, QRect) override { co_return; }
    QStringList opened;
};
}  // namespace

// A video plays in the system's player: fetched from the server through the
// file cache, then opened; an address off the server is never fetched.
TEST_F(MediaViewerOwnerTest, AVideoIsFetchedFromTheServerAndOpenedWithTheSystemPlayer) {
    LoopbackServer server;
    useLoopbackRest(server);
    server.route("*", QStringLiteral("/getfile"), [](const RecordedRequest&) {
        return Response::text(QByteArray("video-bytes"), 200, "video/mp4");
    });
    OpenRecorder launcher;
    korv::FileLauncher::setInstance(&launcher);
    auto clip = msg(1, kRoom);
    const QString video = server.url(QStringLiteral("/getfile?code=clip")).toString();
    clip->msgAttachmentVideos = {Json{{"file", video.toStdString()}}};
    pool().append(clip);
    ASSERT_TRUE(openRoom(0));
    WindowBridge::installTool(0, feed()->bridgeTicket);
    AuxiliaryWindowSpec spec;
    spec.kind = QStringLiteral("media_viewer");
    spec.payload = Json{{"bridgeTicket", feed()->bridgeTicket.toStdString()}};
    MediaViewerTool tool(spec);
    tool.state()->closeWindow = [] {};
    tool.resize(600, 400);
    tool.show();
    ASSERT_TRUE(waitUntil([&] { return tool.state()->displayed().size() == 1 && !tool.state()->loading(); }));
    auto* play = tool.findChild<QToolButton*>(QStringLiteral("media-play"));
    ASSERT_TRUE(play && play->isVisible());
    play->click();
    ASSERT_TRUE(waitUntil([&] { return launcher.opened.size() == 1; }));
    QFile opened(launcher.opened[0]);
    ASSERT_TRUE(opened.open(QIODevice::ReadOnly));
    EXPECT_EQ(opened.readAll(), QByteArray("video-bytes"));

    const auto hits = server.requestsTo(QStringLiteral("/getfile")).size();
    Json offServer = tool.state()->displayed()[0];
    offServer["file"] = "https://elsewhere.example/getfile?code=clip";
    runTask(tool.playVideo(offServer));
    EXPECT_EQ(launcher.opened.size(), 1);
    EXPECT_EQ(server.requestsTo(QStringLiteral("/getfile")).size(), hits);
    korv::FileLauncher::setInstance(nullptr);
    korv::AppSettings::instance().reload();
}

// The viewer window as the user sees it, in both themes and two languages:
// a picture of this program's cache, the counter, the actions the owner allows.
TEST_F(MediaViewerOwnerTest, ViewerWindowSnapshots) {
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/media-snapshot");
    QDir().mkpath(cache);
    QImage picture = phototest::filled(640, 420, QColor(70, 130, 180));
    {
        QPainter p(&picture);
        p.setBrush(QColor(250, 210, 60));
        p.setPen(Qt::NoPen);
        p.drawEllipse(QPoint(480, 120), 60, 60);
        p.setBrush(QColor(60, 140, 70));
        p.drawRect(0, 300, 640, 120);
    }
    picture.save(cache + QStringLiteral("/p.png"));
    for (int i = 1; i <= 3; ++i) pictureMessage(i)->cachedFilePath = cache + QStringLiteral("/p.png");
    // A video: its thumbnail with the play button over it.
    auto clip = msg(4, kRoom);
    clip->msgAttachmentVideos = {Json{{"file", "https://h/4.mp4"}, {"thumb_w256", (cache + QStringLiteral("/p.png")).toStdString()}}};
    pool().append(clip);
    korv::AppSettings::instance().setValue(korv::AppSettings::kServerHost, QStringLiteral("h"));
    ASSERT_TRUE(openRoom(1));
    for (const char* lang : {"en", "ko"}) {
        korv_localization::applyForcedLanguage(QString::fromLatin1(lang));
        snapshotInBothThemes(QStringLiteral("media_viewer_window_") + QString::fromLatin1(lang), [&]() -> QWidget* {
            WindowBridge::installTool(0, feed()->bridgeTicket);
            AuxiliaryWindowSpec spec;
            spec.kind = QStringLiteral("media_viewer");
            spec.payload = Json{{"bridgeTicket", feed()->bridgeTicket.toStdString()}, {"initialId", "2:0:IMAGE"}};
            auto* tool = new MediaViewerTool(spec);
            tool->state()->closeWindow = [] {};
            tool->resize(720, 560);
            tool->show();
            // The picture is decoded off the UI thread: shown once its pixmap is there.
            waitUntil([tool] {
                const auto* picture = tool->findChild<QLabel*>(QStringLiteral("media-picture"));
                return tool->state()->displayed().size() == 4 && !tool->state()->loading() && picture &&
                       !picture->pixmap().isNull();
            });
            return tool;
        });
        snapshotInBothThemes(QStringLiteral("media_viewer_window_video_") + QString::fromLatin1(lang), [&]() -> QWidget* {
            WindowBridge::installTool(0, feed()->bridgeTicket);
            AuxiliaryWindowSpec spec;
            spec.kind = QStringLiteral("media_viewer");
            spec.payload = Json{{"bridgeTicket", feed()->bridgeTicket.toStdString()}, {"initialId", "4:0:VIDEO"}};
            auto* tool = new MediaViewerTool(spec);
            tool->state()->closeWindow = [] {};
            tool->resize(720, 560);
            tool->show();
            waitUntil([tool] {
                const auto* picture = tool->findChild<QLabel*>(QStringLiteral("media-picture"));
                return tool->state()->displayed().size() == 4 && !tool->state()->loading() && picture &&
                       !picture->pixmap().isNull();
            });
            auto* play = tool->findChild<QToolButton*>(QStringLiteral("media-play"));
            EXPECT_TRUE(play && play->isVisible());
            EXPECT_FALSE(tool->findChild<QToolButton*>(QStringLiteral("media-edit-share"))->isVisible());
            return tool;
        });
    }
    // An owner that does not answer: the status with retry and close.
    channel->broken = true;
    korv_localization::applyForcedLanguage(QStringLiteral("ru"));
    snapshotInBothThemes(QStringLiteral("media_viewer_window_unavailable_ru"), [&]() -> QWidget* {
        AuxiliaryWindowSpec spec;
        spec.kind = QStringLiteral("media_viewer");
        spec.payload = Json{{"bridgeTicket", feed()->bridgeTicket.toStdString()}};
        auto* tool = new MediaViewerTool(spec);
        tool->state()->closeWindow = [] {};
        tool->resize(520, 360);
        tool->show();
        waitUntil([tool] { return tool->state()->statusText().has_value() && !tool->state()->loading(); });
        EXPECT_EQ(tool->state()->statusText(), QStringLiteral("media_owner_unavailable"));
        return tool;
    });
    channel->broken = false;
    korv_localization::applyForcedLanguage(std::nullopt);
    korv::AppSettings::instance().reload();
    QDir(cache).removeRecursively();
}
