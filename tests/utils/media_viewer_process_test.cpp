// The media viewer as a real process under X: this test is the main window
// (its owner service over the real window host), the viewer is a Korvani
// process that pages 5,000 items, follows a change, and closes by itself once
// its owner stops answering.
#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>

#include "services/chat_room/chat_media_gallery.h"
#include "services/multi_window/auxiliary_window.h"
#include "services/multi_window/local_window_channel.h"
#include "services/multi_window/window_bridge.h"
#include "services/multi_window/window_scope_registry.h"
#include "support/chat_pool_fixture.h"
#include "support/program_environment.h"
#include "views/media_viewer/media_viewer_window_service.h"

using korv::Json;
using namespace korvtest;

namespace {

class MediaXvfb {
public:
    MediaXvfb() {
        _process.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                                                QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                                                QStringLiteral("1280x1024x24")});
        waitUntil([&] { return _process.canReadLine() || _process.state() == QProcess::NotRunning; }, std::chrono::seconds(20));
        const QByteArray line = _process.readLine().trimmed();
        if (!line.isEmpty()) display = QStringLiteral(":") + QString::fromLatin1(line);
    }
    ~MediaXvfb() {
        _process.terminate();
        _process.waitForFinished(5000);
    }
    QString display;

private:
    QProcess _process;
};

}  // namespace

class MediaViewerProcessTest : public ChatPoolTest {};

TEST_F(MediaViewerProcessTest, TheViewerProcessPagesFollowsChangesAndClosesWhenItsOwnerIsGone) {
    MediaXvfb x;
    ASSERT_FALSE(x.display.isEmpty());
    signIn(QStringLiteral("7"), QStringLiteral("100"), QStringLiteral("2"));
    addChat(QStringLiteral("500"), QStringLiteral("2"), QStringLiteral("100"));
    for (int i = 1; i <= 5000; ++i) {
        auto m = msg(i, QStringLiteral("500"));
        m->msgAttachmentImages = {Json{{"file", "https://h/" + std::to_string(i) + ".jpg"}}};
        pool().append(m);
    }

    bool ownerGone = false;
    MultiWindowHandlerHub mainHub(true);
    const auto silent = []() -> QCoro::Task<Json> {
        throw std::runtime_error("owner gone");
        co_return Json();
    };
    LocalWindowHost host(QStringLiteral(KORV_PROGRAM), [&](WindowCaller caller, QString method, Json args) {
        if (ownerGone) return silent();
        return mainHub.handle(caller, method, args);
    });
    host.environment = programEnvironment(dir.path(), QStringLiteral("xcb"));
    host.environment.insert(QStringLiteral("DISPLAY"), x.display);
    host.outputMode = QProcess::MergedChannels;
    ASSERT_TRUE(host.listen());
    setCurrentWindowId(0);
    MultiWindowChannel::setInstance(std::shared_ptr<MultiWindowChannel>(&host, [](MultiWindowChannel*) {}));
    WindowBridge::currentAccount = [] { return KORV_INTERFACE_PROVIDER::instance().loginUserInfo().userCode; };
    MediaViewerWindowService::install();
    int finished = 0;
    QObject::connect(&host, &LocalWindowHost::windowFinished, [&] { ++finished; });

    QWidget caller;
    QList<ChatMessagePtr> messages = pool().roomMessages(QStringLiteral("500"));
    const QList<Json> media = ChatMediaGallery::buildRoomMedia(messages, QStringLiteral("100"));
    ASSERT_TRUE(runTask(MediaViewerWindowService::open(&caller, media, QStringLiteral("100"), QStringLiteral("500"), 0, true),
                        std::chrono::seconds(60)));
    const auto feed = MediaViewerWindowService::feedForTesting(QStringLiteral("media:100:500"));
    ASSERT_TRUE(feed && feed->ticket && feed->ticket->windowId);
    const int viewer = *feed->ticket->windowId;
    QByteArray said;
    const auto says = [&](const QString& marker, std::chrono::seconds limit) {
        return waitUntil(
            [&] {
                if (QProcess* p = host.windowProcess(viewer)) said += p->readAll();
                return said.contains(marker.toUtf8());
            },
            limit);
    };
    EXPECT_TRUE(says(QStringLiteral("[MEDIA] loaded items=5000"), std::chrono::seconds(60))) << said.toStdString();

    auto m = msg(5001, QStringLiteral("500"));
    m->msgAttachmentImages = {Json{{"file", "https://h/5001.jpg"}}};
    pool().append(m);
    MediaViewerWindowService::roomArrived(QStringLiteral("100"), QStringLiteral("500"), QStringLiteral("5001"));
    // The difference of a 5,000-item list lists every id in its order: past the
    // push limit, so the owner sends a reload notice and the viewer pages again.
    EXPECT_TRUE(says(QStringLiteral("[MEDIA] loaded items=5001 revision=1"), std::chrono::seconds(60))) << said.toStdString();
    EXPECT_FALSE(said.contains("diff applied"));

    // The owner stops answering: two failed status polls (4 s apart) close the viewer.
    ownerGone = true;
    EXPECT_TRUE(waitUntil([&] { return finished == 1; }, std::chrono::seconds(20))) << said.toStdString();

    host.closeAll();
    MediaViewerWindowService::resetForTesting();
    MultiWindowChannel::setInstance(nullptr);
    WindowBridge::resetForTesting();
    WindowBridge::currentAccount = {};
    AuxiliaryWindowService::resetForTesting();
    WindowScopeRegistry::resetForTesting();
}
