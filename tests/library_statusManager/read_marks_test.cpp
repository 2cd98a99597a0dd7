// The user's read marks: reports (coalesced on a LOW line), marks taken back
// from the server, and the unread status refresh. A failed request never
// moves a mark or a counter, and a flush during a request keeps its answer out.
#include <gtest/gtest.h>

#include "lib_data/box_sync/local_data_epoch.h"
#include "lib_data/network_budget/network_budget.h"
#include "library_statusManager/badge_provider.h"
#include "library_statusManager/korv_interface_provider.h"
#include "library_statusManager/unread_message_status.h"
#include "models/json_read.h"
#include "models/korv_chat_data.h"
#include "models/room_main.h"
#include "platform/async.h"
#include "support/chat_pool_fixture.h"

namespace {

using korv::Json;
using korv::rest::Status;
using Rows = korv::rest::Result<QList<Json>>;
using namespace std::chrono_literals;
using korvtest::run;

// The chat routes the read marks use, scripted per test.
struct ReadRoutes {
    QStringList reported;  // positions reported, in order
    Status reportStatus = Status::ok();
    QList<Json> reportAnswer{Json{{"usercode", "7"}, {"lastread", "0"}}};
    QStringList markQueries;  // user codes asked for
    Status marksStatus = Status::ok();
    QList<Json> marks;
    Status summaryStatus = Status::ok();
    QList<Json> summary;
    int summaryCalls = 0;
    std::function<void()> duringRequest;  // runs while a request is under way
};

class ScriptedChatHelper : public HttpChatHelper {
public:
    explicit ScriptedChatHelper(ReadRoutes* r) : _r(r) {}
    QCoro::Task<Rows> setChatLastRead(QString, QString, QString lastRead) override {
        _r->reported << lastRead;
        co_return answer(_r->reportStatus, _r->reportAnswer);
    }
    QCoro::Task<Rows> getChatLastReadByRoomCode(QString, QString userCode) override {
        _r->markQueries << userCode;
        co_return answer(_r->marksStatus, _r->marks);
    }
    QCoro::Task<Rows> getChatRoomSummary(QString, bool) override {
        ++_r->summaryCalls;
        co_return answer(_r->summaryStatus, _r->summary);
    }

private:
    Rows answer(const Status& status, const QList<Json>& rows) {
        if (_r->duringRequest) _r->duringRequest();
        return status.isOk() ? Rows::success(rows) : Rows::failure(status);
    }
    ReadRoutes* _r;
};

class ReadMarks : public korvtest::ChatPoolTest {
protected:
    void SetUp() override {
        ChatPoolTest::SetUp();
        NetworkBudget::resetForTesting();
        HttpChatHelper::setFactory([this] { return std::make_unique<ScriptedChatHelper>(&routes); });
    }
    void TearDown() override {
        NetworkBudget::resetForTesting();
        ChatPoolTest::TearDown();
    }
    static void lowLine() {
        NetworkBudget::instance().restoreAttempted = true;
        NetworkBudget::instance().low = true;
    }
    // A held personal room with messages and a mark.
    KorvChatDataPtr room(const QString& code, const QString& mark, QList<qint64> messages = {}) {
        const KorvChatDataPtr cd = addChat(code);
        cd->heldRoomInfo()->lastRead = mark;
        for (qint64 m : messages) cd->messages << msg(m, code);
        return cd;
    }
    ReadRoutes routes;
};

TEST_F(ReadMarks, ReportsOfTemporaryMessagesAreNeverSentAndAFailedReportKeepsTheServerCount) {
    const KorvChatDataPtr cd = room(QStringLiteral("55"), QStringLiteral("100"));
    cd->serverUnreads = 4;
    EXPECT_FALSE(run(provider().setChatLastRead(QStringLiteral("55"), QStringLiteral("temporary_code_1_55"), {})).ok());
    EXPECT_FALSE(run(provider().setChatLastRead(QString(), QStringLiteral("120"), {})).ok());
    EXPECT_TRUE(routes.reported.isEmpty());

    routes.reportStatus = Status::refused(500);
    EXPECT_FALSE(run(provider().setChatLastRead(QStringLiteral("55"), QStringLiteral("120"), {})).ok());
    EXPECT_EQ(cd->serverUnreads, 4);

    routes.reportStatus = Status::ok();
    const Rows taken = run(provider().setChatLastRead(QStringLiteral("55"), QStringLiteral("120"), {}));
    EXPECT_TRUE(taken.ok());
    EXPECT_EQ(taken.value, routes.reportAnswer);
    EXPECT_EQ(cd->serverUnreads, 0);
}

TEST_F(ReadMarks, OnALowLineReportsOfARoomGoOutOnceWithTheHighestPosition) {
    korvtest::TestClock clock;
    room(QStringLiteral("55"), QStringLiteral("100"));
    lowLine();
    QList<std::shared_ptr<korv::Completer<Rows>>> callers;
    for (const char* position : {"120", "125", "121", "124", "123"}) {
        callers << korv::startDetached(
            provider().setChatLastRead(QStringLiteral("55"), QString::fromLatin1(position), QStringLiteral("r")));
        clock.advance(200ms);
    }
    EXPECT_TRUE(routes.reported.isEmpty());
    clock.advance(2s);
    EXPECT_EQ(routes.reported, (QStringList{"125"}));
    for (const auto& c : callers) {
        ASSERT_TRUE(c->isCompleted());
        const Rows& r = std::get<1>(c->result());
        EXPECT_TRUE(r.ok());
        EXPECT_EQ(r.value, routes.reportAnswer);
    }

    // A failure of the one send reaches every caller as its status.
    routes.reportStatus = Status::refused(503);
    auto a = korv::startDetached(provider().setChatLastRead(QStringLiteral("55"), QStringLiteral("130"), {}));
    auto b = korv::startDetached(provider().setChatLastRead(QStringLiteral("55"), QStringLiteral("131"), {}));
    clock.advance(2s);
    EXPECT_EQ(routes.reported.last(), QStringLiteral("131"));
    EXPECT_EQ(std::get<1>(a->result()).status, Status::refused(503));
    EXPECT_EQ(std::get<1>(b->result()).status, Status::refused(503));
}

TEST_F(ReadMarks, TheServersMarkIsTakenOnlyWhenAheadAndOnlyFromAnAnswer) {
    const KorvChatDataPtr cd = room(QStringLiteral("55"), QStringLiteral("100"));
    const RoomMainPtr r = cd->heldRoomInfo();
    const auto update = [&] {
        return run(provider().update_ChatData_LastRead_ByRoomCode(QStringLiteral("55"), QStringLiteral("7")));
    };

    routes.marks = {Json{{"usercode", 8}, {"lastread", 300}}, Json{{"usercode", 7}, {"lastread", 90}}};
    EXPECT_EQ(update(), routes.marks);
    EXPECT_EQ(r->lastRead, QStringLiteral("100"));  // never back

    routes.marks = {Json{{"usercode", "7"}, {"lastread", "150"}}};
    update();
    EXPECT_EQ(r->lastRead, QStringLiteral("150"));
    routes.marks = {Json{{"usercode", 7}, {"lastread", 160}}};
    update();
    EXPECT_EQ(r->lastRead, QStringLiteral("160"));

    routes.marksStatus = Status(korv::rest::Outcome::noNetwork, 503);
    routes.marks = {Json{{"usercode", 7}, {"lastread", 900}}};
    EXPECT_TRUE(update().isEmpty());
    EXPECT_EQ(r->lastRead, QStringLiteral("160"));

    // A logout during the request: its answer is not applied.
    routes.marksStatus = Status::ok();
    routes.duringRequest = [] { bumpLocalDataEpoch(); };
    EXPECT_TRUE(update().isEmpty());
    EXPECT_EQ(r->lastRead, QStringLiteral("160"));
    routes.duringRequest = {};

    // Reading every member's mark changes nothing.
    EXPECT_EQ(run(provider().getRoomMemberReadsReadOnly(QStringLiteral("55"))), routes.marks);
    EXPECT_EQ(routes.markQueries.last(), QStringLiteral("all"));
    EXPECT_EQ(r->lastRead, QStringLiteral("160"));
}

TEST_F(ReadMarks, ReadingAllMovesTheMarkToTheNewestMessageHeld) {
    const KorvChatDataPtr cd = room(QStringLiteral("55"), QStringLiteral("100"), {101, 105});
    const QList<Json> rows = run(provider().update_ChatData_LastRead_ByRoomCode(
        QStringLiteral("55"), QStringLiteral("7"), /*isAllRead=*/true));
    EXPECT_EQ(cd->heldRoomInfo()->lastRead, QStringLiteral("105"));
    EXPECT_EQ(rows, (QList<Json>{Json{{"usercode", "7"}, {"lastread", "105"}}}));
    EXPECT_TRUE(routes.markQueries.isEmpty());
    EXPECT_TRUE(run(provider().update_ChatData_LastRead_ByRoomCode(QStringLiteral("56"), QStringLiteral("7"), true))
                    .isEmpty());
}

TEST_F(ReadMarks, OwnReadFromAnotherDeviceReachesTheOpenScreens) {
    QObject screen;
    QList<QPair<QString, qint64>> seen;
    QObject::connect(&provider(), &KORV_INTERFACE_PROVIDER::ownReadArrived, &screen,
                     [&](const QString& room, qint64 n) { seen << qMakePair(room, n); });
    provider().applyOwnReadToCurrentCIF(QStringLiteral("55"), 120);
    EXPECT_EQ(seen, (QList<QPair<QString, qint64>>{{QStringLiteral("55"), 120}}));
}

// ---- unread status

Json summaryOf(int total, Json details) { return Json{{"total_unreads", total}, {"data", std::move(details)}}; }

TEST_F(ReadMarks, TheUnreadSummaryMovesMarksForwardAndSetsBothCounters) {
    const KorvChatDataPtr behind = room(QStringLiteral("55"), QStringLiteral("100"), {120});
    const KorvChatDataPtr ahead = room(QStringLiteral("56"), QStringLiteral("150"), {120});
    const KorvChatDataPtr unlisted = room(QStringLiteral("57"), QStringLiteral("120"), {130});
    const KorvChatDataPtr readCounted = room(QStringLiteral("58"), QStringLiteral("130"), {130});
    readCounted->unreadCount = 2;
    const KorvChatDataPtr quiet = room(QStringLiteral("59"), QStringLiteral(""), {});
    routes.summary = {summaryOf(6, Json::array({Json{{"roomcode", "55"}, {"unreads", 3}, {"lastread", "120"}},
                                                Json{{"roomcode", "56"}, {"unreads", 3}, {"lastread", "140"}},
                                                Json{{"roomcode", "99"}, {"unreads", 1}, {"lastread", "1"}}}))};
    EXPECT_EQ(run(refreshUnreadStatus(QStringLiteral("test"))), 6);

    EXPECT_EQ(behind->heldRoomInfo()->lastRead, QStringLiteral("120"));
    EXPECT_EQ(ahead->heldRoomInfo()->lastRead, QStringLiteral("150"));
    for (const auto& cd : {behind, ahead}) {
        EXPECT_EQ(cd->unreadCount, 3);
        EXPECT_EQ(cd->serverUnreads, 3);
    }
    EXPECT_EQ(unlisted->heldRoomInfo()->lastRead, QStringLiteral("130"));
    EXPECT_EQ(unlisted->unreadCount, 0);
    EXPECT_EQ(readCounted->unreadCount, 0);
    // Stored: the listed rooms, the one moved forward and the one whose counter was cleared.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM korv_room")), 4);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM korv_room WHERE roomcode = 59")), 0);
}

TEST_F(ReadMarks, AFailedSummaryChangesNoMarkAndNoCounterWhileAnEmptyOneReadsEverything) {
    const KorvChatDataPtr cd = room(QStringLiteral("55"), QStringLiteral("100"), {120});
    cd->unreadCount = 5;
    cd->serverUnreads = 5;
    for (const Status& failure : {Status::refused(500), Status(korv::rest::Outcome::noNetwork, 503),
                                  Status(korv::rest::Outcome::timeout, 408), Status::badBody()}) {
        routes.summaryStatus = failure;
        EXPECT_EQ(run(refreshUnreadStatus(QStringLiteral("test"))), 0);
        EXPECT_EQ(cd->heldRoomInfo()->lastRead, QStringLiteral("100"));
        EXPECT_EQ(cd->unreadCount, 5);
        EXPECT_EQ(cd->serverUnreads, 5);
    }
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM korv_room")), 0);

    // An answer that lists nothing: notifications closed, every room read.
    int closed = 0;
    setUnreadStatusNotificationCloser([&] { ++closed; });
    routes.summaryStatus = Status::ok();
    routes.summary = {};
    EXPECT_EQ(run(refreshUnreadStatus(QStringLiteral("test"))), 0);
    setUnreadStatusNotificationCloser({});
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(cd->heldRoomInfo()->lastRead, QStringLiteral("120"));
    EXPECT_EQ(cd->unreadCount, 0);
    EXPECT_EQ(cd->serverUnreads, 0);

    // Nobody signed in: nothing is asked.
    const int calls = routes.summaryCalls;
    signIn(QStringLiteral("0"), QStringLiteral("0"), QString());
    EXPECT_EQ(run(refreshUnreadStatus(QStringLiteral("test"))), 0);
    EXPECT_EQ(routes.summaryCalls, calls);
}

TEST_F(ReadMarks, AFlushDuringTheSummaryRequestKeepsItsAnswerOut) {
    const KorvChatDataPtr cd = room(QStringLiteral("55"), QStringLiteral("100"), {120});
    routes.summary = {summaryOf(3, Json::array({Json{{"roomcode", "55"}, {"unreads", 3}, {"lastread", "120"}}}))};
    routes.duringRequest = [] { bumpLocalDataEpoch(); };
    EXPECT_EQ(run(refreshUnreadStatus(QStringLiteral("test"))), 0);
    EXPECT_EQ(cd->heldRoomInfo()->lastRead, QStringLiteral("100"));
    EXPECT_EQ(cd->unreadCount, 0);
}

// The refresh recounts the application badge: the tray shows the server's
// counts after an answer, nothing unread after an empty one, and is left
// alone when the request failed.
TEST_F(ReadMarks, TheRefreshShowsTheNewTotalInTheTrayUnlessTheRequestFailed) {
    struct Tray : AppBadgeTray {
        QList<int> counts;
        void showUnread(int count, const QString&) override { counts << count; }
    } tray;
    Badgeprovider::instance().clearAllData();
    Badgeprovider::setSystemTray(&tray);
    room(QStringLiteral("60"), QString());
    routes.summary = {summaryOf(4, Json::array({Json{{"roomcode", "60"}, {"unreads", 4}, {"lastread", "0"}}}))};
    run(refreshUnreadStatus(QStringLiteral("test")));
    EXPECT_EQ(tray.counts, (QList<int>{0, 4}));

    routes.summaryStatus = Status::refused(500);
    run(refreshUnreadStatus(QStringLiteral("test")));
    EXPECT_EQ(tray.counts, (QList<int>{0, 4}));

    routes.summaryStatus = Status::ok();
    routes.summary = {};
    run(refreshUnreadStatus(QStringLiteral("test")));
    EXPECT_EQ(tray.counts, (QList<int>{0, 4, 0}));
    Badgeprovider::setSystemTray(nullptr);
    Badgeprovider::instance().clearAllData();
}

TEST(UnreadMessageStatusRecord, ReadsAndWritesTheServersShape) {
    const UnreadMessageStatus s = UnreadMessageStatus::fromJson(
        Json{{"total_unreads", 4}, {"data", Json::array({Json{{"roomcode", 55}, {"lastread", 9}}, Json::object()})}});
    EXPECT_EQ(s.toJson(), (Json{{"total_unreads", 4},
                                {"data", Json::array({Json{{"roomcode", "55"}, {"unreads", 0}, {"lastread", "9"}},
                                                      Json{{"roomcode", "null"}, {"unreads", 0}, {"lastread", "null"}}})}}));
    EXPECT_EQ(UnreadMessageStatus::fromJson(Json::object()).toJson(), (Json{{"total_unreads", 0}, {"data", Json::array()}}));
    for (const Json& bad : {Json{{"total_unreads", "4"}}, Json{{"data", Json::object()}},
                            Json{{"data", Json::array({Json{{"unreads", 1.5}}})}}, Json{{"data", Json::array({1})}}}) {
        EXPECT_THROW(UnreadMessageStatus::fromJson(bad), korv::RecordParseError) << bad.dump();
    }
}

}  // namespace
