// Room operations over the loopback REST server, a real main database and,
// for the room-update announcements, the real-time loopback server.
#include <functional>
#include <memory>

#include <gtest/gtest.h>

#include "lib_data/box_sync/local_data_epoch.h"
#include "lib_data/http_helpers/http_helper.h"
#include "lib_data/korv_sqlite_db.h"
#include "library_communication/korv_communication_service_infomation.h"
#include "library_statusManager/korv_device_provider.h"
#include "models/message_pool.h"
#include "models/room_operations.h"
#include "models/room_rows.h"
#include "models/user.h"
#include "support/log_capture.h"
#include "support/realtime_server.h"
#include "support/rest_fixture.h"
#include "support/temp_dir.h"

using korv::Json;
using korvtest::Response;

namespace {

Json roomJson(const char* code, const char* type, Json extra = Json::object()) {
    Json j{{"roomcode", code}, {"roomtype", type}, {"groupcode", "100"}, {"roomname", "r"}};
    for (auto& [k, v] : extra.items()) j[k] = v;
    return j;
}

QStringList codesOf(const QList<RoomMain>& rooms) {
    QStringList out;
    for (const RoomMain& r : rooms) out << r.roomcode;
    return out;
}

class RoomOperations : public korvtest::RestTest {
protected:
    void SetUp() override {
        RestTest::SetUp();
        db = std::make_unique<KorvDatabaseHelper>(dir.file(QStringLiteral("app")));
        KORV_INTERFACE_PROVIDER::instance().setDatabaseHelper(db.get());
        QObject::connect(&KORV_INTERFACE_PROVIDER::instance(), &KORV_INTERFACE_PROVIDER::changed, &listener,
                         [this] { ++notified; });
    }
    void TearDown() override {
        QObject::disconnect(&KORV_INTERFACE_PROVIDER::instance(), nullptr, &listener, nullptr);
        KORV_INTERFACE_PROVIDER::instance().setDatabaseHelper(nullptr);
        db.reset();
        RestTest::TearDown();
    }

    korvtest::TempDir dir;
    std::unique_ptr<KorvDatabaseHelper> db;
    QObject listener;
    int notified = 0;
};

TEST_F(RoomOperations, LookupByCodeSendsNothingWithoutBothCodes) {
    const struct {
        const char* user;
        const char* room;
    } missing[] = {{"7", ""}, {"7", "0"}, {"", "55"}, {"0", "55"}};
    for (const auto& c : missing) {
        EXPECT_TRUE(run(model_room::getRoomByRoomCode(QString::fromLatin1(c.user), QString::fromLatin1(c.room),
                                                      QStringLiteral("t")))
                        .isEmpty())
            << c.user << "/" << c.room;
    }
    EXPECT_EQ(rest.count(QStringLiteral("getroombyroomcode")), 0);

    rest.setJson(QStringLiteral("getroombyroomcode"), Json::array({roomJson("55", "2")}));
    EXPECT_EQ(codesOf(run(model_room::getRoomByRoomCode(QStringLiteral("7"), QStringLiteral("55"), QStringLiteral("t")))),
              QStringList{QStringLiteral("55")});
    EXPECT_EQ(rest.lastCall(QStringLiteral("getroombyroomcode")).body["roomcode"], "55");
}

TEST_F(RoomOperations, AdminListKeepsEachPublicRoomOnceInServerOrder) {
    rest.setJson(QStringLiteral("getroomgroup"),
                 Json::array({roomJson("30", "1"), roomJson("40", "2"), roomJson("10", "1"), roomJson("30", "1"),
                              roomJson("20", "1")}));
    EXPECT_EQ(codesOf(run(model_room::admin_getRoomInfomationForGroup(QStringLiteral("100")))),
              (QStringList{QStringLiteral("30"), QStringLiteral("10"), QStringLiteral("20")}));
    rest.setStatus(QStringLiteral("getroomgroup"), 500);
    EXPECT_TRUE(run(model_room::admin_getRoomInfomationForGroup(QStringLiteral("100"))).isEmpty());
}

// The thin operations hand back what the server made of the request, and the
// neutral value when it refused.
TEST_F(RoomOperations, CreationAndLookupsPassTheServersAnswerOn) {
    User other;
    other.userCode = QStringLiteral("8");
    other.userName = QStringLiteral("Kim");
    const struct {
        const char* name;
        const char* route;
        Response answer;
        std::function<QCoro::Task<QString>()> call;
        const char* expected;
    } cases[] = {
        {"personal room", "makechatroom", Response::json(4812),
         [] { return model_room::makeChatRoom(QStringLiteral("100"), Json::array({Json{{"usercode", "8"}}}), 3); },
         "4812"},
        {"personal room refused", "makechatroom", Response::json(Json::object(), 500),
         [] { return model_room::makeChatRoom(QStringLiteral("100"), Json::array()); }, ""},
        {"own private room", "makechatroom", Response::json(99),
         [other] { return model_room::makeMyPrivateChatRoom(other); }, "99"},
        {"project room", "api/project-room", Response::json(Json{{"roomCode", "77"}}),
         [] {
             return model_room::createProjectRoom(QStringLiteral("100"), QStringLiteral("n"), QStringLiteral("7"),
                                                  {QStringLiteral("8")}, Json::object(), 2);
         },
         "77"},
        {"project room refused", "api/project-room", Response::json(Json{{"success", false}}),
         [] {
             return model_room::createProjectRoom(QStringLiteral("100"), QStringLiteral("n"), QStringLiteral("7"), {});
         },
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        rest.enqueue(QString::fromLatin1(c.route), c.answer);
        EXPECT_EQ(run(c.call()), QString::fromLatin1(c.expected));
    }
    const auto calls = rest.calls(QStringLiteral("makechatroom"));
    ASSERT_EQ(calls.size(), 3);
    EXPECT_EQ(calls[0].body["private"], "3");
    EXPECT_EQ(calls[1].body["private"], "0");
    EXPECT_EQ(calls[2].body["groupcode"], "0");
    EXPECT_EQ(calls[2].body["interlocutors"], R"([{"usercode":"8","username":"Kim"}])");
    EXPECT_EQ(rest.calls(QStringLiteral("api/project-room"))[0].body["roomcolor"], 2);

    rest.setStatus(QStringLiteral("makechatroom2"), 500);
    EXPECT_TRUE(run(model_room::makeChatRoom2(QStringLiteral("100"), QStringLiteral("n"), Json::array())).isEmpty());
    rest.setStatus(QStringLiteral("getprivateroom"), 500);
    EXPECT_TRUE(run(model_room::getPrivateRoom(QStringLiteral("7"), QStringLiteral("100"), QStringLiteral("8"))).isEmpty());
}

TEST_F(RoomOperations, CreationGivesUpAfterFiveSeconds) {
    korvtest::TestClock clock;
    rest.enqueue(QStringLiteral("makechatroom"), silent());
    EXPECT_EQ(runPastDeadline(clock, model_room::makeChatRoom(QStringLiteral("100"), Json::array()),
                              QStringLiteral("makechatroom"), std::chrono::seconds(5)),
              QString());
    rest.enqueue(QStringLiteral("api/project-room"), silent());
    EXPECT_EQ(runPastDeadline(clock,
                              model_room::createProjectRoom(QStringLiteral("100"), QStringLiteral("n"),
                                                            QStringLiteral("7"), {}),
                              QStringLiteral("api/project-room"), std::chrono::seconds(5)),
              QString());
}

TEST_F(RoomOperations, ProjectColourIsShownAtOnceAndTakenBackWhenRefused) {
    auto room = std::make_shared<RoomMain>(RoomMain::fromJson(roomJson("55", "2", {{"private", "4"}, {"roomcolor", 1}})));
    // What the screens show while the server decides.
    std::optional<qint64> shownDuringRequest;
    int notifiedDuringRequest = 0;
    rest.setAnswer(QStringLiteral("api/project-room/"), [&](const korvtest::RestCall& call) {
        shownDuringRequest = room->projectColorIndex;
        notifiedDuringRequest = notified;
        EXPECT_EQ(call.body["roomcolor"], 3);
        return Response::json(Json::object(), 500);
    });
    EXPECT_FALSE(run(model_room::setProjectRoomColor(room, 3)));
    EXPECT_EQ(shownDuringRequest, 3);
    EXPECT_EQ(notifiedDuringRequest, 1);
    EXPECT_EQ(room->projectColorIndex, 1);
    EXPECT_EQ(notified, 2);
    RoomMainPtr stored = run(getRoomFromLocalDB(QStringLiteral("55")));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->projectColorIndex, 1);

    rest.setAnswer(QStringLiteral("api/project-room/"), [](const korvtest::RestCall&) { return Response::json(Json{{"ok", true}}); });
    EXPECT_TRUE(run(model_room::setProjectRoomColor(room, 4)));
    EXPECT_EQ(room->projectColorIndex, 4);
    EXPECT_EQ(notified, 3);
    stored = run(getRoomFromLocalDB(QStringLiteral("55")));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->projectColorIndex, 4);
}

TEST_F(RoomOperations, NoticeStateGoesThroughTheChatClient) {
    rest.setJson(QStringLiteral("setchatarticle"),
                 Json::array({Json{{"articlecode", "3"}, {"roomcode", "55"}, {"msgcode", "900"}, {"state", "Y"}}}));
    const auto rows = run(setChatArticle(QStringLiteral("55"), QStringLiteral("7"), QStringLiteral("900"),
                                         QStringLiteral("3"), QStringLiteral("Y")));
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0]["articlecode"], "3");
    const Json form = rest.lastCall(QStringLiteral("setchatarticle")).body;
    EXPECT_EQ(form["roomcode"], "55");
    EXPECT_EQ(form["usercode"], "7");
    EXPECT_EQ(form["msgcode"], "900");
    EXPECT_EQ(form["articlecode"], "3");
    EXPECT_EQ(form["state"], "Y");
}

TEST_F(RoomOperations, DownloadedRoomsAreStoredUnlessALogoutFlushOvertookTheDownload) {
    const auto storedRoom = [](const char* code) { return korvtest::runTask(getRoomFromLocalDB(QString::fromLatin1(code))); };
    rest.setJson(QStringLiteral("getroom3Gzip"), Json::array({roomJson("61", "1")}));
    auto client = HttpHelper::create();
    EXPECT_EQ(run(client->getRoom3(QStringLiteral("7"), std::nullopt, true, QStringLiteral("all"))).value.size(), 1);
    EXPECT_TRUE(korvtest::waitUntil([&] { return storedRoom("61") != nullptr; }));

    rest.setAnswer(QStringLiteral("getroom3Gzip"), [](const korvtest::RestCall&) {
        bumpLocalDataEpoch();
        return Response::json(Json::array({roomJson("62", "1")}));
    });
    korvtest::LogCapture lines;
    EXPECT_EQ(run(client->getRoom3(QStringLiteral("7"), std::nullopt, true, QStringLiteral("all"))).value.size(), 1);
    ASSERT_TRUE(korvtest::waitUntil([&] { return lines.has(QStringLiteral("로컬 데이터가 비워진 뒤라 저장 생략")); }));
    EXPECT_EQ(storedRoom("62"), nullptr);
}

// The process's own socket service, connected to the real-time loopback server.
class RoomAnnouncements : public RoomOperations {
protected:
    void SetUp() override {
        RoomOperations::SetUp();
        ASSERT_TRUE(realtime.start());
        korv::AppSettings::instance().setValue(korv::AppSettings::kSocketTlsPort, realtime.tlsPort());
        KORV_DEVICE_PROVIDER::instance().setDeviceId(QStringLiteral("dev-1"));
        ASSERT_TRUE(run(service().connectToServer(QStringLiteral("room announcements"))));
    }
    void TearDown() override {
        run(service().disconnect(QStringLiteral("room announcements")));
        realtime.stop();
        RoomOperations::TearDown();
    }
    static KORV_SOCKETSERVICE_PROVIDER& service() { return KORV_SOCKETSERVICE_PROVIDER::instance(); }

    QList<Json> roomUpdates() const {
        QList<Json> out;
        for (const Json& f : realtime.framesWithCode(QStringLiteral("mts"))) {
            if (f.value("task", Json::object()).value("taskcode", "") == "UPDATE_ROOMINFO") out << f;
        }
        return out;
    }
    // Waits until the room was announced that often; true when it was not more often.
    bool announced(const char* room, int expected) {
        const auto matching = [&] {
            int n = 0;
            for (const Json& f : roomUpdates()) n += f["task"]["data"]["roomcode"] == room;
            return n;
        };
        korvtest::waitUntil([&] { return matching() >= expected; });
        return matching() == expected;
    }

    korvtest::RealtimeServer realtime;
};

TEST_F(RoomAnnouncements, RoomUpdatesAreAnnouncedEvenWhenThePostFails) {
    const RoomMain room = RoomMain::fromJson(roomJson("55", "1", {{"membercodes", Json::array({"7", "8", "9"})}}));
    rest.setStatus(QStringLiteral("updateroominfo"), 500);
    EXPECT_FALSE(run(model_room::updateRoomInformation({{QStringLiteral("roomcode"), QStringLiteral("55")}}, room)));
    ASSERT_TRUE(announced("55", 1));
    const Json frame = roomUpdates().first();
    EXPECT_EQ(frame["task"]["data"]["groupcode"], "100");
    EXPECT_EQ(frame["target_roomcodes"], Json::array({"55"}));
    EXPECT_EQ(frame["receivers"], Json::array({"7", "8", "9"}));

    rest.setStatus(QStringLiteral("updateroominfo"), 200, Json{{"resultcode", "0"}});
    EXPECT_EQ(run(model_room::updateRoomInformation({{QStringLiteral("roomcode"), QStringLiteral("55")}}, room)),
              Json({{"resultcode", "0"}}));
    EXPECT_TRUE(announced("55", 2));
}

TEST_F(RoomAnnouncements, UserRoomUpdatesAreAnnouncedOnlyForAGivenRoom) {
    EXPECT_EQ(run(model_room::updateUserRoomInformation(QStringLiteral(R"({"roomcode":"56"})"))), QStringLiteral("ok"));
    const RoomMain room = RoomMain::fromJson(roomJson("57", "2", {{"membercodes", Json::array({"7", "8"})}}));
    EXPECT_EQ(run(model_room::updateUserRoomInformation(QStringLiteral(R"({"roomcode":"57"})"), room)),
              QStringLiteral("ok"));
    // Signals reach the server in the order they were sent: with the second
    // announcement in, one for the first update would be in too.
    EXPECT_TRUE(announced("57", 1));
    EXPECT_TRUE(announced("56", 0));
}

}  // namespace
