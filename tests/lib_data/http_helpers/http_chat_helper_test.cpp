// The chat client against the loopback server: sending, sync and history
// pages, chat events and read marks, and the other chat routes.
#include <gtest/gtest.h>

#include "common/korv_time_text.h"
#include "lib_data/http_helpers/http_chat_helper.h"
#include "library_statusManager/chat_event_interface_provider.h"
#include "library_statusManager/korv_device_provider.h"
#include "models/chat_message.h"
#include "models/room_main.h"
#include "models/room_structure.h"
#include "support/json_test_helpers.h"
#include "support/rest_fixture.h"
#include "support/scoped_time_zone.h"

using korv::Json;
using korvtest::LogCapture;
using korvtest::Response;

namespace {

QStringList codesOf(const QList<ChatMessagePtr>& messages) {
    QStringList out;
    for (const auto& m : messages) out << m->msgcode;
    return out;
}

using korvtest::keysOf;

Json messageRow(const char* code) { return Json{{"code", code}, {"roomcode", "55"}, {"usercode", "8"}, {"message", "hi"}}; }

Response dropped() {
    Response r;
    r.closeBeforeHead = true;
    return r;
}

}  // namespace

class ChatClient : public korvtest::RestTest {
protected:
    void SetUp() override {
        RestTest::SetUp();
        auto room = std::make_shared<RoomMain>(RoomMain::fromJson(Json{{"roomcode", "55"}, {"roomtype", "2"}}));
        room->memberCodes = {QStringLiteral("5"), QStringLiteral("7"), QStringLiteral("9")};
        KORV_INTERFACE_PROVIDER::instance().roomStructure().personal << room;
    }
    void TearDown() override {
        KORV_INTERFACE_PROVIDER::instance().roomStructure().clear();
        CHAT_EVENT_INTERFACE_PROVIDER::instance().clear();
        KORV_DEVICE_PROVIDER::instance().current_deviceId.reset();
        RestTest::TearDown();
    }
    QList<Json> send(ChatSendOptions options = {}, const QString& room = QStringLiteral("55"),
                     const QString& user = QStringLiteral("7")) {
        return run(chat.setChatOnly(QStringLiteral("temporary_code_1"), QString(), QStringLiteral("hello + bye"), user, room,
                                    QStringLiteral("0"), QString(), QStringLiteral("[]"), QStringLiteral("[]"), options));
    }
    HttpChatHelper chat;
};

TEST_F(ChatClient, SendingAMessage) {
    LogCapture log;
    EXPECT_TRUE(send({}, QStringLiteral("55"), QStringLiteral("0")).isEmpty());
    EXPECT_TRUE(log.lines.isEmpty());
    EXPECT_TRUE(send({}, QStringLiteral("0")).isEmpty());
    EXPECT_TRUE(log.has(QStringLiteral("ERROR: setChatOnly() roomCode가 유효하지 않음: \"0\"")));
    EXPECT_EQ(rest.count(QStringLiteral("setchatonly")), 0);

    ChatSendOptions options;
    options.mentions = {5, 5, 0, 7, 11};
    options.clientMsgId = QStringLiteral("bad id!");
    const auto answer = send(options);
    ASSERT_EQ(answer.size(), 1);
    EXPECT_TRUE(answer[0].contains("code"));
    const auto call = rest.lastCall(QStringLiteral("setchatonly"));
    EXPECT_EQ(keysOf(call.body),
              (QStringList{"tempcode", "boxcode", "parentcode", "message", "usercode", "roomcode", "private", "linkdatas",
                           "attachedimages", "content_type", "attachedfiles", "mentions", "msgversion"}));
    EXPECT_EQ(call.body["mentions"], "5");
    EXPECT_EQ(call.body["message"], "hello + bye");
    EXPECT_EQ(log.count(QStringLiteral("Warning: User 11 is not a member of room 55")), 1);
    EXPECT_TRUE(log.has(QStringLiteral("Client-side mention validation: 5 -> 1 valid mentions")));

    options.clientMsgId = QStringLiteral("c-1.x_y");
    send(options);
    EXPECT_EQ(rest.lastCall(QStringLiteral("setchatonly")).body["client_msg_id"], "c-1.x_y");
}

TEST_F(ChatClient, SendAnswersByStatus) {
    const struct {
        Response response;
        Json expected;
    } cases[] = {
        {Response::json(Json{{"error", "NOTICE_ONLY"}}, 403), Json::array({Json{{"error", "NOTICE_ONLY"}}})},
        {Response::json(Json{{"error", "KICKED_USER_BLOCKED"}, {"x", 1}}, 403),
         Json::array({Json{{"error", "KICKED_USER_BLOCKED"}}})},
        {Response::json(Json{{"error", "OTHER"}}, 403), Json::array()},
        // A failure status is no success even when the body is an array.
        {Response::json(Json::array({Json{{"code", "9"}}}), 500), Json::array()},
        {Response::json(Json{{"code", "9"}}), Json::array()},
        {dropped(), Json::array()},
    };
    for (const auto& c : cases) {
        rest.enqueue(QStringLiteral("setchatonly"), c.response);
        const auto answer = send();
        Json got = Json::array();
        for (const Json& e : answer) got.push_back(e);
        EXPECT_EQ(got, c.expected) << c.response.status << " " << c.response.body.toStdString();
    }
}

TEST_F(ChatClient, SendsOfOneClientMessageIdShareOneUpload) {
    LogCapture log({DebugArea::OUTBOX});
    Response slow = Response::json(Json::array({Json{{"code", "501"}}}));
    slow.delayBeforeHead = std::chrono::milliseconds(200);
    rest.enqueue(QStringLiteral("setchatonly"), slow);
    ChatSendOptions options;
    options.clientMsgId = QStringLiteral("same-id");
    auto first = korv::startDetached(chat.setChatOnly(QStringLiteral("t1"), QString(), QStringLiteral("a"), QStringLiteral("7"),
                                                      QStringLiteral("55"), QStringLiteral("0"), QString(), QString(),
                                                      QString(), options));
    auto second = korv::startDetached(chat.setChatOnly(QStringLiteral("t1"), QString(), QStringLiteral("a"), QStringLiteral("7"),
                                                       QStringLiteral("55"), QStringLiteral("0"), QString(), QString(),
                                                       QString(), options));
    ASSERT_TRUE(korvtest::waitUntil([&] { return first->isCompleted() && second->isCompleted(); }));
    EXPECT_EQ(rest.count(QStringLiteral("setchatonly")), 1);
    EXPECT_EQ(std::get<1>(first->result()), std::get<1>(second->result()));
    EXPECT_EQ(std::get<1>(second->result()).value(0)["code"], "501");
    EXPECT_TRUE(log.has(QStringLiteral("[전송 합류] key=same-id")));
}

TEST_F(ChatClient, OnlyALargeKeyedSendAnnouncesItsLongerPatience) {
    LogCapture log({DebugArea::MESSAGE});
    ChatSendOptions options;
    options.clientMsgId = QStringLiteral("c-2");
    send(options);
    EXPECT_FALSE(log.has(QStringLiteral("[전송 단일 비행] setChatOnly 본문")));
    const auto answer = run(chat.setChatOnly(QStringLiteral("t2"), QString(), QString(9000, QLatin1Char('a')),
                                             QStringLiteral("7"), QStringLiteral("55"), QStringLiteral("0"), QString(),
                                             QString(), QString(), options));
    EXPECT_EQ(answer.size(), 1);
    const QStringList lines = log.matching(QStringLiteral("[전송 단일 비행] setChatOnly 본문 "));
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral("B → 대기 상한 6초"))) << lines[0].toStdString();
}

TEST_F(ChatClient, SyncPages) {
    korvtest::ScopedTimeZone utc("UTC0");
    run(chat.syncMessages(QStringLiteral("120"), QStringLiteral("7"), std::nullopt));
    auto call = rest.lastCall(QStringLiteral("api/chat/sync-messages"));
    EXPECT_EQ(call.body, (Json{{"chatcode", "120"}, {"usercode", "7"}, {"modifydate", ""}, {"limit", 500}}));
    EXPECT_EQ(call.request.header("Content-Encoding"), QByteArray("gzip"));

    rest.setJson(QStringLiteral("api/chat/sync-messages"),
                 Json{{"success", true}, {"data", Json::array({messageRow("10"), messageRow("9"), messageRow("x")})},
                      {"meta", Json{{"hasMore", true}}}});
    const auto at = korv::parseDateTime(std::string_view("2024-01-01T15:30:00.250Z"));
    const ChatPageResult page = run(chat.syncMessages(QStringLiteral("120"), QStringLiteral("7"), at));
    EXPECT_EQ(rest.lastCall(QStringLiteral("api/chat/sync-messages")).body["modifydate"], "2024-01-02 00:29:59.250Z");
    EXPECT_EQ(codesOf(page.messages), (QStringList{"x", "9", "10"}));
    EXPECT_TRUE(page.hasMore);
    EXPECT_EQ(page.lastChatCode, QStringLiteral("120"));
    EXPECT_FALSE(page.failed());

    // A status-200 answer that is not an object is a bad body, its cursor unmoved.
    rest.enqueue(QStringLiteral("api/chat/sync-messages"), Response::json(Json::array()));
    const ChatPageResult bad = run(chat.syncMessages(QStringLiteral("120"), QStringLiteral("7"), std::nullopt));
    EXPECT_EQ(bad.status.outcome(), korv::rest::Outcome::badBody);
    EXPECT_EQ(bad.lastChatCode, QStringLiteral("120"));

    // A refusal sends nothing, and it is no page either.
    const ChatPageResult refused = run(chat.fetchOlderMessages(QStringLiteral("0"), QStringLiteral("7"),
                                                               QStringLiteral("999999999"), 30));
    EXPECT_EQ(refused.status.outcome(), korv::rest::Outcome::notSent);
    EXPECT_EQ(refused.oldestChatCode, QStringLiteral("999999999"));
    EXPECT_EQ(rest.count(QStringLiteral("api/chat/fetch-older")), 0);
    rest.enqueue(QStringLiteral("api/chat/init-messages-by-room2"), Response::json(Json::object(), 500));
    const ChatPageResult init = run(chat.initMessagesByRoom(QStringLiteral("7"), 20));
    EXPECT_EQ(init.status, korv::rest::Status::refused(500));
    EXPECT_EQ(init.roomCount, Json(0));

    run(chat.fetchOlderMessages(QStringLiteral("55"), QStringLiteral("7"), QStringLiteral("300"), 30, true, true));
    call = rest.lastCall(QStringLiteral("api/chat/fetch-older"));
    EXPECT_EQ(call.request.header("X-Korvani-Fetch"), QByteArray("background"));
    EXPECT_EQ(keysOf(call.body), (QStringList{"usercode", "roomcode", "beforeChatCode", "limit"}));
}

TEST_F(ChatClient, SyncPostRetriesATransportFailureOnce) {
    korvtest::LogCapture log({DebugArea::MESSAGE});
    rest.enqueue(QStringLiteral("api/chat/init-messages-by-room2"), dropped());
    const ChatPageResult init = run(chat.initMessagesByRoom(QStringLiteral("7"), 20));
    EXPECT_FALSE(init.failed());
    EXPECT_EQ(rest.count(QStringLiteral("api/chat/init-messages-by-room2")), 2);
    EXPECT_TRUE(log.has(QStringLiteral("[재시도] initMessagesByRoom 1/2 전송 실패(")));
}

TEST_F(ChatClient, AllChatEvents) {
    korvtest::ScopedTimeZone utc("UTC0");
    LogCapture log({DebugArea::CHAT_EVENT});
    run(chat.getAllChatEvents(QStringLiteral("7")));
    EXPECT_FALSE(rest.lastCall(QStringLiteral("getallchatevents")).body.contains("lasteventdate"));

    // A row whose date does not read is left out; the others are applied.
    rest.setJson(QStringLiteral("getallchatevents"),
                 Json::array({Json{{"NO", 1}, {"CHAT_NO", "100"}, {"ROOM_CODE", "55"}, {"EVENT_TYPE", "E"},
                                   {"USER_CODE", "8"}, {"INSERT_DATE", "2024-01-01 10:00:00"}},
                              Json{{"NO", 2}, {"CHAT_NO", "101"}, {"ROOM_CODE", "55"}, {"EVENT_TYPE", "D"},
                                   {"USER_CODE", "8"}, {"INSERT_DATE", "not a date"}}}));
    const auto rows = run(chat.getAllChatEvents(QStringLiteral("7"), QStringLiteral("2024-01-01T00:00:00Z")));
    EXPECT_EQ(rest.lastCall(QStringLiteral("getallchatevents")).body["lasteventdate"], "2024-01-01 09:00:00.000Z");
    ASSERT_EQ(rows.value.size(), 1);
    ASSERT_EQ(CHAT_EVENT_INTERFACE_PROVIDER::instance().events().size(), 1);
    EXPECT_EQ(CHAT_EVENT_INTERFACE_PROVIDER::instance().events()[0].chatNo, QStringLiteral("100"));
    EXPECT_TRUE(log.has(QStringLiteral("getAllChatEvents 이벤트 행 건너뜀: ")));

    rest.setJson(QStringLiteral("getallchatevents"), Json{{"rows", 1}});
    EXPECT_EQ(run(chat.getAllChatEvents(QStringLiteral("7"))).status.outcome(), korv::rest::Outcome::badBody);
    EXPECT_TRUE(log.has(QStringLiteral("getAllChatEvents JSON decode error: ")));
}

TEST_F(ChatClient, AllChatEventsSlices) {
    LogCapture log({DebugArea::CHAT_EVENT});
    const QByteArray two = R"([{"CHAT_NO":"1","INSERT_DATE":"2024-01-01 10:00:00"},{"CHAT_NO":"2","INSERT_DATE":"2024-01-01 11:00:00"},)";
    // The body stops inside the third row: the two rows and the cut row's date.
    Response stalled = Response::text(two + R"({"CHAT_NO":"3","INSERT_DATE":"2024-01-02T12:00:00Z","NEW_MESSAGE":"long)",
                                      200, "application/json");
    stalled.header("Date", "Tue, 02 Jan 2024 12:00:05 GMT");
    stalled.stallAfterBytes = stalled.body.size();
    stalled.body += QByteArray(200, ' ');
    rest.enqueue(QStringLiteral("getallchatevents"), stalled);
    const AllChatEventsSlice cut = run(chat.getAllChatEventsSlice(QStringLiteral("7"), std::nullopt, std::chrono::milliseconds(400)));
    EXPECT_TRUE(cut.ok);
    EXPECT_EQ(cut.rows.size(), 2);
    EXPECT_FALSE(cut.complete);
    EXPECT_EQ(cut.cutRowDate, korv::parseDateTime(std::string_view("2024-01-02T12:00:00Z")));
    EXPECT_EQ(cut.serverDate, korv::parseDateTime(std::string_view("2024-01-02T12:00:05Z")));

    // A whole body that breaks after two rows: the rows, not complete, the parse line.
    rest.enqueue(QStringLiteral("getallchatevents"), Response::text(two + "oops", 200, "application/json"));
    const AllChatEventsSlice broken = run(chat.getAllChatEventsSlice(QStringLiteral("7"), std::nullopt, std::chrono::seconds(5)));
    EXPECT_TRUE(broken.ok);
    EXPECT_EQ(broken.rows.size(), 2);
    EXPECT_FALSE(broken.complete);
    EXPECT_FALSE(broken.cutRowDate.has_value());
    EXPECT_FALSE(broken.serverDate.has_value());
    EXPECT_TRUE(log.has(QStringLiteral("getAllChatEventsSlice 본문 해석 실패(")));

    rest.enqueue(QStringLiteral("getallchatevents"), Response::json(Json::array({Json{{"CHAT_NO", "1"}}})));
    const AllChatEventsSlice whole = run(chat.getAllChatEventsSlice(QStringLiteral("7"), std::nullopt, std::chrono::seconds(5)));
    EXPECT_TRUE(whole.ok && whole.complete);
    EXPECT_TRUE(log.has(QStringLiteral("getAllChatEventsSlice 행 1개 · ")));
}

TEST_F(ChatClient, MissingEventsAndReadMarks) {
    rest.setJson(QStringLiteral("api/chat/check-missing-events"),
                 Json{{"success", true}, {"hasMissing", true}, {"data", Json::array({Json{{"CHAT_NO", "1"}}})}});
    const MissingEventsAnswer found =
        run(chat.checkMissingChatEvents(3, {QStringLiteral("1")}, QStringLiteral("55"), QStringLiteral("7"))).value;
    EXPECT_TRUE(found.hasMissing);
    EXPECT_EQ(found.serverCount, Json(0));
    EXPECT_EQ(found.clientCount, 3);
    EXPECT_EQ(rest.lastCall(QStringLiteral("api/chat/check-missing-events")).body,
              (Json{{"roomcode", "55"}, {"usercode", "7"}, {"eventChatNos", Json::array({"1"})}, {"count", 3}}));
    // A failed check is no "nothing missing".
    rest.enqueue(QStringLiteral("api/chat/check-missing-events"), Response::json(Json::object(), 500));
    EXPECT_EQ(run(chat.checkMissingChatEvents(3, {}, QStringLiteral("55"), QStringLiteral("7"))).status,
              korv::rest::Status::refused(500));
    rest.enqueue(QStringLiteral("api/chat/check-missing-events"),
                 Response::json(Json{{"success", true}, {"hasMissing", false}}));
    const auto none = run(chat.checkMissingChatEvents(3, {}, QStringLiteral("55"), QStringLiteral("7")));
    EXPECT_TRUE(none.ok());
    EXPECT_FALSE(none.value.hasMissing);

    EXPECT_EQ(run(chat.getChatLastReadByRoomCode(QStringLiteral("abc"), QStringLiteral("all"))).status.outcome(),
              korv::rest::Outcome::notSent);
    EXPECT_EQ(rest.count(QStringLiteral("getlastreadsfromroomcode")), 0);

    KORV_DEVICE_PROVIDER::instance().current_deviceId = QStringLiteral("dev-1");
    const auto marks = run(chat.setChatLastRead(QStringLiteral("7"), QStringLiteral("55"), QStringLiteral("300")));
    ASSERT_EQ(marks.value.size(), 1);
    EXPECT_EQ(rest.lastCall(QStringLiteral("chat/last-read/update")).body,
              (Json{{"usercode", "7"}, {"roomcode", "55"}, {"lastread", "300"}, {"originDeviceUuid", "dev-1"}}));
    // A status-200 body that is not a list is a bad body.
    rest.enqueue(QStringLiteral("chat/last-read/update"), Response::json(Json::object()));
    EXPECT_EQ(
        run(chat.setChatLastRead(QStringLiteral("7"), QStringLiteral("55"), QStringLiteral("300"))).status.outcome(),
        korv::rest::Outcome::badBody);
}

TEST_F(ChatClient, MissingMessages) {
    const MissingMessagesAnswer refused =
        run(chat.checkMissingMessages(QStringLiteral("0"), QStringLiteral("7"), QStringLiteral("1"), QStringLiteral("9"), 3));
    EXPECT_EQ(refused.status.outcome(), korv::rest::Outcome::notSent);
    EXPECT_EQ(rest.count(QStringLiteral("api/chat/check-missing-messages")), 0);

    rest.enqueue(QStringLiteral("api/chat/check-missing-messages"),
                 Response::json(Json{{"success", true}, {"hasMissing", false}, {"roomLatestNo", 42}}));
    const MissingMessagesAnswer none =
        run(chat.checkMissingMessages(QStringLiteral("55"), QStringLiteral("7"), QStringLiteral("1"), QStringLiteral("9"), 3, true));
    EXPECT_FALSE(none.hasMissing);
    EXPECT_EQ(none.roomLatestNo, Json(42));
    EXPECT_EQ(rest.lastCall(QStringLiteral("api/chat/check-missing-messages")).request.header("X-Korvani-Fetch"),
              QByteArray("background"));

    rest.enqueue(QStringLiteral("api/chat/check-missing-messages"),
                 Response::json(Json{{"success", true}, {"hasMissing", true}, {"serverCount", 5},
                                     {"data", Json::array({messageRow("8"), messageRow("abc"), messageRow("3")})}}));
    const MissingMessagesAnswer found =
        run(chat.checkMissingMessages(QStringLiteral("55"), QStringLiteral("7"), QStringLiteral("1"), QStringLiteral("9"), 3));
    EXPECT_EQ(codesOf(found.data), (QStringList{"abc", "3", "8"}));
    EXPECT_EQ(found.clientCount, 3);

    for (Response failure : {Response::json(Json{{"success", false}}), Response::json(Json::object(), 500)}) {
        rest.enqueue(QStringLiteral("api/chat/check-missing-messages"), failure);
        const MissingMessagesAnswer failed =
            run(chat.checkMissingMessages(QStringLiteral("55"), QStringLiteral("7"), QStringLiteral("1"), QStringLiteral("9"), 3));
        EXPECT_TRUE(failed.failed());
        EXPECT_TRUE(failed.data.isEmpty());
    }
}

TEST_F(ChatClient, OtherChatRoutes) {
    LogCapture log;
    // Message actions: a refusal gives none without a line.
    rest.enqueue(QStringLiteral("editchatmessage"), Response::json(Json::object(), 500));
    EXPECT_FALSE(run(chat.editChatMessage(300, QStringLiteral("new"), QStringLiteral("7"), {7, 5, 11, 0}, QStringLiteral("55"))));
    EXPECT_EQ(rest.lastCall(QStringLiteral("editchatmessage")).body,
              (Json{{"msgcode", "300"}, {"newmessage", "new"}, {"usercode", "7"}, {"mentions", "5"}}));
    EXPECT_EQ(run(chat.deleteChatMessage(300, QStringLiteral("7"))), (Json{{"result", "ok"}}));
    EXPECT_EQ(run(chat.updateMentionRead(300, QStringLiteral("7"))), (Json{{"result", "ok"}}));

    for (const char* body : {"null", "   "}) {
        rest.enqueue(QStringLiteral("getchateventbymsgcode"), Response::text(body, 200, "application/json"));
        EXPECT_FALSE(run(chat.getChatEventByMsgCode(QStringLiteral("300"), QStringLiteral("7"))).has_value());
    }
    EXPECT_FALSE(log.has(QStringLiteral("getChatEventByMsgCode")));

    rest.enqueue(QStringLiteral("getchatbyroom"), Response::text("", 204));
    EXPECT_TRUE(run(chat.getChatByRoom(QStringLiteral("100"), QStringLiteral("55"), QStringLiteral("7"))).isEmpty());
    EXPECT_FALSE(log.has(QStringLiteral("getChatByRoom")));

    EXPECT_TRUE(run(chat.setChatOnlyMulti(Json::array(), QStringLiteral("m"), QStringLiteral("7"), QString())).isEmpty());
    EXPECT_EQ(rest.count(QStringLiteral("setchatonly_multi")), 0);
    const Json targets = Json::array({Json{{"roomcode", "55"}, {"tempcode", "temporary_code_1_55"}}});
    EXPECT_EQ(run(chat.setChatOnlyMulti(targets, QStringLiteral("m"), QStringLiteral("7"), QString())).size(), 1);
    rest.enqueue(QStringLiteral("setchatonly_multi"), Response::json(Json::object()));
    EXPECT_TRUE(run(chat.setChatOnlyMulti(targets, QStringLiteral("m"), QStringLiteral("7"), QString())).isEmpty());

    rest.enqueue(QStringLiteral("setchatarticle"),
                 Response::json(Json::array({Json{{"articlecode", "0"}}, Json{{"articlecode", "4"}, {"state", "Y"}}})));
    EXPECT_EQ(run(chat.setChatArticle(QStringLiteral("55"), QStringLiteral("7"), QStringLiteral("300"), QStringLiteral("4"),
                                      QStringLiteral("Y")))
                  .size(),
              1);

    rest.enqueue(QStringLiteral("getchatroomsummary"),
                 Response::json(Json::array({Json{{"unreads", 4}, {"data", Json::array({Json{{"roomcode", 55}, {"unreads", 4}, {"lastread", 9}}})}}})));
    const auto summary = run(chat.getChatRoomSummary(QStringLiteral("7"))).value;
    ASSERT_EQ(summary.size(), 1);
    EXPECT_EQ(summary[0], (Json{{"total_unreads", 4}, {"data", Json::array({Json{{"roomcode", "55"}, {"unreads", 4}, {"lastread", "9"}}})}}));

    rest.enqueue(QStringLiteral("getarticles"),
                 Response::json(Json{{"roomcode", "55"}, {"articles", Json::array({Json{{"articlecode", 1}, {"msgcode", 300}}})}}));
    const auto articles = run(chat.getArticles(QStringLiteral("55"), QString())).value;
    ASSERT_EQ(articles.size(), 1);
    EXPECT_EQ(articles[0]["msgcode"], "300");
    EXPECT_EQ(rest.lastCall(QStringLiteral("getarticles")).body["sendercode"], "7");
}
