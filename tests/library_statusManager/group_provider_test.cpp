// Groups, the current group and the interest groups.
#include "group_fixture.h"
#include "models/group_main.h"

using korv::Json;

namespace korvtest {
namespace {

class Groups : public GroupProviderTest {
protected:
    static GroupMainPtr named(const char* code) {
        return std::make_shared<GroupMain>(QString::fromLatin1(code), QString(), QString(), QString::fromLatin1(code));
    }
    static Json interestRow(const char* code, bool virtualSchool) {
        Json g = GroupMain(QString::fromLatin1(code), QString(), QString(), QString::fromLatin1(code)).toJson();
        g["is_virtual_school"] = virtualSchool;
        return g;
    }
    QStringList interestCodes() const {
        QStringList out;
        for (const auto& g : groups().interestGroups()) out << g->groupCode;
        return out;
    }
};

TEST_F(Groups, SwitchingTheCurrentGroupClosesTheWindowsOfTheGroupLeft) {
    QStringList closed;
    groups().invalidateGroupWindows = [&](const QString& old) { closed << old; };
    const auto a = addGroup(QStringLiteral("a"));
    const auto b = addGroup(QStringLiteral("b"));

    // Leaving the default group "0" closes its windows; the same code closes none.
    groups().setCurrentGroup(named("a"));
    groups().setCurrentGroup(named("a"));
    auto blank = named("x");
    blank->groupCode.clear();
    groups().setCurrentGroup(blank);
    groups().setCurrentGroup(named("b"));
    EXPECT_EQ(closed, (QStringList{"0", "a"}));

    // The new group's data go to the user's record, which the current group then is.
    auto renamed = named("a");
    renamed->groupName = QStringLiteral("renamed");
    groups().setCurrentGroup(renamed);
    EXPECT_EQ(a->groupName, QStringLiteral("renamed"));
    EXPECT_EQ(groups().fnCurrentGroupInfo(), a);
    a->groupDesc = QStringLiteral("later change");
    EXPECT_EQ(groups().fnCurrentGroupInfo()->groupDesc, QStringLiteral("later change"));
    EXPECT_TRUE(groups().getUserGroup(QStringLiteral("zz")).isEmpty());
    EXPECT_EQ(groups().getUserGroup(QStringLiteral("b")), QList<GroupMainPtr>{b});
}

TEST_F(Groups, InterestGroupsAreTheServersThenLocalVirtualSchools) {
    // Stored: a virtual school the server no longer lists, a plain group, and
    // a group the server still lists.
    run(db->recordInterestGroup(QStringLiteral("vs"), QString::fromStdString(interestRow("vs", true).dump())));
    run(db->recordInterestGroup(QStringLiteral("plain"), QString::fromStdString(interestRow("plain", false).dump())));
    run(db->recordInterestGroup(QStringLiteral("s1"), QString::fromStdString(interestRow("s1", true).dump())));
    routes.setJson(QStringLiteral("api/interest-group/list"),
                   Json{{"success", true}, {"data", Json::array({interestRow("s1", false), interestRow("s2", false)})}});
    int notified = 0;
    groups().onGroupDataChanged = [&] { ++notified; };
    run(groups().loadInterestGroups(QStringLiteral("7")));
    EXPECT_EQ(interestCodes(), (QStringList{"s1", "s2", "vs"}));
    EXPECT_EQ(notified, 1);
    for (const auto& g : groups().interestGroups()) EXPECT_TRUE(g->isInterestGroup);
    // The plain group left the list but keeps its row.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM korv_interestgrouppool WHERE groupcode = 'plain'")), 1);

    // A failed list leaves the local virtual schools (s1 is stored as the
    // server sent it: no virtual school).
    routes.setStatus(QStringLiteral("api/interest-group/list"), 500);
    run(groups().loadInterestGroups(QStringLiteral("7")));
    EXPECT_EQ(interestCodes(), QStringList{"vs"});

    // Adding a listed group updates it in place.
    const auto listed = groups().interestGroups()[0];
    auto again = named("vs");
    again->groupName = QStringLiteral("new name");
    groups().addInterestGroup(again);
    EXPECT_EQ(interestCodes(), QStringList{"vs"});
    EXPECT_EQ(listed->groupName, QStringLiteral("new name"));
    groups().addInterestGroup(named("s9"));
    EXPECT_EQ(interestCodes(), (QStringList{"vs", "s9"}));
    groups().removeInterestGroup(QStringLiteral("vs"));
    EXPECT_FALSE(groups().isInterestGroup(QStringLiteral("vs")));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM korv_interestgrouppool WHERE groupcode = 'vs'")), 0);

    groups().flushGroupData();
    EXPECT_FALSE(groups().isInterestGroup(QStringLiteral("s9")));
    EXPECT_EQ(groups().fnCurrentGroupInfo()->groupCode, QStringLiteral("0"));
}

}  // namespace
}  // namespace korvtest
