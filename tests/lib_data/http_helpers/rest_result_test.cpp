// The routes whose answers callers write over local data, against the
// loopback server: every way an exchange fails (a refusal, a dropped
// connection, a body that does not read, a time-out) comes back as its status
// and never as an empty answer, while a real empty answer is ok.
#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "lib_data/http_helpers/body_policies.h"
#include "lib_data/http_helpers/host_gate.h"
#include "lib_data/http_helpers/http_box_helper.h"
#include "lib_data/http_helpers/http_chat_helper.h"
#include "lib_data/http_helpers/http_emotion_helper.h"
#include "lib_data/http_helpers/http_helper.h"
#include "lib_data/http_helpers/http_schedule_helper.h"
#include "support/rest_fixture.h"

using korv::Json;
using korv::rest::Outcome;
using korv::rest::Status;
using korvtest::Response;

namespace {

// What a route answered: its status and how many items its value holds.
struct Seen {
    Status status;
    qsizetype items = 0;
};
template <class T>
Seen seen(const korv::rest::Result<T>& r) {
    return {r.status, static_cast<qsizetype>(r.value.size())};
}
Seen seen(const korv::rest::Result<MissingEventsAnswer>& r) { return {r.status, r.value.data.size()}; }
Seen seen(const ChatPageResult& r) { return {r.status, r.messages.size()}; }
Seen seen(const MissingMessagesAnswer& r) { return {r.status, r.data.size()}; }
template <class Row>
Seen seen(const BoxFetchResult<Row>& r) {
    return {r.status, r.rows.size()};
}

struct RouteCase {
    const char* route;  // the route's entry in the server's table
    Json emptyAnswer;   // what the server says when there is nothing
    std::function<QCoro::Task<Seen>()> call;
};

const QString k7 = QStringLiteral("7");
const QString k8 = QStringLiteral("8");
const QString k55 = QStringLiteral("55");
const QString k100 = QStringLiteral("100");
const QString kText = QStringLiteral("t");

#define ASK(Helper, expr) []() -> QCoro::Task<Seen> { \
    Helper h;                                         \
    co_return seen(co_await h.expr);                  \
}

const Json kEmptyPage{{"success", true}, {"data", Json::array()}, {"meta", Json::object()}};
const Json kNothingMissing{{"success", true}, {"hasMissing", false}};

std::vector<RouteCase> writingRoutes() {
    const Json none = Json::array();
    return {
        // users, members, groups, rooms and blocks
        {"getuser", none, ASK(HttpHelper, getUser(k8))},
        {"getuserbygroupcode", none, ASK(HttpHelper, getUserByGroupCode(k100, k8))},
        {"getgroupuserbulkGzip", none, ASK(HttpHelper, getGroupUsersBulkDetailed(QStringList(k100), kText))},
        {"getgroupuserGzip", none, ASK(HttpHelper, getGroupUsers(k100, kText, QString()))},
        {"getgroupusertempGzip", none, ASK(HttpHelper, getGroupTempUsers(k100))},
        {"getcodelistofroommember", none, ASK(HttpHelper, getCodesOfRoomMembers(k55))},
        {"getgroup3Gzip", none, ASK(HttpHelper, getGroup(k7, QList<qint64>(), std::nullopt, std::nullopt))},
        {"getroom3Gzip", none, ASK(HttpHelper, getRoom3(k7, std::nullopt, false, kText))},
        {"getupdatedpublicrooms", none, ASK(HttpHelper, getUpdatedPublicRooms(k100, std::nullopt))},
        {"getblockdelta", Json::object(), ASK(HttpHelper, getBlockDelta(k7, QString()))},
        // messages, events and read marks
        {"api/chat/sync-messages", kEmptyPage, ASK(HttpChatHelper, syncMessages(kText, k7, std::nullopt))},
        {"api/chat/init-messages-by-room2", kEmptyPage, ASK(HttpChatHelper, initMessagesByRoom(k7, 20))},
        {"api/chat/fetch-older", kEmptyPage, ASK(HttpChatHelper, fetchOlderMessages(k55, k7, kText, 30))},
        {"api/chat/check-missing-messages", kNothingMissing,
         ASK(HttpChatHelper, checkMissingMessages(k55, k7, kText, kText, 3))},
        {"api/chat/check-missing-events", kNothingMissing,
         ASK(HttpChatHelper, checkMissingChatEvents(3, QStringList(), k55, k7))},
        {"getallchatevents", none, ASK(HttpChatHelper, getAllChatEvents(k7))},
        {"getchatevents", none, ASK(HttpChatHelper, getChatEvents(k55, k7))},
        {"chat/last-read/update", none, ASK(HttpChatHelper, setChatLastRead(k7, k55, kText))},
        {"getlastreadsfromroomcode", none, ASK(HttpChatHelper, getChatLastReadByRoomCode(k55, k7))},
        {"getchatroomsummary", none, ASK(HttpChatHelper, getChatRoomSummary(k7))},
        {"getarticles", Json{{"roomcode", "55"}, {"articles", none}}, ASK(HttpChatHelper, getArticles(k55, QString()))},
        // boxes and responses
        {"getboxGzip", none, ASK(HttpBoxHelper, getBoxResult(k100, k7, std::nullopt))},
        {"getreceivedboxesGzip", none, ASK(HttpBoxHelper, getReceivedBoxesResult(k100, k7, std::nullopt))},
        {"getmyboxallresponsesGzip", none, ASK(HttpBoxHelper, getMyBoxAllResponsesResult(k100, k7, std::nullopt))},
        {"getboxresponsesGzip", none,
         ASK(HttpBoxHelper, getBoxResponsesResult(kText, k100, k7, std::nullopt, kText))},
        {"getboxbycode", none, ASK(HttpBoxHelper, _getBoxByCodeAnswered(kText, k100, k7))},
        // schedules and reactions
        {"getchatschedule2Gzip", none, ASK(HttpScheduleHelper, fetchChatSchedules2(std::nullopt, k7))},
        {"getschedule", none, ASK(HttpScheduleHelper, fetchSchedules(std::nullopt, std::nullopt))},
        {"getemotion", none, ASK(HttpEmotionHelper, getEmotion(k7, std::nullopt, k55))},
        {"setemotion", none,
         ASK(HttpEmotionHelper, setEmotion(k7, QStringLiteral("MSG"), k55, QStringLiteral("[]"), QStringLiteral("N"),
                                           QString(), QStringLiteral("insert"), k55))},
    };
}

Response dropped() {
    Response r;
    r.closeBeforeHead = true;
    return r;
}

}  // namespace

class RestResults : public korvtest::RestTest {};

TEST_F(RestResults, EveryFailureOfAWritingRouteIsItsStatusAndARealEmptyAnswerIsOk) {
    const struct {
        const char* label;
        Response answer;
        Outcome outcome;
    } failures[] = {
        {"server error", Response::json(Json{{"error", "x"}}, 500), Outcome::refused},
        {"dropped connection", dropped(), Outcome::noNetwork},
        {"body that is not JSON", Response::text("<html>", 200, "text/html"), Outcome::badBody},
        {"JSON of another kind", Response::json(Json(5)), Outcome::badBody},
    };
    for (const RouteCase& c : writingRoutes()) {
        SCOPED_TRACE(c.route);
        const QString route = QString::fromLatin1(c.route);
        for (const auto& f : failures) {
            SCOPED_TRACE(f.label);
            // Every attempt fails alike (the sync routes retry a transport failure once).
            const Response answer = f.answer;
            rest.setAnswer(route, [answer](const korvtest::RestCall&) { return answer; });
            const Seen s = run(c.call());
            EXPECT_EQ(s.status.outcome(), f.outcome) << s.status.text().toStdString();
            EXPECT_EQ(s.items, 0);
        }
        rest.setJson(route, c.emptyAnswer);
        const Seen empty = run(c.call());
        EXPECT_TRUE(empty.status.isOk()) << empty.status.text().toStdString();
        EXPECT_EQ(empty.items, 0);
        EXPECT_GT(rest.count(route), 0);
        rest.resetScripts();
    }
}

TEST_F(RestResults, ATimedOutExchangeIsATimeOut) {
    korvtest::TestClock clock;
    // The request client's own limit (30 s) ...
    rest.enqueue(QStringLiteral("getuser"), silent());
    HttpHelper general;
    const auto users = runPastDeadline(clock, general.getUser(k8), QStringLiteral("getuser"), std::chrono::seconds(31));
    EXPECT_EQ(users.status.outcome(), Outcome::timeout);
    EXPECT_TRUE(users.value.isEmpty());
    // ... and a caller's shorter one (5 s).
    rest.enqueue(QStringLiteral("getchatevents"), silent());
    HttpChatHelper chat;
    const auto events =
        runPastDeadline(clock, chat.getChatEvents(k55, k7), QStringLiteral("getchatevents"), std::chrono::seconds(6));
    EXPECT_EQ(events.status.outcome(), Outcome::timeout);
}

TEST(RestStatus, ErrorsMapToTheTransportOutcomeTheyStandFor) {
    const QUrl url(QStringLiteral("https://api.test/getuser"));
    const struct {
        const char* label;
        std::exception_ptr error;
        Outcome outcome;
    } cases[] = {
        {"time-out", std::make_exception_ptr(korv::TimeoutException(QStringLiteral("t"))), Outcome::timeout},
        {"body stall", std::make_exception_ptr(korv::BodyStallTimeoutException(false, 10)), Outcome::timeout},
        {"dropped from the queue", std::make_exception_ptr(korv::QueueCancelledException(url)), Outcome::cancelled},
        {"aborted at a deadline", std::make_exception_ptr(korv::http::RequestAbortedException(url)), Outcome::cancelled},
        {"socket", std::make_exception_ptr(korv::SocketException(QStringLiteral("reset"))), Outcome::noNetwork},
        {"TLS", std::make_exception_ptr(korv::TlsException(QStringLiteral("handshake"))), Outcome::noNetwork},
        {"closed early", std::make_exception_ptr(korv::http::ClientException(QStringLiteral("closed"))),
         Outcome::noNetwork},
        {"wrong JSON kind", std::make_exception_ptr(korv::rest::FormatError("list expected")), Outcome::badBody},
        {"malformed JSON", [] {
             try {
                 const Json broken = Json::parse("{");
                 (void)broken;
             } catch (...) {
                 return std::current_exception();
             }
             return std::exception_ptr();
         }(),
         Outcome::badBody},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(korv::rest::statusOf(c.error).outcome(), c.outcome) << c.label;
    }
    // Nothing sent is never ok, and the text names the refusal's status.
    EXPECT_FALSE(korv::rest::Result<QStringList>().ok());
    EXPECT_EQ(Status::refused(502).text(), QStringLiteral("refused 502"));
}
