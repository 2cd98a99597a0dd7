// Writes of one member's answer against the loopback server: status writes
// queued per answer, the submission date kept pending until the server's
// row confirms it, withdrawals arriving mid-request, sketch deletions put
// back on refusal, comments and further answer requests.
#include <gtest/gtest.h>

#include "common/korv_time_text.h"
#include "lib_data/box_sync/box_fetch.h"
#include "lib_data/box_sync/response_cancellation_ledger.h"
#include "lib_data/file_cache_manager.h"
#include "lib_data/transfer_helper_box.h"
#include "lib_data/korv_sqlite_db.h"
#include "support/rest_fixture.h"
#include "support/temp_dir.h"
#include "views/desktop_main/box/models/box_pool_sync.h"
#include "views/desktop_main/box/models/box_pools.h"
#include "views/desktop_main/box/models/box_response_writes.h"
#include "views/desktop_main/box/models/box_updates.h"

using korv::Json;
using korvtest::Response;
namespace rw = box_response_writes;
using WR = ResponseStatusWriteResult;

namespace {

korv::TimePoint at(const char* text) { return *korv::parseDateTime(std::string_view(text)); }

const Json kConfirmed = Json::array({Json{{"result", Json{{"affectedRows", 1}}}}, Json::object()});

Json boxJson(const char* boxcode, const char* deadline = nullptr) {
    Json j{{"boxcode", boxcode},  {"groupcode", "100"},
           {"usercode", "7"},     {"type", "BOXMESSAGE"},
           {"title", "Field trip"}, {"status", "OPEN"},
           {"insertdate", "2025-01-01T00:00:00Z"}, {"moditydate", "2025-03-01T10:00:00Z"}};
    j["properties"] = R"({"receivers":{"groupcode":"100","userlist":["8","9"],"roomlist":[]},)"
                      R"("approvalsequence":{"hasapproval":true,"approvalseq":["9","UNDEFINED","10"],"forwardseq":["11"]}})";
    if (deadline) j["scheduledclosedate"] = deadline;
    return j;
}

Json responseJson(const char* boxcode, const char* rescode, const char* status, const char* responded = nullptr) {
    Json j{{"rescode", rescode}, {"groupcode", "100"},  {"sendercode", "7"},
           {"boxcode", boxcode}, {"usercode", "8"},     {"status", status},
           {"insertdate", "2025-01-01T00:00:00Z"},      {"moditydate", "2025-03-01T10:00:00Z"}};
    if (responded) j["responsedate"] = responded;
    return j;
}

}  // namespace

class ResponseWritesTest : public korvtest::RestTest {
protected:
    void SetUp() override {
        RestTest::SetUp();
        // Field updates of boxes sync the pool afterwards: a database and
        // group list of the test's own.
        db = std::make_unique<KorvDatabaseHelper>(dir.file(QStringLiteral("db")));
        KORV_INTERFACE_PROVIDER::instance().setDatabaseHelper(db.get());
        BoxPoolSync& sync = BoxPoolSync::instance();
        saved = {sync.userGroupCodes, sync.networkUsable, sync.localDbId};
        sync.resetForLogout();
        sync.userGroupCodes = [] { return QStringList{"100"}; };
        sync.networkUsable = [] { return true; };
        sync.localDbId = []() -> QCoro::Task<std::optional<QString>> { co_return QStringLiteral("db-writes"); };
        original = box_updates::signalSender();
        box_updates::signalSender() = [this](QStringList to, Json data) -> QCoro::Task<void> {
            sent.append({to, data});
            co_return;
        };
    }
    void TearDown() override {
        box_updates::signalSender() = original;
        BoxPools::instance().clear();
        BoxPoolSync& sync = BoxPoolSync::instance();
        sync.resetForLogout();
        std::tie(sync.userGroupCodes, sync.networkUsable, sync.localDbId) = saved;
        KORV_INTERFACE_PROVIDER::instance().setDatabaseHelper(nullptr);
        db.reset();
        RestTest::TearDown();
    }
    BoxPtr pooledBox(const char* boxcode, const char* deadline = nullptr) {
        return BoxPools::instance().addUserBoxPool(BoxMain::fromJson(boxJson(boxcode, deadline)));
    }
    static BoxResponsePtr response(const Json& j) { return std::make_shared<BoxUserResponse>(BoxUserResponse::fromJson(j)); }
    QStringList sentStatuses() const {
        QStringList out;
        for (const korvtest::RestCall& c : rest.calls(QStringLiteral("updateuserboxresponses"))) {
            out << QString::fromStdString(c.body[0]["res"]["status"].get<std::string>());
        }
        return out;
    }

    korvtest::TempDir dir;
    std::unique_ptr<KorvDatabaseHelper> db;
    std::tuple<std::function<QStringList()>, std::function<bool()>, std::function<QCoro::Task<std::optional<QString>>()>> saved;
    box_updates::SignalSender original;
    QList<std::pair<QStringList, Json>> sent;
};

TEST(ResponseWriteAnswers, ConfirmOnlyRowsTheServerChanged) {
    const struct {
        const char* answer;
        bool confirmed;
        WR result;
        std::optional<QString> reason;
    } cases[] = {
        {R"([{"result":{"affectedRows":1}},{}])", true, WR::confirmed, std::nullopt},
        {R"({"result":{"affectedRows":2}})", true, WR::confirmed, std::nullopt},
        {R"({"result":{"affectedRows":0}})", false, WR::unconfirmed, std::nullopt},
        {R"({"result":{"affectedRows":"1"}})", false, WR::unconfirmed, std::nullopt},
        {R"([{"result":{"affectedRows":1}}])", false, WR::unconfirmed, std::nullopt},
        {R"({"blocked":true,"subreason":"DEADLINE","reason":"CLOSED","result":{"affectedRows":1}})", false,
         WR::deadlineElapsed, QStringLiteral("CLOSED")},
        {R"([{"blocked":true,"reason":"LOCKED"},{}])", false, WR::blocked, QStringLiteral("LOCKED")},
        {R"({"blocked":true})", false, WR::blocked, QStringLiteral("UNKNOWN")},
        {R"([])", false, WR::unconfirmed, std::nullopt},
        {R"("ok")", false, WR::unconfirmed, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        const std::optional<Json> answer = Json::parse(c.answer);
        EXPECT_EQ(rw::responseWriteConfirmed(answer), c.confirmed);
        EXPECT_EQ(rw::responseStatusWriteResult(answer), c.result);
        EXPECT_EQ(rw::blockedReason(answer), c.reason);
    }
    EXPECT_EQ(rw::responseStatusWriteResult(std::nullopt), WR::unconfirmed);
}

TEST(ResponseWriteAnswers, SubmissionDatesAreTakenOnlyWhenLaterThanThePendingFloor) {
    const auto floor = at("2025-03-01T09:00:00.000001Z");
    const struct {
        const char* name;
        const char* ownStatus;
        const char* rowStatus;
        std::optional<korv::TimePoint> rowDate;
        std::optional<korv::TimePoint> ownDate;
        bool fromRefresh;
        bool taken;
    } cases[] = {
        {"later than the floor", "DONE", "DONE", at("2025-03-01T09:00:00.000002Z"), std::nullopt, false, true},
        {"the floor itself from a sync row", "DONE", "DONE", floor, std::nullopt, false, false},
        {"the floor itself from the refresh", "DONE", "APPROVED", floor, std::nullopt, true, true},
        {"earlier than the floor", "DONE", "DONE", at("2025-03-01T08:00:00Z"), std::nullopt, true, false},
        {"own status still open", "WORKING", "DONE", at("2025-03-01T10:00:00Z"), std::nullopt, true, false},
        {"row without a date", "DONE", "DONE", std::nullopt, std::nullopt, true, false},
        {"earlier than the own date", "DONE", "DONE", at("2025-03-01T10:00:00Z"), at("2025-03-01T11:00:00Z"), true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BoxUserResponse own = BoxUserResponse::fromJson(responseJson("1", "2", c.ownStatus));
        own.submissionDateFloor = floor;
        own.responsedate = c.ownDate;
        BoxUserResponse row = BoxUserResponse::fromJson(responseJson("1", "2", c.rowStatus));
        row.responsedate = c.rowDate;
        EXPECT_EQ(rw::applySubmissionDateFrom(own, row, c.fromRefresh), c.taken);
        EXPECT_EQ(own.responsedate, c.taken ? c.rowDate : c.ownDate);
    }
    BoxUserResponse own = BoxUserResponse::fromJson(responseJson("1", "2", "DONE"));
    BoxUserResponse other = BoxUserResponse::fromJson(responseJson("1", "3", "DONE", "2025-03-01T10:00:00Z"));
    EXPECT_FALSE(rw::applySubmissionDateFrom(own, other, true));
}

TEST_F(ResponseWritesTest, StatusWritesOfOneAnswerRunOneAtATimeInCallOrder) {
    auto r = response(responseJson("500", "61", "OPEN"));
    std::shared_ptr<korv::Completer<WR>> first;
    bool firstDoneWhenSecondArrived = false;
    int seen = 0;
    rest.setAnswer(QStringLiteral("updateuserboxresponses"), [&](const korvtest::RestCall&) {
        if (++seen == 1) {
            Response failed = Response::json(Json::object());
            failed.status = 500;
            failed.delayBeforeHead = std::chrono::milliseconds(150);
            return failed;
        }
        firstDoneWhenSecondArrived = first && first->isCompleted();
        return Response::json(kConfirmed);
    });
    first = korv::startDetached(rw::updateStatusCode(r, QStringLiteral("READ")));
    auto second = korv::startDetached(rw::updateStatusCode(r, QStringLiteral("WORKING")));
    EXPECT_TRUE(rw::ResponseStatusWriteQueue::instance().busy(rw::queueKey(*r)));
    ASSERT_TRUE(korvtest::waitUntil([&] { return second->isCompleted(); }));
    EXPECT_TRUE(firstDoneWhenSecondArrived);
    EXPECT_EQ(std::get<1>(first->result()), WR::unconfirmed);
    EXPECT_EQ(std::get<1>(second->result()), WR::confirmed);
    EXPECT_EQ(sentStatuses(), (QStringList{"READ", "WORKING"}));
    EXPECT_EQ(r->status, QStringLiteral("WORKING"));
    EXPECT_EQ(r->statusWriteGeneration, 1);
    EXPECT_FALSE(rw::ResponseStatusWriteQueue::instance().busy(rw::queueKey(*r)));
    // Without a pooled box nothing is announced.
    EXPECT_TRUE(sent.isEmpty());

    const struct {
        const char* answer;
        WR result;
    } refusals[] = {{R"({"blocked":true,"subreason":"DEADLINE"})", WR::deadlineElapsed}, {R"({"blocked":true})", WR::blocked}};
    for (const auto& c : refusals) {
        rest.setJson(QStringLiteral("updateuserboxresponses"), Json::parse(c.answer));
        EXPECT_EQ(run(rw::updateStatusCode(r, QStringLiteral("DONE"))), c.result);
        EXPECT_EQ(r->status, QStringLiteral("WORKING"));
    }
}

TEST_F(ResponseWritesTest, ASubmissionWaitsForTheServersDateAndTellsTheOwner) {
    const BoxPtr box = pooledBox("501");
    auto r = response(responseJson("501", "62", "WORKING", "2025-03-01T09:00:00Z"));
    rest.setJson(QStringLiteral("updateuserboxresponses"), kConfirmed);
    bool pendingWhenAsked = false;
    rest.setAnswer(QStringLiteral("getboxresponsesGzip"), [&](const korvtest::RestCall& c) {
        pendingWhenAsked = !r->responsedate && r->submissionDateFloor == at("2025-03-01T09:00:00Z") &&
                           !c.text("modifydate").isEmpty() && c.text("usercode") == QStringLiteral("8");
        Json stale = responseJson("501", "62", "DONE", "2025-03-01T08:00:00Z");
        Json fresh = responseJson("501", "62", "DONE", "2025-03-01T12:30:00.123456Z");
        Response answer = Response::json(Json::array({stale, fresh}));
        answer.gzip = true;
        return answer;
    });

    EXPECT_EQ(run(rw::updateStatusCode(r, QStringLiteral("DONE"))), WR::confirmed);
    EXPECT_EQ(r->status, QStringLiteral("DONE"));
    ASSERT_TRUE(korvtest::waitUntil([&] { return r->responsedate.has_value(); }));
    EXPECT_TRUE(pendingWhenAsked);
    EXPECT_EQ(*r->responsedate, at("2025-03-01T12:30:00.123456Z"));

    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent[0].first, (QStringList{"8", "9", "7"}));
    EXPECT_EQ(sent[0].second.dump(), R"({"method":"STATUS","status":"DONE"})");
    EXPECT_EQ(sent[1].first, QStringList{"7"});
    EXPECT_EQ(sent[1].second.dump(),
              R"({"method":"RESPONSE_SUBMITTED","status":"DONE","boxcode":"501","boxowner":"7","submitter":"8",)"
              R"("submittername":")" + KORV_INTERFACE_PROVIDER::instance().loginUserInfo().userName.toStdString() +
                  R"(","boxtitle":"Field trip","groupcode":"100","responsecode":"62"})");
    EXPECT_EQ(box->receivers.userCodeList, (QStringList{"8", "9"}));
}

TEST_F(ResponseWritesTest, AWithdrawnAnswerIsNeverChangedLocally) {
    pooledBox("502");
    auto& ledger = korv::box_sync::ResponseCancellationLedger::instance();
    auto r = response(responseJson("502", "63", "OPEN"));
    // Withdrawn while the request is on its way: the server changed, the record does not.
    rest.setAnswer(QStringLiteral("updateuserboxresponses"), [&](const korvtest::RestCall&) {
        ledger.recordCancellation(QStringLiteral("502"), QStringLiteral("100"), QStringLiteral("63"), QStringLiteral("7"));
        return Response::json(kConfirmed);
    });
    EXPECT_EQ(run(rw::updateStatusCode(r, QStringLiteral("WORKING"))), WR::cancelled);
    EXPECT_EQ(r->status, QStringLiteral("OPEN"));
    EXPECT_EQ(r->statusWriteGeneration, 0);

    // Already withdrawn: nothing is sent at all.
    const int before = rest.count(QStringLiteral("updateuserboxresponses"));
    EXPECT_EQ(run(rw::updateStatusCode(r, QStringLiteral("DONE"))), WR::cancelled);
    EXPECT_EQ(run(rw::updateSketch(r, Json::array())), QStringLiteral("CANCELLED"));
    EXPECT_FALSE(run(box_updates::updateTComment(r, QStringLiteral("좋아요"))));
    EXPECT_EQ(rest.count(QStringLiteral("updateuserboxresponses")), before);
    EXPECT_TRUE(sent.isEmpty());
}

TEST_F(ResponseWritesTest, DeletingASketchDropsEmptiedEntriesAndARefusalPutsThemBack) {
    pooledBox("503");
    auto r = response(responseJson("503", "64", "DONE"));
    r->sketch = Json::parse(R"([{"usercode":"8","content_data":[{"filename":"a.png","pageindex":0}]},)"
                            R"({"usercode":8,"content_data":[{"filename":"a.png","pageindex":1},{"filename":"b.png","pageindex":1}]},)"
                            R"({"usercode":"9","content_data":[{"filename":"a.png","pageindex":0}]}])");
    const Json before = r->sketch;

    rest.setJson(QStringLiteral("updateuserboxresponses"), Json::parse(R"([{"blocked":true,"reason":"LOCKED"},{}])"));
    EXPECT_EQ(run(rw::deleteSketchByFilename(r, QStringLiteral("a.png"), QStringLiteral("8"))), QStringLiteral("LOCKED"));
    EXPECT_EQ(r->sketch, before);
    rest.setStatus(QStringLiteral("updateuserboxresponses"), 500);
    EXPECT_EQ(run(rw::deleteSketchByFilename(r, QStringLiteral("a.png"), QStringLiteral("8"))), QStringLiteral("UNCONFIRMED"));
    EXPECT_EQ(r->sketch, before);
    EXPECT_TRUE(sent.isEmpty());

    rest.setJson(QStringLiteral("updateuserboxresponses"), kConfirmed);
    EXPECT_EQ(run(rw::deleteSketchByFilename(r, QStringLiteral("a.png"), QStringLiteral("8"))), std::nullopt);
    const Json left = Json::parse(R"([{"usercode":8,"content_data":[{"filename":"b.png","pageindex":1}]},)"
                                  R"({"usercode":"9","content_data":[{"filename":"a.png","pageindex":0}]}])");
    EXPECT_EQ(r->sketch, left);
    EXPECT_EQ(rest.lastCall(QStringLiteral("updateuserboxresponses")).body[0]["res"]["sketch"], left.dump());
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].second["method"], "UPDATE");
    EXPECT_EQ(sent[0].second["sketch"], left.dump());

    // Past the box's deadline nothing is sent.
    pooledBox("504", "2020-01-01T00:00:00Z");
    auto closed = response(responseJson("504", "65", "DONE"));
    closed->sketch = before;
    const int requests = rest.count(QStringLiteral("updateuserboxresponses"));
    EXPECT_EQ(run(rw::deleteSketchByFilename(closed, QStringLiteral("a.png"), QStringLiteral("8"))), QStringLiteral("CLOSED"));
    EXPECT_EQ(closed->sketch, before);
    EXPECT_FALSE(run(box_updates::updateTComment(closed, QStringLiteral("늦었어요"))));
    EXPECT_TRUE(closed->tcomment.isEmpty());
    EXPECT_EQ(rest.count(QStringLiteral("updateuserboxresponses")), requests);
}

TEST_F(ResponseWritesTest, ARefusedCommentIsNotShownAsSet) {
    auto r = response(responseJson("505", "66", "DONE"));
    rest.setJson(QStringLiteral("updateuserboxresponses"), Json::parse(R"({"blocked":true,"reason":"CLOSED"})"));
    EXPECT_FALSE(run(box_updates::updateTComment(r, QStringLiteral("잘했어요"))));
    EXPECT_TRUE(r->tcomment.isEmpty());
}

TEST_F(ResponseWritesTest, AFurtherRequestIsAnnouncedToEveryoneConcernedWithoutTouchingTheBox) {
    const BoxPtr box = pooledBox("506");
    rest.setJson(QStringLiteral("setboxresponse"), Json::array({Json{{"code", 7701}}}));
    const std::optional<Json> answer = run(rw::addBoxResponse(QStringLiteral("100"), QStringLiteral("506"), QStringLiteral("12"), true));
    ASSERT_TRUE(answer);
    const korvtest::RestCall call = rest.lastCall(QStringLiteral("setboxresponse"));
    EXPECT_TRUE(call.text("rescode").contains(QRegularExpression(QStringLiteral("^temporary_boxcode_\\d{5}$"))));
    EXPECT_EQ(call.text("usercode"), QStringLiteral("12"));
    EXPECT_EQ(call.text("forceadd"), QStringLiteral("true"));
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].first, (QStringList{"8", "9", "7", "12", "10", "11"}));
    EXPECT_EQ(sent[0].second.dump(), R"({"method":"STATUS","boxcode":"506","groupcode":"100","responscode":"7701","status":"OPEN"})");
    EXPECT_EQ(box->receivers.userCodeList, (QStringList{"8", "9"}));

    rest.setJson(QStringLiteral("setboxresponse"), Json::array({Json{{"code", 0}}}));
    EXPECT_FALSE(run(rw::addBoxResponse(QStringLiteral("100"), QStringLiteral("506"), QStringLiteral("12"))));
    EXPECT_EQ(sent.size(), 1);

    // A saved answer set is announced with the saved row's code; an unproven save is not.
    auto r = response(responseJson("506", "67", "WORKING"));
    const Json entries = Json::parse(R"([{"contentid":"q1","value":"yes"}])");
    rest.setJson(QStringLiteral("setboxresponse"), Json::array({Json{{"code", "67"}}}));
    EXPECT_EQ(run(rw::saveBoxResponseResult(r, entries)).writeResult, WR::confirmed);
    EXPECT_EQ(rest.lastCall(QStringLiteral("setboxresponse")).text("response"), QString::fromStdString(entries.dump()));
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent[1].first, (QStringList{"8", "9", "7"}));
    EXPECT_EQ(sent[1].second["responscode"], "67");
    rest.setStatus(QStringLiteral("setboxresponse"), 500);
    EXPECT_EQ(run(rw::saveBoxResponseResult(r, entries)).writeResult, WR::unconfirmed);
    EXPECT_EQ(sent.size(), 2);
}

TEST_F(ResponseWritesTest, ADeletedBoxTakesItsBackgroundFileOnlyWhenNoLiveBoxSharesIt) {
    auto& cache = korv::KorvFileCacheManager::instance();
    auto withCanvas = [this](const char* code, const char* hash) {
        Json j = boxJson(code);
        j["canvas"] = Json{{"hashcode", hash}, {"filename", "a.pdf"}};
        return BoxPools::instance().addUserBoxPool(BoxMain::fromJson(j));
    };
    const QString sharedUrl = transfer_helper::boxCanvasDownloadUrl(QStringLiteral("h-shared"));
    const QString ownUrl = transfer_helper::boxCanvasDownloadUrl(QStringLiteral("h-own"));
    cache.putFile(sharedUrl, QByteArrayLiteral("%PDF shared"));
    cache.putFile(ownUrl, QByteArrayLiteral("%PDF own"));
    const BoxPtr first = withCanvas("510", "h-shared");
    withCanvas("511", "h-shared");
    const BoxPtr own = withCanvas("512", "h-own");

    rest.setStatus(QStringLiteral("updatebox"), 500);
    EXPECT_FALSE(run(box_updates::updateDel_yn(own)));
    EXPECT_EQ(own->del_yn, QStringLiteral("N"));

    rest.setJson(QStringLiteral("updatebox"), Json::object());
    EXPECT_TRUE(run(box_updates::updateDel_yn(own)));
    EXPECT_TRUE(korvtest::waitUntil([&] { return !cache.getFileFromCache(ownUrl); }));
    EXPECT_TRUE(run(box_updates::updateDel_yn(first)));
    EXPECT_EQ(sent.last().second["method"], "DEL_YN");
    // The other box still shows the shared file: it stays.
    EXPECT_TRUE(cache.getFileFromCache(sharedUrl).has_value());
    cache.removeFile(sharedUrl);
}

TEST_F(ResponseWritesTest, AStatusConfirmedAfterALogoutChangesNothingHere) {
    pooledBox("507");
    auto r = response(responseJson("507", "68", "WORKING", "2025-03-01T09:00:00Z"));
    rest.setAnswer(QStringLiteral("updateuserboxresponses"), [](const korvtest::RestCall&) {
        korv::box_sync::bumpLocalDataEpoch();
        return Response::json(kConfirmed);
    });
    EXPECT_EQ(run(rw::updateStatusCode(r, QStringLiteral("DONE"))), WR::unconfirmed);
    EXPECT_EQ(r->status, QStringLiteral("WORKING"));
    EXPECT_TRUE(r->responsedate.has_value());
    EXPECT_EQ(rest.count(QStringLiteral("getboxresponsesGzip")), 0);
    EXPECT_TRUE(sent.isEmpty());
}
