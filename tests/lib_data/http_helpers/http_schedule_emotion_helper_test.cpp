// The schedule and reaction clients against the loopback server: request
// shapes, confirmed and unconfirmed reads, decoded reaction infos, and the
// neutral values and log lines of failed answers.
#include <gtest/gtest.h>

#include "common/korv_time_text.h"
#include "lib_data/http_helpers/http_emotion_helper.h"
#include "lib_data/http_helpers/http_schedule_helper.h"
#include "support/rest_fixture.h"

using korv::Json;
using korvtest::LogCapture;
using korvtest::Response;

namespace {

Json schedule(Json id) { return Json{{"id", std::move(id)}, {"start", "2024-03-05 09:00"}, {"title", "T"}}; }

const auto kCursor = korv::parseDateTime(std::string_view("2024-01-01T15:30:00Z"));

}  // namespace

class ScheduleClient : public korvtest::RestTest {};

TEST_F(ScheduleClient, ReadsSendTheirBodiesAndConfirmOnly204OrAFullyValidList) {
    HttpScheduleHelper h;
    // Nobody: nothing sent, unconfirmed.
    EXPECT_EQ(run(h.fetchChatSchedules2(kCursor, QStringLiteral("0"))).status.outcome(), korv::rest::Outcome::notSent);
    EXPECT_EQ(rest.count(QStringLiteral("getchatschedule2Gzip")), 0);

    // The default server answers 204 (naming gzip, as gzip routes do): confirmed and empty.
    const ScheduleReadResult none = run(h.fetchChatSchedules2(kCursor, QStringLiteral("7")));
    EXPECT_TRUE(none.ok());
    EXPECT_TRUE(none.value.isEmpty());
    const auto call = rest.lastCall(QStringLiteral("getchatschedule2Gzip"));
    EXPECT_EQ(call.request.header("Content-Encoding"), "gzip");
    EXPECT_EQ(call.request.header("Accept-Encoding"), "gzip");
    EXPECT_EQ(call.body, (Json{{"sendercode", "7"}, {"usercode", "7"}, {"since", "2024-01-02 00:30:00.000Z"}}));

    run(h.fetchSchedules(std::nullopt, std::nullopt));
    EXPECT_EQ(rest.lastCall(QStringLiteral("getschedule")).body,
              (Json{{"sendercode", "7"}, {"parent_type", "CHAT"}, {"since", ""}}));
    run(h.fetchSchedules(55, kCursor));
    EXPECT_EQ(rest.lastCall(QStringLiteral("getschedule")).body["origin_code"], 55);

    using korv::rest::Status;
    struct Case {
        const char* label;
        Response answer;
        Status status;
        int records;
    } cases[] = {
        {"two valid schedules", Response::json(Json::array({schedule(3), schedule("4")})), Status::ok(), 2},
        {"one schedule without a positive id", Response::json(Json::array({schedule(3), schedule(0)})),
         Status::badBody(), 0},
        {"an element that is no map", Response::json(Json::array({schedule(3), 5})), Status::badBody(), 0},
        {"a map in place of a list", Response::json(Json::object()), Status::badBody(), 0},
        {"a body that is not JSON", Response::text("<html>", 200), Status::badBody(), 0},
        {"a server error", Response::json(Json{{"error", "x"}}, 500), Status::refused(500), 0},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.label);
        for (const char* route : {"getchatschedule2Gzip", "getschedule"}) {
            rest.enqueue(QString::fromLatin1(route), c.answer);
        }
        const ScheduleReadResult a = run(h.fetchChatSchedules2(kCursor, QStringLiteral("7")));
        const ScheduleReadResult b = run(h.fetchSchedules(55, kCursor));
        for (const ScheduleReadResult& r : {a, b}) {
            EXPECT_EQ(r.status, c.status);
            EXPECT_EQ(r.value.size(), c.records);
        }
    }
}

TEST_F(ScheduleClient, FailedReadsWriteTheirLines) {
    LogCapture log({DebugArea::SCHEDULE});
    HttpScheduleHelper h;
    rest.setStatus(QStringLiteral("getchatschedule2Gzip"), 500, Json{{"error", "x"}});
    rest.setStatus(QStringLiteral("getschedule"), 503, Json{{"error", "y"}});
    run(h.fetchChatSchedules2(std::nullopt, QStringLiteral("7")));
    run(h.fetchSchedules(std::nullopt, std::nullopt));
    EXPECT_TRUE(log.has(QStringLiteral("ERROR: KorvScheduleHttpHelper.getChatSchedules2() [500] requestBody: "
                                       "{sendercode: 7, usercode: 7, since: } response.body: {\"error\":\"x\"}")));
    EXPECT_TRUE(log.has(QStringLiteral("Failed to securely fetch schedules. Status code: 503 {\"error\":\"y\"}")));
    EXPECT_TRUE(log.has(QStringLiteral("getSchedules() https://")));
}

TEST_F(ScheduleClient, WritesSendTheScheduleJsonAndGiveNoneOnFailure) {
    LogCapture log;
    HttpScheduleHelper h;
    const KorvSchedule s = KorvSchedule::fromJson(schedule(12));
    const auto created = run(h.setSchedules(55, 901, QStringLiteral("CHAT"), {s}, QStringLiteral("7")));
    ASSERT_TRUE(created.has_value());
    EXPECT_EQ((*created)["result"], "ok");
    const auto call = rest.lastCall(QStringLiteral("setschedule"));
    EXPECT_EQ(call.request.header("Content-Type"), "application/json");
    EXPECT_EQ(call.body, (Json{{"sendercode", "7"}, {"method", "insert"}, {"usercode", "7"}, {"parent_type", "CHAT"},
                               {"parent_code", 901}, {"origin_code", 55}, {"schedules", Json::array({s.toJson()})}}));
    run(h.setSchedules(std::nullopt, 901, QStringLiteral("CHAT"), {s}, QStringLiteral("7")));
    EXPECT_FALSE(rest.lastCall(QStringLiteral("setschedule")).body.contains("origin_code"));

    run(h.updateSchedule(12, s));
    EXPECT_EQ(rest.lastCall(QStringLiteral("updateschedule")).body,
              (Json{{"sendercode", "7"}, {"id", 12}, {"schedule", s.toJson()}}));

    rest.setStatus(QStringLiteral("updateschedule"), 500);
    rest.setStatus(QStringLiteral("setschedule"), 500);
    EXPECT_FALSE(run(h.updateSchedule(12, s)).has_value());
    EXPECT_FALSE(run(h.setSchedules(55, 901, QStringLiteral("CHAT"), {s}, QStringLiteral("7"))).has_value());
    EXPECT_TRUE(log.lines.isEmpty());

    // A 200 answer of the wrong kind is the caller's error, not a silent none.
    rest.setJson(QStringLiteral("setschedule"), Json::array());
    EXPECT_THROW(run(h.setSchedules(55, 901, QStringLiteral("CHAT"), {s}, QStringLiteral("7"))), korv::rest::FormatError);
}

class EmotionClient : public korvtest::RestTest {};

TEST_F(EmotionClient, ReadsAndWritesDecodeTheReactionInfo) {
    HttpEmotionHelper h;
    const Json row{{"emotioncode", "3"}, {"usercode", "7"}, {"parenttype", "MSG"}, {"parentcode", "901"},
                   {"origincode", "55"}, {"emotioninfo", "{\"like\":[\"7\"]}"}};
    rest.setJson(QStringLiteral("getemotion"), Json::array({row}));
    rest.setJson(QStringLiteral("setemotion"), Json::array({row}));

    const auto full = run(h.getEmotion(QStringLiteral("7"), std::nullopt, QStringLiteral("55"))).value;
    ASSERT_EQ(full.size(), 1);
    EXPECT_EQ(full[0]["emotioninfo"], (Json{{"like", Json::array({"7"})}}));
    EXPECT_EQ(rest.lastCall(QStringLiteral("getemotion")).body,
              (Json{{"usercode", "7"}, {"parenttype", "MSG"}, {"parentcode", ""}, {"origincode", "55"}, {"modifydate", ""}}));
    run(h.getEmotion(QStringLiteral("7"), kCursor, QStringLiteral("55")));
    EXPECT_EQ(rest.lastCall(QStringLiteral("getemotion")).body["modifydate"], "2024-01-02 00:30:00.000Z");

    const auto written = run(h.setEmotion(QStringLiteral("7"), QStringLiteral("SCH_MEAL"), QStringLiteral("41"),
                                          QStringLiteral("[\"like\"]"), QStringLiteral("N"), QString(),
                                          QStringLiteral("insert"), QStringLiteral("100")))
                             .value;
    ASSERT_EQ(written.size(), 1);
    EXPECT_TRUE(written[0]["emotioninfo"].is_object());
    const auto call = rest.lastCall(QStringLiteral("setemotion"));
    EXPECT_EQ(call.request.header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(call.body, (Json{{"method", "insert"}, {"usercode", "7"}, {"parenttype", "SCH_MEAL"}, {"parentcode", "41"},
                               {"origincode", "100"}, {"emotioninfo", "[\"like\"]"}, {"emotioncode", ""}, {"del_yn", "N"}}));

    // A row whose info is no JSON text fails the whole read.
    rest.setJson(QStringLiteral("getemotion"), Json::array({row, Json{{"emotioncode", "3"}, {"emotioninfo", 5}}}));
    const auto bad = run(h.getEmotion(QStringLiteral("7"), std::nullopt, QStringLiteral("55")));
    EXPECT_EQ(bad.status.outcome(), korv::rest::Outcome::badBody);
    EXPECT_TRUE(bad.value.isEmpty());
}

TEST_F(EmotionClient, NothingIsSentWithoutUserParentOrInfoAndFailuresAreLogged) {
    LogCapture log;
    HttpEmotionHelper h;
    const QString u = QStringLiteral("7"), t = QStringLiteral("MSG"), p = QStringLiteral("901"), i = QStringLiteral("[]");
    for (const auto& [user, type, parent, info] : {std::tuple{QStringLiteral("0"), t, p, i}, std::tuple{u, QString(), p, i},
                                                  std::tuple{u, t, QString(), i}, std::tuple{u, t, p, QString()}}) {
        EXPECT_EQ(run(h.setEmotion(user, type, parent, info, QStringLiteral("N"), QString(), QStringLiteral("insert"),
                                   QStringLiteral("55")))
                      .status.outcome(),
                  korv::rest::Outcome::notSent);
    }
    EXPECT_EQ(rest.count(QStringLiteral("setemotion")), 0);

    rest.setStatus(QStringLiteral("getemotion"), 500, Json{{"error", "x"}});
    rest.setStatus(QStringLiteral("setemotion"), 500, Json{{"error", "x"}});
    EXPECT_EQ(run(h.getEmotion(u, std::nullopt, QStringLiteral("55"))).status, korv::rest::Status::refused(500));
    EXPECT_EQ(
        run(h.setEmotion(u, t, p, i, QStringLiteral("N"), QString(), QStringLiteral("insert"), QStringLiteral("55")))
            .status,
        korv::rest::Status::refused(500));
    EXPECT_TRUE(log.has(QStringLiteral("ERROR: HttpHelp.getEmotion() [500] requestBody: {usercode: 7, parenttype: MSG, "
                                       "parentcode: , origincode: 55, modifydate: } response.body: {\"error\":\"x\"}")));
    EXPECT_TRUE(log.has(QStringLiteral("ERROR: HttpHelp.setEmotion() [500] requestBody: {method: insert, usercode: 7")));

    // The server refuses a body naming another user than the token's.
    EXPECT_EQ(run(h.getEmotion(QStringLiteral("8"), std::nullopt, QStringLiteral("55"))).status,
              korv::rest::Status::refused(403));
    EXPECT_TRUE(log.has(QStringLiteral("ERROR: HttpHelp.getEmotion() [403]")));
}
