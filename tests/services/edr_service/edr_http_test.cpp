// Each record route's body as the server receives it, and the failure value
// of each route family.
#include "services/edr_service/edr_fixture.h"

#include "common/korv_time_text.h"
#include "services/edr_service/http_edr_helper.h"
#include "support/test_clock.h"

using korv::Json;
using namespace std::chrono_literals;

namespace korvtest {
namespace {

class EdrHttpTest : public EdrTest {
protected:
    void SetUp() override {
        EdrTest::SetUp();
        http = std::make_unique<HttpEdrHelper>();
    }
    void TearDown() override {
        http.reset();
        EdrTest::TearDown();
    }
    std::unique_ptr<HttpEdrHelper> http;
};

// Bodies carry "now" where a create stamps its times: compared without them.
QString withoutTimes(Json body) {
    body.erase("insertdate");
    body.erase("modifydate");
    return QString::fromStdString(body.dump());
}

TEST_F(EdrHttpTest, EveryRouteSendsItsMembersInOrder) {
    TestClock clock(*korv::parseDateTime(std::string_view("2026-03-02T09:00:00.250")));
    store.seed("tab", Json{{"no", "9"}});
    store.seed("section", Json{{"no", "31"}});
    store.seed("activity", Json{{"no", "41"}});
    store.seed("content", Json{{"no", "51"}});
    store.seed("final", Json{{"no", "61"}});
    store.seed("main", Json{{"no", "5"}});
    store.seed("permission", Json{{"no", "81"}});
    User member;
    member.userCode = QStringLiteral("1002");
    member.groupCode = QStringLiteral("100");
    member.userType = QStringLiteral("2");
    EdrPermission sectionRight;
    sectionRight.edrcode = QStringLiteral("5");
    sectionRight.usercode = QStringLiteral("9");
    sectionRight.permission = PermissionType::MODIFY;
    sectionRight.permissionscope = PermissionScope::SECTION;
    sectionRight.tabcode = QStringLiteral("9");
    sectionRight.sectioncode = QStringLiteral("31");
    EdrPermission documentRight = sectionRight;
    documentRight.permissionscope = PermissionScope::ALL;
    documentRight.tabcode.clear();
    documentRight.sectioncode.clear();
    const std::optional<korv::TimePoint> since = *korv::parseDateTime(std::string_view("2026-03-01T08:00:00.123456"));

    struct Case {
        const char* route;
        std::function<void()> call;
        const char* body;
    };
    const Case cases[] = {
        {"getedrmain", [&] { run(http->getEdrMain(QStringLiteral("7"))); }, R"({"usercode":"7"})"},
        {"getedrtab", [&] { run(http->getEdrTabListByEdrCode(QStringLiteral("5"), since)); },
         R"({"edrcode":"5","modifydate":"2026-03-01T08:00:00.123456"})"},
        {"getedrsection", [&] { run(http->getEdrSectionListByTabCodes({QStringLiteral("12"), QStringLiteral("15")})); },
         R"({"tabcodes":"12,15"})"},
        {"getedractivity", [&] { run(http->getEdrActivitiesBySectionCodes({})); }, R"({"sectioncodes":""})"},
        {"getedrpreset/default", [&] { run(http->getDefaultEdrPreset()); }, R"({})"},
        {"createedrsection", [&] { run(http->createEdrSection(300, QStringLiteral("독서"), QStringLiteral("9"))); },
         R"({"tabcode":"9","sectiontitle":"독서","limits":"300"})"},
        {"createedractivity",
         [&] { run(http->createEdrActivity(QStringLiteral("d"), QStringLiteral("t"), {QStringLiteral("b1")}, QStringLiteral("31"))); },
         R"({"sectioncode":"31","activitytitle":"t","activitydesc":"d","boxcodes":"[\"b1\"]"})"},
        {"createedrfinal",
         [&] { run(http->createEdrFinal(QStringLiteral("5"), QStringLiteral("글"), QStringLiteral("100"), QStringLiteral("31"), QStringLiteral("1002"))); },
         R"({"edrcode":"5","groupcode":"100","studentusercode":"1002","writerusercode":"7","finalcontent":"글","sectioncode":"31"})"},
        {"createedruser", [&] { run(http->createEdrUser(QStringLiteral("5"), member)); },
         R"({"edrcode":"5","groupcode":"100","usercode":"1002","usertype":"2"})"},
        {"createedrpermission", [&] { run(http->createEdrPermission(sectionRight)); },
         R"({"edrcode":"5","usercode":"9","permission":"MODIFY","permissionscope":"SECTION","tabcode":"9","sectioncode":"31"})"},
        {"createedrpermission", [&] { run(http->createEdrPermission(documentRight)); },
         R"({"edrcode":"5","usercode":"9","permission":"MODIFY","permissionscope":"ALL"})"},
        {"updateedrmain", [&] { run(http->updateEdrMain(QStringLiteral("5"), QStringLiteral("3반"))); },
         R"({"edrcode":"5","edrtitle":"3반"})"},
        {"updateedrtab",
         [&] { run(http->updateEdrTab(QStringLiteral("9"), QStringLiteral("t"), {QStringLiteral("a")}, QStringLiteral("d"), QStringLiteral("c"), 500)); },
         R"({"tabcode":"9","tabtitle":"t","tags":"[\"a\"]","tabdesc":"d","tabcontent":"c","limits":"500"})"},
        {"updateedrsection", [&] { run(http->updateEdrsection(2, QStringLiteral("31"))); },
         R"({"sectioncode":"31","displayorder":"2"})"},
        {"updateedractivity", [&] { run(http->updateEdrActivity(QStringLiteral("41"), 3, QStringLiteral("t"))); },
         R"({"activitycode":"41","activitytitle":"t","displayorder":"3"})"},
        {"updateedractivitycontent/bulk",
         [&] { run(http->updateBulkEdrActivityContents({Json{{"activitycontentcode", "51"}, {"displayorder", 2}}})); },
         R"({"updates":[{"activitycontentcode":"51","displayorder":2}]})"},
        {"updateedrFinal", [&] { run(http->updateEdrFinal(QStringLiteral("61"), QStringLiteral("글"), QStringLiteral("100"))); },
         R"({"finalcode":"61","groupcode":"100","writerusercode":"7","finalcontent":"글"})"},
        {"deleteedrmain", [&] { run(http->deleteEdrMain(QStringLiteral("5"))); }, R"({"edrmaincode":"5"})"},
        {"deleteedruser", [&] { run(http->deleteEdrUser(QStringLiteral("5"), QStringLiteral("100"), QStringLiteral("1002"))); },
         R"({"edrcode":"5","groupcode":"100","usercode":"1002"})"},
        {"deleteedrpermission", [&] { run(http->deleteEdrPermission(QStringLiteral("81"))); }, R"({"permissioncode":"81"})"},
        {"deleteedrFinal", [&] { run(http->deleteEdrFinal(QStringLiteral("61"))); }, R"({"finalcode":"61"})"},
        {"redis/unlock", [&] { run(http->unlockEdrData(QStringLiteral("9"), EdrDataScope::EDR_TAB)); },
         R"({"edrdatascope":"EDR_TAB","edrdatano":"9","usercode":"7"})"},
        {"gpt/chat", [&] { run(http->getGptResponse(QStringLiteral("gpt-4.1"), QStringLiteral("s"), QStringLiteral("u"))); },
         R"({"systemmsg":"s","usermsg":"u","gptmodelversion":"gpt-4.1"})"},
    };
    for (const Case& c : cases) {
        const QString route = QStringLiteral("api/edr/") + QString::fromLatin1(c.route);
        c.call();
        ASSERT_GT(rest.count(route), 0) << c.route;
        const Json body = rest.lastCall(route).body;
        const bool stamped = QString::fromLatin1(c.route).startsWith(QLatin1String("create"));
        EXPECT_EQ(stamped ? withoutTimes(body) : QString::fromStdString(body.dump()), QString::fromUtf8(c.body)) << c.route;
    }
    // Created records are stamped with local wall time, no zone.
    EXPECT_EQ(rest.lastCall(QStringLiteral("api/edr/createedrsection")).text("insertdate"),
              QStringLiteral("2026-03-02T09:00:00.250"));
}

TEST_F(EdrHttpTest, EachFamilyAnswersItsFailureValue) {
    const QString createTab = QStringLiteral("api/edr/createedrtab");
    rest.setJson(createTab, Json{{"insertedRecordNo", 57}});
    EdrTab tab;
    tab.edrcode = QStringLiteral("5");
    EXPECT_EQ(run(http->createEdrTab(tab)), QStringLiteral("57"));
    for (const Json& none : {Json::object(), Json{{"insertedRecordNo", "0"}}, Json{{"insertedRecordNo", ""}}}) {
        rest.setJson(createTab, none);
        EXPECT_FALSE(run(http->createEdrTab(tab)).has_value()) << none.dump();
    }
    rest.setStatus(createTab, 500);
    EXPECT_FALSE(run(http->createEdrTab(tab)).has_value());

    rest.setStatus(QStringLiteral("api/edr/createedrsection"), 400);
    EXPECT_TRUE(run(http->createEdrSection(1, QStringLiteral("s"), QStringLiteral("9"))).empty());
    rest.setStatus(QStringLiteral("api/edr/createedractivitycontent/bulk"), 503);
    EXPECT_TRUE(run(http->createEdrActivityContentBulk({EdrActivityContent{}})).isEmpty());
    rest.setStatus(QStringLiteral("api/edr/deleteedrtab"), 500);
    EXPECT_FALSE(run(http->deleteEdrTab(QStringLiteral("9"))));
    // A 200 that is no JSON is an error, not an empty answer.
    rest.enqueue(QStringLiteral("api/edr/createedrsection"), Response::html("<html>ok</html>"));
    EXPECT_ANY_THROW(run(http->createEdrSection(1, QStringLiteral("s"), QStringLiteral("9"))));

    // Nobody signed in: nothing naming a user is sent.
    signOut();
    rest.clearCalls();
    EXPECT_EQ(run(http->getEdrMain(QString())).status.outcome(), korv::rest::Outcome::notSent);
    EXPECT_FALSE(run(http->lockEdrData(QStringLiteral("9"), EdrDataScope::EDR_TAB)).value("success", true));
    EXPECT_FALSE(run(http->createEdrTab(tab)).has_value());
    EXPECT_EQ(rest.count(QStringLiteral("api/edr/getedrmain")) + rest.count(QStringLiteral("api/edr/redis/lock")) +
                  rest.count(createTab),
              0);
}

}  // namespace
}  // namespace korvtest
