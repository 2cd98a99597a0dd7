// Which school a group is: the shipped seed first, then the organisation
// metadata of the user's groups and interest groups; the meal read asks the
// loopback server with the codes found that way.
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryFile>

#include "lib_data/localization/korv_localization.h"
#include "library_statusManager/korv_group_provider.h"
#include "models/group_main.h"
#include "services/schedule/school_repository.h"
#include "services/school_info/school_meta.h"
#include "support/rest_fixture.h"

using korv::Json;
using korvtest::runTask;

namespace {

std::shared_ptr<GroupMain> groupWithOrg(const char* code, Json org) {
    auto g = std::make_shared<GroupMain>(QString::fromLatin1(code), QString(), QString(), QStringLiteral("School"));
    if (!org.is_null()) g->orgMeta = OrgMeta::fromMap(org);
    return g;
}

class SchoolMetaTest : public korvtest::RestTest {
protected:
    void SetUp() override {
        RestTest::SetUp();
        korv_localization::applyForcedLanguage(QStringLiteral("en"));
        SchoolMetaLoader::instance().reset();
    }
    void TearDown() override {
        KORV_GROUP_PROVIDER::instance().userGroups().clear();
        KORV_GROUP_PROVIDER::instance().interestGroups().clear();
        SchoolMetaLoader::instance().reset();
        korv_localization::applyForcedLanguage(std::nullopt);
        RestTest::TearDown();
    }
    void useSeed(const QByteArray& text) {
        seed = std::make_unique<QTemporaryFile>(QDir::tempPath() + QStringLiteral("/seed-XXXXXX.json"));
        ASSERT_TRUE(seed->open());
        seed->write(text);
        seed->close();
        SchoolMetaLoader::instance().reset();
        SchoolMetaLoader::instance().setSeedPath(seed->fileName());
    }
    std::unique_ptr<QTemporaryFile> seed;
};

}  // namespace

TEST_F(SchoolMetaTest, SeedWinsOverOrganisationMetadataOnceLoaded) {
    auto& groups = KORV_GROUP_PROVIDER::instance();
    // A withdrawn organisation is passed over for the interest group's live one.
    groups.userGroups() << groupWithOrg("100", Json{{"org_id", 1}, {"state", "D"}, {"nice_sc", "X"}, {"nice_sd", "1"}});
    groups.interestGroups() << groupWithOrg(
        "100", Json{{"org_id", 2}, {"nice_sc", "C10"}, {"nice_sd", "8000"}, {"org_name", "Org"}, {"cms_family", "zovi"}});
    useSeed(R"({"schools":[
        {"groupCode":"100","schoolName":"first","niceSc":"B10","niceSd":"7010"},
        {"groupCode":"100","schoolName":"Seed","niceSc":"B10","niceSd":7011,"cmsFamily":"Zovi","registeredAt":5},
        {"groupCode":"","niceSc":"E1","niceSd":"1"},
        {"groupCode":"300","niceSc":"B10","niceSd":"7011"},
        {"groupCode":"400","niceSc":"Q1"},
        "not an object"]})");
    auto& loader = SchoolMetaLoader::instance();

    const auto before = SchoolInfoRepositoryImpl::tryFindMetaSync(QStringLiteral("100"));
    ASSERT_TRUE(before);
    EXPECT_EQ(before->niceSc, QStringLiteral("C10"));
    EXPECT_EQ(before->cmsFamily, CmsFamily::zovi);
    EXPECT_TRUE(before->cmsConfig.is_object() && before->cmsConfig.empty());

    runTask(SchoolInfoRepositoryImpl::ensureMetaLoaded());
    const auto after = SchoolInfoRepositoryImpl::tryFindMetaSync(QStringLiteral("100"));
    ASSERT_TRUE(after);
    EXPECT_EQ(after->schoolName, QStringLiteral("Seed"));  // the last entry of a code
    EXPECT_EQ(after->niceSd, QStringLiteral("7011"));       // a number read as its digits
    EXPECT_EQ(after->cmsFamily, CmsFamily::unknown);        // case matters
    EXPECT_FALSE(after->registeredAt);
    EXPECT_EQ(loader.findByNiceFromSeed(QStringLiteral("B10"), QStringLiteral("7011"))->groupCode, QStringLiteral("100"));
    EXPECT_FALSE(loader.findByNiceFromSeed(QStringLiteral("E1"), QStringLiteral("1")));
    EXPECT_FALSE(loader.findByNiceFromSeed(QStringLiteral("Q1"), QString()));
    EXPECT_FALSE(SchoolInfoRepositoryImpl::tryFindMetaSync(QStringLiteral("999")));
}

TEST_F(SchoolMetaTest, ABrokenSeedFailsAndIsReadAgainNextTime) {
    for (const QByteArray& bad : {QByteArray("[]"), QByteArray("{\"schools\":{}}"), QByteArray("not json"),
                                  QByteArray(R"({"schools":[{"groupCode":"1","cmsConfig":"x"}]})")}) {
        useSeed(bad);
        EXPECT_ANY_THROW(runTask(SchoolInfoRepositoryImpl::ensureMetaLoaded())) << bad.constData();
        EXPECT_FALSE(SchoolMetaLoader::instance().isLoaded());
    }
    useSeed(R"({"schools":null})");
    runTask(SchoolInfoRepositoryImpl::ensureMetaLoaded());
    EXPECT_TRUE(SchoolMetaLoader::instance().isLoaded());
    // The program's own asset reads.
    SchoolMetaLoader::instance().reset();
    runTask(SchoolInfoRepositoryImpl::ensureMetaLoaded());
    EXPECT_TRUE(SchoolMetaLoader::instance().isLoaded());
}

TEST_F(SchoolMetaTest, MealsAreAskedWithTheSchoolCodesTheLookUpFinds) {
    KORV_GROUP_PROVIDER::instance().userGroups() << groupWithOrg("100", Json{{"org_id", 2}, {"nice_sc", "C10"}, {"nice_sd", "8000"}});
    useSeed(R"({"schools":[]})");
    const Json article{{"mealcode", "C10.8000.2.20250305"}, {"override_menu", R"({"rice":"","soup":""})"},
                       {"override_org", "{}"},             {"override_nut", "{}"},
                       {"override_cal", "600 Kcal"}};
    rest.setJson(QStringLiteral("get_meal_articles_v2"),
                 Json{{"nice_sc", "C10"}, {"nice_sd", "8000"}, {"meal_articles", Json::array({article})}});
    SchoolRepository repo;
    const auto day = run(repo.getMealDay(QDate(2025, 3, 5)));
    ASSERT_TRUE(day);
    EXPECT_EQ(day->toCompact(), QStringLiteral("2025-03-05 Lunch: rice, soup · 600 Kcal"));
    const Json sent = rest.lastCall(QStringLiteral("get_meal_articles_v2")).body;
    EXPECT_EQ(sent["nice_sc"], "C10");
    EXPECT_EQ(sent["nice_sd"], "8000");
    EXPECT_EQ(sent["groupcode"], "");
    EXPECT_EQ(sent["datetime"], "20250305");

    // Without any school metadata the group's own meals are asked.
    KORV_GROUP_PROVIDER::instance().userGroups().clear();
    rest.setJson(QStringLiteral("get_meal_articles_v2"), Json{{"groupcode", "100"}, {"meal_articles", Json::array()}});
    EXPECT_TRUE(run(repo.getMealDay(QDate(2025, 3, 5)))->isEmpty());
    EXPECT_FALSE(rest.lastCall(QStringLiteral("get_meal_articles_v2")).body.contains("nice_sc"));
}
