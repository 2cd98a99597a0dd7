// The box pool sync against the loopback server's gzip routes: full and
// cursor passes over several groups, a failing read resumed from the same
// cursor, a logout in the middle of a pass, responses replaced in full, and
// the pools kept in a database file of the test's own.
#include <gtest/gtest.h>

#include <map>

#include <QTimeZone>

#include "common/korv_time_text.h"
#include "lib_data/box_sync/box_fetch.h"
#include "lib_data/box_sync/box_line_speed.h"
#include "lib_data/box_sync/response_cancellation_ledger.h"
#include "lib_data/korv_sqlite_db.h"
#include "lib_data/network_budget/network_budget.h"
#include "support/rest_fixture.h"
#include "support/temp_dir.h"
#include "views/desktop_main/box/models/box_data_sinks.h"
#include "views/desktop_main/box/models/box_pool_sync.h"
#include "views/desktop_main/box/models/box_pools.h"
#include "views/desktop_main/box/models/box_updates.h"

using korv::Json;
using korvtest::Response;
namespace bs = korv::box_sync;

namespace {

korv::TimePoint syncAt(const char* text) { return *korv::parseDateTime(std::string_view(text)); }

// The server's boxes and received rows, answered after the cursor sent
// (the client writes cursors nine hours ahead, as the server reads them).
struct BoxServerModel {
    std::vector<Json> boxes;      // own and public boxes
    std::vector<Json> received;   // rows addressed to the user
    std::vector<Json> responses;  // answers to the user's boxes
    korv::TimePoint serverNow = syncAt("2025-03-01T12:00:00Z");

    static std::optional<korv::TimePoint> cursorOf(const korvtest::RestCall& call) {
        const QString text = call.text("modifydate");
        if (text.isEmpty()) return std::nullopt;
        return *korv::parseDateTime(QStringView(text)) - std::chrono::hours(9);
    }
    static bool after(const Json& row, const std::optional<korv::TimePoint>& cursor) {
        return !cursor || syncAt(row["moditydate"].get<std::string>().c_str()) > *cursor;
    }
    Response answer(Json rows) const {
        Response r = Response::json(rows);
        r.gzip = true;
        const QDateTime date = QDateTime::fromMSecsSinceEpoch(
            std::chrono::duration_cast<std::chrono::milliseconds>(serverNow.time_since_epoch()).count(), QTimeZone::utc());
        r.header("Date", QLocale::c().toString(date, QStringLiteral("ddd, dd MMM yyyy hh:mm:ss 'GMT'")).toLatin1());
        return r;
    }
    Response boxesOf(const korvtest::RestCall& call, bool wantPublic) const {
        QStringList groups;
        const Json many = call.field("groupcodes");
        if (many.is_array()) {
            for (const Json& g : many) groups << QString::fromStdString(g.get<std::string>());
        } else if (!call.text("groupcode").isEmpty()) {
            groups << call.text("groupcode");
        }
        const auto cursor = cursorOf(call);
        Json rows = Json::array();
        for (const Json& b : boxes) {
            const bool isPublic = b["type"].get<std::string>().find("PUBLIC") != std::string::npos;
            const QString group = QString::fromStdString(b["groupcode"].get<std::string>());
            if (isPublic != wantPublic || (!groups.isEmpty() && !groups.contains(group)) || !after(b, cursor)) continue;
            rows.push_back(b);
        }
        return answer(rows);
    }
    Response rowsOf(const std::vector<Json>& all, const korvtest::RestCall& call) const {
        const auto cursor = cursorOf(call);
        const QString group = call.text("groupcode");
        Json rows = Json::array();
        for (const Json& r : all) {
            if ((group.isEmpty() || group == QString::fromStdString(r["groupcode"].get<std::string>())) && after(r, cursor)) {
                rows.push_back(r);
            }
        }
        return answer(rows);
    }
};

Json serverBox(int code, int group, const char* type, const char* modified) {
    return Json{{"boxcode", std::to_string(code)}, {"groupcode", std::to_string(group)}, {"usercode", "7"},
                {"type", type},                   {"title", "T" + std::to_string(code)},
                {"insertdate", "2025-01-01T00:00:00Z"}, {"moditydate", modified}};
}

Json serverRow(int rescode, int boxcode, int group, const char* modified, const char* del = "N") {
    return Json{{"rescode", std::to_string(rescode)}, {"groupcode", std::to_string(group)}, {"sendercode", "7"},
                {"boxcode", std::to_string(boxcode)}, {"usercode", "8"},                    {"status", "DONE"},
                {"insertdate", "2025-01-01T00:00:00Z"}, {"moditydate", modified},          {"del_yn", del}};
}

}  // namespace

class BoxPoolSyncTest : public korvtest::RestTest {
protected:
    void SetUp() override {
        RestTest::SetUp();
        db = std::make_unique<KorvDatabaseHelper>(dir.file(QStringLiteral("db")));
        KORV_INTERFACE_PROVIDER::instance().setDatabaseHelper(db.get());
        BoxPoolSync& sync = BoxPoolSync::instance();
        saved = {sync.userGroupCodes, sync.networkUsable, sync.localDbId};
        sync.resetForLogout();
        sync.userGroupCodes = [] { return QStringList{"100", "101", "102", "103", "104"}; };
        sync.networkUsable = [] { return true; };
        sync.localDbId = []() -> QCoro::Task<std::optional<QString>> { co_return QStringLiteral("db-test"); };
        rest.setAnswer(QStringLiteral("getboxGzip"), [this](const korvtest::RestCall& c) { return model.boxesOf(c, false); });
        rest.setAnswer(QStringLiteral("getpublicboxGzip"), [this](const korvtest::RestCall& c) { return model.boxesOf(c, true); });
        rest.setAnswer(QStringLiteral("getpublicboxbulkGzip"),
                       [this](const korvtest::RestCall& c) { return model.boxesOf(c, true); });
        rest.setAnswer(QStringLiteral("getreceivedboxesGzip"),
                       [this](const korvtest::RestCall& c) { return model.rowsOf(model.received, c); });
        rest.setAnswer(QStringLiteral("getmyboxallresponsesGzip"),
                       [this](const korvtest::RestCall& c) { return model.rowsOf(model.responses, c); });
        rest.setAnswer(QStringLiteral("getboxresponsesGzip"), [this](const korvtest::RestCall& c) {
            Json rows = Json::array();
            for (const Json& r : model.responses) {
                if (QString::fromStdString(r["boxcode"].get<std::string>()) == c.text("boxcode")) rows.push_back(r);
            }
            return model.answer(rows);
        });
    }
    void TearDown() override {
        BoxPoolSync& sync = BoxPoolSync::instance();
        sync.resetForLogout();
        std::tie(sync.userGroupCodes, sync.networkUsable, sync.localDbId) = saved;
        KORV_INTERFACE_PROVIDER::instance().setDatabaseHelper(nullptr);
        db.reset();
        RestTest::TearDown();
    }
    int storedRows(const QString& table) { return static_cast<int>(run(db->queryAllRows(table, QString())).size()); }
    BoxPoolSyncResult pass(const QString& group = QString()) {
        const bs::BoxSyncSession session{QStringLiteral("7"), bs::localDataEpoch()};
        BoxPoolSyncOptions options;
        options.description = QStringLiteral("test");
        return run(BoxPoolSync::instance().updateBoxPoolWithResult(group, QStringLiteral("7"), session, options));
    }

    korvtest::TempDir dir;
    std::unique_ptr<KorvDatabaseHelper> db;
    BoxServerModel model;
    std::tuple<std::function<QStringList()>, std::function<bool()>, std::function<QCoro::Task<std::optional<QString>>()>> saved;
};

TEST_F(BoxPoolSyncTest, FullThenCursorPassesOverFiveGroupsAndTwoThousandBoxes) {
    for (int i = 0; i < 2000; ++i) {
        const char* type = i % 4 == 0 ? "PUBLIC" : "PRIVATE";
        model.boxes.push_back(serverBox(10000 + i, 100 + i % 5, type, "2025-03-01T10:00:00Z"));
    }
    const BoxPoolSyncResult first = pass();
    EXPECT_TRUE(first.complete);
    EXPECT_EQ(first.boxes.size(), 2000);
    EXPECT_EQ(BoxPools::instance().userBoxPool().size(), 2000);
    EXPECT_EQ(storedRows(QStringLiteral("korv_boxpool")), 2000);
    EXPECT_TRUE(BoxPoolSync::instance().cursors().incompleteGroups({"100", "101", "102", "103", "104"}).isEmpty());
    // The pass's reads fed the process's line meter.
    EXPECT_GT(bs::boxLineSpeedMeter().bytesPerSecond(), 0);
    // One public read in bulk for the four other groups; the current group read alone.
    EXPECT_EQ(rest.count(QStringLiteral("getpublicboxbulkGzip")), 1);
    EXPECT_EQ(rest.lastCall(QStringLiteral("getpublicboxbulkGzip")).body["groupcodes"].size(), 4u);

    // The next pass asks only since the cursors, across all groups at once.
    rest.clearCalls();
    model.serverNow = syncAt("2025-03-01T12:10:00Z");
    model.boxes.push_back(serverBox(20000, 102, "PRIVATE", "2025-03-01T12:05:00Z"));
    model.boxes[1]["title"] = "renamed";
    model.boxes[1]["moditydate"] = "2025-03-01T12:06:00Z";
    const BoxPoolSyncResult second = pass();
    EXPECT_TRUE(second.complete);
    EXPECT_EQ(second.boxes.size(), 2);
    EXPECT_EQ(rest.count(QStringLiteral("getboxGzip")), 1);
    EXPECT_EQ(rest.lastCall(QStringLiteral("getboxGzip")).body["groupcode"], "");
    EXPECT_FALSE(rest.lastCall(QStringLiteral("getboxGzip")).body["modifydate"].get<std::string>().empty());
    EXPECT_EQ(BoxPools::instance().userBoxPool().size(), 2001);
    EXPECT_EQ(BoxPools::instance().box(QStringLiteral("10001"))->title, QStringLiteral("renamed"));
    // The pool came back from the database for a fresh process.
    BoxPools::instance().clear();
    run(model_box_main::initBoxPoolFromLocalDB());
    EXPECT_EQ(BoxPools::instance().userBoxPool().size(), 2001);
}

TEST_F(BoxPoolSyncTest, AFailingReadIsResumedFromTheSameCursor) {
    for (int i = 0; i < 20; ++i) model.boxes.push_back(serverBox(10000 + i, 100 + i % 5, "PRIVATE", "2025-03-01T10:00:00Z"));
    ASSERT_TRUE(pass().complete);
    const auto cursor = BoxPoolSync::instance().cursors().confirmedCursor(QStringLiteral("101"), bs::BoxCursorKind::s);
    ASSERT_TRUE(cursor);

    // The cursor read of sent boxes fails twice (the retry too): the pass is incomplete and nothing moves.
    model.boxes.push_back(serverBox(30000, 101, "PRIVATE", "2025-03-01T11:59:00Z"));
    model.serverNow = syncAt("2025-03-01T12:30:00Z");
    rest.enqueue(QStringLiteral("getboxGzip"), Response::json(Json::object(), 500));
    rest.enqueue(QStringLiteral("getboxGzip"), Response::json(Json::object(), 502));
    const BoxPoolSyncResult failed = pass();
    EXPECT_FALSE(failed.complete);
    EXPECT_EQ(BoxPoolSync::instance().cursors().confirmedCursor(QStringLiteral("101"), bs::BoxCursorKind::s), cursor);
    EXPECT_FALSE(BoxPools::instance().box(QStringLiteral("30000")));

    rest.clearCalls();
    const BoxPoolSyncResult resumed = pass();
    EXPECT_TRUE(resumed.complete);
    EXPECT_TRUE(BoxPools::instance().box(QStringLiteral("30000")));
    const QString sent = QString::fromStdString(rest.lastCall(QStringLiteral("getboxGzip")).body["modifydate"].get<std::string>());
    EXPECT_EQ(*korv::parseDateTime(QStringView(sent)) - std::chrono::hours(9), *cursor - std::chrono::seconds(2));
}

TEST_F(BoxPoolSyncTest, ALogoutInTheMiddleOfAPassWritesNothing) {
    for (int i = 0; i < 10; ++i) model.boxes.push_back(serverBox(10000 + i, 100 + i % 5, "PRIVATE", "2025-03-01T10:00:00Z"));
    Response slow = model.boxesOf(korvtest::RestCall{}, false);
    slow.delayBeforeHead = std::chrono::milliseconds(300);
    rest.enqueue(QStringLiteral("getboxGzip"), slow);
    auto running = korv::startDetached(BoxPoolSync::instance().updateBoxPool(QString(), QStringLiteral("7")));
    ASSERT_TRUE(korvtest::waitUntil([&] { return rest.count(QStringLiteral("getboxGzip")) > 0; }));
    bs::bumpLocalDataEpoch();
    signOut();
    ASSERT_TRUE(korvtest::waitUntil([&] { return running->isCompleted(); }));
    ASSERT_FALSE(running->hasError());
    EXPECT_TRUE(std::get<1>(running->result()).isEmpty());
    EXPECT_TRUE(BoxPools::instance().userBoxPool().isEmpty());
    EXPECT_EQ(storedRows(QStringLiteral("korv_boxpool")), 0);
    EXPECT_FALSE(BoxPoolSync::instance().cursors().isFullDone(QStringLiteral("100"), bs::BoxCursorKind::s));
}

TEST_F(BoxPoolSyncTest, SharesRunsRefusesBadGroupsAndReplacesResponsesInFull) {
    EXPECT_FALSE(pass(QStringLiteral("abc")).complete);
    EXPECT_EQ(rest.count(QStringLiteral("getboxGzip")), 0);

    model.boxes.push_back(serverBox(500, 100, "BOXMESSAGE", "2025-03-01T10:00:00Z"));
    auto a = korv::startDetached(BoxPoolSync::instance().updateBoxPool(QStringLiteral("100"), QStringLiteral("7")));
    auto b = korv::startDetached(BoxPoolSync::instance().updateBoxPool(QStringLiteral("100"), QStringLiteral("7")));
    ASSERT_TRUE(korvtest::waitUntil([&] { return a->isCompleted() && b->isCompleted(); }));
    EXPECT_EQ(rest.count(QStringLiteral("getboxGzip")), 1);
    EXPECT_EQ(BoxPoolSync::instance().boxPoolRunsInFlight(QStringLiteral("7"), bs::localDataEpoch()), nullptr);

    // Responses of another member's box: a full answer drops what the server deleted.
    Json theirs = serverBox(600, 100, "BOXMESSAGE", "2025-03-01T10:00:00Z");
    theirs["usercode"] = "12";
    const BoxPtr pooled = BoxPools::instance().addUserBoxPool(BoxMain::fromJson(theirs));
    BoxPools::instance().mergeResponses({BoxUserResponse::fromJson(serverRow(1, 600, 100, "2025-03-01T10:00:00Z")),
                                         BoxUserResponse::fromJson(serverRow(2, 600, 100, "2025-03-01T10:00:00Z"))});
    run(model_box_main::recordBoxResponse({BoxUserResponse::fromJson(serverRow(2, 600, 100, "2025-03-01T10:00:00Z"))}));
    model.responses = {serverRow(1, 600, 100, "2025-03-01T11:00:00Z")};
    run(BoxPoolSync::instance().dispatchBoxResponseSyncs({BoxPoolSync::ResponseSyncRequest{pooled, true, "test"}}, {}));
    ASSERT_EQ(pooled->responseList().size(), 1);
    EXPECT_EQ(pooled->responseList().first()->rescode, QStringLiteral("1"));
    EXPECT_EQ(storedRows(QStringLiteral("korv_boxresponsepool")), 1);
}

TEST_F(BoxPoolSyncTest, ReceivedRowsBringTheirBoxAndAGoneBoxTakesItsRows) {
    model.received = {serverRow(1, 700, 100, "2025-03-01T10:00:00Z"), serverRow(2, 701, 100, "2025-03-01T10:00:00Z")};
    Json live = serverBox(700, 100, "BOXMESSAGE", "2025-03-01T10:00:00Z");
    live["usercode"] = "12";
    rest.setAnswer(QStringLiteral("getboxbycode"), [live](const korvtest::RestCall& c) {
        if (c.text("boxcode") == QStringLiteral("700")) return Response::json(Json::array({live}));
        return Response::json(Json::array());
    });
    ASSERT_TRUE(pass(QStringLiteral("100")).complete);
    EXPECT_TRUE(BoxPools::instance().box(QStringLiteral("700")));
    EXPECT_TRUE(BoxPools::instance().response(QStringLiteral("700"), QStringLiteral("1")));
    EXPECT_FALSE(BoxPools::instance().response(QStringLiteral("701"), QStringLiteral("2")));
}

// Without a database id the pass reads from the newest pooled changes; once a
// public box is pooled, other groups' newer public boxes are still asked for.
TEST_F(BoxPoolSyncTest, SingleSessionPassKeepsFetchingOtherGroupsPublicBoxes) {
    BoxPoolSync::instance().localDbId = []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; };
    model.boxes = {serverBox(800, 100, "PUBLIC", "2025-03-01T10:00:00Z")};
    ASSERT_TRUE(pass().complete);
    ASSERT_TRUE(BoxPools::instance().box(QStringLiteral("800")));
    EXPECT_EQ(rest.lastCall(QStringLiteral("getpublicboxbulkGzip")).body["modifydate"], "");

    model.boxes.push_back(serverBox(801, 103, "PUBLIC", "2025-03-01T11:00:00Z"));
    ASSERT_TRUE(pass().complete);
    EXPECT_EQ(rest.count(QStringLiteral("getpublicboxbulkGzip")), 2);
    EXPECT_NE(rest.lastCall(QStringLiteral("getpublicboxbulkGzip")).body["modifydate"], "");
    EXPECT_TRUE(BoxPools::instance().box(QStringLiteral("801")));
}

// A field the server refused keeps its old value and announces nothing; a
// taken one is announced to a new list, the box's own receivers untouched.
TEST_F(BoxPoolSyncTest, FieldUpdatesSignalOnlyWhatTheServerTook) {
    QList<std::pair<QStringList, Json>> sent;
    const box_updates::SignalSender original = box_updates::signalSender();
    box_updates::signalSender() = [&sent](QStringList to, Json data) -> QCoro::Task<void> {
        sent.append({to, data});
        co_return;
    };
    Json j = serverBox(900, 100, "BOXMESSAGE", "2025-03-01T10:00:00Z");
    j["properties"] = R"({"receivers":{"groupcode":"100","userlist":["8","9"],"roomlist":[]},)"
                      R"("approvalsequence":{"hasapproval":true,"approvalseq":["9","UNDEFINED","10"],"forwardseq":["8"]}})";
    auto b = std::make_shared<BoxMain>(BoxMain::fromJson(j));

    rest.setStatus(QStringLiteral("updatebox"), 500);
    EXPECT_FALSE(run(box_updates::updateTitle(b, QStringLiteral("New"))));
    EXPECT_EQ(b->title, QStringLiteral("T900"));
    EXPECT_TRUE(sent.isEmpty());

    rest.setJson(QStringLiteral("updatebox"), Json::object());
    EXPECT_TRUE(run(box_updates::updateTitle(b, QStringLiteral("New"))));
    EXPECT_EQ(b->title, QStringLiteral("New"));
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].first, (QStringList{"8", "9", "7"}));
    EXPECT_EQ(sent[0].second.dump(), R"({"method":"TITLE","boxcode":"900","groupcode":"100","title":"New"})");
    EXPECT_EQ(b->receivers.userCodeList, (QStringList{"8", "9"}));

    EXPECT_TRUE(run(box_updates::updateApprovalProperties(b, b->propertiesText())));
    EXPECT_EQ(sent.last().first, (QStringList{"8", "9", "7", "10"}));

    // Sending keeps the box's own receiver list as it was.
    rest.setJson(QStringLiteral("setboxmessage"), Json::array({Json{{"code", 1234}}}));
    ASSERT_TRUE(run(box_updates::sendBoxMessage(b, false, QStringList{}, SetBoxMessageOptions{})));
    EXPECT_EQ(sent.last().second["method"], "NEW_BOXMESSAGE");
    EXPECT_EQ(sent.last().second["boxcode"], "1234");
    EXPECT_EQ(sent.last().first, (QStringList{"8", "9", "7"}));
    EXPECT_EQ(b->receivers.userCodeList, (QStringList{"8", "9"}));

    // A copy is saved as a private box with its own temporary code.
    rest.setJson(QStringLiteral("savebox"), Json::array({Json{{"boxcode", "1300"}}}));
    box_updates::duplicate(*b);
    ASSERT_TRUE(korvtest::waitUntil([&] { return rest.count(QStringLiteral("savebox")) == 1; }));
    const korvtest::RestCall saved = rest.lastCall(QStringLiteral("savebox"));
    EXPECT_EQ(saved.text("type"), QStringLiteral("PRIVATE"));
    EXPECT_EQ(saved.text("title"), QStringLiteral("New_사본"));
    EXPECT_TRUE(saved.text("boxcode").startsWith(QStringLiteral("temporary_boxcode_")));

    Json form = serverBox(901, 100, "FORM_BOXMESSAGE", "2025-03-01T10:00:00Z");
    const int before = rest.count(QStringLiteral("updatebox"));
    EXPECT_FALSE(run(box_updates::updateStatusCode(std::make_shared<BoxMain>(BoxMain::fromJson(form)), "LOCKED")));
    EXPECT_EQ(rest.count(QStringLiteral("updatebox")), before);
    box_updates::signalSender() = original;
}

TEST_F(BoxPoolSyncTest, ACommentTheServerDidNotTakeIsNotShownAsSet) {
    auto response = std::make_shared<BoxUserResponse>(BoxUserResponse::fromJson(serverRow(5, 900, 100, "2025-03-01T10:00:00Z")));
    rest.setStatus(QStringLiteral("updateuserboxresponses"), 500);
    EXPECT_FALSE(run(box_updates::updateTComment(response, QStringLiteral("잘했어요"))));
    EXPECT_TRUE(response->tcomment.isEmpty());
    rest.setJson(QStringLiteral("updateuserboxresponses"), Json::array({Json::object()}));
    EXPECT_TRUE(run(box_updates::updateTComment(response, QStringLiteral("잘했어요"))));
    EXPECT_EQ(response->tcomment, QStringLiteral("잘했어요"));
    EXPECT_EQ(rest.lastCall(QStringLiteral("updateuserboxresponses")).body[0]["res"]["tcomment"], "잘했어요");
}

// The answers of the user's own message boxes come after the pass, and not
// again within ten minutes.
TEST_F(BoxPoolSyncTest, SentBoxAnswersAreFilledAndNotRefetchedWhileFresh) {
    rest.setJson(QStringLiteral("getmyboxallresponsesGzip"), Json::array());
    model.boxes = {serverBox(500, 100, "BOXMESSAGE", "2025-03-01T10:00:00Z")};
    model.responses = {serverRow(1, 500, 100, "2025-03-01T10:00:00Z")};
    ASSERT_TRUE(pass(QStringLiteral("100")).complete);
    const BoxPtr mine = BoxPools::instance().box(QStringLiteral("500"));
    ASSERT_TRUE(mine);
    EXPECT_EQ(mine->responseList().size(), 1);
    EXPECT_EQ(rest.count(QStringLiteral("getboxresponsesGzip")), 1);
    EXPECT_TRUE(BoxPoolSync::instance().isResponseFresh(QStringLiteral("500"), std::chrono::seconds(600)));

    BoxPools::instance().dropResponsesOfBoxExcept(QStringLiteral("500"), {});
    mine->_refreshResponseListFromPool();
    ASSERT_TRUE(pass(QStringLiteral("100")).complete);
    EXPECT_EQ(rest.count(QStringLiteral("getboxresponsesGzip")), 1);
}

// After a failed full read, a line that has stayed out of LOW for a minute
// brings a background pass that repairs the pool.
TEST_F(BoxPoolSyncTest, ARecoveredLineRepairsThePoolAfterAFailedFullRead) {
    korvtest::TestClock clock;
    BoxPoolSync& sync = BoxPoolSync::instance();
    sync.watchLineRecovery();
    model.boxes = {serverBox(500, 100, "PRIVATE", "2025-03-01T10:00:00Z")};
    EXPECT_TRUE(sync.boxPoolMayNeedRepair(QStringLiteral("7")));
    EXPECT_FALSE(sync.boxPoolMayNeedRepair(QStringLiteral("0")));

    sync.retryNote().noteFailure(QStringLiteral("7"), korv::nowMicros());
    emit NetworkBudget::instance().changes(false);
    clock.advance(std::chrono::seconds(30));
    emit NetworkBudget::instance().changes(true);  // LOW again: the wait starts over
    emit NetworkBudget::instance().changes(false);
    clock.advance(std::chrono::seconds(59));
    EXPECT_EQ(rest.count(QStringLiteral("getboxGzip")), 0);
    clock.advance(std::chrono::seconds(1));
    ASSERT_TRUE(korvtest::waitUntil([&] { return BoxPools::instance().box(QStringLiteral("500")) != nullptr; }));
    EXPECT_FALSE(sync.retryNote().failedAtFor(QStringLiteral("7")));
    ASSERT_TRUE(korvtest::waitUntil([&] { return sync.boxPoolRunsInFlight(QStringLiteral("7"), bs::localDataEpoch()) == nullptr; }));
}

TEST_F(BoxPoolSyncTest, ReconnectPassesStartAtLeastTenSecondsApart) {
    korvtest::TestClock clock;
    model.boxes = {serverBox(500, 100, "PRIVATE", "2025-03-01T10:00:00Z")};
    BoxSessionSink link;
    run(link.syncBoxesAfterReconnect());
    const int first = rest.count(QStringLiteral("getboxGzip"));
    EXPECT_GT(first, 0);
    run(link.syncBoxesAfterReconnect());
    EXPECT_EQ(rest.count(QStringLiteral("getboxGzip")), first);
    clock.advance(std::chrono::seconds(10));
    run(link.syncBoxesAfterReconnect());
    EXPECT_GT(rest.count(QStringLiteral("getboxGzip")), first);
}

TEST_F(BoxPoolSyncTest, PooledAnswersTakeOnlyNewerRowsAndRememberWithdrawals) {
    BoxPools& pools = BoxPools::instance();
    auto& ledger = bs::ResponseCancellationLedger::instance();
    auto row = [](int rescode, const char* modified, const char* del = "N", const char* status = "DONE") {
        Json j = serverRow(rescode, 700, 100, modified, del);
        j["status"] = status;
        return BoxUserResponse::fromJson(j);
    };
    pools.mergeResponses({row(31, "2025-03-01T10:00:00Z")});
    pools.mergeResponses({row(31, "2025-03-01T09:00:00Z", "N", "WORKING")});
    ASSERT_TRUE(pools.response("700", "31"));
    EXPECT_EQ(pools.response("700", "31")->status, QStringLiteral("DONE"));

    // Deleted at the same moment: gone and remembered as withdrawn, so a
    // live copy arriving later does not bring it back.
    pools.mergeResponses({row(31, "2025-03-01T10:00:00Z", "Y")});
    EXPECT_FALSE(pools.response("700", "31"));
    EXPECT_TRUE(ledger.contains("700", "100", "31"));
    pools.mergeResponses({row(31, "2025-03-01T11:00:00Z")});
    EXPECT_FALSE(pools.response("700", "31"));

    pools.mergeResponses({row(32, "2025-03-01T10:00:00Z", "Y")});
    EXPECT_FALSE(pools.response("700", "32"));
    EXPECT_TRUE(ledger.contains("700", "100", "32"));

    // On disk: the later of two rows of one answer, and never a row older
    // than the pooled copy.
    pools.mergeResponses({row(34, "2025-03-01T12:00:00Z")});
    run(model_box_main::recordBoxResponse({row(33, "2025-03-01T12:00:00Z", "N", "DONE"),
                                           row(33, "2025-03-01T11:00:00Z", "N", "WORKING"),
                                           row(34, "2025-03-01T11:00:00Z", "N", "WORKING")}));
    const auto stored = run(db->queryAllRows(QStringLiteral("korv_boxresponsepool"), QString()));
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0]["responsecode"].dump(), "33");
    EXPECT_EQ(Json::parse(stored[0]["data"].get<std::string>())["status"], "DONE");
}

TEST_F(BoxPoolSyncTest, MyBoxResponseStepsOfTwoGroupsRunOneAfterAnother) {
    model.responses = {serverRow(41, 800, 100, "2025-03-01T10:00:00Z"), serverRow(42, 801, 101, "2025-03-01T10:00:00Z")};
    std::shared_ptr<korv::Completer<korv::Unit>> first;
    QStringList order;
    bool firstDoneWhenSecondAsked = false;
    rest.setAnswer(QStringLiteral("getmyboxallresponsesGzip"), [&](const korvtest::RestCall& c) {
        order << c.text("groupcode");
        if (order.size() == 2) firstDoneWhenSecondAsked = first && first->isCompleted();
        Response r = model.rowsOf(model.responses, c);
        if (order.size() == 1) r.delayBeforeHead = std::chrono::milliseconds(150);
        return r;
    });
    auto step = [](QString group) -> QCoro::Task<korv::Unit> {
        const korv::TaskContext none;
        co_await BoxPoolSync::instance().syncMyBoxResponses(group, QStringLiteral("7"), none);
        co_return korv::Unit{};
    };
    first = korv::startDetached(step(QStringLiteral("100")));
    auto second = korv::startDetached(step(QStringLiteral("101")));
    ASSERT_TRUE(korvtest::waitUntil([&] { return second->isCompleted(); }));
    EXPECT_FALSE(second->hasError());
    EXPECT_EQ(order, (QStringList{"100", "101"}));
    EXPECT_TRUE(firstDoneWhenSecondAsked);
    EXPECT_TRUE(BoxPools::instance().response("800", "41"));
    EXPECT_TRUE(BoxPools::instance().response("801", "42"));
}

// On a LOW line the full reads go group by group (no bulk read); a failing
// cursor read there stops the pass, which is re-armed at most three times
// before it rests.
TEST_F(BoxPoolSyncTest, ALowLineReadsGroupByGroupAndBacksOffAfterThreeRearms) {
    NetworkBudget::resetForTesting();
    NetworkBudget::instance().restoreAttempted = true;
    NetworkBudget::instance().low = true;
    for (int i = 0; i < 200; ++i) {
        model.boxes.push_back(serverBox(10000 + i, 100 + i % 5, i % 2 == 0 ? "PUBLIC" : "PRIVATE", "2025-03-01T10:00:00Z"));
    }
    const BoxPoolSyncResult first = pass();
    EXPECT_TRUE(first.complete);
    EXPECT_EQ(BoxPools::instance().userBoxPool().size(), 200);
    EXPECT_EQ(rest.count(QStringLiteral("getpublicboxbulkGzip")), 0);
    EXPECT_EQ(rest.count(QStringLiteral("getpublicboxGzip")), 5);
    EXPECT_EQ(rest.count(QStringLiteral("getboxGzip")), 5);

    rest.clearCalls();
    model.serverNow = syncAt("2025-03-01T12:30:00Z");
    rest.setStatus(QStringLiteral("getboxGzip"), 500);
    BoxPoolSync& sync = BoxPoolSync::instance();
    const auto before = sync.cursors().confirmedCursor(QStringLiteral("100"), bs::BoxCursorKind::s);
    ASSERT_TRUE(before);
    EXPECT_FALSE(pass().complete);
    // Each run reads and retries once; the first run and three re-arms, then a rest.
    ASSERT_TRUE(korvtest::waitUntil([&] {
        return rest.count(QStringLiteral("getboxGzip")) >= 8 && sync.rearmPolicy().rearms() == 0 &&
               !sync.boxPoolRunsInFlight(QStringLiteral("7"), bs::localDataEpoch());
    }));
    EXPECT_EQ(rest.count(QStringLiteral("getboxGzip")), 8);
    EXPECT_EQ(sync.cursors().confirmedCursor(QStringLiteral("100"), bs::BoxCursorKind::s), before);
    NetworkBudget::resetForTesting();
}

// A box of the user's own that a full read proved to have no answers is
// counted as read by the next complete read of the user's answers, instead
// of being asked for alone once the ten minutes passed.
TEST_F(BoxPoolSyncTest, OwnBoxesProvedEmptyAreNotAskedForAloneAgain) {
    korvtest::TestClock clock;
    BoxPoolSync& sync = BoxPoolSync::instance();
    model.boxes = {serverBox(500, 100, "BOXMESSAGE", "2025-03-01T10:00:00Z")};
    ASSERT_TRUE(pass(QStringLiteral("100")).complete);
    EXPECT_EQ(rest.count(QStringLiteral("getboxresponsesGzip")), 1);
    EXPECT_TRUE(sync.verifiedEmptyBoxes().contains(QStringLiteral("7"), QStringLiteral("500")));

    clock.advance(std::chrono::minutes(11));
    ASSERT_TRUE(pass(QStringLiteral("100")).complete);
    EXPECT_EQ(rest.count(QStringLiteral("getboxresponsesGzip")), 1);
    EXPECT_TRUE(sync.isResponseFresh(QStringLiteral("500"), std::chrono::seconds(600)));

    // An answer arrives with the user's answers: the box is no longer empty.
    model.serverNow = syncAt("2025-03-01T12:30:00Z");
    model.responses = {serverRow(1, 500, 100, "2025-03-01T12:00:00Z")};
    ASSERT_TRUE(pass(QStringLiteral("100")).complete);
    EXPECT_FALSE(sync.verifiedEmptyBoxes().contains(QStringLiteral("7"), QStringLiteral("500")));
    EXPECT_EQ(BoxPools::instance().box(QStringLiteral("500"))->responseList().size(), 1);

    // Another local database does not inherit what this one proved.
    EXPECT_TRUE(sync.verifiedEmptyBoxes().note(QStringLiteral("7"), QStringLiteral("502"), true, false));
    sync.localDbId = []() -> QCoro::Task<std::optional<QString>> { co_return QStringLiteral("db-other"); };
    pass(QStringLiteral("100"));
    EXPECT_FALSE(sync.verifiedEmptyBoxes().contains(QStringLiteral("7"), QStringLiteral("502")));

    // Another user's question starts from an empty set.
    EXPECT_TRUE(sync.verifiedEmptyBoxes().note(QStringLiteral("7"), QStringLiteral("501"), true, false));
    EXPECT_FALSE(sync.verifiedEmptyBoxes().contains(QStringLiteral("8"), QStringLiteral("501")));
    EXPECT_FALSE(sync.verifiedEmptyBoxes().contains(QStringLiteral("7"), QStringLiteral("501")));
}
