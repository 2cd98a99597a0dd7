// Finding a message's schedules against the loopback server's "setschedule"
// route: end to end with the AI proxy on the loopback server and the room
// signal caught by the real-time loopback server; then, with the AI answer
// and the room signal scripted: registration and
// reuse, the running mark, a sign-out during the AI request, failed answers,
// the kind of what is sent, unconfirmed and untitled cached schedules.
#include <gtest/gtest.h>

#include "lib_data/lib_korv_data_shared_preference.h"
#include "library_communication/korv_communication_service_infomation.h"
#include "library_statusManager/korv_device_provider.h"
#include "platform/app_settings.h"
#include "services/ai_service/open_ai_service.h"
#include "support/realtime_server.h"
#include "lib_data/localization/korv_localization.h"
#include "library_statusManager/schedule_interface_provider.h"
#include "models/chat_message.h"
#include "models/korv_chat_data.h"
#include "models/room_main.h"
#include "services/schedule/schedule_extraction_service.h"
#include "services/schedule/schedule_overview_model.h"
#include "support/pools_over_rest_fixture.h"

using korv::Json;
using korvtest::runTask;

namespace {

Json serverRecord(qint64 id, const char* title) {
    return Json{{"id", id},          {"usercode", "7"},       {"paren_type", "CHAT"}, {"parent_code", 900},
                {"origin_code", 55}, {"groupcode", "100"},    {"title", title},       {"start", "2099-03-05T09:00:00"},
                {"is_deleted", false}};
}

struct Asked {
    QString text, kind;
    QStringList urls;
};

class ScheduleExtraction : public korvtest::ChatPoolOverRestTest {
protected:
    void SetUp() override {
        ChatPoolOverRestTest::SetUp();
        addChat(QStringLiteral("55"));
        auto& seams = ScheduleExtractionService::seams();
        seams.ask = [this](QString, QString text, QString kind, QStringList urls) -> QCoro::Task<korv::rest::Result<QString>> {
            asked << Asked{text, kind, urls};
            if (auto gate = hold) co_await gate->wait();
            co_return answer;
        };
        seams.signalRoom = [this](Json data, QString room) -> QCoro::Task<void> {
            roomSignals << data;
            co_return;
        };
        message = msg(900, QStringLiteral("55"), QStringLiteral("8"), QStringLiteral("내일 3시 회의"));
    }
    void TearDown() override {
        ScheduleExtractionService::seams() = {};
        ScheduleExtractionService::clearExtracting();
        SCHEDULE_INTERFACE_PROVIDER::instance().clearAllSchedulesMemory();
        SCHEDULE_INTERFACE_PROVIDER::instance().schedulePool().clear();
        ChatPoolOverRestTest::TearDown();
    }
    QString cached() const {
        return getKorvPreferString(QStringLiteral("chat_TempKorvSchedule"), QStringLiteral("55"), QStringLiteral("900"));
    }

    ChatMessagePtr message;
    QList<Asked> asked;
    QList<Json> roomSignals;
    korv::rest::Result<QString> answer = korv::rest::Result<QString>::success(
        QStringLiteral(R"(Found: [{"title":" 회의 ","start":"2099-03-05T15:00:00","textrange":{"text":"3시"}}])"));
    std::shared_ptr<korv::Completer<korv::Unit>> hold;
};

}  // namespace

TEST_F(ScheduleExtraction, RegistersFoundSchedulesSignalsTheRoomAndReusesThemAfterwards) {
    routes.setJson(QStringLiteral("setschedule"), Json{{"result", "ok"}, {"schedules", Json::array({serverRecord(31, "회의")})}});
    const ExtractionResult r = runTask(ScheduleExtractionService::extract(message));
    EXPECT_EQ(r.status, ExtractionStatus::success);
    ASSERT_EQ(r.schedules.size(), 1);
    EXPECT_EQ(r.schedules[0].id(), 31);
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0].kind, QStringLiteral("text"));
    const Json sent = routes.lastCall(QStringLiteral("setschedule")).body["schedules"][0];
    EXPECT_EQ(sent["title"], "회의");
    EXPECT_EQ(sent["paren_type"], "CHAT");
    EXPECT_EQ(sent["parent_code"], 900);
    EXPECT_EQ(sent["textrange"], (Json{{"start", 3}, {"end", 5}}));
    ASSERT_EQ(roomSignals.size(), 1);
    EXPECT_EQ(roomSignals[0], (Json{{"method", "SCHEDULE"}, {"groupcode", "100"}, {"roomcode", "55"}, {"usercode", "7"}}));
    EXPECT_TRUE(cached().isEmpty());
    EXPECT_FALSE(ScheduleExtractionService::isExtracting(QStringLiteral("900")));

    const ExtractionResult again = runTask(ScheduleExtractionService::extract(message));
    EXPECT_EQ(again.status, ExtractionStatus::existingSchedules);
    EXPECT_EQ(asked.size(), 1);
    EXPECT_EQ(routes.count(QStringLiteral("setschedule")), 1);
}

TEST_F(ScheduleExtraction, ASecondRequestWaitsItsTurnAndASignOutDuringTheAiRequestTouchesNothing) {
    hold = korv::Completer<korv::Unit>::create();
    auto first = korv::startDetached(ScheduleExtractionService::extract(message));
    ASSERT_TRUE(korvtest::waitUntil([&] { return asked.size() == 1; }));
    EXPECT_TRUE(ScheduleExtractionService::isExtracting(QStringLiteral("900")));
    const ExtractionResult second = runTask(ScheduleExtractionService::extract(message));
    EXPECT_EQ(second.status, ExtractionStatus::alreadyProcessing);
    EXPECT_EQ(second.guidanceMessage(false), korv_localization::getLocalizedLabel(QStringLiteral("schedule_extracting")));

    ScheduleExtractionService::clearExtracting();  // the logout flush
    hold->complete(korv::Unit{});
    const ExtractionResult r = runTask(first->wait());
    EXPECT_EQ(r.status, ExtractionStatus::error);
    EXPECT_FALSE(ScheduleExtractionService::isExtracting(QStringLiteral("900")));
    EXPECT_TRUE(message->korvSchedule.isEmpty());
    EXPECT_FALSE(message->schedulesLoaded.has_value());
    EXPECT_TRUE(cached().isEmpty());
    EXPECT_EQ(routes.count(QStringLiteral("setschedule")), 0);
}

TEST_F(ScheduleExtraction, FailedOrEmptyAnswersAndTheKindOfWhatIsSent) {
    // A failed AI request is an error even when its text holds brackets.
    answer = korv::rest::Result<QString>::failure(korv::rest::Status::refused(500));
    answer.value = QStringLiteral("[]");
    EXPECT_EQ(runTask(ScheduleExtractionService::extract(message)).status, ExtractionStatus::error);
    EXPECT_FALSE(message->schedulesLoaded.has_value());

    // One element without a title fails the whole answer.
    answer = korv::rest::Result<QString>::success(QStringLiteral(R"([{"title":"a","start":"2099-01-01"},{"start":"2099-01-01"}])"));
    EXPECT_EQ(runTask(ScheduleExtractionService::extract(message)).status, ExtractionStatus::error);
    EXPECT_TRUE(cached().isEmpty());

    // Nothing found: remembered on the message, the AI is not asked again.
    answer = korv::rest::Result<QString>::success(QStringLiteral(R"({"events":[]})"));
    EXPECT_EQ(runTask(ScheduleExtractionService::extract(message)).status, ExtractionStatus::noScheduleFound);
    const auto before = asked.size();
    const ExtractionResult again = runTask(ScheduleExtractionService::extract(message));
    EXPECT_EQ(again.status, ExtractionStatus::noScheduleFound);
    EXPECT_EQ(asked.size(), before);
    EXPECT_EQ(again.guidanceMessage(true), korv_localization::getLocalizedLabel(QStringLiteral("schedule_none_found_image")));

    // Previews and images together: the preview addresses go as links.
    auto withLinks = msg(901, QStringLiteral("55"), QStringLiteral("8"), QString());
    withLinks->msglinkDatas << Json{{"url", "https://news.example/a"}};
    withLinks->msgAttachmentImages << Json{{"filename", "p.jpg"}};
    runTask(ScheduleExtractionService::extract(withLinks));
    EXPECT_EQ(asked.last().kind, QStringLiteral("text_link"));
    EXPECT_EQ(asked.last().urls, QStringList{QStringLiteral("https://news.example/a")});

    // A code that is no positive number marks nothing.
    auto temp = tempMsg(QStringLiteral("temporary_1"), QStringLiteral("55"));
    EXPECT_EQ(runTask(ScheduleExtractionService::extract(temp)).status, ExtractionStatus::error);
    EXPECT_FALSE(ScheduleExtractionService::isExtracting(QStringLiteral("temporary_1")));
}

TEST_F(ScheduleExtraction, UnconfirmedSchedulesAreRetriedAndUntitledOnesDropped) {
    // The server confirms fewer records than sent: the candidates stay cached.
    routes.setJson(QStringLiteral("setschedule"), Json{{"result", "ok"}, {"schedules", Json::array()}});
    EXPECT_EQ(runTask(ScheduleExtractionService::extract(message)).status, ExtractionStatus::registrationFailed);
    EXPECT_FALSE(cached().isEmpty());
    EXPECT_EQ(message->korvSchedule.size(), 1);

    // The retry sends only the cached ones and asks the AI nothing.
    routes.setJson(QStringLiteral("setschedule"), Json{{"result", "ok"}, {"schedules", Json::array({serverRecord(32, "회의")})}});
    EXPECT_EQ(runTask(ScheduleExtractionService::extract(message)).status, ExtractionStatus::success);
    EXPECT_EQ(asked.size(), 1);
    EXPECT_TRUE(cached().isEmpty());

    // A cached schedule without a title leaves the cache instead of failing for good.
    auto other = msg(902, QStringLiteral("55"));
    KorvSchedule untitled = KorvSchedule::fromJson(Json{{"start", "2099-03-05T09:00:00"}, {"title", " "}});
    untitled.setParent(QStringLiteral("CHAT"), 902, 55, std::nullopt);
    setKorvPreferString(QStringLiteral("chat_TempKorvSchedule"), QStringLiteral("55"), QStringLiteral("902"),
                        QString::fromStdString(Json::array({untitled.toJson()}).dump()));
    EXPECT_EQ(runTask(ScheduleExtractionService::extract(other)).status, ExtractionStatus::noScheduleFound);
    EXPECT_TRUE(getKorvPreferString(QStringLiteral("chat_TempKorvSchedule"), QStringLiteral("55"), QStringLiteral("902")).isEmpty());

    // Every schedule found already past.
    answer = korv::rest::Result<QString>::success(QStringLiteral(R"([{"title":"old","start":"2001-01-01T09:00:00"}])"));
    EXPECT_EQ(runTask(ScheduleExtractionService::extract(msg(903, QStringLiteral("55")))).status,
              ExtractionStatus::allPastSchedules);
}

TEST_F(ScheduleExtraction, AChatSchedulesRoomIsFoundByItsOriginCode) {
    using schedule_overview_scope::_getChatDriver;
    const KorvSchedule chat = KorvSchedule::fromJson(serverRecord(31, "회의"));
    ASSERT_NE(_getChatDriver(chat, false), nullptr);
    EXPECT_EQ(_getChatDriver(chat, false)->getRoomInfo()->roomcode, QStringLiteral("55"));
    KorvSchedule room = chat;
    room.setParent(QStringLiteral("ROOM"), 55, 100, std::nullopt);
    EXPECT_EQ(_getChatDriver(room, false), nullptr);
}

namespace {

const QString kAiRoute = QStringLiteral("api/ai-proxy/schedule/v1/chat/completions");

// Nothing scripted: the AI proxy and "setschedule" on the loopback server,
// the room signal through the process's socket service to the real-time
// loopback server.
class ScheduleExtractionOverTheWire : public korvtest::ChatPoolOverRestTest {
protected:
    void SetUp() override {
        ChatPoolOverRestTest::SetUp();
        addChat(QStringLiteral("55"));
        korv::AppSettings::instance().setValue(OpenAIService::kAiProxyPortSetting, server.httpsPort());
        ASSERT_TRUE(realtime.start());
        korv::AppSettings::instance().setValue(korv::AppSettings::kSocketTlsPort, realtime.tlsPort());
        KORV_DEVICE_PROVIDER::instance().setDeviceId(QStringLiteral("dev-1"));
        ASSERT_TRUE(runTask(socket().connectToServer(QStringLiteral("schedule extraction"))));
        message = msg(900, QStringLiteral("55"), QStringLiteral("8"), QStringLiteral("내일 3시 회의"));
    }
    void TearDown() override {
        runTask(socket().disconnect(QStringLiteral("schedule extraction")));
        realtime.stop();
        ScheduleExtractionService::clearExtracting();
        SCHEDULE_INTERFACE_PROVIDER::instance().clearAllSchedulesMemory();
        SCHEDULE_INTERFACE_PROVIDER::instance().schedulePool().clear();
        ChatPoolOverRestTest::TearDown();
    }
    static KORV_SOCKETSERVICE_PROVIDER& socket() { return KORV_SOCKETSERVICE_PROVIDER::instance(); }
    static Json modelAnswer(const char* content) {
        return Json{{"choices", Json::array({Json{{"message", Json{{"content", content}}}}})}};
    }
    QList<Json> scheduleSignals() const {
        QList<Json> out;
        for (const Json& f : realtime.framesWithCode(QStringLiteral("mts"))) {
            if (f.value("task", Json::object()).value("taskcode", "") == "SCHEDULE") out << f;
        }
        return out;
    }
    QString cached() const {
        return getKorvPreferString(QStringLiteral("chat_TempKorvSchedule"), QStringLiteral("55"), QStringLiteral("900"));
    }

    korvtest::RealtimeServer realtime;
    ChatMessagePtr message;
};

}  // namespace

TEST_F(ScheduleExtractionOverTheWire, FoundSchedulesAreRegisteredAndTheRoomHearsOfThem) {
    routes.setJson(kAiRoute, modelAnswer(R"([{"title":"회의","start":"2099-03-05T15:00:00"}])"));
    routes.setJson(QStringLiteral("setschedule"), Json{{"result", "ok"}, {"schedules", Json::array({serverRecord(31, "회의")})}});
    const ExtractionResult r = runTask(ScheduleExtractionService::extract(message), std::chrono::seconds(30));
    EXPECT_EQ(r.status, ExtractionStatus::success);
    ASSERT_EQ(r.schedules.size(), 1);
    EXPECT_EQ(routes.count(kAiRoute), 1);
    EXPECT_EQ(routes.lastCall(QStringLiteral("setschedule")).body["schedules"][0]["title"], "회의");

    ASSERT_TRUE(korvtest::waitUntil([&] { return !scheduleSignals().isEmpty(); }));
    const Json frame = scheduleSignals().first();
    EXPECT_EQ(frame["task"]["data"], (Json{{"method", "SCHEDULE"}, {"groupcode", "100"}, {"roomcode", "55"}, {"usercode", "7"}}));
    EXPECT_EQ(frame["target_roomcodes"], Json::array({"55"}));
    EXPECT_TRUE(cached().isEmpty());
}

TEST_F(ScheduleExtractionOverTheWire, ASignOutWhileTheAiAnswersTouchesNothing) {
    korvtest::Response slow = korvtest::Response::json(modelAnswer(R"([{"title":"회의","start":"2099-03-05T15:00:00"}])"));
    slow.delayBeforeHead = std::chrono::minutes(5);
    routes.setAnswer(kAiRoute, [slow](const korvtest::RestCall&) { return slow; });
    routes.setJson(QStringLiteral("setschedule"), Json{{"result", "ok"}, {"schedules", Json::array({serverRecord(31, "회의")})}});
    auto pending = korv::startDetached(ScheduleExtractionService::extract(message));
    ASSERT_TRUE(korvtest::waitUntil([&] { return routes.count(kAiRoute) == 1; }));
    ScheduleExtractionService::clearExtracting();  // the logout flush
    clock.advance(std::chrono::seconds(121));       // the AI request's own limit
    ASSERT_TRUE(korvtest::waitUntil([&] { return pending->isCompleted(); }));
    EXPECT_EQ(runTask(pending->wait()).status, ExtractionStatus::error);
    EXPECT_EQ(routes.count(QStringLiteral("setschedule")), 0);
    EXPECT_TRUE(message->korvSchedule.isEmpty());
    EXPECT_TRUE(cached().isEmpty());
    EXPECT_TRUE(scheduleSignals().isEmpty());
}
