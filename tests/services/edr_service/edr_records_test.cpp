// The record kinds read from and written to their JSON maps.
#include <gtest/gtest.h>

#include "common/korv_time_text.h"
#include "models/edr/edr_records.h"
#include "models/json_read.h"
#include "support/scoped_time_zone.h"

using korv::Json;

namespace {

class EdrRecordsTest : public ::testing::Test {
protected:
    korvtest::ScopedTimeZone zone{"KST-9"};
    static Json dated(Json j) {
        j["insertdate"] = "2024-03-05T07:08:09Z";
        j["modifydate"] = "2024-03-05 16:08:09.123456";
        return j;
    }
};

TEST_F(EdrRecordsTest, WritesEveryKindInItsKeyOrderWithLocalDates) {
    // Both dates come back as local wall time without a zone; microseconds only when there are some.
    const EdrMain main = EdrMain::fromJson(dated(Json{{"no", 5}, {"groupcode", "100"}, {"usercode", "7"}}));
    EXPECT_EQ(main.toJson().dump(),
              R"({"no":"5","groupcode":"100","usercode":"7","edrtitle":"","insertdate":"2024-03-05T16:08:09.000",)"
              R"("modifydate":"2024-03-05T16:08:09.123456","del_yn":"null"})");
    const EdrTab tab = EdrTab::fromJson(dated(Json{{"no", "1"}, {"edrcode", "5"}, {"tags", " a , b,"}, {"limits", 500}}));
    EXPECT_EQ(tab.toJson().dump(),
              R"({"no":"1","edrcode":"5","usercode":"null","tabtitle":"","limits":500,"tags":"a,b,","tabdesc":"",)"
              R"("tabcontent":"","insertdate":"2024-03-05T16:08:09.000","modifydate":"2024-03-05T16:08:09.123456",)"
              R"("del_yn":"null"})");
    EXPECT_EQ(tab.toJsonForCreate().dump(),
              R"({"edrcode":"5","usercode":"null","tabtitle":"","limits":"500","tags":"[\"a\",\"b\",\"\"]",)"
              R"("tabdesc":"","tabcontent":"","insertdate":"2024-03-05T16:08:09.000",)"
              R"("modifydate":"2024-03-05T16:08:09.123456"})");
    const EdrSection section = EdrSection::fromJson(dated(Json{{"no", "3"}, {"tabcode", "1"}, {"displayorder", 2}}));
    EXPECT_EQ(section.toJson().dump(),
              R"({"no":"3","tabcode":"1","sectiontitle":"","limits":0,"displayorder":2,)"
              R"("insertdate":"2024-03-05T16:08:09.000","modifydate":"2024-03-05T16:08:09.123456","del_yn":"null"})");
    const EdrActivity activity = EdrActivity::fromJson(dated(Json{{"no", "4"}, {"boxcodes", R"(["b1","b2"])"}}));
    EXPECT_EQ(activity.toJson().dump(),
              R"({"no":"4","sectioncode":"null","activitytitle":"","activitydesc":"","boxcodes":["b1","b2"],)"
              R"("displayorder":0,"insertdate":"2024-03-05T16:08:09.000","modifydate":"2024-03-05T16:08:09.123456",)"
              R"("del_yn":"null"})");
    const EdrActivityContent content = EdrActivityContent::fromJson(dated(Json{{"no", "9"}, {"content", "글"}}));
    EXPECT_EQ(content.toJson().dump(),
              R"({"no":"9","activitycode":"null","studentusercode":"null","writerusercode":"null","content":"글",)"
              R"("displayorder":0,"insertdate":"2024-03-05T16:08:09.000","modifydate":"2024-03-05T16:08:09.123456",)"
              R"("del_yn":"null"})");
    const EdrFinal final = EdrFinal::fromJson(dated(Json{{"no", "8"}, {"sectioncode", 31}}));
    EXPECT_FALSE(final.tabcode.has_value());
    EXPECT_EQ(final.toJson().dump(),
              R"({"no":"8","edrcode":"null","groupcode":"null","writerusercode":"null","studentusercode":"null",)"
              R"("tabcode":null,"sectioncode":"31","finalcontent":"","insertdate":"2024-03-05T16:08:09.000",)"
              R"("modifydate":"2024-03-05T16:08:09.123456","del_yn":"null"})");
    const EdrUser user = EdrUser::fromJson(dated(Json{{"no", "2"}, {"userimage", "face.small.jpg"}}));
    EXPECT_EQ(user.toJson().dump(),
              R"({"no":"2","edrcode":"null","groupcode":"null","usercode":"null","usertype":"null",)"
              R"("username":"null","userdesc":"null","usergrade":"null","userclass":"null","usernumber":"null",)"
              R"("userimage":"face","userimagebg":"default","insertdate":"2024-03-05T16:08:09.000",)"
              R"("modifydate":"2024-03-05T16:08:09.123456","del_yn":"null"})");
    const EdrPermission permission =
        EdrPermission::fromJson(dated(Json{{"no", "6"}, {"permission", "modify"}, {"permissionscope", "Tab"}}));
    EXPECT_EQ(permission.toJson().dump(),
              R"({"no":"6","edrcode":"null","usercode":"null","permission":"MODIFY","permissionscope":"TAB",)"
              R"("tabcode":"null","sectioncode":"null","insertdate":"2024-03-05T16:08:09.000",)"
              R"("modifydate":"2024-03-05T16:08:09.123456","del_yn":"null"})");
}

TEST_F(EdrRecordsTest, ReadsWhatItWroteBack) {
    const EdrUser user = EdrUser::fromJson(dated(Json{{"no", "2"}, {"userimage", ".hidden"}, {"userimagebg", "bg.png"}}));
    const EdrUser again = EdrUser::fromJson(user.toJson());
    EXPECT_EQ(again.userimage, QStringLiteral("hidden"));
    EXPECT_EQ(again.userimagebg, QStringLiteral("bg"));
    EXPECT_EQ(again.insertdate, user.insertdate);
    EXPECT_EQ(again.modifydate, user.modifydate);
    // The zone-less text reads back as the same instant.
    EXPECT_EQ(user.insertdate, *korv::parseDateTime(std::string_view("2024-03-05T07:08:09Z")));
    const EdrTab empty = EdrTab::fromJson(dated(Json{{"no", "1"}}));
    EXPECT_TRUE(empty.tags.isEmpty());
    EXPECT_EQ(EdrTab::fromJson(empty.toJson()).tags, QStringList{QString()});
}

TEST_F(EdrRecordsTest, ReadsTheFormsEachMemberMayArriveIn) {
    const auto activity = [&](Json codes) { return EdrActivity::fromJson(dated(Json{{"boxcodes", codes}})).boxcodes; };
    EXPECT_EQ(activity(Json::array({"b1", "b2"})), activity("[\"b1\",\"b2\"]"));
    EXPECT_TRUE(activity(nullptr).isEmpty());
    const auto image = [&](Json v) { return EdrUser::fromJson(dated(Json{{"userimage", v}})).userimage; };
    EXPECT_EQ(image("a.b.c"), QStringLiteral("a"));
    EXPECT_EQ(image(""), QStringLiteral("default"));
    EXPECT_EQ(image(nullptr), QStringLiteral("null"));
    EXPECT_EQ(EdrUser::fromJson(dated(Json::object())).userimage, QStringLiteral("default"));
    EXPECT_EQ(EdrMain::fromJson(dated(Json{{"no", 57}})).no, QStringLiteral("57"));
    EXPECT_EQ(EdrMain::fromJson(dated(Json{{"no", nullptr}})).no, QStringLiteral("null"));
}

TEST_F(EdrRecordsTest, RefusesRecordsWithMembersOfTheWrongKind) {
    struct Case {
        const char* what;
        std::function<void()> read;
    };
    const Case cases[] = {
        {"missing date", [] { EdrMain::fromJson(Json{{"no", "1"}, {"modifydate", "2024-01-01"}}); }},
        {"unreadable date", [&] { EdrMain::fromJson(Json{{"insertdate", "soon"}, {"modifydate", "2024-01-01"}}); }},
        {"title not text", [&] { EdrMain::fromJson(dated(Json{{"edrtitle", 5}})); }},
        {"limit as text", [&] { EdrTab::fromJson(dated(Json{{"limits", "500"}})); }},
        {"tags as list", [&] { EdrTab::fromJson(dated(Json{{"tags", Json::array({"a"})}})); }},
        {"box codes not a list", [&] { EdrActivity::fromJson(dated(Json{{"boxcodes", "b1"}})); }},
        {"box codes of numbers", [&] { EdrActivity::fromJson(dated(Json{{"boxcodes", Json::array({1})}})); }},
        {"unknown right", [&] { EdrPermission::fromJson(dated(Json{{"permission", "own"}, {"permissionscope", "ALL"}})); }},
        {"missing scope", [&] { EdrPermission::fromJson(dated(Json{{"permission", "VIEW"}})); }},
    };
    for (const Case& c : cases) EXPECT_THROW(c.read(), korv::RecordParseError) << c.what;
}

TEST_F(EdrRecordsTest, CodesSortAsNumbersWhenBothAreDigits) {
    QStringList codes{QStringLiteral("100"), QStringLiteral("9"), QStringLiteral("10"), QStringLiteral("temp_1"),
                      QStringLiteral("007")};
    std::sort(codes.begin(), codes.end(), edrCodeLess);
    EXPECT_EQ(codes, (QStringList{QStringLiteral("007"), QStringLiteral("9"), QStringLiteral("10"),
                                  QStringLiteral("100"), QStringLiteral("temp_1")}));
    EXPECT_EQ(edrEnumText(EdrDataScope::EDR_TAB), QStringLiteral("EdrDataScope.EDR_TAB"));
    EXPECT_EQ(edrDataScopeFromName(QStringLiteral("EDR_ACTIVITY_CONTENT")), EdrDataScope::EDR_ACTIVITY_CONTENT);
}

}  // namespace
