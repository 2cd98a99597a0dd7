// The user pool: lookups, its table rows, the group merge, one member's
// refresh and the member search text.
#include "group_fixture.h"
#include "lib_data/localization/korv_localization.h"
#include "models/group/group_role_mapper.h"
#include "models/group_main.h"

using korv::Json;
using namespace std::chrono_literals;

namespace korvtest {
namespace {

class UserPool : public GroupProviderTest {
protected:
    static UserPtr pooled(const char* group, const char* code, const char* del = "N") {
        Json m = member(QString::fromLatin1(group), QString::fromLatin1(code), QStringLiteral("2024-09-01 08:00:00"));
        m["del_yn"] = del;
        auto u = std::make_shared<User>(User::fromJson(m));
        groups().appendToPool(u);
        return u;
    }
    QStringList rowKeys() {
        QStringList keys;
        korv::sqlite::Statement s = sql().prepare(QStringLiteral("SELECT usercode FROM korv_userpool ORDER BY usercode"));
        while (s.step()) keys << s.text(0);
        return keys;
    }
    QString rowData(const QString& key) {
        korv::sqlite::Statement s = sql().prepare(QStringLiteral("SELECT data FROM korv_userpool WHERE usercode = ?"));
        s.bind(1, key);
        return s.step() ? s.text(0) : QString();
    }
};

TEST_F(UserPool, PickAnswersRetiredAssistantSelfAndPlaceholder) {
    pooled("g1", "8", "Y");
    const auto retired = groups().PickUserFromPool(QStringLiteral("g1"), QStringLiteral("8"));
    EXPECT_EQ(retired->userName, korv_localization::getLocalizedLabel(QStringLiteral("unknown_user")));
    EXPECT_EQ(retired->userType, QStringLiteral("3"));
    EXPECT_TRUE(retired->isDeleted);
    EXPECT_EQ(groups().PickUserFromPool(QStringLiteral("g1"), QStringLiteral("8"), true)->userName, QStringLiteral("m8"));

    const auto assistant = groups().PickUserFromPool(QStringLiteral("g9"), QStringLiteral("1"));
    EXPECT_EQ(assistant->userType, QStringLiteral("0"));
    EXPECT_EQ(assistant->userName, korv_localization::getLocalizedLabel(QStringLiteral("ai_agent_name_default")));
    EXPECT_NE(assistant->userName, QStringLiteral("ai_agent_name_default"));
    EXPECT_EQ(assistant->groupCode, QStringLiteral("g9"));

    // The signed-in user outside any group: the group-"0" record, the base user, then nobody.
    EXPECT_EQ(groups().PickUserFromPool(QStringLiteral("0"), QStringLiteral("7"))->userCode, QStringLiteral("0"));
    auto base = std::make_shared<User>();
    base->userCode = QStringLiteral("7");
    base->userName = QStringLiteral("base");
    groups().getBaseUser = [base] { return base; };
    EXPECT_EQ(groups().PickUserFromPool(QString(), QStringLiteral("7")), base);
    const auto own = pooled("0", "7");
    EXPECT_EQ(groups().PickUserFromPool(QStringLiteral("0"), QStringLiteral("7")), own);
}

TEST_F(UserPool, KeyedLookupsFollowDirectEditsOfThePoolList) {
    const auto first = pooled("g1", "8");
    EXPECT_EQ(groups().PickUserFromPool(QStringLiteral("g1"), QStringLiteral("8")), first);
    // Callers edit the list itself: appends, replacements and removals are seen.
    auto other = std::make_shared<User>(User::fromJson(member("g1", "9", "2024-09-01 08:00:00")));
    groups().userPool() << other;
    EXPECT_EQ(groups().PickUserFromPool(QStringLiteral("g1"), QStringLiteral("9")), other);
    auto replaced = std::make_shared<User>(User::fromJson(member("g1", "8", "2024-09-01 08:00:00", "new")));
    groups().setUserPool({replaced});
    EXPECT_EQ(groups().PickUserFromPool(QStringLiteral("g1"), QStringLiteral("8")), replaced);
    EXPECT_TRUE(groups().PickUserFromPool(QStringLiteral("g1"), QStringLiteral("9"))->isDeleted);
    groups().userPool().clear();
    EXPECT_TRUE(groups().PickUserFromPool(QStringLiteral("g1"), QStringLiteral("8"))->isDeleted);
}

TEST_F(UserPool, MissingMemberIsRecoveredFromItsRowOneLookupAtATime) {
    User stored = User::fromJson(member("g1", "8", "2024-09-01 08:00:00", "stored"));
    groups().recordToUserPool(stored);
    ASSERT_TRUE(waitUntil([&] { return rowKeys() == QStringList{"g1/8"}; }));

    int changes = 0;
    QObject::connect(&groups(), &KORV_GROUP_PROVIDER::changed, &groups(), [&] { ++changes; });
    EXPECT_TRUE(groups().PickUserFromPool(QStringLiteral("g1"), QStringLiteral("8"))->isDeleted);
    EXPECT_TRUE(groups().PickUserFromPool(QStringLiteral("g1"), QStringLiteral("8"))->isDeleted);
    ASSERT_TRUE(waitUntil([&] { return changes > 0; }));
    EXPECT_EQ(groups().userPool().size(), 1);
    EXPECT_EQ(groups().PickUserFromPool(QStringLiteral("g1"), QStringLiteral("8"))->userName, QStringLiteral("stored"));
    QObject::disconnect(&groups(), &KORV_GROUP_PROVIDER::changed, &groups(), nullptr);
}

TEST_F(UserPool, AMemberWithoutARowIsLookedUpAgainOnlyAfterAMinuteOrOnceRowsAreWritten) {
    // The table exists (a row of another member), the member's own row does not.
    User other = User::fromJson(member("g1", "9", "2024-09-01 08:00:00"));
    groups().recordToUserPool(other);
    ASSERT_TRUE(waitUntil([&] { return rowKeys() == QStringList{"g1/9"}; }));
    int changes = 0;
    QObject::connect(&groups(), &KORV_GROUP_PROVIDER::changed, &groups(), [&] { ++changes; });
    const auto pick = [&](const char* code) { return groups().PickUserFromPool(QStringLiteral("g1"), QString::fromLatin1(code)); };
    const auto writeBehindThePool = [&](const char* code) {
        const User u = User::fromJson(member("g1", code, "2024-09-01 08:00:00", "stored"));
        sql().execute(QStringLiteral("INSERT INTO korv_userpool (usercode, data) VALUES (?, ?)"),
                      QStringLiteral("g1/") + QString::fromLatin1(code), QString::fromStdString(u.toJson().dump()));
    };

    // Each send completes its room's members: a missing one is looked up once, not on every pick.
    EXPECT_TRUE(pick("8")->isDeleted);
    processEvents();
    writeBehindThePool("8");
    EXPECT_TRUE(pick("8")->isDeleted);
    processEvents();
    EXPECT_EQ(changes, 0);
    // A minute on, the table is read again.
    clock.advance(std::chrono::seconds(61));
    pick("8");
    ASSERT_TRUE(waitUntil([&] { return changes > 0; }));
    EXPECT_EQ(pick("8")->userName, QStringLiteral("stored"));

    // Rows written through the pool make every missing member worth a new look at once.
    EXPECT_TRUE(pick("10")->isDeleted);
    processEvents();
    writeBehindThePool("10");
    User again = User::fromJson(member("g1", "9", "2024-09-01 08:00:00", "again"));
    groups().recordToUserPool(again);
    const int before = changes;
    pick("10");
    ASSERT_TRUE(waitUntil([&] { return changes > before; }));
    EXPECT_EQ(pick("10")->userName, QStringLiteral("stored"));
    QObject::disconnect(&groups(), &KORV_GROUP_PROVIDER::changed, &groups(), nullptr);
}

TEST_F(UserPool, RowsBlankOtherUsersMailAndOneRowPerPair) {
    User other = User::fromJson(member("g1", "8", "2024-09-01 08:00:00"));
    User me = User::fromJson(member("g1", "7", "2024-09-01 08:00:00"));
    groups().recordToUserPool(other);
    groups().recordToUserPool(me);
    EXPECT_TRUE(other.email.isEmpty());
    EXPECT_EQ(me.email, QStringLiteral("x@example.com"));
    other.userName = QStringLiteral("again");
    groups().recordToUserPool(other);
    ASSERT_TRUE(waitUntil([&] { return rowData(QStringLiteral("g1/8")).contains(QStringLiteral("again")); }));
    EXPECT_EQ(rowKeys(), (QStringList{"g1/7", "g1/8"}));
    const Json stored = Json::parse(rowData(QStringLiteral("g1/8")).toStdString());
    EXPECT_EQ(stored["email"], "");
    EXPECT_EQ(stored.size(), 29u);
    EXPECT_EQ(Json::parse(rowData(QStringLiteral("g1/7")).toStdString())["email"], "x@example.com");
}

TEST_F(UserPool, SignInWithAnEmptyTableFetchesInFullThenReadsTheRowsBack) {
    School school;
    school.members["g1"] = {member("g1", "7", "2024-09-01 08:00:00"), member("g1", "8", "2024-09-01 08:00:00")};
    serveSchool(school);
    auto g1 = std::make_shared<GroupMain>(QStringLiteral("g1"), QString(), QString(), QStringLiteral("Hanbit"));
    run(groups().set_UserGroups_And_Update_UserPool({g1}, true));
    ASSERT_GE(school.calls.size(), 1);
    EXPECT_EQ(school.calls[0].text("desc"), QStringLiteral("getGroupMemberListBulk(set_UserGroups_And_Update_UserPool())"));
    EXPECT_EQ(school.calls[0].text("modifydate"), QString());
    EXPECT_EQ(groups().userGroups().size(), 1);
    EXPECT_EQ(groups().userGroups()[0], g1);
    EXPECT_EQ(g1->groupMembers.size(), 3);
    ASSERT_TRUE(waitUntil([&] { return count(QStringLiteral("SELECT COUNT(*) FROM korv_userpool")) == 3; }));

    // A new start: the rows come back with their search texts.
    groups().flushGroupData();
    const QString newest = run(groups().readUserPoolFromDB({g1}));
    EXPECT_FALSE(newest.isEmpty());
    EXPECT_EQ(groups().userPool().size(), 3);
    EXPECT_TRUE(groups().PickUserFromPool(QStringLiteral("g1"), QStringLiteral("8"))->searching_table.startsWith(
        QStringLiteral("Hanbit m8 ")));
}

TEST_F(UserPool, CurrentGroupMissingFromTheServerListLeavesOnceMembersStay) {
    auto a = addGroup(QStringLiteral("a"));
    addGroup(QStringLiteral("b"));
    pooled("a", "8");
    groups().setCurrentGroup(a);
    QStringList removed;
    groups().onSelfRemovedFromGroup = [&](const QString& code, const QString& name) { removed << code + ":" + name; };
    auto b = std::make_shared<GroupMain>(QStringLiteral("b"), QString(), QString(), QStringLiteral("B"));
    run(groups().set_UserGroups_And_Update_UserPool({b}, false, false, true));
    EXPECT_EQ(removed, QStringList{"a:Group a"});
    ASSERT_EQ(groups().userGroups().size(), 1);
    EXPECT_EQ(groups().userGroups()[0]->groupName, QStringLiteral("B"));
    EXPECT_EQ(poolCount(QStringLiteral("a")), 1);
}

TEST_F(UserPool, OwnRefreshTreatsOnlyAnAnswerAsRemoval) {
    addGroup(QStringLiteral("100"));
    pooled("100", "7");
    QStringList removed;
    groups().onSelfRemovedFromGroup = [&](const QString& code, const QString&) { removed << code; };
    const QString route = QStringLiteral("getuserbygroupcode");

    // A failed request is no answer: nothing is left.
    routes.setStatus(route, 500);
    EXPECT_TRUE(run(groups().runTime_TargetUserInformationUpdate(QStringLiteral("100"), QStringLiteral("7"))).isEmpty());
    EXPECT_TRUE(removed.isEmpty());

    Json gone = member("100", "7", "2024-09-02 08:00:00");
    gone["del_yn"] = "Y";
    routes.setJson(route, Json::array({gone}));
    run(groups().runTime_TargetUserInformationUpdate(QStringLiteral("100"), QStringLiteral("7")));
    EXPECT_EQ(removed, QStringList{"100"});

    routes.setJson(route, Json::array());
    run(groups().runTime_TargetUserInformationUpdate(QStringLiteral("100"), QStringLiteral("7")));
    EXPECT_EQ(removed, (QStringList{"100", "100"}));
}

TEST_F(UserPool, RefreshUpdatesTheEntryInPlaceAndFillsItsRooms) {
    addGroup(QStringLiteral("100"));
    const auto held = pooled("100", "8");
    groups().calcUserRoomCodes = [](const QString&) { return std::optional<QStringList>({"r1", "r2"}); };
    QStringList updated;
    groups().onUserInfoUpdated = [&](const QString& g, const QString& u) { updated << g + "/" + u; };
    routes.setJson(QStringLiteral("getuserbygroupcode"),
                   Json::array({member("100", "8", "2024-09-02 08:00:00", "fresh")}));
    run(groups().runTime_TargetUserInformationUpdate(QStringLiteral("100"), QStringLiteral("8")));
    EXPECT_EQ(held->userName, QStringLiteral("fresh"));
    EXPECT_EQ(held->userRoomOur, QStringLiteral("r1,r2"));
    EXPECT_EQ(updated, QStringList{"100/8"});
    EXPECT_EQ(groups().userPool().size(), 1);
    groups().calcUserRoomCodes = {};
    groups().onUserInfoUpdated = {};
}

TEST_F(UserPool, TeacherLookupComparesGradeAndClassExactly) {
    Json t = member("g1", "5", "2024-09-01 08:00:00", "t", "1");
    t["usergrade"] = "1";
    t["userclass"] = "3";
    groups().appendToPool(std::make_shared<User>(User::fromJson(t)));
    EXPECT_TRUE(groups().PickTeacherFromPool_By_GradeAnClassNumber("g1", "1", "3"));
    EXPECT_FALSE(groups().PickTeacherFromPool_By_GradeAnClassNumber("g1", "1", "03"));
    EXPECT_FALSE(groups().PickTeacherFromPool_By_GradeAnClassNumber("g1", "", "3"));
}

TEST_F(UserPool, SearchTextWords) {
    auto school = addGroup(QStringLiteral("s"), GroupType::SCH_MIDDLE);
    school->groupName = QStringLiteral("Hanbit");
    const auto role = [](UserType t) { return group_role_mapper::getGroupRoleDisplay(GroupType::SCH_MIDDLE, t).roleLabel; };
    struct Case {
        const char* type;
        const char* grade;
        const char* cls;
        const char* number;
        const char* subject;
        QString expected;
    };
    const QString P = role(UserType::PRIMARY);
    const QString M = role(UserType::MEMBER);
    for (const Case& c : {
             Case{"2", "3", "2", "7", "", "Hanbit Kim " + M + " 3학년 02반 007번 3학년02반007번 "},
             Case{"2", "3", "12", "123", "", "Hanbit Kim " + M + " 3학년 12반 123번 3학년12반123번 "},
             Case{"1", "", "", "", "국어", "Hanbit Kim " + P + "   교사 교과교사 교과선생님 선생님 평교사 비담임 국어 "},
             Case{"1", "1", "3", "", "", "Hanbit Kim " + P + "   교사 선생님 담임 담임선생님 1학년 03반 1학년03반 "},
             Case{"1", "1", "3", "", "수학",
                  "Hanbit Kim " + P + "   교사 교과교사 교과선생님 선생님 담임 담임선생님 수학 1학년 03반 1학년03반 "},
             Case{"", "1", "3", "", "", "Hanbit Kim "},
         }) {
        Json m = member("s", "8", "2024-09-01 08:00:00", "Kim", c.type);
        m["usergrade"] = c.grade;
        m["userclass"] = c.cls;
        m["usernumber"] = c.number;
        m["subject"] = c.subject;
        User u = User::fromJson(m);
        EXPECT_EQ(groups().genSearchingTable(school.get(), u), c.expected) << c.type << c.subject;
    }

    // A guardian names the linked students; a group without a name takes the record's.
    pooled("s", "20");
    Json guardian = member("s", "9", "2024-09-01 08:00:00", "Lee", "3");
    guardian["relationusercodes"] = Json::array({"20"});
    User g = User::fromJson(guardian);
    GroupMain unnamed(QStringLiteral("s"), QString(), QString(), QString());
    unnamed.type = GroupType::SCH_MIDDLE;
    EXPECT_EQ(groups().genSearchingTable(&unnamed, g),
              "Hanbit Lee " + role(UserType::ASSOCIATE) + " 학부모 보호자 m20 ");
}

}  // namespace
}  // namespace korvtest
