// Group loading and user lists of the user module, against the loopback
// server's REST routes and the real main database.
#include <gtest/gtest.h>

#include "lib_data/korv_sqlite_db.h"
#include "library_statusManager/korv_group_provider.h"
#include "library_statusManager/notifications_provider.h"
#include "models/group_main.h"
#include "models/user_groups.h"
#include "support/rest_fixture.h"

using korv::Json;
using korvtest::Response;

namespace {

Json group(const char* code, const char* modified = "2024-01-01T00:00:00Z", const char* delYn = "N") {
    return Json{{"groupcode", code}, {"groupname", std::string("G") + code}, {"modifydate", modified}, {"del_yn", delYn}};
}

QStringList heldCodes() {
    QStringList out;
    for (const auto& g : KORV_GROUP_PROVIDER::instance().userGroups()) out << g->groupCode;
    return out;
}

}  // namespace

class GroupLoading : public korvtest::RestTest {
protected:
    void SetUp() override {
        RestTest::SetUp();
        KORV_GROUP_PROVIDER::instance().clear();
    }
    void TearDown() override {
        KORV_GROUP_PROVIDER::instance().clear();
        NotificationsProvider::setRemovedFromGroupPresenter({});
        RestTest::TearDown();
    }
    void hold(const Json& map) {
        KORV_GROUP_PROVIDER::instance().userGroups() << std::make_shared<GroupMain>(GroupMain::fromJson(map));
    }
};

TEST_F(GroupLoading, FullDownloadWithoutBaseDropsGroupsNoLongerListed) {
    hold(Json{{"groupcode", "150"}, {"groupname", "old"}});  // no modify date: no base
    rest.setJson(QStringLiteral("getgroup3Gzip"), Json::array({group("100"), group("101")}));
    const auto groups = run(model_user::getGroup(QStringLiteral("7")));
    EXPECT_EQ(groups.size(), 2);
    EXPECT_EQ(rest.lastCall(QStringLiteral("getgroup3Gzip")).body["modifydate"], "");
    EXPECT_EQ(heldCodes(), (QStringList{QStringLiteral("100"), QStringLiteral("101")}));
}

TEST_F(GroupLoading, IncrementalDownloadMergesAndAsksForMissingOrganisations) {
    hold(group("100", "2024-03-01T00:00:00Z"));
    hold(Json{{"groupcode", "101"}, {"groupname", "B"}, {"org_id", 17}, {"modifydate", "2024-02-01T00:00:00Z"}});
    rest.setJson(QStringLiteral("getgroup3Gzip"), Json::array({Json{{"groupcode", "100"}, {"groupname", "renamed"},
                                                                     {"modifydate", "2024-04-01T00:00:00Z"}},
                                                                group("102")}));
    run(model_user::getGroup(QStringLiteral("7")));
    const Json sent = rest.lastCall(QStringLiteral("getgroup3Gzip")).body;
    EXPECT_EQ(sent["modifydate"], "2024-03-01 09:00:00.000Z");
    EXPECT_EQ(sent["meta_force_ids"], Json::array({17}));
    // Incremental: nothing is dropped; known groups take the new data, new ones are appended.
    EXPECT_EQ(heldCodes(), (QStringList{QStringLiteral("100"), QStringLiteral("101"), QStringLiteral("102")}));
    EXPECT_EQ(KORV_GROUP_PROVIDER::instance().userGroups()[0]->groupName, QStringLiteral("renamed"));
}

TEST_F(GroupLoading, DeletedGroupsAreCleanedAndTheCurrentOneLeadsToTheDialog) {
    hold(group("100", "2024-03-01T00:00:00Z"));
    hold(group("101"));
    KORV_GROUP_PROVIDER::instance().setCurrentGroup(KORV_GROUP_PROVIDER::instance().userGroups()[0]);
    User me = KORV_INTERFACE_PROVIDER::instance().loginUserInfo();
    me.groupCode = QStringLiteral("100");
    KORV_INTERFACE_PROVIDER::instance().setLoginUserInfo(me);
    QStringList dialogs;
    NotificationsProvider::setRemovedFromGroupPresenter(
        [&dialogs](const QString& code, const QString&) { dialogs << code; });

    rest.setJson(QStringLiteral("getgroup3Gzip"), Json::array({group("100", "2024-05-01T00:00:00Z", "Y"),
                                                                group("101", "2024-05-01T00:00:00Z", "Y")}));
    EXPECT_TRUE(run(model_user::getGroup(QStringLiteral("7"))).isEmpty());
    ASSERT_TRUE(korvtest::waitUntil([&] { return !dialogs.isEmpty(); }));
    EXPECT_EQ(dialogs, QStringList{QStringLiteral("100")});
    // The current group's record stays for the leaving flow; the other goes.
    EXPECT_EQ(heldCodes(), QStringList{QStringLiteral("100")});
}

TEST_F(GroupLoading, CallersDuringADownloadShareOneFollowUp) {
    hold(group("100", "2024-03-01T00:00:00Z"));
    Response slow = Response::json(Json::array({group("100", "2024-04-01T00:00:00Z")}));
    slow.delayBeforeHead = std::chrono::milliseconds(300);
    rest.enqueue(QStringLiteral("getgroup3Gzip"), slow);
    rest.setJson(QStringLiteral("getgroup3Gzip"), Json::array({group("100", "2024-06-01T00:00:00Z"), group("101")}));

    auto first = korv::startDetached(model_user::getGroup(QStringLiteral("7")));
    auto second = korv::startDetached(model_user::getGroup(QStringLiteral("7"), true));
    auto third = korv::startDetached(model_user::getGroup(QStringLiteral("7")));
    ASSERT_TRUE(korvtest::waitUntil([&] { return first->isCompleted() && second->isCompleted() && third->isCompleted(); }));
    EXPECT_EQ(rest.count(QStringLiteral("getgroup3Gzip")), 2);
    // The follow-up ran full (the second caller asked): its result stands alone.
    EXPECT_EQ(rest.calls(QStringLiteral("getgroup3Gzip"))[1].body["modifydate"], "");
    const auto shared = std::get<1>(second->result());
    EXPECT_EQ(shared.size(), 2);
    EXPECT_EQ(std::get<1>(third->result()).size(), 2);
}

TEST(GroupMerge, FollowUpUnionLimitedToHeldGroups) {
    KORV_GROUP_PROVIDER::instance().clear();
    for (const char* code : {"100", "101"}) {
        KORV_GROUP_PROVIDER::instance().userGroups()
            << std::make_shared<GroupMain>(QString::fromLatin1(code), QString(), QString(), QString());
    }
    const QList<GroupMain> first{GroupMain(QStringLiteral("100"), {}, {}, QStringLiteral("a")),
                                 GroupMain(QStringLiteral("999"), {}, {}, QString())};
    const QList<GroupMain> next{GroupMain(QStringLiteral("101"), {}, {}, QString()),
                                GroupMain(QStringLiteral("100"), {}, {}, QStringLiteral("b"))};
    const auto merged = model_user::_mergeUpdatedGroups(first, next, false);
    ASSERT_EQ(merged.size(), 2);
    EXPECT_EQ(merged[0].groupName, QStringLiteral("b"));
    EXPECT_EQ(merged[1].groupCode, QStringLiteral("101"));
    EXPECT_EQ(model_user::_mergeUpdatedGroups(first, next, true).size(), 2);
    KORV_GROUP_PROVIDER::instance().clear();
}

TEST_F(GroupLoading, LocalRowsThatDoNotReadAreSkipped) {
    auto& db = KorvDatabaseHelper::instance();
    // Only this test's rows: earlier tests of the program share the database.
    run(db.deleteAllTableRecords(QStringLiteral("korv_grouppool")));
    run(db.recordGroup(QStringLiteral("100"), QString::fromStdString(group("100").dump())));
    run(db.recordGroup(QStringLiteral("101"), QStringLiteral("{broken")));
    korvtest::LogCapture log;
    const auto groups = run(model_user::loadGroupsFromLocal());
    EXPECT_EQ(groups.size(), 1);
    EXPECT_TRUE(log.has(QStringLiteral("loadGroupsFromLocal() parse error: ")));
    EXPECT_EQ(heldCodes(), QStringList{QStringLiteral("100")});
    run(db.deleteGroup(QStringLiteral("100")));
    run(db.deleteGroup(QStringLiteral("101")));
}

TEST_F(GroupLoading, UserListsAndAnnouncedUpdates) {
    rest.setJson(QStringLiteral("getuserbygroupcode"), Json::array({Json{{"usercode", "8"}, {"groupcode", "100"}}}));
    EXPECT_EQ(run(model_user::getUserListByGroupCode(QStringLiteral("100"), QStringLiteral("8"))).size(), 1);
    EXPECT_TRUE(run(model_user::getUserListByGroupCode(QStringLiteral("100"), QStringLiteral("8"))).isEmpty());
    EXPECT_EQ(run(model_user::getUserListByGroupCode(QStringLiteral("100"), QStringLiteral("8"), true)).size(), 1);
    EXPECT_EQ(rest.count(QStringLiteral("getuserbygroupcode")), 2);

    rest.setJson(QStringLiteral("getgroupuserbulkGzip"),
                 Json::array({Json{{"usercode", "8"}, {"userroomour", "a,b"}}, Json{{"usercode", "9"}, {"userroomour", "b,c"}}}));
    run(model_user::getGroupUserList2(QStringLiteral("100")));
    EXPECT_EQ(model_user::userListDownloadDept(), (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
    EXPECT_EQ(rest.lastCall(QStringLiteral("getgroupuserbulkGzip")).body["desc"], "getGroupUserList2(100)");

    rest.enqueue(QStringLiteral("updaterelationusers"), Response::json(Json::object(), 500));
    EXPECT_TRUE(run(model_user::updateRelationUsers(QStringLiteral("100"), QStringLiteral("7"), QStringLiteral("8"))).isEmpty());
    run(model_user::setUserBlock(QStringLiteral("insert"), QStringLiteral("100"), QStringLiteral("7"), QStringLiteral("8")));

    const QList<User> users{User::fromJson(Json{{"usercode", "8"}, {"resultcode", "55"}}),
                            User::fromJson(Json{{"usercode", "9"}, {"resultcode", "56"}}),
                            User::fromJson(Json{{"usercode", "10"}, {"resultcode", "55"}})};
    const auto byRoom = model_user::UserGroupByRoomCode(users);
    ASSERT_EQ(byRoom.size(), 2);
    EXPECT_EQ(byRoom[0].first, QStringLiteral("55"));
    EXPECT_EQ(byRoom[0].second.size(), 2);
}
