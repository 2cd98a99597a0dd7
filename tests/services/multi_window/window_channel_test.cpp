// The channel between window processes: a window is believed only after it
// proved itself with its launch secret, and then it is its connection that
// says which window speaks, never the message.
#include <gtest/gtest.h>

#include <QFile>
#include <QLocalSocket>
#include <QtEndian>

#include "platform/async.h"
#include "services/multi_window/auxiliary_window.h"
#include "services/multi_window/local_window_channel.h"
#include "services/multi_window/window_scope_registry.h"
#include "support/task_runner.h"
#include "support/temp_dir.h"

using korv::Json;

namespace {

// A window process stand-in: the launcher only saves its start line, the
// test speaks the channel itself.
class RawWindow {
public:
    explicit RawWindow(const QString& server) { socket.connectToServer(server); }
    bool connected() { return socket.state() == QLocalSocket::ConnectedState || socket.waitForConnected(5000); }
    void send(const Json& frame) {
        const QByteArray body = QByteArray::fromStdString(frame.dump());
        QByteArray header(4, Qt::Uninitialized);
        qToBigEndian<quint32>(quint32(body.size()), header.data());
        socket.write(header + body);
        socket.flush();
    }
    // The next frame, or null once the connection is gone.
    Json next() {
        korvtest::waitUntil([&] {
            buffer += socket.readAll();
            return (buffer.size() >= 4 && buffer.size() >= 4 + qFromBigEndian<quint32>(buffer.constData())) ||
                   socket.state() == QLocalSocket::UnconnectedState;
        });
        if (buffer.size() < 4) return Json();
        const quint32 size = qFromBigEndian<quint32>(buffer.constData());
        if (buffer.size() < 4 + qsizetype(size)) return Json();
        const Json frame = Json::parse(buffer.mid(4, size).toStdString());
        buffer.remove(0, 4 + size);
        return frame;
    }
    QLocalSocket socket;
    QByteArray buffer;
};

class WindowChannelTest : public ::testing::Test {
protected:
    void SetUp() override {
        host = std::make_unique<LocalWindowHost>(
            QStringLiteral("/bin/sh"), [this](WindowCaller caller, QString method, Json args) -> QCoro::Task<Json> {
                callers.append(caller);
                co_return co_await mainHub.handle(caller, method, args);
            });
        host->programPrefix = {QStringLiteral("-c"), QStringLiteral("head -n1 > \"$KORV_TEST_START\"; exec sleep 60")};
        ASSERT_TRUE(host->listen());
        MultiWindowHandlerHub::accountCode = [] { return QStringLiteral("u1"); };
    }
    void TearDown() override {
        host.reset();
        WindowScopeRegistry::resetForTesting();
        MultiWindowHandlerHub::accountCode = {};
    }

    // Starts a window and answers the start line its launcher received.
    Json launch(const QString& argument, std::shared_ptr<korv::Completer<int>>& created) {
        const QString startFile = dir.file(QStringLiteral("start-%1").arg(++launches));
        host->environment.insert(QStringLiteral("KORV_TEST_START"), startFile);
        created = korv::startDetached(host->createWindow(argument));
        korvtest::waitUntil([&] {
            QFile f(startFile);
            return f.open(QIODevice::ReadOnly) && f.readAll().endsWith('\n');
        });
        QFile f(startFile);
        f.open(QIODevice::ReadOnly);
        return Json::parse(f.readAll().toStdString());
    }

    korvtest::TempDir dir;
    MultiWindowHandlerHub mainHub{true};
    std::unique_ptr<LocalWindowHost> host;
    QList<WindowCaller> callers;
    int launches = 0;
};

}  // namespace

TEST_F(WindowChannelTest, AConnectionWithoutTheLaunchSecretIsRefusedAndASecretServesOnce) {
    std::shared_ptr<korv::Completer<int>> created;
    const Json start = launch(QStringLiteral("{}"), created);
    ASSERT_TRUE(start.contains("secret"));
    // The secret never travels on the command line.
    int refused = 0;
    QObject::connect(host.get(), &LocalWindowHost::connectionRefused, [&] { ++refused; });

    RawWindow stranger(host->serverPath());
    ASSERT_TRUE(stranger.connected());
    stranger.send(Json{{"t", "call"}, {"id", 1}, {"target", 0}, {"method", "getAuthToken"}});
    EXPECT_TRUE(stranger.next().is_null());  // dropped without an answer
    RawWindow guesser(host->serverPath());
    ASSERT_TRUE(guesser.connected());
    guesser.send(Json{{"t", "hello"}, {"secret", std::string(64, 'a')}});
    EXPECT_TRUE(guesser.next().is_null());
    EXPECT_EQ(refused, 2);
    EXPECT_TRUE(callers.isEmpty());

    RawWindow window(host->serverPath());
    ASSERT_TRUE(window.connected());
    window.send(Json{{"t", "hello"}, {"secret", start["secret"]}});
    const Json welcome = window.next();
    EXPECT_EQ(welcome["t"], "welcome");
    EXPECT_EQ(welcome["argument"], "{}");
    ASSERT_TRUE(korvtest::waitUntil([&] { return created->isCompleted(); }));
    EXPECT_EQ(std::get<1>(created->result()), welcome["windowId"].get<int>());

    RawWindow replay(host->serverPath());
    ASSERT_TRUE(replay.connected());
    replay.send(Json{{"t", "hello"}, {"secret", start["secret"]}});
    EXPECT_TRUE(replay.next().is_null());
}

TEST_F(WindowChannelTest, AWindowIdWrittenInAMessageIsIgnoredAndToolWindowsGetNoToken) {
    std::shared_ptr<korv::Completer<int>> boxCreated, toolCreated;
    const Json boxStart = launch(QStringLiteral("{\"args3\":{}}"), boxCreated);
    RawWindow box(host->serverPath());
    ASSERT_TRUE(box.connected());
    box.send(Json{{"t", "hello"}, {"secret", boxStart["secret"]}});
    const int boxId = box.next()["windowId"].get<int>();

    AuxiliaryWindowSpec spec;
    spec.kind = QStringLiteral("media_viewer");
    const Json toolStart = launch(AuxiliaryWindowSpec::encode(spec, 0), toolCreated);
    RawWindow tool(host->serverPath());
    ASSERT_TRUE(tool.connected());
    tool.send(Json{{"t", "hello"}, {"secret", toolStart["secret"]}});
    const int toolId = tool.next()["windowId"].get<int>();

    // The tool window claims to be the box window (and the main window).
    tool.send(Json{{"t", "call"}, {"id", 7}, {"target", 0}, {"from", boxId}, {"windowId", 0}, {"method", "whoami"}});
    tool.next();
    ASSERT_EQ(callers.size(), 1);
    EXPECT_EQ(callers[0].windowId, toolId);
    EXPECT_EQ(callers[0].kind, WindowKind::toolWindow);
    EXPECT_TRUE(callers[0].authenticated);

    // Even a group box ticket bound to the tool window's id does not make it
    // a box window: no token.
    auto ticket = WindowScopeRegistry::issue("[\"u1\",\"g1\"]", "group_box_window", WindowScope{.account = "u1"});
    WindowScopeRegistry::attach(ticket, toolId);
    tool.send(Json{{"t", "call"}, {"id", 8}, {"target", 0}, {"method", "getAuthToken"}});
    const Json answer = tool.next();
    EXPECT_EQ(answer["id"], 8);
    EXPECT_EQ(answer["ok"], true);
    EXPECT_TRUE(answer["value"].is_null());
    EXPECT_EQ(callers.last().kind, WindowKind::toolWindow);
}
