// The box client against the loopback server: cursor reads and the box sync
// post, lookups, sending and saving, response writes and approval decisions.
#include <gtest/gtest.h>

#include "common/korv_time_text.h"
#include "lib_data/box_sync/box_sync_session.h"
#include "lib_data/box_sync/response_cancellation_ledger.h"
#include "lib_data/http_helpers/http_box_helper.h"
#include "lib_data/korv_sqlite_db.h"
#include "lib_data/network_budget/network_budget.h"
#include "support/rest_fixture.h"

using korv::Json;
using korv::box_sync::BoxFetchRequestKind;
using korvtest::LogCapture;
using korvtest::Response;
namespace bs = korv::box_sync;

namespace {

Json boxJson(const char* code, const char* type = "BOXMESSAGE") {
    return Json{{"boxcode", code},
                {"groupcode", "100"},
                {"usercode", "7"},
                {"type", type},
                {"title", "T"},
                {"insertdate", "2024-01-01T00:00:00Z"},
                {"moditydate", "2024-01-02T00:00:00Z"}};
}

BoxMain box(const char* code, const char* type = "BOXMESSAGE") { return BoxMain::fromJson(boxJson(code, type)); }

std::shared_ptr<BoxUserResponse> response(const char* rescode, const char* user) {
    return std::make_shared<BoxUserResponse>(
        BoxUserResponse::fromJson(Json{{"rescode", rescode}, {"boxcode", "900"}, {"groupcode", "100"}, {"usercode", user},
                                       {"status", "WORKING"}, {"insertdate", "2024-01-01T00:00:00Z"},
                                       {"moditydate", "2024-01-01T00:00:00Z"}}));
}

Json savedDecision(const Json& sequence, const Json& responses) {
    return Json{{"saved", true}, {"status", "WORKING"}, {"sequence", sequence}, {"responses", responses}};
}

}  // namespace

class BoxClient : public korvtest::RestTest {
protected:
    void SetUp() override {
        RestTest::SetUp();
        helper = std::make_unique<HttpBoxHelper>();
    }
    void TearDown() override {
        helper.reset();
        RestTest::TearDown();
    }
    QStringList storedBoxCodes() {
        QStringList out;
        const auto rows = run(KorvDatabaseHelper::instance().queryAllRows(QStringLiteral("korv_boxpool"), QString()));
        for (const Json& row : rows) out << QString::fromStdString(row.value("boxcode", Json()).dump());
        return out;
    }
    std::unique_ptr<HttpBoxHelper> helper;
};

TEST_F(BoxClient, CursorReadsSendTheirRequestsAndStoreTheRows) {
    EXPECT_FALSE(run(helper->getBoxResult(QStringLiteral("abc"), QStringLiteral("7"), std::nullopt)).ok());
    EXPECT_FALSE(run(helper->getPublicBoxOfGroupResult(QStringLiteral("100"), QStringLiteral("0"), std::nullopt)).ok());
    EXPECT_FALSE(run(helper->getPublicBoxOfGroupBulkResult({}, QStringLiteral("7"), std::nullopt)).ok());
    EXPECT_TRUE(rest.calls(QStringLiteral("getboxGzip")).isEmpty());
    EXPECT_TRUE(rest.calls(QStringLiteral("getpublicboxGzip")).isEmpty());

    // A group code of "0" or empty still asks.
    run(helper->getBoxResult(QStringLiteral("0"), QStringLiteral("7"), std::nullopt));
    EXPECT_EQ(rest.lastCall(QStringLiteral("getboxGzip")).body,
              (Json{{"groupcode", "0"}, {"usercode", "7"}, {"modifydate", ""}}));

    Response answer = Response::json(Json::array({boxJson("901"), boxJson("902", "PRIVATE")}));
    answer.header("Date", "Tue, 02 Jan 2024 12:00:05 GMT");
    rest.enqueue(QStringLiteral("getboxGzip"), answer);
    const auto cursor = korv::parseDateTime(std::string_view("2024-01-01T00:00:00Z"));
    const BoxFetchResult<BoxMain> read = run(helper->getBoxResult(QStringLiteral("100"), QStringLiteral("7"), cursor));
    EXPECT_TRUE(read.ok());
    ASSERT_EQ(read.rows.size(), 2);
    EXPECT_EQ(read.serverDate, korv::parseDateTime(std::string_view("2024-01-02T12:00:05Z")));
    EXPECT_EQ(rest.lastCall(QStringLiteral("getboxGzip")).body["modifydate"], "2024-01-01 09:00:00.000Z");
    EXPECT_TRUE(storedBoxCodes().contains(QStringLiteral("901")));

    // Without a readable date header the rows still count.
    rest.setJson(QStringLiteral("getmyboxallresponsesGzip"), Json::array({Json{{"rescode", "5"}, {"boxcode", "901"}, {"status", "DONE"},
                                                                             {"insertdate", "2024-01-01T00:00:00Z"},
                                                                             {"moditydate", "2024-01-01T00:00:00Z"}}}));
    const auto mine = run(helper->getMyBoxAllResponsesResult(QStringLiteral("100"), QStringLiteral("7"), std::nullopt));
    EXPECT_TRUE(mine.ok());
    EXPECT_FALSE(mine.serverDate.has_value());
    EXPECT_EQ(rest.lastCall(QStringLiteral("getmyboxallresponsesGzip")).body,
              (Json{{"sendercode", "7"}, {"groupcode", "100"}, {"modifydate", ""}}));

    // An answer that is not a list is a bad body, and nothing of it is stored.
    rest.enqueue(QStringLiteral("getreceivedboxesGzip"), Response::json(Json::object()));
    EXPECT_EQ(
        run(helper->getReceivedBoxesResult(QStringLiteral("100"), QStringLiteral("7"), std::nullopt)).status.outcome(),
        korv::rest::Outcome::badBody);
}

TEST_F(BoxClient, AFailedReadStoresNothingOfItsAnswer) {
    rest.setJson(QStringLiteral("getboxGzip"), Json::array({boxJson("901")}));
    ASSERT_TRUE(run(helper->getBoxResult(QStringLiteral("100"), QStringLiteral("7"), std::nullopt)).ok());
    const QStringList before = storedBoxCodes();
    ASSERT_TRUE(before.contains(QStringLiteral("901")));
    Response dropped;
    dropped.closeBeforeHead = true;
    const struct {
        const char* label;
        Response answer;
        korv::rest::Outcome outcome;
    } cases[] = {
        {"server error", Response::json(Json{{"error", "x"}}, 500), korv::rest::Outcome::refused},
        {"dropped connection", dropped, korv::rest::Outcome::noNetwork},
        {"body that is not JSON", Response::text("<html>", 200, "text/html"), korv::rest::Outcome::badBody},
        // A half-read list is no list: the good box before the bad element is not kept either.
        {"one element that is no box", Response::json(Json::array({boxJson("902"), 5})), korv::rest::Outcome::badBody},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        rest.enqueue(QStringLiteral("getboxGzip"), c.answer);
        const auto read = run(helper->getBoxResult(QStringLiteral("100"), QStringLiteral("7"), std::nullopt));
        EXPECT_EQ(read.status.outcome(), c.outcome);
        EXPECT_TRUE(read.rows.isEmpty());
        EXPECT_EQ(storedBoxCodes(), before);
    }
}

TEST_F(BoxClient, FailedReadsAreTalliedAndLogged) {
    auto tally = std::make_shared<bs::BoxFetchTally>();
    const korv::TaskContext context = korv::TaskContext().with(bs::kBoxFetchTallyKey, tally);
    LogCapture log;
    rest.setStatus(QStringLiteral("getreceivedboxesGzip"), 500);
    rest.setStatus(QStringLiteral("getmyboxallresponsesGzip"), 500);
    rest.setStatus(QStringLiteral("getpublicboxbulkGzip"), 500);
    const auto received = run(helper->getReceivedBoxesResult(QStringLiteral("100"), QStringLiteral("7"), std::nullopt, context));
    EXPECT_EQ(received.status, korv::rest::Status::refused(500));
    EXPECT_FALSE(received.noNetwork());
    run(helper->getMyBoxAllResponsesResult(QStringLiteral("100"), QStringLiteral("7"), std::nullopt, context));
    run(helper->getPublicBoxOfGroupBulkResult({QStringLiteral("100"), QStringLiteral("101")}, QStringLiteral("7"),
                                             std::nullopt, context));
    EXPECT_EQ(tally->failures, (QStringList{QStringLiteral("getReceivedBoxes"), QStringLiteral("getPublicBoxOfGroupBulk")}));
    EXPECT_TRUE(log.has(QStringLiteral("ERROR: HttpHelp.getReceivedBoxes() [500] requestBody: {groupcode: 100")));
    EXPECT_TRUE(log.has(QStringLiteral("ERROR: HttpHelp.getMyBoxAllResponses() [500] requestBody:")));
    EXPECT_TRUE(log.has(QStringLiteral("ERROR: HttpHelp.getPublicBoxOfGroupBulk() [500] groupCodes: [100, 101]")));
}

TEST_F(BoxClient, SyncPostTakesTheStallRoadUnlessCapped) {
    rest.setJson(QStringLiteral("getboxGzip"), Json::array({boxJson("903")}));
    auto activity = std::make_shared<bs::BoxFetchActivity>();
    const korv::TaskContext withToken = korv::TaskContext().with(bs::kBoxFetchTokenKey, activity);

    // Capped: the client's plain post, no progress reports.
    std::function<QCoro::Task<BoxFetchResult<BoxMain>>(korv::TaskContext)> read =
        [this](korv::TaskContext c) { return helper->getBoxResult(QStringLiteral("100"), QStringLiteral("7"), std::nullopt, c); };
    EXPECT_TRUE(run(HttpBoxHelper::runBoxSyncWithTotalCap<BoxFetchResult<BoxMain>>(withToken, read)).ok());
    EXPECT_TRUE(activity->inFlight().empty());
    EXPECT_EQ(activity->totalBytes(BoxFetchRequestKind::sent), 0);

    // Lifted inside the cap: the stall road with its progress reports.
    std::function<QCoro::Task<BoxFetchResult<BoxMain>>(korv::TaskContext)> lifted = [read](korv::TaskContext c) {
        return HttpBoxHelper::runBoxSyncWithoutTotalCap<BoxFetchResult<BoxMain>>(c, read);
    };
    EXPECT_TRUE(run(HttpBoxHelper::runBoxSyncWithTotalCap<BoxFetchResult<BoxMain>>(withToken, lifted)).ok());
    EXPECT_GT(activity->totalBytes(BoxFetchRequestKind::sent), 0);
    EXPECT_TRUE(activity->inFlight().empty());
}

TEST_F(BoxClient, AutomaticReadGateAndStaleScope) {
    QStringList labels;
    bs::AutomaticReadGate gate = [&labels](QString label, std::function<QCoro::Task<void>()> work) -> QCoro::Task<void> {
        labels << label;
        co_await work();
    };
    korv::TaskContext context = korv::TaskContext().with(bs::kAutomaticReadGateKey, gate);
    EXPECT_TRUE(run(helper->getBoxResult(QStringLiteral("100"), QStringLiteral("7"), std::nullopt, context)).ok());
    EXPECT_EQ(labels, QStringList{QStringLiteral("boxSignal/sent")});

    // A scope of an earlier epoch: nothing is posted, the error reaches the caller.
    const bs::BoxSyncSession old{QStringLiteral("7"), bs::localDataEpoch()};
    bs::bumpLocalDataEpoch();
    context = context.with(bs::kBoxSyncScopeKey, old);
    rest.clearCalls();
    EXPECT_THROW(run(helper->getBoxResult(QStringLiteral("100"), QStringLiteral("7"), std::nullopt, context)),
                 bs::StaleBoxSyncError);
    EXPECT_EQ(rest.count(QStringLiteral("getboxGzip")), 0);
    // The single-box lookup of a stale task: the check throws before anything is sent.
    EXPECT_THROW(run(helper->_getBoxByCodeAnswered(QStringLiteral("900"), QStringLiteral("100"), QStringLiteral("7"), context)),
                 bs::StaleBoxSyncError);
}

TEST_F(BoxClient, AutomaticRefreshQueuesReadsOnALowLineAndDropsOnesThatWentStaleMeanwhile) {
    NetworkBudget::resetForTesting();
    auto& budget = NetworkBudget::instance();
    for (auto outcome : {NetworkOutcome::timeout, NetworkOutcome::networkError}) {
        budget.recordSample(100, QStringLiteral("getroom"), budget.backgroundEpoch, false, outcome);
    }
    ASSERT_TRUE(budget.isLow());

    const korv::TaskContext outside;
    EXPECT_FALSE(inAutomaticBoxRefresh(outside));
    const auto session = [] { return bs::BoxSyncSession{QStringLiteral("7"), bs::localDataEpoch()}; };
    const korv::TaskContext refresh = asAutomaticBoxRefresh(withBoxSyncSession(outside, session()));
    EXPECT_TRUE(inAutomaticBoxRefresh(refresh));
    EXPECT_TRUE(inBoxChangeRefresh(refresh));
    EXPECT_TRUE(refresh.get<bool>(korv::kBackgroundWorkKey).value_or(false));

    // Another background job holds the line; the lookup waits its turn.
    const korv::SignalPtr release = korv::Signal::create();
    std::function<QCoro::Task<korv::Unit>(korv::TaskContext)> hold = [release](korv::TaskContext) {
        return release->wait();
    };
    auto holder = korv::startDetached(budget.runBackground<korv::Unit>(QStringLiteral("holder"), hold));
    const korv::SignalPtr holdersTurn = budget.backgroundTail;
    auto lookup = korv::startDetached(
        helper->_getBoxByCodeAnswered(QStringLiteral("900"), QStringLiteral("100"), QStringLiteral("7"), refresh));
    // The lookup has taken its place in the line behind the holder.
    ASSERT_TRUE(korvtest::waitUntil([&] { return budget.backgroundTail != holdersTurn; }));
    EXPECT_FALSE(lookup->isCompleted());
    // A flush while it waits: when its turn comes it sends nothing.
    bs::bumpLocalDataEpoch();
    release->complete(korv::Unit{});
    ASSERT_TRUE(korvtest::waitUntil([&] { return lookup->isCompleted() && holder->isCompleted(); }));
    EXPECT_TRUE(lookup->hasError());
    EXPECT_THROW(std::rethrow_exception(std::get<2>(lookup->result())), bs::StaleBoxSyncError);
    EXPECT_EQ(rest.count(QStringLiteral("getboxbycode")), 0);

    // A refresh of the current run is sent.
    rest.setJson(QStringLiteral("getboxbycode"), Json::array({boxJson("900")}));
    const korv::TaskContext current = asAutomaticBoxRefresh(withBoxSyncSession(outside, session()));
    EXPECT_TRUE(
        run(helper->_getBoxByCodeAnswered(QStringLiteral("900"), QStringLiteral("100"), QStringLiteral("7"), current))
            .ok());
    EXPECT_EQ(rest.count(QStringLiteral("getboxbycode")), 1);
    NetworkBudget::resetForTesting();
}

TEST_F(BoxClient, LookupsAndTheirGoneTest) {
    EXPECT_FALSE(HttpBoxHelper::boxGoneFromLookup(std::nullopt));
    EXPECT_TRUE(HttpBoxHelper::boxGoneFromLookup(QList<BoxMain>{}));
    Json deleted = boxJson("900");
    deleted["del_yn"] = "Y";
    EXPECT_TRUE(HttpBoxHelper::boxGoneFromLookup(QList<BoxMain>{BoxMain::fromJson(deleted), box("901")}));
    EXPECT_FALSE(HttpBoxHelper::boxGoneFromLookup(QList<BoxMain>{box("901")}));

    rest.setJson(QStringLiteral("getboxbycode"), Json::array({boxJson("900")}));
    const auto found = run(helper->getBoxByCodeOrUnknown(QStringLiteral("900"), QStringLiteral("100"), QStringLiteral("7")));
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->size(), 1);
    EXPECT_EQ(rest.lastCall(QStringLiteral("getboxbycode")).body,
              (Json{{"groupcode", "100"}, {"usercode", "7"}, {"boxcode", "900"}}));
    // A failure is "unknown", never "gone".
    rest.enqueue(QStringLiteral("getboxbycode"), Response::text("not json"));
    EXPECT_FALSE(run(helper->getBoxByCodeOrUnknown(QStringLiteral("900"), QStringLiteral("100"), QStringLiteral("7"))));
}

TEST_F(BoxClient, BubbleLookupsShareARequestByKind) {
    auto slowly = [] {
        Response r = Response::json(Json::array({boxJson("900")}));
        r.delayBeforeHead = std::chrono::milliseconds(200);
        return r;
    };
    rest.enqueue(QStringLiteral("getboxbycode"), slowly());
    rest.enqueue(QStringLiteral("getboxbycode"), slowly());
    auto lookup = [this](bool background) {
        return korv::startDetached(helper->getBoxByCodeInBackground(QStringLiteral("900"), QStringLiteral("100"),
                                                                   QStringLiteral("7"), background));
    };
    auto a = lookup(false);
    auto b = lookup(false);
    ASSERT_TRUE(korvtest::waitUntil([&] { return a->isCompleted() && b->isCompleted(); }));
    EXPECT_EQ(rest.count(QStringLiteral("getboxbycode")), 1);

    // A foreground lookup does not join a background one.
    rest.clearCalls();
    auto c = lookup(true);
    auto d = lookup(false);
    ASSERT_TRUE(korvtest::waitUntil([&] { return c->isCompleted() && d->isCompleted(); }));
    EXPECT_EQ(rest.count(QStringLiteral("getboxbycode")), 2);
}

TEST_F(BoxClient, SendingAndSavingBoxes) {
    Json withDeadline = boxJson("temporary_boxcode_1");
    withDeadline["scheduledclosedate"] = "2024-03-05T07:08:09.123Z";
    withDeadline["properties"] = R"({"receivers":{"userlist":["8","9","8"]}})";
    // A server without deadline policy version 1 gets nothing.
    rest.enqueue(QStringLiteral("boxdeadlinecapabilities"), Response::json(Json{{"deadlinePolicyVersion", 2}}));
    EXPECT_FALSE(run(helper->setBoxMessage(BoxMain::fromJson(withDeadline), true, QStringList{QStringLiteral("55")})));
    EXPECT_EQ(rest.count(QStringLiteral("setboxmessage")), 0);

    SetBoxMessageOptions options;
    options.chatMessage = QStringLiteral("hi");
    options.attachedHashes = QStringList{QStringLiteral("h1")};
    EXPECT_TRUE(run(helper->setBoxMessage(BoxMain::fromJson(withDeadline), false, QStringList{QStringLiteral("55")}, options)));
    Json sent = rest.lastCall(QStringLiteral("setboxmessage")).body;
    EXPECT_EQ(sent["type"], "BOXMESSAGE");
    EXPECT_EQ(sent["scheduledclosedate"], "2024-03-05T07:08:09.123Z");
    EXPECT_EQ(sent["receivers"], R"(["8","9"])");
    EXPECT_EQ(sent["attachedhashes"], R"(["h1"])");
    for (const char* chatField : {"sendchat", "chatmessage", "targetroomcodes"}) EXPECT_FALSE(sent.contains(chatField));

    run(helper->setBoxMessage(box("900"), true, QStringList{QStringLiteral("55")}, options));
    sent = rest.lastCall(QStringLiteral("setboxmessage")).body;
    EXPECT_EQ(sent["sendchat"], "true");
    EXPECT_EQ(sent["chatmessage"], "hi");
    EXPECT_EQ(sent["chatmsgversion"], "0");
    EXPECT_FALSE(sent.contains("scheduledclosedate"));

    // With form data the own type goes, and only an answer for this box counts.
    SetBoxMessageOptions form;
    form.boxFormData = Json{{"a", 1}};
    rest.enqueue(QStringLiteral("setboxmessage"), Response::json(Json::array({Json{{"code", 5}, {"tempcode", "other"}}})));
    EXPECT_FALSE(run(helper->setBoxMessage(box("900", "FORM_BOXMESSAGE"), false, std::nullopt, form)));
    EXPECT_EQ(rest.lastCall(QStringLiteral("setboxmessage")).body["type"], "FORM_BOXMESSAGE");
    rest.enqueue(QStringLiteral("setboxmessage"), Response::json(Json::array({Json{{"code", "5"}, {"tempcode", "900"}}})));
    EXPECT_TRUE(run(helper->setBoxMessage(box("900", "FORM_BOXMESSAGE"), false, std::nullopt, form)));

    const auto saved = run(helper->saveBox(box("900")));
    ASSERT_TRUE(saved.has_value());
    sent = rest.lastCall(QStringLiteral("savebox")).body;
    EXPECT_EQ(sent["moditydate"], "2024-01-02 00:00:00.000Z");
    EXPECT_FALSE(sent.contains("attachedhashes"));
}

TEST(ResponseContentSave, ClassifiesTheAnswer) {
    using R = ResponseStatusWriteResult;
    const struct {
        int status;
        Json body;
        R result;
    } cases[] = {
        {200, Json::array({Json{{"code", "15"}}}), R::confirmed},
        {200, Json{{"code", "15"}}, R::unconfirmed},
        {200, Json::array({Json{{"code", "15"}}, Json{{"code", "16"}}}), R::unconfirmed},
        {200, Json::array({Json{{"code", "0"}}}), R::unconfirmed},
        {403, Json{{"blocked", true}, {"subreason", "DEADLINE"}}, R::deadlineElapsed},
        {200, Json::array({Json{{"blocked", true}, {"subreason", "OTHER"}}}), R::blocked},
        {500, Json::array({Json{{"code", "15"}}}), R::unconfirmed},
    };
    for (const auto& c : cases) {
        const auto r = ResponseContentSaveResult::fromHttp(c.status, c.body);
        EXPECT_EQ(r.writeResult, c.result) << c.status << " " << c.body.dump();
        EXPECT_EQ(r.savedRecord.has_value(), c.result == R::confirmed);
    }
}

TEST_F(BoxClient, ResponseWritesAndCancellations) {
    BoxUserResponse r = *response("31", "8");
    bs::ResponseCancellationLedger::instance().recordCancellation(r.boxcode, r.groupcode, r.rescode, r.usercode);
    EXPECT_EQ(run(helper->saveBoxResponseResult(r, std::nullopt)).writeResult, ResponseStatusWriteResult::cancelled);
    EXPECT_EQ(rest.count(QStringLiteral("setboxresponse")), 0);
    r.rescode = QStringLiteral("32");
    const auto saved = run(helper->saveBoxResponseResult(r, QStringList{QStringLiteral("h")}, true));
    EXPECT_EQ(saved.writeResult, ResponseStatusWriteResult::confirmed);
    const Json sent = rest.lastCall(QStringLiteral("setboxresponse")).body;
    EXPECT_EQ(sent["forceadd"], "true");
    EXPECT_EQ(sent["attachedhashes"], R"(["h"])");

    const struct {
        Response answer;
        ResponseCancellationResult result;
    } cancels[] = {
        {Response::text("gone", 404), ResponseCancellationResult::unsupported},
        {Response::json(Json{{"reason", "box_closed"}}, 409), ResponseCancellationResult::unavailable},
        {Response::json(Json{{"reason", "last_response"}}, 409), ResponseCancellationResult::lastResponse},
        {Response::json(Json{{"cancelled", false}}), ResponseCancellationResult::uncertain},
        {Response::json(Json{{"cancelled", true}}), ResponseCancellationResult::cancelled},
    };
    for (const auto& c : cancels) {
        rest.enqueue(QStringLiteral("cancelboxresponserequest"), c.answer);
        EXPECT_EQ(run(helper->cancelResponseRequest(QStringLiteral("900"), QStringLiteral("100"), QStringLiteral("31"),
                                                   QStringLiteral("7"))),
                  c.result)
            << c.answer.status;
    }

    run(helper->setBoxNotify(QStringLiteral("900"), QStringLiteral("7"), false));
    EXPECT_EQ(rest.lastCall(QStringLiteral("setboxnotify")).body["notify"], "N");

    const BoxDeadlineResult cleared = run(helper->setBoxDeadline(QStringLiteral("900"), QStringLiteral("100"), std::nullopt));
    EXPECT_TRUE(cleared.success);
    EXPECT_FALSE(cleared.deadline.has_value());
    EXPECT_TRUE(rest.lastCall(QStringLiteral("setboxdeadline")).body["deadline"].is_null());
    rest.enqueue(QStringLiteral("setboxdeadline"), Response::json(Json{{"saved", true}}));
    EXPECT_FALSE(run(helper->setBoxDeadline(QStringLiteral("900"), QStringLiteral("100"), std::nullopt)).success);

    run(helper->updateBox({box("900")}, QStringLiteral("status"), QStringLiteral("CLOSED")));
    EXPECT_EQ(rest.lastCall(QStringLiteral("updatebox")).body,
              Json::array({Json{{"res", Json{{"editor", "7"}, {"boxcode", "900"}, {"groupcode", "100"}, {"usercode", "7"},
                                             {"status", "CLOSED"}}}}}));
}

TEST_F(BoxClient, ApprovalDecisions) {
    auto b = std::make_shared<BoxMain>(box("900"));
    b->approvalSequence = {QStringLiteral("7"), QStringLiteral("UNDEFINED")};
    auto owner = response("31", "7");
    auto actor = response("32", "7");
    const Json responses = Json::array({Json{{"rescode", "31"}, {"usercode", "7"}, {"status", "DONE"}, {"response", Json::array()}},
                                        Json{{"rescode", "32"}, {"usercode", "7"}, {"status", "DONE"},
                                             {"response", Json::array({Json{{"v", 1}}})}}});

    // Reject: no signature, no next approver.
    rest.enqueue(QStringLiteral("commitboxapprovaldecision"), Response::json(Json{{"reason", "decision_conflict"}}, 409));
    auto r = run(helper->commitApprovalDecision(actor, false, b, 1, QStringLiteral("9"), owner, QStringLiteral("sig")));
    EXPECT_EQ(r.reason, QStringLiteral("decision_conflict"));
    EXPECT_EQ(rest.count(QStringLiteral("commitboxapprovaldecision")), 1);
    const Json rejected = rest.lastCall(QStringLiteral("commitboxapprovaldecision")).body;
    EXPECT_EQ(rejected["decision"], "reject");
    EXPECT_TRUE(rejected["signature"].is_null());
    EXPECT_FALSE(rejected.contains("nextUserCode"));

    // A retry answer, then a valid saved one: applied after the second request.
    rest.clearCalls();
    rest.enqueue(QStringLiteral("commitboxapprovaldecision"), Response::json(Json{{"reason", "retry"}}));
    rest.enqueue(QStringLiteral("commitboxapprovaldecision"),
                 Response::json(savedDecision(Json::array({"7", "12"}), responses)));
    r = run(helper->commitApprovalDecision(actor, true, b, 1, std::nullopt, owner, QStringLiteral("sig")));
    EXPECT_TRUE(r.success);
    const auto calls = rest.calls(QStringLiteral("commitboxapprovaldecision"));
    ASSERT_EQ(calls.size(), 2);
    EXPECT_EQ(calls[0].request.body, calls[1].request.body);
    EXPECT_FALSE(calls[0].body.contains("nextUserCode"));
    EXPECT_EQ(b->approvalSequence, (QStringList{QStringLiteral("7"), QStringLiteral("12")}));
    EXPECT_EQ(b->status, QStringLiteral("WORKING"));
    EXPECT_EQ(actor->response.size(), 1u);

    // A saved answer that changes a fixed slot is not believed and leaves the box as it was.
    rest.clearCalls();
    rest.setJson(QStringLiteral("commitboxapprovaldecision"), savedDecision(Json::array({"8", "12"}), responses));
    r = run(helper->commitApprovalDecision(actor, true, b, 2, std::nullopt, owner, QStringLiteral("sig")));
    EXPECT_EQ(r.reason, QStringLiteral("unconfirmed"));
    EXPECT_EQ(rest.count(QStringLiteral("commitboxapprovaldecision")), 2);
    EXPECT_EQ(b->approvalSequence, (QStringList{QStringLiteral("7"), QStringLiteral("12")}));

    for (const Json& answer : {Json{{"resumed", true}, {"pendingCount", -1}}, Json{{"resumed", true}, {"pendingCount", "3"}}}) {
        rest.enqueue(QStringLiteral("resumeboxapprovaldelivery"), Response::json(answer));
        EXPECT_FALSE(run(helper->resumeApprovalDelivery(*b)).has_value());
    }
    EXPECT_EQ(run(helper->resumeApprovalDelivery(*b)), 0);
}
