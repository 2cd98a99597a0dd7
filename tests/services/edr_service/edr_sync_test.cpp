// The record pools loaded from the local tables and brought up to date from
// the loopback record server.
#include "services/edr_service/edr_fixture.h"

#include "lib_data/box_sync/local_data_epoch.h"
#include "platform/async.h"
#include "support/log_capture.h"
#include "services/edr_service/edr_record_sink.h"
#include "services/edr_service/edr_permission_utils.h"
#include "support/test_clock.h"

using korv::Json;
using namespace std::chrono_literals;

namespace korvtest {
namespace {

class EdrSyncTest : public EdrTest {
protected:
    // Document 5 of user 7: two tabs, sections, activities, texts, a final and an enrolled student.
    void seedDocument() {
        store.seed("main", Json{{"no", "5"}, {"groupcode", "100"}, {"usercode", "7"}, {"edrtitle", "2반"}});
        store.seed("tab", Json{{"no", "9"}, {"edrcode", "5"}, {"tabtitle", "자율"}, {"limits", 500}, {"tags", ""}});
        store.seed("tab", Json{{"no", "10"}, {"edrcode", "5"}, {"tabtitle", "진로"}, {"limits", 500}, {"tags", ""}});
        store.seed("tab", Json{{"no", "11"}, {"edrcode", "5"}, {"tabtitle", "지운 탭"}, {"del_yn", "Y"}});
        store.seed("section", Json{{"no", "31"}, {"tabcode", "9"}, {"sectiontitle", "A"}, {"displayorder", 1}});
        store.seed("section", Json{{"no", "32"}, {"tabcode", "10"}, {"sectiontitle", "B"}, {"displayorder", 1}});
        store.seed("activity", Json{{"no", "41"}, {"sectioncode", "31"}, {"activitytitle", "실험"}, {"boxcodes", "[]"}});
        store.seed("content", Json{{"no", "51"}, {"activitycode", "41"}, {"studentusercode", "1002"},
                                   {"writerusercode", "7"}, {"content", "성실함"}, {"displayorder", 1}});
        store.seed("final", Json{{"no", "61"}, {"edrcode", "5"}, {"sectioncode", "31"}, {"studentusercode", "1002"}});
        store.seed("user", Json{{"no", "71"}, {"edrcode", "5"}, {"groupcode", "100"}, {"usercode", "1002"},
                                {"usertype", "2"}});
    }
    static QStringList codes(const auto& pool) {
        QStringList out;
        for (const auto& r : pool) out << r.no;
        std::sort(out.begin(), out.end());
        return out;
    }
    static QStringList liveCodes(const QList<Json>& records) {
        QStringList out;
        for (const Json& r : records) out << QString::fromStdString(r.at("no").get<std::string>());
        std::sort(out.begin(), out.end());
        return out;
    }
};

TEST_F(EdrSyncTest, OpeningADocumentFetchesEveryLevelInOrderAndMatchesTheServer) {
    seedDocument();
    EXPECT_TRUE(run(openEdrDocument(QStringLiteral("5"))).ok);

    EXPECT_TRUE(EdrMainProvider::instance().isEdrAllDataReady());
    EXPECT_TRUE(EnterEdrTimeProvider::instance().enterTime.has_value());
    EXPECT_EQ(codes(EdrTabProvider::instance().edrTabPool()), liveCodes(store.live("tab")));
    EXPECT_EQ(codes(EdrSectionProvider::instance().edrSectionPool()), liveCodes(store.live("section")));
    EXPECT_EQ(codes(EdrActivityProvider::instance().edrActivityPool()), liveCodes(store.live("activity")));
    EXPECT_EQ(codes(EdrActivityContentProvider::instance().edrActivityContentPool()), liveCodes(store.live("content")));
    EXPECT_EQ(codes(EdrFinalProvider::instance().edrFinalPool()), liveCodes(store.live("final")));
    EXPECT_EQ(codes(EdrUserProvider::instance().edrUserPool()), liveCodes(store.live("user")));
    // A first sync asks for everything; the deleted tab is kept in the table only.
    EXPECT_EQ(rest.lastCall("api/edr/getedrtab").body.dump(), R"({"edrcode":"5"})");
    EXPECT_EQ(tableRows("korv_edrtabpool").size(), 3u);
    // Each level asks for the codes the level above left (tabs newest first), in one text.
    EXPECT_EQ(rest.lastCall("api/edr/getedrsection").body.dump(), R"({"tabcodes":"10,9"})");
    EXPECT_EQ(rest.lastCall("api/edr/getedractivity").body.dump(), R"({"sectioncodes":"31,32"})");
    EXPECT_EQ(rest.lastCall("api/edr/getedractivitycontent").body.dump(), R"({"activitycodes":"41"})");
}

TEST_F(EdrSyncTest, AStageThatFailsLeavesTheDocumentNotReadyWithAFailure) {
    seedDocument();
    rest.enqueue(QStringLiteral("api/edr/getedrsection"), Response::json(Json{{"error", "db"}}, 500));
    const EdrOpenResult refused = run(openEdrDocument(QStringLiteral("5")));
    EXPECT_FALSE(refused.ok);
    EXPECT_TRUE(refused.problem.contains(QStringLiteral("500")));
    EXPECT_FALSE(EdrMainProvider::instance().isEdrAllDataReady());
    EXPECT_EQ(rest.count(QStringLiteral("api/edr/getedractivity")), 0);

    closeEdrDocumentPools();
    rest.enqueue(QStringLiteral("api/edr/getedrfinal"), Response::html("<html>maintenance</html>"));
    EXPECT_FALSE(run(openEdrDocument(QStringLiteral("5"))).ok);
    EXPECT_FALSE(EdrMainProvider::instance().isEdrAllDataReady());
    EXPECT_EQ(EdrMainProvider::instance().currentEdrDocumentCode(), QStringLiteral("5"));

    // Closing empties the document's pools; opening again succeeds.
    closeEdrDocumentPools();
    EXPECT_FALSE(EdrMainProvider::instance().currentEdrDocumentCode().has_value());
    EXPECT_TRUE(EdrTabProvider::instance().edrTabPool().isEmpty());
    EXPECT_TRUE(run(openEdrDocument(QStringLiteral("5"))).ok);
}

TEST_F(EdrSyncTest, AReopenedDocumentAsksOnlyForWhatChangedSinceItsNewestRecord) {
    seedDocument();
    run(openEdrDocument(QStringLiteral("5")));
    const QString newest = QString::fromStdString(store.find("tab", "10")->at("modifydate").get<std::string>());
    closeEdrDocumentPools();
    store.change("tab", "9", Json{{"tabtitle", "자율활동"}});
    store.remove("tab", "10");

    const QList<EdrTab> changed = run(updateEdrTabPool(QStringLiteral("5")));
    EXPECT_EQ(rest.lastCall("api/edr/getedrtab").text("modifydate"), newest);
    // Tab 10 (the watermark itself, now deleted), tab 9 and the deleted tab 11 stamped after it.
    EXPECT_EQ(changed.size(), 3);
    EXPECT_EQ(codes(EdrTabProvider::instance().edrTabPool()), QStringList{QStringLiteral("9")});
    EXPECT_EQ(EdrTabProvider::instance().getTabInfo(QStringLiteral("9"))->tabtitle, QStringLiteral("자율활동"));
}

TEST_F(EdrSyncTest, ParentsSeenForTheFirstTimeAreFetchedInFull) {
    seedDocument();
    run(openEdrDocument(QStringLiteral("5")));
    // Another teacher adds a tab with an older-dated section.
    store.seed("tab", Json{{"no", "12"}, {"edrcode", "5"}, {"tabtitle", "새 탭"}, {"tags", ""}});
    store.seed("section", Json{{"no", "33"}, {"tabcode", "12"}, {"sectiontitle", "C"}, {"displayorder", 1},
                               {"modifydate", "2020-01-01T00:00:00.000"}});
    rest.clearCalls();
    run(updateEdrTabPool(QStringLiteral("5")));
    run(updateEdrSectionPool(EdrTabProvider::instance().getTabCodeList()));

    const QList<RestCall> calls = rest.calls("api/edr/getedrsection");
    ASSERT_EQ(calls.size(), 2);
    EXPECT_FALSE(calls[0].text("modifydate").isEmpty());
    EXPECT_EQ(calls[1].body.dump(), R"({"tabcodes":"12"})");
    EXPECT_TRUE(EdrSectionProvider::instance().getSectionInfo(QStringLiteral("33")).has_value());
}

TEST_F(EdrSyncTest, AnUnreadableLocalRowIsSkippedAndTheNextFetchAsksForEverything) {
    seedDocument();
    run(openEdrDocument(QStringLiteral("5")));
    closeEdrDocumentPools();
    EdrDatabaseHelper::Rows bad{Json{{"edrtabcode", "10"}, {"data", "{not json"}}};
    run(db->insertBatchInChunks(QStringLiteral("korv_edrtabpool"), QStringLiteral("edrtabcode"), bad, QString()));
    rest.clearCalls();

    run(initEdrTabPoolFromLocalDB(QStringLiteral("5")));
    EXPECT_EQ(codes(EdrTabProvider::instance().edrTabPool()), QStringList{QStringLiteral("9")});
    EXPECT_TRUE(edrKindNeedsFullFetch(QStringLiteral("korv_edrtabpool")));

    run(updateEdrTabPool(QStringLiteral("5")));
    EXPECT_EQ(rest.lastCall("api/edr/getedrtab").body.dump(), R"({"edrcode":"5"})");
    EXPECT_EQ(codes(EdrTabProvider::instance().edrTabPool()), (QStringList{QStringLiteral("10"), QStringLiteral("9")}));
    EXPECT_FALSE(edrKindNeedsFullFetch(QStringLiteral("korv_edrtabpool")));
    // The row is readable again: the server's record replaced it.
    EXPECT_EQ(tableRows("korv_edrtabpool").size(), 3u);
}

TEST_F(EdrSyncTest, AFailedFetchChangesNothingAndABadRecordFailsTheSync) {
    seedDocument();
    run(updateEdrTabPool(QStringLiteral("5")));
    const QStringList before = codes(EdrTabProvider::instance().edrTabPool());
    store.change("tab", "9", Json{{"tabtitle", "바뀜"}});

    struct Case {
        const char* what;
        Response answer;
    };
    Response stall = Response::json(Json::array({Json::object()}));
    stall.stallAfterBytes = 1;
    const Case refusals[] = {{"500", Response::json(Json{{"error", "db"}}, 500)},
                             {"400", Response::json(Json{{"error", "input"}}, 400)},
                             {"503", Response::json(Json{{"error", "busy"}}, 503)}};
    for (const Case& c : refusals) {
        rest.enqueue(QStringLiteral("api/edr/getedrtab"), c.answer);
        int notified = 0;
        auto conn = QObject::connect(&EdrTabProvider::instance(), &EdrTabProvider::changed, [&] { ++notified; });
        EXPECT_TRUE(run(updateEdrTabPool(QStringLiteral("5"))).isEmpty()) << c.what;
        QObject::disconnect(conn);
        EXPECT_EQ(notified, 0) << c.what;
        EXPECT_EQ(EdrTabProvider::instance().getTabInfo(QStringLiteral("9"))->tabtitle, QStringLiteral("자율")) << c.what;
    }
    // A stalled answer ends at the request time-out the same way.
    {
        TestClock clock;
        rest.enqueue(QStringLiteral("api/edr/getedrtab"), stall);
        EXPECT_TRUE(runPastDeadline(clock, updateEdrTabPool(QStringLiteral("5")), QStringLiteral("api/edr/getedrtab"),
                                    std::chrono::seconds(31))
                        .isEmpty());
    }
    // An HTML page with 200, or one record that does not read, fails the sync: nothing is merged.
    rest.enqueue(QStringLiteral("api/edr/getedrtab"), Response::html("<html>maintenance</html>"));
    EXPECT_ANY_THROW(run(updateEdrTabPool(QStringLiteral("5"))));
    store.seed("tab", Json{{"no", "12"}, {"edrcode", "5"}, {"limits", "many"}});
    EXPECT_THROW(run(updateEdrTabPool(QStringLiteral("5"))), korv::RecordParseError);
    EXPECT_EQ(codes(EdrTabProvider::instance().edrTabPool()), before);
    EXPECT_EQ(EdrTabProvider::instance().getTabInfo(QStringLiteral("9"))->tabtitle, QStringLiteral("자율"));
}

TEST_F(EdrSyncTest, ALogoutDuringTheFetchWritesNothing) {
    seedDocument();
    Response slow = Response::json(Json::array({*store.find("tab", "9")}));
    slow.delayBeforeHead = 300ms;
    rest.enqueue(QStringLiteral("api/edr/getedrtab"), slow);
    auto pending = korv::startDetached(updateEdrTabPool(QStringLiteral("5")));
    ASSERT_TRUE(waitUntil([&] { return rest.count(QStringLiteral("api/edr/getedrtab")) == 1; }));
    bumpLocalDataEpoch();
    ASSERT_TRUE(waitUntil([&] { return pending->isCompleted(); }));

    EXPECT_TRUE(EdrTabProvider::instance().edrTabPool().isEmpty());
    EXPECT_TRUE(tableRows("korv_edrtabpool").empty());
}

TEST_F(EdrSyncTest, TheDocumentAndRightSyncsFetchForTheSignedInUserOnly) {
    store.seed("main", Json{{"no", "5"}, {"groupcode", "100"}, {"usercode", "7"}});
    store.seed("main", Json{{"no", "6"}, {"groupcode", "100"}, {"usercode", "9"}});
    store.seed("permission", Json{{"no", "81"}, {"edrcode", "6"}, {"usercode", "7"}, {"permission", "VIEW"},
                                  {"permissionscope", "ALL"}});
    run(updateEdrMainPool());
    run(updateEdrPermissionPool(QStringLiteral("7")));
    EXPECT_EQ(rest.lastCall("api/edr/getedrmain").body.dump(), R"({"usercode":"7"})");
    EXPECT_EQ(codes(EdrMainProvider::instance().edrMainPool()), (QStringList{QStringLiteral("5"), QStringLiteral("6")}));
    EXPECT_EQ(codes(getAccessibleEdrMainList()), QStringList{QStringLiteral("6")});

    // Another user's code is not sent at all.
    rest.clearCalls();
    EXPECT_TRUE(run(updateEdrPermissionPool(QStringLiteral("9"))).isEmpty());
    EXPECT_EQ(rest.count(QStringLiteral("api/edr/getedrpermission")), 0);

    // A right on a document the pool lacks makes the next document fetch ask for everything.
    EdrMainProvider::instance().setEdrMainPool({*EdrMainProvider::instance().getEdrMainByEdrCode(QStringLiteral("5"))});
    run(updateEdrMainPool());
    EXPECT_EQ(rest.lastCall("api/edr/getedrmain").body.dump(), R"({"usercode":"7"})");
}

TEST_F(EdrSyncTest, LogsCarryCodesAndCountsButNoRecordText) {
    seedDocument();
    LogCapture log({DebugArea::PRINT, DebugArea::EDR});
    run(updateEdrMainPool());
    run(openEdrDocument(QStringLiteral("5")));
    EXPECT_TRUE(log.has(QStringLiteral("updateEdrTabPool")));
    for (const char* text : {"2반", "자율", "진로", "실험", "성실함"}) EXPECT_FALSE(log.has(QString::fromUtf8(text))) << text;
}

TEST_F(EdrSyncTest, TheBoxWindowStartsWithDocumentsThenRights) {
    store.seed("main", Json{{"no", "5"}, {"groupcode", "100"}, {"usercode", "7"}});
    store.seed("permission", Json{{"no", "81"}, {"edrcode", "5"}, {"usercode", "7"}, {"permission", "MODIFY"},
                                  {"permissionscope", "ALL"}});
    run(loadEdrPoolsAtStart());
    EXPECT_EQ(EdrMainProvider::instance().edrMainPool().size(), 1);
    EXPECT_EQ(EdrPermissionProvider::instance().permissionList().size(), 1);
    EXPECT_EQ(rest.lastCall("api/edr/getedrpermission").body.dump(), R"({"usercode":"7"})");
}

}  // namespace
}  // namespace korvtest
