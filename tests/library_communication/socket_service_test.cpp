// The socket service against the real-time loopback server: connecting,
// heartbeat cadence, the send rules and queue, reconnect and recovery, and
// the application lifecycle.
#include "library_communication/socket_fixture.h"

#include <QScopeGuard>
#include <QTcpServer>
#include <QTcpSocket>

#include "common/call_signal.h"
#include "common/json_document.h"
#include "lib_talk/message_queue.h"
#include "models/group_main.h"
#include "platform/connectivity.h"
#include "platform/async.h"
#include "support/log_capture.h"

using namespace std::chrono_literals;
using korv::Json;

namespace korvtest {
namespace {

class SocketServiceTest : public SocketTest {};

// Logged as a connect attempt starts, before it waits for the network.
const QString kConnectAttempt = QStringLiteral("[SOCKET] connect target:");

QCoro::Task<int> closeAndCount(KORV_SOCKETSERVICE_PROVIDER* s, QString desc) {
    co_await s->disconnect(desc);
    co_return 1;
}

namespace {
// Frames as the handler logs them on arrival, in order. A change notice can come later,
// after a newer frame has already replaced the last received signal.
QList<Json> handledFrames(const LogCapture& log) {
    QList<Json> out;
    for (const QString& line : log.matching(QStringLiteral("process_about_communication "))) {
        const auto parsed = korv::tryParseDocument(line.mid(line.indexOf(QLatin1Char('{'))).toStdString());
        if (parsed && parsed->is_object()) out << *parsed;
    }
    return out;
}
}  // namespace

TEST_F(SocketServiceTest, ConnectsOverTlsAndBeatsOnTheClock) {
    const int c = connect();
    EXPECT_TRUE(server.isTls(c));
    EXPECT_TRUE(service->isConnected);
    EXPECT_FALSE(service->isPlaintext());

    // One heartbeat at once, short form, completed by the send rules.
    ASSERT_TRUE(waitUntil([&] { return heartbeats().size() == 1; }));
    const Json hb = heartbeats().first();
    EXPECT_EQ(hb["description"], "HB-1");
    EXPECT_EQ(hb["usercode"], "7");
    EXPECT_EQ(hb["groupcode"], "100");
    EXPECT_EQ(hb["state"], "online");
    EXPECT_EQ(hb["uuid"], "dev-1");
    EXPECT_EQ(hb["platform"], "windows");
    EXPECT_FALSE(hb.contains("username"));

    // A live link: connecting again answers true at once.
    EXPECT_TRUE(runTask(service->connectToServer(QStringLiteral("again"))));
    EXPECT_EQ(server.connectionsAccepted(), 1);

    clock.advance(9s);
    EXPECT_EQ(countCode(framesBeforeMarker(c), "heartbeat"), 1);
    clock.advance(1s);
    ASSERT_TRUE(waitUntil([&] { return heartbeats().size() == 2; }));

    // The server asks for the full presence once.
    server.sendRaw(c, "REQINFO");
    awaitInboundMarker();
    clock.advance(10s);
    ASSERT_TRUE(waitUntil([&] { return heartbeats().size() == 3; }));
    EXPECT_EQ(heartbeats()[2]["username"], "Me");
    EXPECT_TRUE(heartbeats()[2].contains("issubwindow"));
    clock.advance(10s);
    ASSERT_TRUE(waitUntil([&] { return heartbeats().size() == 4; }));
    EXPECT_FALSE(heartbeats()[3].contains("username"));

    // A shorter period takes effect from now; below 3 s the stored period is raised.
    service->setHeartbeatInterval(1);
    clock.advance(1s);
    ASSERT_TRUE(waitUntil([&] { return heartbeats().size() == 5; }));
    EXPECT_EQ(service->heartbeatInterval(), 3);
}

TEST_F(SocketServiceTest, FramesCutAnywhereWithTokensAndGarbageBetweenArriveWhole) {
    const int c = connect();
    LogCapture log({DebugArea::SOCKET});
    const QByteArray first = QByteArrayLiteral(R"({"connectionCode":"msc","roomcode":"안녕 {\"}\" 😀","n":1})");
    const QByteArray second = QByteArrayLiteral(R"({"connectionCode":"msc","roomcode":"x","n":2})");
    const QByteArray stream = first + "ok\n%%garbage" + second;
    // A cut after every byte, inside the UTF-8 sequences too.
    QList<qsizetype> cuts;
    for (qsizetype i = 1; i < stream.size(); ++i) cuts << i;
    server.sendInPieces(c, stream, cuts, 1ms);
    ASSERT_TRUE(waitUntil([&] { return handledFrames(log).size() == 2; }));
    const QList<Json> seen = handledFrames(log);
    EXPECT_EQ(seen[0], Json::parse(first.toStdString()));
    EXPECT_EQ(seen[1], Json::parse(second.toStdString()));
    // The dropped garbage did not disturb the link.
    EXPECT_TRUE(service->isConnected);
}

TEST_F(SocketServiceTest, NoHeartbeatBeforeTheUserIsPlacedInAGroup) {
    service->presenceSignal["groupcode"] = "";
    connect();
    clock.advance(10s);
    EXPECT_EQ(countCode(framesBeforeMarker(), "heartbeat"), 0);
}

TEST_F(SocketServiceTest, DeveloperPortIsPlainOnlyToThisMachine) {
    KORV_INTERFACE_PROVIDER::instance().preferenceStore()->setInt(kTravonPortOverrideKey, server.plainPort());
    const int c = connect();
    EXPECT_FALSE(server.isTls(c));
    EXPECT_TRUE(service->isPlaintext());
}

// A service that goes while its connection attempt waits for the handshake
// is never resumed: neither by the attempt's time limit nor by the socket
// reporting its end.
TEST_F(SocketServiceTest, AServiceGoneWhileConnectingIsNeverResumed) {
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    korv::AppSettings::instance().setValue(korv::AppSettings::kSocketTlsPort, silent.serverPort());
    auto attempt = korv::startDetached(service->connectToServer(QStringLiteral("gone")));
    ASSERT_TRUE(waitUntil([&] { return silent.hasPendingConnections(); }));
    QTcpSocket* peer = silent.nextPendingConnection();
    service.reset();
    clock.advance(std::chrono::minutes(2));
    peer->close();
    QTcpServer marker;
    ASSERT_TRUE(marker.listen(QHostAddress::LocalHost));
    QTcpSocket probe;
    probe.connectToHost(QHostAddress::LocalHost, marker.serverPort());
    ASSERT_TRUE(waitUntil([&] { return marker.hasPendingConnections(); }));
    EXPECT_FALSE(attempt->isCompleted());
}

TEST_F(SocketServiceTest, SendRulesCompleteOrBlockEachSignal) {
    const int c = connect();
    ASSERT_TRUE(waitUntil([&] { return heartbeats().size() == 1; }));
    server.clearReceived();

    struct Case {
        const char* name;
        Json in;
        bool sent;
        std::function<void(const Json&)> check;
    } cases[] = {
        {"empty group is blocked", {{"connectionCode", "msc"}, {"groupcode", ""}}, false, {}},
        {"group list clears the room",
         {{"connectionCode", "msc"}, {"groupcode", "grouplist"}, {"roomcode", "R9"}, {"description", "a"}},
         true,
         [](const Json& f) { EXPECT_EQ(f["roomcode"], ""); }},
        {"own code, empty date, device id",
         {{"connectionCode", "mts"}, {"groupcode", "100"}, {"usercode", "999"}, {"date", "2024"}, {"uuid", "x"},
          {"description", "b"}},
         true,
         [](const Json& f) {
             EXPECT_EQ(f["usercode"], "7");
             EXPECT_EQ(f["date"], "");
             EXPECT_EQ(f["uuid"], "dev-1");
             EXPECT_EQ(f["issubwindow"], false);
             EXPECT_TRUE(f["qid"].is_number_integer());
         }},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        const auto before = framesBeforeMarker(c);
        EXPECT_TRUE(runTask(service->sendSignal(k.in)));
        const auto after = framesBeforeMarker(c);
        ASSERT_EQ(after.size(), before.size() + (k.sent ? 1 : 0));
        if (k.sent) k.check(after.last());
    }

    // Paused: "online" goes out as "offline".
    service->setStrAppLifecycleState(QStringLiteral("paused"));
    EXPECT_TRUE(runTask(service->sendSignal(Json{{"connectionCode", "msc"}, {"groupcode", "100"}, {"state", "online"}})));
    ASSERT_TRUE(waitUntil([&] { return server.framesWithCode("msc", c).size() == 2; }));
    EXPECT_EQ(server.framesWithCode("msc", c).last()["state"], "offline");

    // Nobody signed in: a map naming a user is not sent.
    signIn(QStringLiteral("0"), QStringLiteral("100"), QStringLiteral("1"));
    const auto before = framesBeforeMarker(c);
    EXPECT_TRUE(runTask(service->sendSignal(Json{{"connectionCode", "mts"}, {"groupcode", "100"}, {"usercode", "7"}})));
    EXPECT_EQ(framesBeforeMarker(c), before);
}

TEST_F(SocketServiceTest, HeartbeatInAnOpenRoomTakesItsPlaceAndMarksItInactiveWhenAway) {
    session.openRoom = RoomLocation{QStringLiteral("200"), QStringLiteral("R1")};
    connect();
    ASSERT_TRUE(waitUntil([&] { return heartbeats().size() == 1; }));
    EXPECT_EQ(heartbeats()[0]["groupcode"], "200");
    EXPECT_EQ(heartbeats()[0]["roomcode"], "R1");
    EXPECT_EQ(service->heartbeatInterval(), 5);

    service->setStrAppLifecycleState(QStringLiteral("inactive"));
    clock.advance(5s);
    ASSERT_TRUE(waitUntil([&] { return heartbeats().size() == 2; }));
    EXPECT_EQ(heartbeats()[1]["roomcode"], "inactive_R1");
}

TEST_F(SocketServiceTest, FlushThatNeverFinishesMarksTheLinkLostAndTheSignalSurvives) {
    // Over plain TCP the server's unread data backs up into the kernel buffers.
    KORV_INTERFACE_PROVIDER::instance().preferenceStore()->setInt(kTravonPortOverrideKey, server.plainPort());
    server.limitReceiveWindow(4096);
    const int first = connect();
    ASSERT_TRUE(waitUntil([&] { return heartbeats().size() == 1; }));
    server.stopReading(first, true);
    // Larger than the socket buffers on the way (yet one frame the server
    // takes), so the write cannot finish.
    const std::string big(4000 * 1000, 'x');
    auto sent = korv::startDetached(
        service->sendSignal(Json{{"connectionCode", "mts"}, {"groupcode", "100"}, {"description", big}}));
    // The send must be over before the service goes, even when a check fails.
    const auto drain = qScopeGuard([&] { waitUntil([&] { return sent->isCompleted(); }, std::chrono::seconds(30)); });
    // The send waits for its flush, which the stalled server never lets finish.
    EXPECT_FALSE(sent->isCompleted());
    LogCapture lines({DebugArea::SOCKET});
    clock.advance(10s);
    // Past its time limit the link counts as lost: the send closes it to
    // reconnect, and its graceful close cannot finish either.
    ASSERT_TRUE(waitUntil([&] { return lines.has(QStringLiteral("[RETRY] 소켓 연결 끊김 감지 - 재연결 시도")); }));
    clock.advance(1s);
    // The send path reconnects and writes the signal on the new link.
    ASSERT_TRUE(waitUntil([&] { return server.connectionsAccepted() == 2; }));
    const int second = server.lastConnection();
    ASSERT_TRUE(waitUntil([&] { return !server.framesWithCode("mts", second).isEmpty(); }, std::chrono::seconds(30)));
    const auto frames = server.framesWithCode("mts", second);
    EXPECT_EQ(frames.first()["description"].get_ref<const std::string&>().size(), big.size());
    // The send reports the signal as not written at the time: it went out with the queue.
    finishSend(sent, lines);
    EXPECT_FALSE(std::get<1>(sent->result()));
}

class SocketBackoffTest : public SocketTest, public ::testing::WithParamInterface<double> {};

TEST_P(SocketBackoffTest, ServerDropReconnectsWithinTheFirstBoundAndRecovers) {
    const double fraction = GetParam();
    service->setBackoffJitter([fraction] { return fraction; });
    const int first = connect();
    LogCapture lines({DebugArea::SOCKET});
    server.close(first);
    // The lost link counted one step before the wait.
    const auto wait = std::chrono::milliseconds(static_cast<int>(1000 * fraction));
    ASSERT_TRUE(waitUntil([&] { return lines.has(QStringLiteral("[BACKOFF] %1ms 대기 후 재연결 시도").arg(wait.count())); }));
    EXPECT_TRUE(service->backoffChainRunning());
    EXPECT_FALSE(service->isConnected);

    // The attempt starts on the clock, at once when its time comes.
    clock.advance(wait - 1ms);
    EXPECT_FALSE(lines.has(kConnectAttempt));
    clock.advance(1ms);
    EXPECT_TRUE(lines.has(kConnectAttempt));
    ASSERT_TRUE(waitUntil([&] { return server.connectionsAccepted() == 2 && service->isConnected; }));

    // Recovery: the place is announced again and the data resynchronised.
    const int second = server.lastConnection();
    ASSERT_TRUE(waitUntil([&] { return sentWithDescription("msc", QStringLiteral("재접속 복구: backoff:"), second); }));
    ASSERT_TRUE(waitUntil([&] { return log.has(QStringLiteral("messagePool")) && log.has(QStringLiteral("syncBoxes")); }));
    EXPECT_EQ(service->shouldExecFunction_ChatInterface_Trigger, QStringLiteral("NEW_MESSAGE"));
    // The series ends once the server is heard on the new link.
    EXPECT_EQ(service->reconnectAttempts(), 1);
    server.sendRaw(second, "ok");
    EXPECT_TRUE(waitUntil([&] { return service->reconnectAttempts() == 0; }));
}

INSTANTIATE_TEST_SUITE_P(Jitter, SocketBackoffTest, ::testing::Values(1.0, 0.5));

TEST_F(SocketServiceTest, BackoffBoundsDoubleUpToThirtySecondsWhileTheServerIsGone) {
    connect();
    server.stop();
    ASSERT_TRUE(waitUntil([&] { return service->backoffChainRunning(); }));
    // The lost link is the first step.
    EXPECT_EQ(service->reconnectAttempts(), 1);
    EXPECT_EQ(service->backoffBoundMs(), 1000);
    const int expected[] = {2000, 4000, 8000, 16000, 30000, 30000};
    int attempts = 1;
    for (int bound : expected) {
        clock.advance(std::chrono::milliseconds(service->backoffBoundMs()));
        ++attempts;
        ASSERT_TRUE(waitUntil([&] { return service->reconnectAttempts() == attempts; }));
        EXPECT_EQ(service->backoffBoundMs(), bound);
        EXPECT_TRUE(service->backoffChainRunning());
    }
}

// Reads ending inside a sequence, well formed or broken, before a frame.
TEST_F(SocketServiceTest, AReadEndingInsideASequenceCostsTheNextReadNothing) {
    const int c = connect();
    LogCapture log({DebugArea::SOCKET});
    auto seenNumbers = [&] {
        QList<int> out;
        for (const Json& f : handledFrames(log)) out << f.value("n", 0);
        return out;
    };
    auto frame = [](int n) { return QByteArray::fromStdString(Json{{"connectionCode", "msc"}, {"n", n}}.dump()); };
    struct Case {
        const char* name;
        QByteArray end;    // how the first read ends
        QByteArray start;  // how the second one starts, before its frame
    } cases[] = {
        {"cut short, completed by the next read", "\xe2\x82", "\xac"},
        {"cut short for good", "\xe2\x82", ""},
        {"four-byte sequence cut short", "\xf0\x9f\x98", ""},
        {"lead without its continuation", "\xc3", ""},
        {"overlong form", "\xe0\x80", ""},
        {"encoded surrogate", "\xed\xa0", ""},
        {"stray continuation", "\x80", ""},
    };
    int n = 0;
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        const QByteArray first = frame(++n) + k.end;
        const QByteArray second = k.start + frame(++n);
        server.sendInPieces(c, first + second, {first.size()});
        ASSERT_TRUE(waitUntil([&] { return seenNumbers().size() == n; }));
        const QList<int> seen = seenNumbers();
        EXPECT_EQ(seen[n - 2], n - 1);
        EXPECT_EQ(seen[n - 1], n);
    }
}

TEST_F(SocketServiceTest, AFrameWithARawNulIsNoSignal) {
    LogCapture lines({DebugArea::SOCKET});
    const QString nul(QChar(u'\0'));
    const QString valid = QStringLiteral(R"({"connectionCode":"msc","roomcode":"R1"})");
    const QString broken[] = {
        valid + nul + QStringLiteral("garbage"),
        valid + nul,
        QStringLiteral(R"({"connectionCode":"msc",)") + nul + QStringLiteral(R"("roomcode":"R2"})"),
        QStringLiteral(R"({"connectionCode":"msc","roomcode":"R)") + nul + QStringLiteral(R"("})"),
    };
    for (const QString& frame : broken) {
        runTask(service->_handleFrame(frame));
        EXPECT_EQ(service->lastReceivedSignal, Json::object()) << frame.toStdString();
    }
    EXPECT_EQ(lines.count(QStringLiteral("[FRAME-DROP] reason=json")), 4);
    runTask(service->_handleFrame(valid));
    EXPECT_EQ(service->lastReceivedSignal["roomcode"], "R1");
}

TEST_F(SocketServiceTest, ASignalSentWhileTheLinkIsDownGoesOutOnceAfterTheReconnect) {
    const int first = connect();
    ASSERT_TRUE(waitUntil([&] { return heartbeats().size() == 1; }));
    server.close(first);
    ASSERT_TRUE(waitUntil([&] { return !service->isConnected && service->backoffChainRunning(); }));

    // The send reconnects at once; the reconnect's own heartbeat drains the
    // queue, the signal with it, while the send waits to drain it itself.
    LogCapture lines({DebugArea::SOCKET});
    const Json signal = {{"connectionCode", "mts"}, {"groupcode", "100"}, {"description", "once"}};
    auto sent = korv::startDetached(service->sendSignal(signal));
    const auto drain = qScopeGuard([&] { waitUntil([&] { return sent->isCompleted(); }); });
    ASSERT_TRUE(waitUntil([&] { return server.connectionsAccepted() == 2 && service->isConnected; }));
    finishSend(sent, lines);
    int copies = 0;
    for (const Json& f : framesBeforeMarker()) copies += f["description"] == "once" ? 1 : 0;
    EXPECT_EQ(copies, 1);
}

TEST_F(SocketServiceTest, EveryLostLinkRaisesTheBackoffUntilTheLinkProvesItself) {
    LogCapture lines({DebugArea::SOCKET});
    auto waited = [&](int ms) { return lines.has(QStringLiteral("[BACKOFF] %1ms 대기 후 재연결 시도").arg(ms)); };
    // Each link is lost as soon as it is up: by an orderly close, by a reset.
    int c = connect();
    const int bounds[] = {1000, 2000, 4000, 8000};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(bounds[i]);
        if (i % 2 == 0) {
            server.close(c);
        } else {
            server.abort(c);
        }
        ASSERT_TRUE(waitUntil([&] { return waited(bounds[i]); }));
        EXPECT_EQ(service->reconnectAttempts(), i + 1);
        const int accepted = server.connectionsAccepted();
        clock.advance(std::chrono::milliseconds(bounds[i]));
        ASSERT_TRUE(waitUntil([&] { return server.connectionsAccepted() == accepted + 1 && service->isConnected; }));
        c = server.lastConnection();
    }
    // A link that lives through a heartbeat period ends the series.
    clock.advance(std::chrono::seconds(service->heartbeatInterval()));
    ASSERT_TRUE(waitUntil([&] { return service->reconnectAttempts() == 0; }));
    lines.clear();
    server.abort(c);
    ASSERT_TRUE(waitUntil([&] { return waited(1000); }));
}

TEST_F(SocketServiceTest, WithoutNetworkTheBackoffWaitsForTheNextConnectivityChange) {
    auto& connectivity = korv::Connectivity::instance();
    connectivity.setReport(true);
    service = std::make_unique<KORV_SOCKETSERVICE_PROVIDER>(
        KORV_SOCKETSERVICE_PROVIDER::Sources{&lifecycle, &connectivity});
    service->setBackoffJitter([] { return 1.0; });
    const int first = connect();
    connectivity.setReport(false);
    server.close(first);
    ASSERT_TRUE(waitUntil([&] { return !service->isConnected; }));
    ASSERT_TRUE(waitUntil([&] { return !service->backoffChainRunning(); }));
    // Nothing on the clock starts an attempt.
    LogCapture lines({DebugArea::SOCKET});
    clock.advance(60s);
    EXPECT_FALSE(lines.has(kConnectAttempt));

    // The network is back: connect at once and recover.
    connectivity.setReport(true);
    ASSERT_TRUE(waitUntil([&] { return server.connectionsAccepted() == 2 && service->isConnected; }));
    EXPECT_EQ(service->reconnectAttempts(), 0);
    ASSERT_TRUE(waitUntil([&] { return log.has(QStringLiteral("messagePool")); }));
    service.reset();
    connectivity.setReport(true);
}

TEST_F(SocketServiceTest, FixedTaskSendersAddressTheirReceivers) {
    const int c = connect();
    auto group = addGroup(QStringLiteral("100"));
    for (const char* code : {"9", "10", "9", "11"}) {
        auto u = std::make_shared<User>();
        u->userCode = QString::fromLatin1(code);
        group->groupMembers << u;
    }
    auto room = holdRoom(Json::parse(R"({"groupcode": "100", "roomcode": "R1", "roomtype": "1",
                                         "membercodes": ["7", "9"]})"));
    service->sendTaskSignal_UPDATE_USERINFO();
    service->sendTaskSignal_MESSAGE_EDITED(QStringLiteral("NOT_HELD"), 5, QStringLiteral("new"), {3});
    RoomMain empty = *room;
    empty.memberCodes.clear();
    service->sendTaskSignal_UPDATE_ROOMINFO(empty);
    runTask(service->sendTaskSignal_AUDIENCE_PROFILE(*group, QStringLiteral("PROFILE_UPSERT")));
    service->sendTaskSignal_KICKED_FROM_ROOM(QStringLiteral("9"), *room);
    QMap<std::string, Json> byTask;
    for (const Json& f : framesBeforeMarker(c)) {
        if (f["connectionCode"] == "mts") byTask[f["task"]["taskcode"].get<std::string>()] = f;
    }
    ASSERT_EQ(byTask.size(), 4);  // the room without members sent nothing
    EXPECT_EQ(byTask["UPDATE_USERINFO"]["receivers"], Json::array({"9", "10", "11", "7"}));
    EXPECT_EQ(byTask["MESSAGE_EDITED"]["receivers"], Json::array({"7"}));
    EXPECT_EQ(byTask["MESSAGE_EDITED"]["target_roomcodes"], Json::array({"NOT_HELD"}));
    EXPECT_EQ(byTask["MESSAGE_EDITED"]["task"]["data"]["msgcode"], 5);
    EXPECT_EQ(byTask["AUDIENCE_PROFILE"]["task"]["data"]["broadcastGroup"], true);
    EXPECT_FALSE(byTask["AUDIENCE_PROFILE"]["task"]["data"].contains("targetusercode"));
    EXPECT_EQ(byTask["KICKED_FROM_ROOM"]["receivers"], Json::array({"9", "7"}));
    EXPECT_EQ(byTask["KICKED_FROM_ROOM"]["task"]["data"]["kickedUserCode"], "9");
}

TEST_F(SocketServiceTest, TwoClosesShareOneAndNeitherReconnects) {
    const int c = connect();
    auto a = korv::startDetached(closeAndCount(service.get(), QStringLiteral("a")));
    auto b = korv::startDetached(closeAndCount(service.get(), QStringLiteral("b")));
    ASSERT_TRUE(waitUntil([&] { return a->isCompleted() && b->isCompleted(); }));
    EXPECT_FALSE(service->isConnected);
    EXPECT_FALSE(service->hasSocket());
    ASSERT_TRUE(waitUntil([&] { return server.openConnections() == 0; }));
    (void)c;
    LogCapture lines({DebugArea::SOCKET});
    clock.advance(60s);
    EXPECT_FALSE(lines.has(kConnectAttempt));
    EXPECT_FALSE(service->backoffChainRunning());
}

TEST_F(SocketServiceTest, HealthFollowsTheLastServerActivity) {
    EXPECT_FALSE(service->isConnectionHealthy());
    connect();
    EXPECT_TRUE(service->isConnectionHealthy());
    service->stopHeartbeat();
    clock.advance(29900ms);
    EXPECT_TRUE(service->isConnectionHealthy());
    clock.advance(100ms);
    EXPECT_FALSE(service->isConnectionHealthy());
}

TEST_F(SocketServiceTest, ScreenLockGoesOfflineAndClosesTheLinkWithoutReconnecting) {
    const int c = connect();
    LogCapture lines({DebugArea::SOCKET});
    lifecycle.reportMethod(QStringLiteral("onScreenLocked"));
    ASSERT_TRUE(waitUntil([&] { return server.openConnections() == 0; }));
    ASSERT_TRUE(waitUntil([&] { return lines.has(QStringLiteral("disconnect() 소켓 종료")); }));
    const auto msc = server.framesWithCode("msc", c);
    ASSERT_EQ(msc.size(), 1);
    EXPECT_EQ(msc[0]["state"], "offline");
    EXPECT_EQ(msc[0]["description"], "onScreenLocked");
    EXPECT_EQ(service->monitorState(), QStringLiteral("MONITOR_OFF"));
    EXPECT_EQ(service->strAppLifecycleState(), QStringLiteral("inactive"));
    EXPECT_FALSE(service->desktopPresentInRoom());
    clock.advance(60s);
    EXPECT_FALSE(lines.has(kConnectAttempt));
    EXPECT_FALSE(service->backoffChainRunning());

    // Unlocking brings the user back and reconnects; a second wake event
    // within 5 s does nothing more.
    lifecycle.reportMethod(QStringLiteral("onScreenUnlocked"));
    ASSERT_TRUE(waitUntil([&] { return server.connectionsAccepted() == 2 && service->isConnected; }));
    EXPECT_EQ(service->monitorState(), QStringLiteral("MONITOR_ON"));
    EXPECT_EQ(service->strAppLifecycleState(), QStringLiteral("resumed"));
    EXPECT_TRUE(service->desktopPresentInRoom());
    // The recovery's announcement is the last signal the wake sends.
    ASSERT_TRUE(waitUntil([&] { return sentWithDescription("msc", QStringLiteral("재접속 복구: wake:onScreenUnlocked")); }));
    const auto before = framesBeforeMarker();
    lifecycle.reportMethod(QStringLiteral("onMonitorOn"));
    ASSERT_TRUE(waitUntil([&] { return lines.has(QStringLiteral("[wake] 디바운스 스킵 (onMonitorOn)")); }));
    EXPECT_EQ(framesBeforeMarker(), before);
    EXPECT_EQ(server.connectionsAccepted(), 2);
}

TEST_F(SocketServiceTest, PausedDesktopKeepsItsLinkAndStopsTheHeartbeat) {
    connect();
    EXPECT_TRUE(service->heartbeatRunning());
    lifecycle.reportState(AppLifecycleState::paused);
    // The link still carries frames after the pause was handled.
    awaitInboundMarker();
    EXPECT_TRUE(service->isConnected);
    EXPECT_EQ(server.connectionsAccepted(), 1);
    EXPECT_FALSE(service->heartbeatRunning());
    EXPECT_TRUE(KORV_INTERFACE_PROVIDER::instance().preferenceStore()->contains(
        QStringLiteral("voip.diag.socket.lastPausedAt")));
    EXPECT_EQ(KORV_INTERFACE_PROVIDER::instance().preferenceStore()->getString(QStringLiteral("appLifecycleState")),
              QStringLiteral("paused"));
}

TEST_F(SocketServiceTest, TaskSignalsReachTheOtherDevicesOfTheirReceivers) {
    connect();
    // A second device of user 8 on the same server.
    KORV_SOCKETSERVICE_PROVIDER other({nullptr, nullptr});
    signIn(QStringLiteral("8"), QStringLiteral("100"), QStringLiteral("1"));
    ASSERT_TRUE(runTask(other.connectToServer(QStringLiteral("other"))));
    ASSERT_TRUE(runTask(other.sendSignal(Json{{"connectionCode", "msc"}, {"groupcode", "100"}, {"usercode", "8"}})));
    signIn(QStringLiteral("7"), QStringLiteral("100"), QStringLiteral("1"));
    ASSERT_TRUE(runTask(service->sendSignal(Json{{"connectionCode", "msc"}, {"groupcode", "100"}, {"usercode", "7"}})));
    ASSERT_TRUE(waitUntil([&] { return server.connectionOfUser(QStringLiteral("8")) >= 0; }));

    const Json map = runTask(service->sendTaskSignal(KORV_INTERFACE_PROVIDER::instance().loginUserInfo(),
                                                     {QStringLiteral("8")}, Json{{"roomcode", "R1"}},
                                                     QStringLiteral("SOME_TASK"), QStringList{QStringLiteral("R1")}));
    EXPECT_EQ(map["receivers"], Json::array({"8", "7"}));
    EXPECT_EQ(map["target_roomcodes"], Json::array({"R1"}));
    ASSERT_TRUE(waitUntil([&] { return other.lastReceivedSignal.value("taskcode", "") == "SOME_TASK"; }));
}

}  // namespace
}  // namespace korvtest
