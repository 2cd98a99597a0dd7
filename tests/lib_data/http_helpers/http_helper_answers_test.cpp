// How the general client reads answers: the shapes of good answers, the
// edge cases of each route family, and the routes that catch their failures.
#include <gtest/gtest.h>

#include "common/korv_time_text.h"
#include "lib_data/http_helpers/http_helper.h"
#include "library_statusManager/korv_group_provider.h"
#include "library_statusManager/korv_device_provider.h"
#include "services/groups/audience_profile_write_result.h"
#include "support/rest_fixture.h"
#include "support/scoped_time_zone.h"

using korv::Json;
using korvtest::LogCapture;
using korvtest::Response;

class GeneralAnswers : public korvtest::RestTest {
protected:
    void SetUp() override {
        RestTest::SetUp();
        client = std::make_unique<HttpHelper>();
    }
    void TearDown() override {
        client.reset();
        KORV_GROUP_PROVIDER::instance().clear();
        RestTest::TearDown();
    }
    std::unique_ptr<HttpHelper> client;
};

TEST_F(GeneralAnswers, ServiceStatus) {
    const struct {
        int status;
        Json body;
        QaivServiceStatus state;
        bool hasData;
    } cases[] = {
        {200, Json{{"data", Json{{"task", "NEW_VERSION"}}}}, QaivServiceStatus::newversion, true},
        {200, Json{{"data", Json{{"task", "NEW_VERSION_TEST"}}}}, QaivServiceStatus::running, true},
        {200, Json{{"message", "ok"}}, QaivServiceStatus::broken, false},  // no "data" object
        {503, Json{{"error", "network_error"}}, QaivServiceStatus::broken, false},
        {503, Json{{"message", "점검 중"}}, QaivServiceStatus::maintenance, true},
        {404, Json{{"error", "x"}}, QaivServiceStatus::unknown, true},
    };
    for (const auto& c : cases) {
        rest.enqueue(QStringLiteral("status"), Response::json(c.body, c.status));
        const ServiceStatusAnswer a = run(client->checkServer());
        EXPECT_EQ(a.state, c.state) << c.status << " " << c.body.dump();
        EXPECT_EQ(a.data.has_value(), c.hasData) << c.body.dump();
    }
    rest.enqueue(QStringLiteral("status"), Response::html("<html>busy</html>", "utf-8", 503));
    EXPECT_EQ(run(client->checkServer()).state, QaivServiceStatus::broken);
    rest.enqueue(QStringLiteral("status"), Response::text("", 204));
    EXPECT_EQ(run(client->checkServer()).state, QaivServiceStatus::broken);
    EXPECT_EQ(toString(QaivServiceStatus::newversion), QStringLiteral("QaivServiceStatus.newversion"));
}

TEST_F(GeneralAnswers, ServiceStatusGivesUpAfterThreeSeconds) {
    korvtest::TestClock clock;
    LogCapture log;
    rest.enqueue(QStringLiteral("status"), silent());
    EXPECT_EQ(runPastDeadline(clock, client->checkServer(), QStringLiteral("status"), std::chrono::seconds(3)).state,
              QaivServiceStatus::broken);
    EXPECT_TRUE(log.has(QStringLiteral("Timeout Error: ")));
}

TEST_F(GeneralAnswers, UsersAndMembers) {
    // getUser without a signed-in user sends only "usercode"; group "0" asks getuser.
    signOut();
    rest.addToken(QStringLiteral("tok-anon"), QString());
    run(client->getUser(QStringLiteral("5")));
    EXPECT_EQ(rest.lastCall(QStringLiteral("getuser")).body, (Json{{"usercode", "5"}}));
    signIn(QStringLiteral("7"));
    run(client->getUserByGroupCode(QStringLiteral("0"), QStringLiteral("5")));
    EXPECT_EQ(rest.count(QStringLiteral("getuserbygroupcode")), 0);
    EXPECT_EQ(rest.count(QStringLiteral("getuser")), 2);

    // An error status is a refusal, never an empty list of users.
    rest.enqueue(QStringLiteral("getuserbygroupcode"), Response::json(Json::object(), 500));
    EXPECT_EQ(run(client->getUserByGroupCode(QStringLiteral("100"), QStringLiteral("5"))).status,
              korv::rest::Status::refused(500));

    // Bulk download: cursor maps, empty boundary lists left out, user "0" dropped.
    rest.setJson(QStringLiteral("getgroupuserbulkGzip"),
                 Json::array({Json{{"usercode", "5"}, {"groupcode", "100"}}, Json{{"usercode", "0"}}}));
    const auto bulk = run(client->getGroupUsersBulkDetailed(
        {QStringLiteral("100"), QStringLiteral("101")}, QStringLiteral("getGroupMemberListBulk(x)"), std::nullopt,
        {{QStringLiteral("100"), QString()}, {QStringLiteral("101"), QStringLiteral("2024-01-01T00:00:00Z")}},
        {{QStringLiteral("100"), {}}}));
    EXPECT_TRUE(bulk.ok());
    EXPECT_EQ(bulk.status.http(), 200);
    ASSERT_EQ(bulk.value.size(), 1);
    const Json sent = rest.lastCall(QStringLiteral("getgroupuserbulkGzip")).body;
    EXPECT_EQ(sent["modifydates"], (Json{{"100", ""}, {"101", "2024-01-01 09:00:00.000Z"}}));
    EXPECT_FALSE(sent.contains("boundaryseen"));

    rest.enqueue(QStringLiteral("getgroupuserbulkGzip"), Response::json(Json::object(), 502));
    const auto failed = run(client->getGroupUsersBulkDetailed({QStringLiteral("100")}, QStringLiteral("d")));
    EXPECT_EQ(failed.status, korv::rest::Status::refused(502));
    // A 200 answer that is not a list is a bad body; the display wrapper shows nothing.
    rest.enqueue(QStringLiteral("getgroupuserbulkGzip"), Response::json(Json::object()));
    EXPECT_EQ(run(client->getGroupUsersBulkDetailed({QStringLiteral("100")}, QStringLiteral("d"))).status.outcome(),
              korv::rest::Outcome::badBody);
    rest.enqueue(QStringLiteral("getgroupuserbulkGzip"), Response::json(Json::object()));
    EXPECT_TRUE(run(client->getGroupUsersBulk({QStringLiteral("100")}, QStringLiteral("d"))).isEmpty());

    // Member summary: a later group code wins, a missing count is 0, failures are harmless.
    rest.setJson(QStringLiteral("api/group-sync/member-summary"),
                 Json{{"success", true},
                      {"data", Json::array({Json{{"groupCode", "100"}, {"memberCount", 3}}, Json{{"groupCode", "101"}},
                                            Json{{"groupCode", "100"}, {"memberCount", 9}}})}});
    const auto summary = run(client->getGroupMemberSummary({QStringLiteral("100"), QStringLiteral("101")}));
    EXPECT_EQ(summary.value(QStringLiteral("100")), 9);
    EXPECT_EQ(summary.value(QStringLiteral("101")), 0);
    LogCapture log;
    rest.setJson(QStringLiteral("api/group-sync/member-summary"),
                 Json{{"success", true}, {"data", Json::array({Json{{"groupCode", 100}}})}});
    EXPECT_TRUE(run(client->getGroupMemberSummary({QStringLiteral("100")})).isEmpty());
    EXPECT_TRUE(log.has(QStringLiteral("[BULK] 멤버 요약 조회 실패(무해, 다음 기회 재시도): ")));
}

TEST_F(GeneralAnswers, GroupsWithOrganisationUpdates) {
    rest.setJson(QStringLiteral("getgroup3Gzip"),
                 Json{{"groups", Json::array({Json{{"groupcode", "100"}, {"groupname", "A"}, {"org_id", 17}},
                                              Json{{"groupcode", "101"}, {"groupname", "B"}, {"org_id", 18}}, 5})},
                      {"org_meta_updates", Json::array({Json{{"org_id", 17}, {"state", "D"}},
                                                        Json{{"org_id", 18}, {"org_name", "School"}}})}});
    const auto groups = run(client->getGroup(QStringLiteral("7"), {17}, std::nullopt, std::nullopt)).value;
    ASSERT_EQ(groups.size(), 2);
    EXPECT_FALSE(groups[0].orgMeta.has_value());
    ASSERT_TRUE(groups[1].orgMeta.has_value());
    EXPECT_EQ(groups[1].orgMeta->orgName, QStringLiteral("School"));
    const Json sent = rest.lastCall(QStringLiteral("getgroup3Gzip")).body;
    EXPECT_TRUE(sent["meta_modifydate"].is_null());
    EXPECT_EQ(sent["meta_force_ids"], Json::array({17}));

    // An answer of another shape is a bad body, not an empty group list.
    LogCapture log;
    rest.enqueue(QStringLiteral("getgroup3Gzip"), Response::json(Json{{"other", 1}}));
    const auto odd = run(client->getGroup(QStringLiteral("7"), {}, std::nullopt, std::nullopt));
    EXPECT_EQ(odd.status.outcome(), korv::rest::Outcome::badBody);
    EXPECT_TRUE(odd.value.isEmpty());
    EXPECT_TRUE(log.has(QStringLiteral("getGroup() 알 수 없는 응답 형식: Map")));
}

TEST_F(GeneralAnswers, AccountRoutes) {
    // The first login answer object goes to the token store before the users come back.
    Json stored;
    HttpHelper::setLoginTokenSink([&stored](Json first) -> QCoro::Task<void> {
        stored = first;
        co_return;
    });
    rest.setJson(QStringLiteral("loginuser"),
                 Json::array({Json{{"usercode", "7"}, {"access_token", "a"}, {"refresh_token", "r"}}}));
    EXPECT_EQ(run(client->loginUser(QStringLiteral("me@x"), QStringLiteral("pw"))).value(0).userCode, QStringLiteral("7"));
    EXPECT_EQ(stored.value("access_token", ""), "a");
    HttpHelper::setLoginTokenSink({});

    // Mail routes never fail: a server error and an unreadable answer give one failed record.
    rest.enqueue(QStringLiteral("sendmailck"), Response::json(Json::object(), 500));
    auto regs = run(client->sendMailCheck(QStringLiteral("me@x")));
    ASSERT_EQ(regs.size(), 1);
    EXPECT_FALSE(regs[0].result);
    EXPECT_EQ(regs[0].mail, QStringLiteral("me@x"));
    EXPECT_EQ(regs[0].errorCode, QStringLiteral("NETWORK_ERROR"));
    const QString serverError = *regs[0].errorMessage;
    rest.enqueue(QStringLiteral("sendmailck"), Response::text("not json", 200, "text/html"));
    regs = run(client->sendMailCheck(QStringLiteral("me@x")));
    ASSERT_EQ(regs.size(), 1);
    EXPECT_NE(*regs[0].errorMessage, serverError);

    // Device registration: version "x.+build", platform windows, empty token fields.
    KORV_DEVICE_PROVIDER::instance().setPackageInfo(PackageInfo{QStringLiteral("1.4.2"), QStringLiteral("57")});
    run(client->set_Request_DeviceInformation(QStringLiteral("7"), QStringLiteral("dev-1")));
    const Json device = rest.lastCall(QStringLiteral("set_deviceinformation")).body;
    EXPECT_EQ(device["ver"], "1.4.2.+57");
    EXPECT_EQ(device["platform"], "windows");
    EXPECT_EQ(device["voip_token"], "");
    KORV_DEVICE_PROVIDER::instance().setPackageInfo(std::nullopt);

    // Temporary users: a non-200 status throws.
    rest.enqueue(QStringLiteral("recordtemporaryusers"), Response::json(Json::object(), 500));
    EXPECT_THROW(run(client->recordTemporaryUsersDetailed(QStringLiteral("[]"))), std::runtime_error);

    rest.setJson(QStringLiteral("getcodelistofroommember"), Json::array({Json{{"membercodes", Json::array({101, "102"})}}}));
    EXPECT_EQ(run(client->getCodesOfRoomMembers(QStringLiteral("55"))).value,
              (QStringList{QStringLiteral("101"), QStringLiteral("102")}));
}

TEST(RecordTempUsersResponse, NumbersByRequest) {
    using namespace record_temp_users_response;
    const auto r = parseRecordTempUsersResponse(Json::parse(R"([{"code":"3","nos":[12,"0",null,"x",7.9]}])"));
    EXPECT_EQ(r.code, 3);
    EXPECT_EQ(r.nos, (QStringList{QStringLiteral("12"), QString(), QString(), QString(), QStringLiteral("7")}));
    EXPECT_EQ(parseRecordTempUsersResponse(Json{{"code", 0}}).code, -1);
    EXPECT_EQ(createdNosByIndex(2, {QStringLiteral("5"), QStringLiteral("6")}),
              (QStringList{QStringLiteral("5"), QStringLiteral("6")}));
    EXPECT_FALSE(createdNosByIndex(2, {QStringLiteral("5"), QString()}).has_value());
    EXPECT_FALSE(createdNosByIndex(0, {}).has_value());
}

TEST_F(GeneralAnswers, InterestGroupsOrganisationsAndAudience) {
    run(client->addInterestGroup(QStringLiteral("7"), QStringLiteral("100"), 17));
    EXPECT_EQ(rest.lastCall(QStringLiteral("api/interest-group/add")).body, (Json{{"userCode", "7"}, {"orgId", 17}}));
    rest.setJson(QStringLiteral("api/interest-group/list"),
                 Json{{"success", false}, {"data", Json::array({Json{{"groupcode", "100"}}})}});
    EXPECT_TRUE(run(client->getInterestGroups(QStringLiteral("7"))).isEmpty());

    // Organisation answers: the object with its status whatever the status; fixed maps otherwise.
    rest.enqueue(QStringLiteral("v2/searchOrgMeta"), Response::json(Json{{"error", "x"}}, 500));
    EXPECT_EQ(run(client->searchOrgMeta(QStringLiteral("고 등"), 5)), (Json{{"error", "x"}, {"ok", true}, {"statusCode", 500}}));
    EXPECT_EQ(rest.lastCall(QStringLiteral("v2/searchOrgMeta")).text("q"), QStringLiteral("고 등"));
    rest.enqueue(QStringLiteral("v2/searchOrgMeta"), Response::html("<html/>"));
    EXPECT_EQ(run(client->searchOrgMeta(QStringLiteral("a"), 5)),
              (Json{{"ok", false}, {"results", Json::array()}, {"message", "invalid response"}, {"statusCode", 200}}));
    run(client->adminUpdateOrgId(QStringLiteral("100"), std::nullopt, QStringLiteral("7")));
    EXPECT_TRUE(rest.lastCall(QStringLiteral("admin_update_org_id")).body["org_id"].is_null());

    // Audience: a real 403 is the not-a-member marker, a synthetic answer never is.
    rest.enqueue(QStringLiteral("api/audience-profile/list"), Response::json(Json{{"error", "forbidden"}}, 403));
    EXPECT_EQ(run(client->getAudienceProfiles(QStringLiteral("100"), QString())),
              (Json{{"_korvani_forbidden_not_member", true}}));
    Response dropped;
    dropped.closeBeforeHead = true;
    rest.enqueue(QStringLiteral("api/audience-profile/list"), dropped);
    EXPECT_FALSE(run(client->getAudienceProfiles(QStringLiteral("100"), QString())).has_value());

    const struct {
        int status;
        Json body;
        AudienceProfileWriteResult result;
    } writes[] = {
        {200, Json{{"ok", true}}, AudienceProfileWriteResult::ok},
        {403, Json{{"error", "forbidden_default_profile"}}, AudienceProfileWriteResult::defaultProfile},
        {403, Json{{"error", "x"}}, AudienceProfileWriteResult::notAdmin},
        {409, Json::object(), AudienceProfileWriteResult::conflict},
        {500, Json::object(), AudienceProfileWriteResult::failed},
    };
    for (const auto& w : writes) {
        rest.enqueue(QStringLiteral("api/audience-profile/upsert"), Response::json(w.body, w.status));
        EXPECT_EQ(run(client->upsertAudienceProfile(QStringLiteral("100"), QStringLiteral("p"), QStringLiteral("n"),
                                                   Json::object(), QString())),
                  w.result)
            << w.status;
    }
    rest.enqueue(QStringLiteral("api/audience-profile/delete"), dropped);
    EXPECT_EQ(run(client->deleteAudienceProfile(QStringLiteral("100"), QStringLiteral("p"))),
              AudienceProfileWriteResult::unknown);
}

TEST_F(GeneralAnswers, RoomsAndProjectRooms) {
    korvtest::ScopedTimeZone utcPlusOne("CET-1");
    const auto local = korv::parseDateTime(std::string_view("2024-05-01 12:00:00.000"));
    run(client->getRoom3(QStringLiteral("7"), local, false, QStringLiteral("all")));
    EXPECT_EQ(rest.lastCall(QStringLiteral("getroom3Gzip")).body["modifydate"], "2024-05-01 20:00:00.000Z");
    run(client->getUpdatedPublicRooms(QStringLiteral("100"), local));
    EXPECT_EQ(rest.lastCall(QStringLiteral("getupdatedpublicrooms")).body["modifydate"], "2024-05-01 12:00:00.000");

    // Room creation answers the new code as text; a late answer gives the empty text at 5 s.
    rest.enqueue(QStringLiteral("makechatroom"), Response::json(4812));
    EXPECT_EQ(run(client->makeChatRoom(QStringLiteral("100"), Json::array(), 3, Json{{"usercode1", "7"}})),
              QStringLiteral("4812"));
    const Json form = rest.lastCall(QStringLiteral("makechatroom")).body;
    EXPECT_EQ(form["roomtype"], "2");
    EXPECT_EQ(form["private"], "3");
    EXPECT_EQ(form["private_information"], R"({"usercode1":"7"})");
    {
        korvtest::TestClock clock;
        LogCapture log;
        rest.enqueue(QStringLiteral("makechatroom"), silent());
        EXPECT_EQ(runPastDeadline(clock, client->makeChatRoom(QStringLiteral("100"), Json::array(), 0),
                                  QStringLiteral("makechatroom"), std::chrono::seconds(5)),
                  QString());
        EXPECT_TRUE(log.has(QStringLiteral("[P0-b] HttpHelp.makeChatRoom() Timeout(5s): https://")));
    }

    rest.enqueue(QStringLiteral("api/chat-room/"), Response::json(Json::array()));
    EXPECT_FALSE(run(client->switchChatRoomType(QStringLiteral("55"), QStringLiteral("2"), std::nullopt, std::nullopt)));

    // Project-room creation: number, success false, "roomcode" fallback.
    const struct {
        Json answer;
        const char* code;
    } created[] = {
        {Json(812), "812"},
        {Json{{"success", false}, {"roomCode", "9"}}, ""},
        {Json{{"roomcode", "77"}}, "77"},
    };
    for (const auto& c : created) {
        rest.enqueue(QStringLiteral("api/project-room"), Response::json(c.answer));
        EXPECT_EQ(run(client->createProjectRoom(QStringLiteral("100"), QStringLiteral("n"), QStringLiteral("7"), {},
                                               Json::object(), std::nullopt, QString())),
                  QString::fromLatin1(c.code));
    }
    EXPECT_TRUE(rest.lastCall(QStringLiteral("api/project-room")).body["roomcolor"].is_null());

    // Briefings keep positions of non-objects and report the status of a failure.
    rest.enqueue(QStringLiteral("api/project-room/"), Response::json(Json{{"items", Json::array({Json{{"id", 1}}, 5})}}));
    const BriefingsFetchResult briefings = run(client->getBriefings(QStringLiteral("55")));
    ASSERT_EQ(briefings.items.size(), 2);
    EXPECT_EQ(briefings.items[1], Json::object());
    rest.enqueue(QStringLiteral("api/project-room/"), Response::json(Json::object(), 401));
    EXPECT_EQ(run(client->getBriefings(QStringLiteral("55"))).statusCode, 401);

    rest.enqueue(QStringLiteral("api/project-room/"), Response::json(Json::object()));
    const auto config = run(client->getBriefingConfig(QStringLiteral("55")));
    ASSERT_TRUE(config.has_value());
    EXPECT_TRUE(config->customPrompt.isEmpty());
    EXPECT_FALSE(config->shareWithTeachers);
    EXPECT_TRUE(config->standardOn);

    // A briefing request names a date only when one is given, and returns what the server says.
    rest.enqueue(QStringLiteral("api/project-room/"), Response::json(Json{{"error", "busy"}}, 429));
    EXPECT_EQ(run(client->triggerBriefing(QStringLiteral("55"), QString())), (Json{{"error", "busy"}}));
    EXPECT_EQ(rest.lastCall(QStringLiteral("api/project-room/")).body, Json::object());
}

TEST_F(GeneralAnswers, TranslationLookups) {
    run(client->getChatTranslation(false, false, QStringLiteral("m1"), std::nullopt, std::nullopt,
                                  QList<QPair<QString, QString>>{{QStringLiteral("m1"), QStringLiteral("ko")},
                                                                 {QStringLiteral("m2"), QStringLiteral("en")}},
                                  QStringLiteral("ja")));
    Json sent = rest.lastCall(QStringLiteral("api/chat-translation/message")).body;
    EXPECT_EQ(sent["sourcelang"], "");
    EXPECT_EQ(sent["sourcelangs"], (Json{{"m1", "ko"}, {"m2", "en"}}));
    run(client->getChatTranslation(true, true, QStringLiteral("m1"), QStringList{QStringLiteral("m2")}, QStringLiteral("ja"),
                                  std::nullopt, QStringLiteral("ko")));
    sent = rest.lastCall(QStringLiteral("api/chat-translation/message")).body;
    EXPECT_EQ(sent, (Json{{"usercode", "7"}, {"msgcode", "m1"}, {"targetlang", "ko"}, {"sourcelang", "ja"},
                          {"msgcodes", Json::array({"m2"})}, {"force", true}, {"trigger", "auto"}}));

    rest.enqueue(QStringLiteral("api/chat-translation/message"), Response::json(Json::object(), 429));
    auto limited = run(client->getChatTranslation(false, false, QStringLiteral("m1"), std::nullopt, std::nullopt,
                                                 std::nullopt, QStringLiteral("ko")));
    ASSERT_TRUE(limited.has_value());
    EXPECT_TRUE(limited->rateLimited);
    rest.enqueue(QStringLiteral("api/chat-translation/message"),
                 Response::json(Json{{"success", true}, {"data", Json{{"text", "hi"}, {"status", "untranslatable"}, {"cached", true}}}}));
    auto done = run(client->getChatTranslation(false, false, QStringLiteral("m1"), std::nullopt, std::nullopt,
                                              std::nullopt, QStringLiteral("ko")));
    ASSERT_TRUE(done.has_value());
    EXPECT_TRUE(done->cached && done->untranslatable);
    EXPECT_EQ(done->text, QStringLiteral("hi"));

    rest.enqueue(QStringLiteral("api/chat-translation/bulk-lookup"),
                 Response::json(Json{{"success", true},
                                     {"data", Json::array({Json{{"msgcode", 5}, {"text", "a"}}, Json{{"msgcode", "6"}}})},
                                     {"cursor", 77},
                                     {"has_more", "true"}}));
    const auto page = run(client->getChatTranslationBulk(QStringLiteral("55"), QStringLiteral("ko")));
    ASSERT_TRUE(page.has_value());
    ASSERT_EQ(page->items.size(), 1);
    EXPECT_EQ(page->items[0].msgCode, QStringLiteral("5"));
    EXPECT_EQ(page->items[0].status, QStringLiteral("ok"));
    EXPECT_EQ(page->cursor, QStringLiteral("77"));
    EXPECT_FALSE(page->hasMore);

    EXPECT_FALSE(run(client->getChatTranslationBatch({}, QStringLiteral("55"), {}, QStringLiteral("ko"))).has_value());
    rest.enqueue(QStringLiteral("api/chat-translation/batch"), Response::json(Json::object(), 429));
    const auto batch = run(client->getChatTranslationBatch({QStringLiteral("1")}, QStringLiteral("55"), {}, QStringLiteral("ko")));
    ASSERT_TRUE(batch.has_value());
    EXPECT_TRUE(batch->rateLimited);
    EXPECT_EQ(rest.count(QStringLiteral("api/chat-translation/batch")), 1);
}

TEST_F(GeneralAnswers, TextExtraction) {
    LogCapture log;
    rest.enqueue(QStringLiteral("webextract"), Response::json(Json{{"result", "text"}}, 500));
    EXPECT_EQ(run(client->webPageExtract(QStringLiteral("https://a.example/1"), QStringLiteral("7"))), QStringLiteral("text"));
    EXPECT_EQ(rest.lastCall(QStringLiteral("webextract")).body, (Json{{"usercode", "7"}, {"url", "https://a.example/1"}}));
    rest.enqueue(QStringLiteral("webextract"), Response::json(Json{{"result", 3}}));
    EXPECT_FALSE(run(client->webPageExtract(QStringLiteral("https://a.example/1"), QStringLiteral("7"))).has_value());
    EXPECT_TRUE(log.has(QStringLiteral("JSON decode error: ")));
    rest.enqueue(QStringLiteral("pdfextract"), Response::json(Json{{"result", "text"}}));
    EXPECT_FALSE(run(client->pdfPageExtract(QStringLiteral("c1"), QStringLiteral("7"))).has_value());
    rest.enqueue(QStringLiteral("pdfextract"), Response::json(Json{{"result", Json{{"result", "본문"}}}}));
    EXPECT_EQ(run(client->pdfPageExtract(QStringLiteral("c1"), QStringLiteral("7"))), QStringLiteral("본문"));
}

TEST_F(GeneralAnswers, MealsAndTimetables) {
    // A region code without a school code asks by group.
    run(client->getMealArticles(QStringLiteral("7"), QStringLiteral("100"), QStringLiteral("20240501"), QStringLiteral("B10"),
                               QString()));
    Json sent = rest.lastCall(QStringLiteral("get_meal_articles_v2")).body;
    EXPECT_EQ(sent["groupcode"], "100");
    EXPECT_FALSE(sent.contains("nice_sc"));

    const Json article{{"meal_articlecode", 3},
                       {"groupcode", "100"},
                       {"override_menu", "[\"rice\"]"},
                       {"override_org", "{}"},
                       {"override_nut", "{}"},
                       {"override_images", ""},
                       {"override_links", R"([{"url":"a"},{"url":"b"}])"},
                       {"emotion", Json::array({Json{{"emotioninfo", R"({"like":1})"}}})}};
    // School mode: an answer for another region is dropped even with articles.
    rest.enqueue(QStringLiteral("get_meal_articles_v2"),
                 Response::json(Json{{"nice_sc", "J10"}, {"nice_sd", "777"}, {"meal_articles", Json::array({article})}}));
    EXPECT_TRUE(run(client->getMealArticles(QStringLiteral("7"), QStringLiteral("100"), QString(), QStringLiteral("B10"),
                                           QStringLiteral("777")))
                    .isEmpty());
    rest.enqueue(QStringLiteral("get_meal_articles_v2"),
                 Response::json(Json{{"groupcode", 100}, {"meal_articles", Json::array({article})}}));
    const auto meals = run(client->getMealArticles(QStringLiteral("7"), QStringLiteral("100"), QString(), QString(), QString()));
    ASSERT_EQ(meals.size(), 1);
    EXPECT_EQ(meals[0]["meal_articlecode"], "3");
    EXPECT_EQ(meals[0]["description"], "null");
    EXPECT_EQ(meals[0]["override_images"], Json::array());
    EXPECT_EQ(meals[0]["override_links"].size(), 2u);
    EXPECT_EQ(meals[0]["emotion"][0]["emotioninfo"], (Json{{"like", 1}}));

    Json bad = article;
    bad["override_files"] = "[1]";
    rest.enqueue(QStringLiteral("get_meal_articles_v2"), Response::json(Json{{"groupcode", "100"}, {"meal_articles", Json::array({bad})}}));
    EXPECT_ANY_THROW(run(client->getMealArticles(QStringLiteral("7"), QStringLiteral("100"), QString(), QString(), QString())));

    rest.enqueue(QStringLiteral("get_timetablesbyclassinfo"),
                 Response::json(Json{{"groupcode", "100"}, {"time_tables", Json::array({Json{{"subject", "math"}, {"per", 2}}})}}));
    const auto rows = run(client->getTimetablesByClassInfo(QStringLiteral("100"), QStringLiteral("2"), QStringLiteral("3"),
                                                          QStringLiteral("1")));
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0]["dept"], "null");
    EXPECT_EQ(rows[0]["per"], "2");

    // Timetables by school: a partial school code asks by group; another school's answer is dropped.
    run(client->getTimetables(QStringLiteral("7"), QStringLiteral("100"), QStringLiteral("2024"), QString(), QString(),
                             QStringLiteral("B10"), QString()));
    EXPECT_EQ(rest.lastCall(QStringLiteral("get_timetables")).body["groupcode"], "100");
    rest.enqueue(QStringLiteral("get_timetables"),
                 Response::json(Json{{"nice_sc", "B10"}, {"nice_sd", "1"}, {"time_tables", Json::array({Json::object()})}}));
    EXPECT_TRUE(run(client->getTimetables(QStringLiteral("7"), QStringLiteral("100"), QStringLiteral("2024"), QString(),
                                         QString(), QStringLiteral("B10"), QStringLiteral("2")))
                    .isEmpty());

    rest.enqueue(QStringLiteral("get_teachertimetables"),
                 Response::json(Json::array({Json{{"context", R"({"김":[1],"":[]})"}}})));
    const auto teachers = run(client->getTeacherTimetables(QStringLiteral("7"), QStringLiteral("100"), QStringLiteral("2024"),
                                                          QStringLiteral("1")));
    ASSERT_EQ(teachers.size(), 1);
    EXPECT_TRUE(teachers[0].contains("김"));

    // Meal article edits: rows with the text "0" are skipped, the number 0 is not.
    rest.enqueue(QStringLiteral("set_meal_article"),
                 Response::json(Json::array({Json{{"articlecode", "0"}}, Json{{"articlecode", 0}}})));
    EXPECT_EQ(run(client->setMealArticle(QStringLiteral("100"), QStringLiteral("7"), QStringLiteral("m"), QStringLiteral("a"),
                                        Json("[]")))
                  .size(),
              1);
    EXPECT_TRUE(run(client->setMealArticle(QStringLiteral("100"), QStringLiteral("0"), QStringLiteral("m"), QStringLiteral("a"),
                                          Json("[]")))
                    .isEmpty());

    EXPECT_TRUE(run(client->getSchoolScheduleEvents(QString(), QStringLiteral("B10"), QString())).isEmpty());
    EXPECT_EQ(rest.count(QStringLiteral("api/school-schedule")), 0);
    rest.enqueue(QStringLiteral("api/school-schedule"),
                 Response::json(Json{{"nice_sc", "B10"}, {"nice_sd", "1"}, {"schedules", Json::array({Json::object(), 3})}}));
    EXPECT_EQ(run(client->getSchoolScheduleEvents(QString(), QStringLiteral("B10"), QStringLiteral("1"))).size(), 1);
}
