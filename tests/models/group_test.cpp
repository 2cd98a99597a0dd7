#include <gtest/gtest.h>

#include "common/korv_time_text.h"
#include "lib_data/korv_sqlite_db.h"
#include "lib_data/localization/korv_localization.h"
#include "models/group/group_role_mapper.h"
#include "models/group_main.h"
#include "models/json_read.h"
#include "support/gtest_qt.h"
#include "support/session_fixture.h"
#include "support/task_runner.h"
#include "support/test_clock.h"

namespace {

using korv::Json;

class GroupTest : public korvtest::SessionTest {};

TEST(GroupTypes, ServerCodesLabelsAndSchoolKinds) {
    const std::pair<const char*, GroupType> codes[] = {
        {"  SCH_High ", GroupType::SCH_HIGH},     {"school", GroupType::SCH_HIGH},
        {"EDU_ACADEMY", GroupType::EDU_ACADEMY},  {"sch_academy", GroupType::EDU_ACADEMY},
        {"Family", GroupType::FAMILY},            {"default", GroupType::UNDEFINED},
        {"undefined", GroupType::UNDEFINED},      {"", GroupType::UNDEFINED},
        {"shop", GroupType::UNDEFINED},
    };
    for (const auto& [code, type] : codes) {
        EXPECT_EQ(GroupTypeConverter::fromServerCode(QString::fromUtf8(code)), type) << code;
    }
    // The written name reads back.
    for (int i = 0; i <= static_cast<int>(GroupType::UNDEFINED); ++i) {
        const auto t = static_cast<GroupType>(i);
        EXPECT_EQ(GroupTypeConverter::fromServerCode(groupTypeName(t)), t);
    }
    EXPECT_EQ(label(GroupType::UNDEFINED), QStringLiteral("UNDEFINED"));
    EXPECT_EQ(toString(GroupType::SCH_HIGH), QStringLiteral("GroupType.SCH_HIGH"));
    EXPECT_TRUE(isSchoolRelated(GroupType::EDU_ACADEMY));
    EXPECT_TRUE(isSchoolRelated(GroupType::SCH_INTERNATIONAL));
    for (GroupType t : {GroupType::CORP, GroupType::CHURCH, GroupType::COMMUNITY, GroupType::FAMILY,
                        GroupType::UNDEFINED}) {
        EXPECT_FALSE(isSchoolRelated(t));
    }
}

TEST(GroupTypes, RoleDisplayByGroupKindAndUserKind) {
    struct Case {
        GroupType group;
        const char* userType;
        const char* labelKey;
        const char* descKey;
    };
    const Case cases[] = {
        {GroupType::SCH_ELEMENTARY, "1", "group_role_teacher", "group_role_desc_teacher"},
        {GroupType::EDU_ACADEMY, "2", "group_role_student", "group_role_desc_student"},
        {GroupType::SCH_HIGH, "3", "group_role_general", "group_role_desc_general_guardian"},
        {GroupType::CORP, "1", "group_role_employee", "group_role_desc_employee"},
        {GroupType::CORP, "0", "group_role_general", "group_role_desc_general_corp"},
        {GroupType::CHURCH, "2", "group_role_believer", "group_role_desc_believer"},
        {GroupType::CHURCH, "3", "group_role_general", "group_role_desc_general_church"},
        {GroupType::COMMUNITY, "1", "group_role_admin", "group_role_desc_admin"},
        {GroupType::UNDEFINED, "2", "group_role_member", "group_role_desc_member"},
        {GroupType::UNDEFINED, "", "group_role_regular", "group_role_desc_regular"},
        {GroupType::FAMILY, "1", "group_role_family", "group_role_desc_family"},
        {GroupType::FAMILY, "2", "group_role_guest", "group_role_desc_guest"},
        {GroupType::FAMILY, "9", "group_role_other", "group_role_desc_other"},
    };
    for (const auto& c : cases) {
        const auto shown = group_role_mapper::getGroupRoleDisplay(c.group, userTypeFromCode(QString::fromLatin1(c.userType)));
        EXPECT_EQ(shown.roleLabel, korv_localization::getLocalizedLabel(QString::fromLatin1(c.labelKey)))
            << c.labelKey;
        EXPECT_EQ(shown.roleDescription, korv_localization::getLocalizedLabel(QString::fromLatin1(c.descKey)))
            << c.descKey;
        EXPECT_FALSE(shown.roleLabel.isEmpty());
    }
}

TEST_F(GroupTest, ServerMapRoundTripsThroughTheStoredForm) {
    const Json server = Json::parse(R"({
        "groupcode": 55, "grouptype": "sch_middle", "groupname": "Namsan", "groupdesc": " desc ",
        "groupaddress": "Seoul", "groupimage": " g1.png ", "isgroupadmin": "1", "ismealadmin": null,
        "ismaeladmin": "1", "is_meal_steward": 0, "enable_vevivuruv": false, "allow_userinfo_edit": true,
        "member_count": 12, "is_virtual_school": 1, "edr_ai_model": "m", "available_time_start": "09:00",
        "available_time_end": "18:00", "announcement_properties": {"show_writer": true},
        "permission_properties": {"meal_admin_codes": [1, null, "", "2"], "room_create_policy": {"2": false}},
        "modifydate": "2024-05-01 10:00:00Z", "groupimage_pixelinfo": {"w": 1}, "del_yn": "y",
        "groupmembers": [{"usercode": "3"}, "junk"], "homepage": "https://school", "nice_sc": 7010,
        "org_id": 12.0, "org_meta": {"org_id": 12, "org_name": "Namsan Middle", "nice_sc": "B10",
        "cms_config": "{\"a\": 1}", "profile": "not json", "modifydate": "2024-04-01T00:00:00Z"}})");
    const GroupMain g = GroupMain::fromJson(server);
    EXPECT_EQ(g.groupCode, QStringLiteral("55"));
    EXPECT_EQ(g.type, GroupType::SCH_MIDDLE);
    EXPECT_TRUE(g.isGroupAdmin);
    EXPECT_TRUE(g.isMealAdmin);
    EXPECT_FALSE(g.isVirtualSchool);  // only the boolean true counts
    EXPECT_EQ(g.groupImage, QStringLiteral("https://api.test:22319/getimage?type=group&code=g1.png"));
    EXPECT_EQ(g.groupImageThumb, QStringLiteral("https://api.test:22319/getimage?type=groupthumb&code=g1.png"));
    EXPECT_EQ(g.permission_properties["meal_admin_codes"], Json::parse(R"(["1", "2"])"));
    EXPECT_TRUE(g.isDeleted);
    EXPECT_EQ(g.groupMembers.size(), 1);
    EXPECT_EQ(g.orgId, 12);
    ASSERT_TRUE(g.orgMeta.has_value());
    EXPECT_EQ(g.orgMeta->cmsConfig, Json::parse(R"({"a": 1})"));
    EXPECT_FALSE(g.orgMeta->profile.has_value());

    const Json stored = g.toJson();
    EXPECT_EQ(stored.size(), 33u);
    EXPECT_EQ(stored.begin().key(), "isgroupadmin");
    EXPECT_EQ(stored["grouptype"], "SCH_MIDDLE");
    EXPECT_EQ(stored["groupimage"], "g1.png");
    EXPECT_EQ(stored["nice_sc"], "B10");  // the metadata's value wins
    EXPECT_EQ(stored["modifydate"], "2024-05-01 10:00:00.000Z");
    EXPECT_EQ(stored["org_meta"].size(), 24u);

    // Members and the deletion mark are not stored.
    const GroupMain back = GroupMain::fromJson(stored);
    EXPECT_FALSE(back.isDeleted);
    EXPECT_TRUE(back.groupMembers.isEmpty());
    Json expected = stored;
    EXPECT_EQ(back.toJson(), expected);
}

TEST_F(GroupTest, ReadingDefaultsDifferFromBuiltRecords) {
    // A peer relies on schedules and student records being on for maps
    // without the keys, while a record built in code starts with both off.
    const GroupMain read = GroupMain::fromJson(Json::parse(R"({"groupcode": "1"})"));
    EXPECT_TRUE(read.enable_schedule);
    EXPECT_TRUE(read.enable_edr);
    EXPECT_TRUE(read.enable_vevivUruv);
    EXPECT_EQ(read.type, GroupType::UNDEFINED);
    EXPECT_TRUE(read.groupImage.endsWith(QLatin1String("code=default.jpg")));
    const GroupMain built(QStringLiteral("1"), QString(), QString(), QString());
    EXPECT_FALSE(built.enable_schedule);
    EXPECT_FALSE(built.enable_edr);

    EXPECT_EQ(GroupMain::fromJson(Json::parse(R"({"groupcode": "1", "allow_use_edr": false})")).enable_edr, false);
}

TEST_F(GroupTest, FieldRules) {
    struct Case {
        const char* json;
        std::function<void(const GroupMain&)> check;
    };
    const Case cases[] = {
        {R"({"isgroupadmin": "abc", "ismealadmin": 2})",
         [](const GroupMain& g) {
             EXPECT_FALSE(g.isGroupAdmin);
             EXPECT_TRUE(g.isMealAdmin);
         }},
        {R"({"groupimage": "   "})",
         [](const GroupMain& g) { EXPECT_TRUE(g.groupImage.endsWith(QLatin1String("code=default.jpg"))); }},
        {R"({"groupimage": "ico:school"})",
         [](const GroupMain& g) {
             EXPECT_EQ(g.groupImage, QStringLiteral("ico:school"));
             EXPECT_EQ(g.groupImageThumb, QStringLiteral("ico:school"));
             EXPECT_EQ(g.toJson()["groupimage"], "ico:school");
         }},
        {R"({"groupaddress": "NULL", "groupdesc": ""})",
         [](const GroupMain& g) {
             EXPECT_FALSE(g.groupAddress.has_value());
             EXPECT_EQ(g.cardDisplayInfo(), QString());
         }},
        {R"({"groupaddress": " Busan ", "groupdesc": "  "})",
         [](const GroupMain& g) { EXPECT_EQ(g.cardDisplayInfo(), QStringLiteral("Busan")); }},
        {R"({"org_id": "12", "modifydate": "later"})",
         [](const GroupMain& g) {
             EXPECT_FALSE(g.orgId.has_value());
             EXPECT_FALSE(g.modifyDate.has_value());
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        c.check(GroupMain::fromJson(Json::parse(c.json)));
    }
    for (const char* bad : {R"({"enable_videvozu": 1})", R"({"member_count": "3"})", R"({"homepage": 5})",
                            R"({"grouptype": 3})", R"({"org_meta": {"org_name": "x"}})"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(GroupMain::fromJson(Json::parse(bad)), korv::RecordParseError);
    }
}

TEST_F(GroupTest, ChatHoursInUtc) {
    struct Case {
        const char* start;
        const char* end;
        const char* now;
        bool allowed;
    };
    const Case cases[] = {
        {"09:00", "18:00", "2024-05-01T09:00:00Z", true},  {"09:00", "18:00", "2024-05-01T18:00:00Z", false},
        {"22:00", "06:00", "2024-05-01T23:30:00Z", true},  {"22:00", "06:00", "2024-05-01T05:59:00Z", true},
        {"22:00", "06:00", "2024-05-01T12:00:00Z", false}, {"10:00", "10:00", "2024-05-01T03:00:00Z", true},
    };
    for (const auto& c : cases) {
        korvtest::TestClock clock(*korv::parseDateTime(std::string_view(c.now)));
        GroupMain g(QStringLiteral("1"), QString(), QString(), QString());
        g.available_time_start = QString::fromLatin1(c.start);
        g.available_time_end = QString::fromLatin1(c.end);
        EXPECT_EQ(g.isWithinAvailableTime(), c.allowed) << c.start << "-" << c.end << " at " << c.now;
    }
    GroupMain open(QStringLiteral("1"), QString(), QString(), QString());
    open.available_time_start = QStringLiteral("09:00");
    EXPECT_TRUE(open.isWithinAvailableTime());
}

TEST_F(GroupTest, VirtualSchoolFromMetadata) {
    struct Case {
        const char* meta;
        GroupType type;
    };
    const Case cases[] = {
        {R"({"org_id": 1, "org_sub_kind": "04", "org_name": "국제 아카데미"})", GroupType::SCH_INTERNATIONAL},
        {R"({"org_id": 1, "org_name": "서울국제고등학교"})", GroupType::SCH_HIGH},
        {R"({"org_id": 1, "org_sub_kind": " 02 ", "org_name": "Hanbit"})", GroupType::SCH_ELEMENTARY},
        {R"({"org_id": 1, "org_name": "Hanbit"})", GroupType::SCH_HIGH},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GroupMain::fromOrgMeta(OrgMeta::fromMap(Json::parse(c.meta))).type, c.type) << c.meta;
    }
    const GroupMain g = GroupMain::fromInterestJson(Json::parse(
        R"({"is_virtual_school": true, "org_meta": {"org_id": 9, "org_name": "Hanbit", "address_road": " Road 1 ",
            "address_detail": "  "}})"));
    EXPECT_EQ(g.groupCode, QStringLiteral("org_9"));
    EXPECT_EQ(g.groupAddress, QStringLiteral("Road 1"));
    EXPECT_TRUE(g.isVirtualSchool && g.isPublic && g.isInterestGroup);
    EXPECT_FALSE(g.isMember);
    EXPECT_TRUE(g.groupImageThumb.isEmpty());
    EXPECT_EQ(g.orgMeta->toString(),
              QStringLiteral("OrgMeta(id=9, type=SCHOOL_PUBLIC, name=Hanbit, cms=null, state=Y)"));
}

TEST_F(GroupTest, TakingOverAnotherRecord) {
    GroupMain held(QStringLiteral("1"), QStringLiteral("old"), QString(), QStringLiteral("Old"));
    held.niceSc = QStringLiteral("A");
    GroupMain fresh(QStringLiteral("1"), QStringLiteral("new"), QString(), QStringLiteral("New"));
    fresh.isDeleted = true;
    held.setGroupData(fresh, false);
    EXPECT_EQ(held.groupName, QStringLiteral("New"));
    EXPECT_EQ(held.niceSc, QStringLiteral("A"));  // a missing value keeps this record's
    EXPECT_FALSE(held.isDeleted);
    GroupMain other(QStringLiteral("2"), QString(), QString(), QStringLiteral("Other"));
    held.setGroupData(other, false);
    EXPECT_EQ(held.groupName, QStringLiteral("New"));
}

TEST_F(GroupTest, MemberListsFromThePool) {
    GroupMain g(QStringLiteral("100"), QString(), QString(), QString());
    auto a1 = addPoolUser(QStringLiteral("100"), QStringLiteral("1"), QStringLiteral("A1"));
    auto b = addPoolUser(QStringLiteral("100"), QStringLiteral("2"), QStringLiteral("B"));
    auto a2 = std::make_shared<User>(*a1);
    a2->userName = QStringLiteral("A2");
    g.groupMembers = {a1, b, a2};
    g.removeDuplicatedMembers();
    ASSERT_EQ(g.groupMembers.size(), 2);
    EXPECT_EQ(g.groupMembers[0]->userName, QStringLiteral("A2"));
    EXPECT_EQ(g.groupMembers[1]->userName, QStringLiteral("B"));

    a1->userModifyTime = QStringLiteral("2024-01-01 00:00:00");
    b->userModifyTime = QStringLiteral("2024-03-01 00:00:00");
    EXPECT_EQ(g.getMostRecentlyUpdatedMember(QStringLiteral("100")), b);

    // Changed members since the newest one's time: updated in place or added.
    User changed = *a1;
    changed.userName = QStringLiteral("A1 renamed");
    User added;
    added.groupCode = QStringLiteral("100");
    added.userCode = QStringLiteral("3");
    User nobody;
    nobody.groupCode = QStringLiteral("100");
    rest.groupUsers = {changed, added, nobody};
    const auto members = korvtest::runTask(g.getGroupMemberList(QStringLiteral("t")));
    EXPECT_EQ(rest.groupUsersWatermarks, QStringList{QStringLiteral("2024-03-01 00:00:00")});
    EXPECT_EQ(a1->userName, QStringLiteral("A1 renamed"));
    EXPECT_EQ(members.size(), 3);
    EXPECT_EQ(g.groupMembers, members);
    EXPECT_EQ(KORV_GROUP_PROVIDER::instance().userPool().size(), 3);
}

TEST_F(GroupTest, StoredRowReadsBack) {
    GroupMain g = GroupMain::fromJson(Json::parse(R"({"groupcode": "77", "groupname": "Kept"})"));
    EXPECT_GT(korvtest::runTask(g.record()), 0);
    const auto rows = korvtest::runTask(KorvDatabaseHelper::instance().loadAllGroups());
    auto it = std::find_if(rows.begin(), rows.end(), [](const Json& r) { return r["groupcode"] == "77"; });
    ASSERT_NE(it, rows.end());
    const GroupMain back = GroupMain::fromJson(Json::parse((*it)["data"].get<std::string>()));
    EXPECT_EQ(back.toJson(), g.toJson());
}

}  // namespace
