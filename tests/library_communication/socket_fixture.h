#pragma once
// A signed-in session, the real-time loopback server, a driven clock and a
// socket service of its own whose neighbours are recording fakes.
#include <algorithm>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "library_communication/sinks/box_signal_sink.h"
#include "library_communication/korv_communication_service_infomation.h"
#include "library_statusManager/session_core_sinks.h"
#include "library_statusManager/korv_device_provider.h"
#include "library_communication/sinks/provider_sink.h"
#include "library_communication/sinks/session_sink.h"
#include "models/chat_event.h"
#include "models/chat_message.h"
#include "library_communication/sinks/pool_sink.h"
#include "platform/app_lifecycle_source.h"
#include "platform/app_settings.h"
#include "platform/async.h"
#include "platform/preference_store.h"
#include "library_communication/sinks/chat_services_sink.h"
#include "library_communication/sinks/edr_sink.h"
#include "library_communication/sinks/audience_sink.h"
#include "library_communication/sinks/media_viewer_sink.h"
#include "models/korv_schedule.h"
#include "support/gtest_qt.h"
#include "support/log_capture.h"
#include "support/realtime_server.h"
#include "support/session_fixture.h"
#include "support/task_runner.h"
#include "support/temp_dir.h"
#include "support/test_certificates.h"
#include "support/test_clock.h"
#include "library_communication/sinks/app_shell_sink.h"

namespace korvtest {

// Every call a neighbour received, as "name:argument" texts in order.
struct CallLog {
    QStringList calls;
    void add(const QString& c) { calls << c; }
    bool has(const QString& c) const { return calls.contains(c); }
    int count(const QString& c) const { return static_cast<int>(calls.count(c)); }
};

struct FakeProviders : FeatureProvidersSink {
    explicit FakeProviders(CallLog* log) : log(log) {}
    void showPushMessageNotification(const PushMessageRecord& record, const QString&, bool sound) override {
        notifications << record;
        log->add(QStringLiteral("notify:") + QString::fromStdString(record.data.value("msgType", std::string())));
    }
    QCoro::Task<void> updateBddgeCount(QString, bool) override {
        log->add(QStringLiteral("badge"));
        co_return;
    }
    QCoro::Task<void> setAppBadgeCount(QString, bool) override {
        log->add(QStringLiteral("badge"));
        co_return;
    }
    void closeAllNotificationsForRoomCode(const QString& room) override { log->add(QStringLiteral("closeNotes:") + room); }
    std::optional<QString> sentBoxTitle(const QString& box) override {
        if (box == QLatin1String("B1")) return QStringLiteral("Pooled title");
        return std::nullopt;
    }
    QCoro::Task<void> getResponsesAfterChange(QString box, QString) override {
        log->add(QStringLiteral("responses:") + box);
        co_return;
    }
    void removeBoxByCode(const QString& box) override { log->add(QStringLiteral("removeBox:") + box); }
    QCoro::Task<QList<KorvSchedule>> getChatSchedules2(QString) override {
        log->add(QStringLiteral("schedules"));
        co_return QList<KorvSchedule>{};
    }
    QCoro::Task<void> getEmotionAsList(QString, QString room) override {
        log->add(QStringLiteral("emotions:") + room);
        co_return;
    }
    void applyMaskToRoomNotification(const QString& msg, const QString&) override { log->add(QStringLiteral("mask:") + msg); }
    QCoro::Task<void> showReanalyzeResultLocalNotification(QString, QString payload, QString) override {
        log->add(QStringLiteral("reanalyzeNote"));
        co_return;
    }
    QCoro::Task<void> saveFMCToken(QString user, std::optional<QString>) override {
        log->add(QStringLiteral("saveFMCToken:") + user);
        co_return;
    }
    CallLog* log;
    QList<PushMessageRecord> notifications;
};

struct FakeSession : SessionCoreSink {
    explicit FakeSession(CallLog* log) : log(log) {}
    std::optional<RoomLocation> currentActiveChatRoomLocation() override { return openRoom; }
    QString currentRoomCode() const override { return openRoom ? openRoom->roomcode : QString(); }
    QCoro::Task<QList<korv::Json>> update_ChatData_LastRead_ByRoomCode(QString room, QString, bool, bool) override {
        log->add(QStringLiteral("markRead:") + room);
        co_return QList<korv::Json>{};
    }
    QCoro::Task<void> messageUpdate(QString) override {
        log->add(QStringLiteral("messageUpdate"));
        co_return;
    }
    void applyOwnReadToCurrentCIF(const QString& room, qint64 n) override {
        log->add(QStringLiteral("ownRead:%1:%2").arg(room).arg(n));
    }
    QCoro::Task<QList<std::shared_ptr<User>>> runTime_TargetUserInformationUpdate(QString, QString user) override {
        log->add(QStringLiteral("userInfo:") + user);
        co_return QList<std::shared_ptr<User>>{};
    }
    void setUserBlockedLocal(const QString& user, bool add) override {
        log->add(QStringLiteral("blockedLocal:%1:%2").arg(user).arg(add));
    }
    QCoro::Task<void> syncMyBlockedUserCodesDelta() override {
        log->add(QStringLiteral("blockDelta"));
        co_return;
    }
    QCoro::Task<void> loadInterestGroups(QString) override {
        log->add(QStringLiteral("interestLoad"));
        co_return;
    }
    QCoro::Task<void> set_UserGroups_And_Update_UserPool(QList<std::shared_ptr<GroupMain>>, bool) override {
        log->add(QStringLiteral("setGroups"));
        co_return;
    }
    void updateOrAddChatEvents(const QList<ChatEvent>& events) override {
        for (const auto& e : events) log->add(QStringLiteral("event:%1:%2:%3").arg(e.eventType, e.chatNo, e.roomCode));
    }
    QCoro::Task<void> fetchAndApplyNewChatEvents(bool) override {
        log->add(QStringLiteral("fetchEvents"));
        co_return;
    }
    QCoro::Task<void> recordChatMessages(QList<std::shared_ptr<ChatMessage>> m, QString) override {
        log->add(QStringLiteral("record:") + (m.isEmpty() ? QString() : m.first()->msgcode));
        co_return;
    }
    QCoro::Task<void> syncBoxesAfterReconnect() override {
        log->add(QStringLiteral("syncBoxes"));
        co_return;
    }
    CallLog* log;
    std::optional<RoomLocation> openRoom;
};

struct FakePools : ChatPoolsSink {
    explicit FakePools(CallLog* log) : log(log) {}
    QList<std::shared_ptr<ChatMessage>>& chatMessagePool() override { return pool; }
    QCoro::Task<QList<std::shared_ptr<GroupMain>>> getGroup(QString) override {
        log->add(QStringLiteral("getGroup"));
        co_return QList<std::shared_ptr<GroupMain>>{};
    }
    QCoro::Task<void> getRoomStructure(QString) override {
        log->add(QStringLiteral("roomStructure"));
        co_return;
    }
    // The link's own reloads must not reach the real pools (and the server).
    QCoro::Task<void> getRoomStructureThrottled(QString, QString) override {
        log->add(QStringLiteral("roomStructureThrottled"));
        co_return;
    }
    QCoro::Task<void> postProcessRoomStructure() override {
        log->add(QStringLiteral("postProcess"));
        co_return;
    }
    void chatSyncAllowImmediateInit() override { log->add(QStringLiteral("allowInit")); }
    QCoro::Task<void> updateChatMessagePool(QString, QString) override {
        log->add(QStringLiteral("messagePool"));
        co_return;
    }
    CallLog* log;
    QList<std::shared_ptr<ChatMessage>> pool;
};

struct FakeBoxSync : BoxSyncSignalSink {
    explicit FakeBoxSync(CallLog* log) : log(log) {}
    std::optional<BoxSignalScope> boxFetchStartScopeNow(const QString&) override {
        if (loginInProgress) return std::nullopt;
        return BoxSignalScope{QStringLiteral("7"), 1};
    }
    bool boxFetchResultMayApplyNow(const BoxSignalScope&, const QString&) override { return true; }
    QCoro::Task<void> refreshBoxGroupAfterSignal(QString group, BoxSignalScope) override {
        log->add(QStringLiteral("boxRefetch:") + group);
        co_return;
    }
    QCoro::Task<void> updateBoxPoolAllGroups(QString, QString, BoxSignalScope) override {
        log->add(QStringLiteral("boxRefetch:all"));
        co_return;
    }
    CallLog* log;
    bool loginInProgress = false;
};

struct FakeEdr : EdrSink {
    explicit FakeEdr(CallLog* log) : log(log) {}
    std::optional<QString> currentDocumentCode() override { return document; }
    QCoro::Task<void> updateEdrTabPool(QString doc, QString) override {
        log->add(QStringLiteral("edrTabs:") + doc);
        co_return;
    }
    CallLog* log;
    std::optional<QString> document;
};

struct FakeAudience : AudienceSink {
    explicit FakeAudience(CallLog* log) : log(log) {}
    QCoro::Task<void> refreshIfLoaded(QString group) override {
        log->add(QStringLiteral("audience:") + group);
        co_return;
    }
    CallLog* log;
};

struct FakeMediaViewer : MediaViewerSink {
    explicit FakeMediaViewer(CallLog* log) : log(log) {}
    void messageChanged(const korv::Json& data) override { log->add(QStringLiteral("viewerMessage")); }
    void roomInformationChanged() override { log->add(QStringLiteral("viewerRoom")); }
    void roomArrived(const QString&, const QString& room, const QString&) override {
        log->add(QStringLiteral("viewerArrived:") + room);
    }
    CallLog* log;
};

struct FakeChatServices : ChatServicesSink {
    explicit FakeChatServices(CallLog* log) : log(log) {}
    void applyPushedTranslation(const QString& msg, bool mine, const std::optional<QList<QPair<QString, QString>>>&,
                                const QString& source, const QString&, const QString& lang, const QString&) override {
        log->add(QStringLiteral("translation:%1:%2:%3").arg(msg, lang, source));
    }
    void applyBatchReady(const QStringList& codes, const std::function<QString(const QString&)>&, const QString&,
                         const QString&) override {
        log->add(QStringLiteral("batch:") + codes.join(QLatin1Char(',')));
    }
    CallLog* log;
};

struct FakeAppShell : AppShellSink {
    explicit FakeAppShell(CallLog* log) : log(log) {}
    QCoro::Task<void> refreshUnreadStatus(QString reason) override {
        log->add(QStringLiteral("unread"));
        co_return;
    }
    CallLog* log;
};

class SocketTest : public SessionTest {
protected:
    void SetUp() override {
        SessionTest::SetUp();
        trustTestCa();
        ASSERT_TRUE(server.start());
        auto& settings = korv::AppSettings::instance();
        settings.setValue(korv::AppSettings::kServerHost, server.host());
        settings.setValue(korv::AppSettings::kSocketTlsPort, server.tlsPort());
        KORV_INTERFACE_PROVIDER::instance().setPreferenceStore(korv::PreferenceStore::open(dir.path() + "/prefs.ini"));
        KORV_DEVICE_PROVIDER::instance().setDeviceId(QStringLiteral("dev-1"));
        ProviderSink::install(&providers);
        SessionSink::install(&session);
        PoolSink::install(&pools);
        BoxSignalSink::install(&boxes);
        EdrSink::install(&edr);
        AudienceSink::install(&audience);
        MediaViewerSink::install(&viewer);
        ChatServicesSink::install(&chat);
        AppShellSink::install(&shell);
        service = std::make_unique<KORV_SOCKETSERVICE_PROVIDER>(KORV_SOCKETSERVICE_PROVIDER::Sources{&lifecycle, nullptr});
        service->setBackoffJitter([] { return 1.0; });
        service->presenceSignal["groupcode"] = "100";
    }
    void TearDown() override {
        service.reset();
        for (int i = 0; i < 5; ++i) processEvents();
        ProviderSink::install(nullptr);
        SessionSink::install(nullptr);
        PoolSink::install(nullptr);
        BoxSignalSink::install(nullptr);
        EdrSink::install(nullptr);
        AudienceSink::install(nullptr);
        MediaViewerSink::install(nullptr);
        ChatServicesSink::install(nullptr);
        AppShellSink::install(nullptr);
        KORV_DEVICE_PROVIDER::instance().setDeviceId(std::nullopt);
        KORV_INTERFACE_PROVIDER::instance().setPreferenceStore(nullptr);
        server.stop();
        SessionTest::TearDown();
    }

    // Connects and waits until the server holds the connection.
    int connect() {
        EXPECT_TRUE(runTask(service->connectToServer(QStringLiteral("test"))));
        EXPECT_TRUE(waitUntil([&] { return server.lastConnection() >= 0; }));
        return server.lastConnection();
    }

    QList<korv::Json> heartbeats(int connection = -1) const { return server.framesWithCode("heartbeat", connection); }
    // A frame of that code whose description starts so has arrived.
    bool sentWithDescription(const char* connectionCode, const QString& description, int connection = -1) const {
        for (const korv::Json& f : server.framesWithCode(QString::fromLatin1(connectionCode), connection)) {
            if (QString::fromStdString(f.value("description", "")).startsWith(description)) return true;
        }
        return false;
    }
    static int countCode(const QList<korv::Json>& frames, const char* connectionCode) {
        return static_cast<int>(std::count_if(frames.begin(), frames.end(), [&](const korv::Json& f) {
            return f.value("connectionCode", "") == connectionCode;
        }));
    }

    // Sends a frame from the server and waits until the service has handled it.
    void push(const korv::Json& frame) {
        server.sendFrame(server.lastConnection(), frame);
        awaitInboundMarker();
    }

    // The server sends a frame that means nothing to the service and waits
    // until the service has taken it in. Frames are handled in the order they
    // arrive, so whatever the link carried before has been handled by then.
    void awaitInboundMarker() {
        const korv::Json marker = {{"connectionCode", kMarkerCode}, {"n", ++markers}};
        server.sendFrame(server.lastConnection(), marker);
        EXPECT_TRUE(waitUntil([&] { return service->lastReceivedSignal == marker; }))
            << "the service took in no frame after " << markers << " markers";
    }

    // Drives a send that had to reconnect the link to its end: while another
    // drain holds the queue, the send waits a second on the clock and looks
    // again, and says so in the log (lines must capture SOCKET).
    void finishSend(const std::shared_ptr<korv::Completer<bool>>& sent, const LogCapture& lines) {
        for (int waits = 1; waits <= 6 && !sent->isCompleted(); ++waits) {
            ASSERT_TRUE(waitUntil([&] { return sent->isCompleted() || lines.count(kDrainRetry) >= waits; }));
            if (!sent->isCompleted()) clock.advance(std::chrono::seconds(1));
        }
        ASSERT_TRUE(sent->isCompleted());
    }

    // The service sends a signal that means nothing to the server and waits
    // until the server has it. The service writes its signals in order, so
    // whatever it wrote before has arrived by then. Returns what the
    // connection (every connection: -1) received before it, markers left out.
    QList<korv::Json> framesBeforeMarker(int connection = -1) {
        const std::string description = "marker-" + std::to_string(++markers);
        EXPECT_TRUE(runTask(service->sendSignal(
            korv::Json{{"connectionCode", kMarkerCode}, {"groupcode", "100"}, {"description", description}})));
        const auto isThisMarker = [&](const korv::Json& f) {
            return f.value("connectionCode", "") == kMarkerCode && f.value("description", "") == description;
        };
        EXPECT_TRUE(waitUntil([&] {
            const auto frames = server.frames(connection);
            return std::any_of(frames.begin(), frames.end(), isThisMarker);
        })) << "the server never got " << description;
        QList<korv::Json> before;
        for (const korv::Json& f : server.frames(connection)) {
            if (isThisMarker(f)) break;
            if (f.value("connectionCode", "") != kMarkerCode) before << f;
        }
        return before;
    }

    TestClock clock;
    TempDir dir;
    RealtimeServer server;
    AppLifecycleSource lifecycle;
    CallLog log;
    FakeProviders providers{&log};
    FakeSession session{&log};
    FakePools pools{&log};
    FakeBoxSync boxes{&log};
    FakeEdr edr{&log};
    FakeAudience audience{&log};
    FakeMediaViewer viewer{&log};
    FakeChatServices chat{&log};
    FakeAppShell shell{&log};
    std::unique_ptr<KORV_SOCKETSERVICE_PROVIDER> service;

private:
    static constexpr const char* kMarkerCode = "test_marker";
    static inline const QString kDrainRetry = QStringLiteral("[RETRY] 재연결 후 큐 드레인 미완료");
    int markers = 0;
};

}  // namespace korvtest
