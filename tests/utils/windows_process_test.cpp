// The program's windows as real processes: one main window per user under a
// real X display, and further windows that the main window starts, talks to
// and closes again.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>

#include "models/group_main.h"
#include "models/user.h"
#include "platform/async.h"
#include "library_widgets/text_attachment/text_attachment_viewer.h"
#include "services/multi_window/auxiliary_window.h"
#include "services/multi_window/group_box_window.h"
#include "services/multi_window/local_window_channel.h"
#include "services/multi_window/window_bridge.h"
#include "services/multi_window/window_scope_registry.h"
#include "support/program_environment.h"
#include "support/task_runner.h"
#include "support/temp_dir.h"

using korv::Json;

namespace {

// An X server of the test's own; no window manager.
class Xvfb {
public:
    Xvfb() {
        _process.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"),
                                                QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                                                QStringLiteral("-screen"), QStringLiteral("0"),
                                                QStringLiteral("1280x1024x24")});
        korvtest::waitUntil([&] { return _process.canReadLine() || _process.state() == QProcess::NotRunning; },
                            std::chrono::seconds(20));
        const QByteArray line = _process.readLine().trimmed();
        if (!line.isEmpty()) display = QStringLiteral(":") + QString::fromLatin1(line);
    }
    ~Xvfb() {
        _process.terminate();
        _process.waitForFinished(5000);
    }
    QString display;

private:
    QProcess _process;
};

struct Program {
    QProcess process;
    QByteArray output;
    explicit Program(const QProcessEnvironment& env) {
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(QStringLiteral(KORV_PROGRAM), {});
    }
    bool says(const char* marker, std::chrono::seconds limit = std::chrono::seconds(30)) {
        return korvtest::waitUntil(
            [&] {
                output += process.readAll();
                return output.contains(marker);
            },
            limit);
    }
    ~Program() {
        process.kill();
        process.waitForFinished();
    }
};


// The owner side of a media viewer window that shows nothing: the window
// quotes a ticket of account "u1" and is answered with an empty list, so it
// stays open (a viewer whose owner does not answer closes itself).
struct QuietMediaOwner {
    WindowTicketPtr ticket;
    QuietMediaOwner() {
        WindowScope scope;
        scope.account = QStringLiteral("u1");
        ticket = WindowScopeRegistry::issue(QStringLiteral("room:1"), QStringLiteral("media_viewer"), scope);
        WindowBridge::currentAccount = [] { return QStringLiteral("u1"); };
        WindowBridge::handle(QStringLiteral("media.page"), [](BridgeRequest) -> QCoro::Task<Json> {
            co_return Json{{"revision", 0}, {"items", Json::array()}, {"total", 0}, {"nextOffset", nullptr}};
        });
        WindowBridge::handle(QStringLiteral("media.status"), [](BridgeRequest) -> QCoro::Task<Json> {
            co_return Json{{"revision", 0}};
        });
    }
    ~QuietMediaOwner() {
        WindowBridge::resetForTesting();
        WindowBridge::currentAccount = {};
    }
    Json payload() const { return Json{{"bridgeTicket", ticket->token.toStdString()}}; }
    void bind(int windowId) { WindowScopeRegistry::attach(ticket, windowId); }
};

}  // namespace

TEST(ProgramWindows, ASecondStartRaisesTheFirstWindowAndEndsWithZero) {
    Xvfb x;
    ASSERT_FALSE(x.display.isEmpty());
    korvtest::TempDir home;
    QProcessEnvironment env = korvtest::programEnvironment(home.path(), QStringLiteral("xcb"));
    env.insert(QStringLiteral("DISPLAY"), x.display);

    Program first(env);
    ASSERT_TRUE(first.says("[RUNNER] main window shown")) << first.output.toStdString();
    Program second(env);
    ASSERT_TRUE(korvtest::waitUntil([&] { return second.process.state() == QProcess::NotRunning; },
                                    std::chrono::seconds(30)));
    EXPECT_EQ(second.process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.process.exitCode(), 0);
    EXPECT_FALSE(second.process.readAll().contains("[RUNNER] main window shown"));
    EXPECT_TRUE(first.says("[RUNNER] raised by a later start")) << first.output.toStdString();
    EXPECT_EQ(first.process.state(), QProcess::Running);
}

TEST(ProgramWindows, TheMainWindowStartsTalksToAndClosesItsWindows) {
    korvtest::TempDir home;
    QList<std::pair<int, QString>> callsToMain;
    MultiWindowHandlerHub mainHub(true);
    LocalWindowHost host(QStringLiteral(KORV_PROGRAM), [&](WindowCaller caller, QString method, Json args) {
        callsToMain.append({caller.windowId, method});
        return mainHub.handle(caller, method, args);
    });
    host.environment = korvtest::programEnvironment(home.path());
    ASSERT_TRUE(host.listen());
    int finished = 0;
    QObject::connect(&host, &LocalWindowHost::windowFinished, [&] { ++finished; });

    const Json boxStart{{"args1", "Sub window"},
                        {"args2", 100},
                        {"args3", {{"groupinfo", {{"groupcode", "g7"}, {"groupname", "Class 3"}}}, {"userinfo", {{"usercode", "u1"}}}}},
                        {"business", ""}};
    const int box = korvtest::runTask(host.createWindow(QString::fromStdString(boxStart.dump())), std::chrono::seconds(60));
    QuietMediaOwner owner;
    AuxiliaryWindowSpec spec;
    spec.kind = QStringLiteral("media_viewer");
    spec.identity = QStringLiteral("room:1");
    spec.title = QStringLiteral("Photos");
    spec.payload = owner.payload();
    const int tool = korvtest::runTask(host.createWindow(AuxiliaryWindowSpec::encode(spec, 0)), std::chrono::seconds(60));
    owner.bind(tool);
    EXPECT_NE(box, tool);
    EXPECT_EQ(korvtest::runTask(host.subWindowIds()).size(), 2);

    // Main to box window and to tool window.
    EXPECT_EQ(korvtest::runTask(host.invokeMethod(box, "whichGroup", Json())), Json("g7"));
    const Json ping{{"version", 1}, {"action", "ping"}, {"payload", Json::object()}};
    EXPECT_EQ(korvtest::runTask(host.invokeMethod(tool, "korvani.auxiliary.v1", ping)), Json(true));
    EXPECT_TRUE(korvtest::runTask(host.invokeMethod(tool, "whichGroup", Json())).is_null());  // tool windows: protocol only
    // Tool window to main: its owner check pings the window that opened it.
    ASSERT_TRUE(korvtest::waitUntil(
        [&] { return callsToMain.contains(std::pair<int, QString>{tool, QStringLiteral("korvani.auxiliary.v1")}); },
        std::chrono::seconds(15)));

    // Closing the main window closes them.
    host.closeAll();
    ASSERT_TRUE(korvtest::waitUntil([&] { return finished == 2; }, std::chrono::seconds(15)));
    EXPECT_TRUE(korvtest::runTask(host.subWindowIds()).isEmpty());
}

namespace {
// Waits until a window's process has said `marker`; `seen` keeps what it said.
bool windowSays(LocalWindowHost& host, int id, const QString& marker, QByteArray& seen) {
    return korvtest::waitUntil(
        [&] {
            if (QProcess* p = host.windowProcess(id)) seen += p->readAll();
            return seen.contains(marker.toUtf8());
        },
        std::chrono::seconds(30));
}
}  // namespace

TEST(ProgramWindows, ToolAndBoxWindowsOpenPlacedInTheWorkAreaAndASecondOpenReusesTheWindow) {
    Xvfb x;
    ASSERT_FALSE(x.display.isEmpty());
    korvtest::TempDir home;
    MultiWindowHandlerHub mainHub(true);
    LocalWindowHost host(QStringLiteral(KORV_PROGRAM),
                         [&](WindowCaller caller, QString method, Json args) { return mainHub.handle(caller, method, args); });
    host.environment = korvtest::programEnvironment(home.path(), QStringLiteral("xcb"));
    host.environment.insert(QStringLiteral("DISPLAY"), x.display);
    host.outputMode = QProcess::MergedChannels;
    host.placement = [] { return std::optional<WindowFitMetrics>(WindowFitMetrics{QRectF(0, 0, 1280, 1024), {}}); };
    ASSERT_TRUE(host.listen());
    setCurrentWindowId(0);
    MultiWindowChannel::setInstance(std::shared_ptr<MultiWindowChannel>(&host, [](MultiWindowChannel*) {}));
    int finished = 0;
    QObject::connect(&host, &LocalWindowHost::windowFinished, [&] { ++finished; });

    QuietMediaOwner owner;
    AuxiliaryWindowSpec spec;
    spec.kind = QStringLiteral("media_viewer");
    spec.identity = QStringLiteral("room:1");
    spec.title = QStringLiteral("Photos");
    spec.payload = owner.payload();
    const int tool = korvtest::runTask(AuxiliaryWindowService::open(spec), std::chrono::seconds(60));
    owner.bind(tool);
    QByteArray toolSaid;
    // 1000 × 750 centred in 1280 × 1024, not at the screen's corner.
    EXPECT_TRUE(windowSays(host, tool, QStringLiteral("[WINDOWS] shown at 140,137 1000x750"), toolSaid))
        << toolSaid.toStdString();

    // The same tool again: the window comes forward with the new item.
    spec.title = QStringLiteral("Photos of May");
    EXPECT_EQ(korvtest::runTask(AuxiliaryWindowService::open(spec), std::chrono::seconds(30)), tool);
    EXPECT_TRUE(windowSays(host, tool, QStringLiteral("[AUXWINDOW] reopened: Photos of May"), toolSaid))
        << toolSaid.toStdString();
    EXPECT_EQ(korvtest::runTask(host.subWindowIds()), QList<int>{tool});

    // The group box window: one per group, placed by the main window.
    GroupMain group(QStringLiteral("g7"), QString(), QString(), QStringLiteral("Class 3"));
    User user;
    user.userCode = QStringLiteral("u1");
    GroupBoxWindowLauncher::openingViewHeight = [] { return std::optional<double>(1024); };
    const GroupBoxWindowResult made =
        korvtest::runTask(GroupBoxWindowLauncher::open(group, user), std::chrono::seconds(60));
    ASSERT_TRUE(made.created && made.windowId);
    QByteArray boxSaid;
    EXPECT_TRUE(windowSays(host, *made.windowId, QStringLiteral("[WINDOWS] placed at 0,0 1280x1024"), boxSaid))
        << boxSaid.toStdString();
    const GroupBoxWindowResult again =
        korvtest::runTask(GroupBoxWindowLauncher::open(group, user), std::chrono::seconds(30));
    EXPECT_FALSE(again.created);
    EXPECT_EQ(again.windowId, made.windowId);
    EXPECT_EQ(korvtest::runTask(host.subWindowIds()).size(), 2);

    // Closing the main window closes both.
    host.closeAll();
    ASSERT_TRUE(korvtest::waitUntil([&] { return finished == 2; }, std::chrono::seconds(15)));
    MultiWindowChannel::setInstance(nullptr);
    GroupBoxWindowLauncher::openingViewHeight = {};
    AuxiliaryWindowService::resetForTesting();
    WindowScopeRegistry::resetForTesting();
}

// A text attachment opened from the main window runs the reader in a tool
// window of the real program, one window per file. (The web engine's sandbox
// is off for these test processes only.)
TEST(ProgramWindows, ATextAttachmentOpensTheReaderInItsOwnToolWindow) {
    Xvfb x;
    ASSERT_FALSE(x.display.isEmpty());
    korvtest::TempDir home;
    MultiWindowHandlerHub mainHub(true);
    LocalWindowHost host(QStringLiteral(KORV_PROGRAM),
                         [&](WindowCaller caller, QString method, Json args) { return mainHub.handle(caller, method, args); });
    host.environment = korvtest::programEnvironment(home.path(), QStringLiteral("xcb"));
    host.environment.insert(QStringLiteral("DISPLAY"), x.display);
    host.environment.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
    host.environment.insert(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS"), QStringLiteral("--disable-gpu"));
    host.outputMode = QProcess::MergedChannels;
    host.placement = [] { return std::optional<WindowFitMetrics>(WindowFitMetrics{QRectF(0, 0, 1280, 1024), {}}); };
    ASSERT_TRUE(host.listen());
    setCurrentWindowId(0);
    MultiWindowChannel::setInstance(std::shared_ptr<MultiWindowChannel>(&host, [](MultiWindowChannel*) {}));
    int finished = 0;
    QObject::connect(&host, &LocalWindowHost::windowFinished, [&] { ++finished; });

    const QString path = home.file(QStringLiteral("trip.md"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("# Trip\n\n- [x] consent\n");
    }
    const int tool = korvtest::runTask(
        text_attachment_viewer::openTextAttachmentWindow(nullptr, QStringLiteral("trip.md"), path), std::chrono::seconds(60));
    QByteArray toolSaid;
    EXPECT_TRUE(windowSays(host, tool, QStringLiteral("[WINDOWS] shown at"), toolSaid)) << toolSaid.toStdString();
    // The same file again brings the same window forward.
    EXPECT_EQ(korvtest::runTask(text_attachment_viewer::openTextAttachmentWindow(nullptr, QStringLiteral("trip.md"), path),
                                std::chrono::seconds(30)),
              tool);

    EXPECT_EQ(korvtest::runTask(host.subWindowIds()), QList<int>{tool});

    host.closeAll();
    ASSERT_TRUE(korvtest::waitUntil([&] { return finished == 1; }, std::chrono::seconds(15)));
    MultiWindowChannel::setInstance(nullptr);
    AuxiliaryWindowService::resetForTesting();
    WindowScopeRegistry::resetForTesting();
}
