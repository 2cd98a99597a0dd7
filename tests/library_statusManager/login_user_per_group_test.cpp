// The login user's record per group (pooled, or fetched from the loopback
// server) and the removal of the signed-in user from a group.
#include <gtest/gtest.h>

#include "support/change_counter.h"

#include "lib_data/box_sync/local_data_epoch.h"
#include "library_statusManager/korv_group_provider.h"
#include "library_statusManager/korv_interface_provider.h"
#include "library_statusManager/notifications_provider.h"
#include "models/group_main.h"
#include "models/user.h"
#include "models/user_groups.h"
#include "platform/preference_store.h"
#include "support/rest_fixture.h"
#include "support/temp_dir.h"

using korv::Json;
using namespace korvtest;

namespace {

KORV_INTERFACE_PROVIDER& lupSession() { return KORV_INTERFACE_PROVIDER::instance(); }
KORV_GROUP_PROVIDER& lupGroups() { return KORV_GROUP_PROVIDER::instance(); }

class LoginUserPerGroup : public RestTest {
protected:
    void SetUp() override {
        RestTest::SetUp();
        lupSession().setPreferenceStore(korv::PreferenceStore::open(dir.file(QStringLiteral("prefs.ini"))));
        lupGroups().clear();
        model_user::codeBuffer().clear();
        lupSession().setMyBlockedUserCodes({});
    }
    void TearDown() override {
        lupGroups().clear();
        lupSession().setMyBlockedUserCodes({});
        lupSession().setBaseUserInfo(User());
        lupSession().cleanupLocalGroupData = {};
        lupSession().setLinkLocationGroup = {};
        NotificationsProvider::setRemovedFromGroupPresenter({});
        lupSession().setPreferenceStore(nullptr);
        RestTest::TearDown();
    }
    static GroupMain group(const QString& code) { return GroupMain(code, QString(), QString(), QStringLiteral("G")); }
    static User user(const QString& code, const QString& groupCode, const QString& name = QStringLiteral("Me")) {
        User u;
        u.userCode = code;
        u.groupCode = groupCode;
        u.userName = name;
        return u;
    }
    void answerMember(const Json& record) {
        rest.setJson(QStringLiteral("getuserbygroupcode"), Json::array({record}));
    }
    int memberFetches() const { return rest.count(QStringLiteral("getuserbygroupcode")); }

    TempDir dir;
};

}  // namespace

TEST_F(LoginUserPerGroup, GroupZeroAndThePlaceholderTileFetchNothing) {
    run(lupSession().updateLoginUserInfo(group(QStringLiteral("0")), lupSession().loginUserInfo()));
    EXPECT_EQ(lupSession().baseUserInfo().userCode, QStringLiteral("7"));
    run(lupSession().updateLoginUserInfo(group(QStringLiteral("add_group")), user(QStringLiteral("7"), QStringLiteral("0"))));
    run(lupSession().updateLoginUserInfo(group(QStringLiteral("100")), user(QStringLiteral("0"), QStringLiteral("100"))));
    EXPECT_EQ(memberFetches(), 0);
    EXPECT_EQ(lupSession().loginUserInfo().groupCode, QStringLiteral("100"));
}

TEST_F(LoginUserPerGroup, APooledMemberIsTakenWithoutARequestAndAFreshCopyReplacesIt) {
    lupGroups().userPool() << std::make_shared<User>(user(QStringLiteral("7"), QStringLiteral("200"), QStringLiteral("Pooled")));
    run(lupSession().updateLoginUserInfo(group(QStringLiteral("200")), user(QStringLiteral("7"), QStringLiteral("200"))));
    EXPECT_EQ(memberFetches(), 0);
    EXPECT_EQ(lupSession().loginUserInfo().userName, QStringLiteral("Pooled"));

    answerMember(Json{{"usercode", "7"}, {"groupcode", "200"}, {"username", "Fresh"}});
    run(lupSession().updateLoginUserInfo(group(QStringLiteral("200")), user(QStringLiteral("7"), QStringLiteral("200")), true));
    EXPECT_EQ(memberFetches(), 1);
    EXPECT_EQ(lupSession().loginUserInfo().userName, QStringLiteral("Fresh"));
    EXPECT_EQ(lupGroups().PickUserFromPool(QStringLiteral("200"), QStringLiteral("7"))->userName, QStringLiteral("Fresh"));
    EXPECT_EQ(model_user::userList().size(), 1);
}

TEST_F(LoginUserPerGroup, AMemberNotPooledIsFetchedAndItsGroupFilledIn) {
    answerMember(Json{{"usercode", "7"}, {"groupcode", ""}, {"username", "Fetched"}});
    run(lupSession().updateLoginUserInfo(group(QStringLiteral("300")), user(QStringLiteral("7"), QStringLiteral("300"))));
    EXPECT_EQ(rest.lastCall(QStringLiteral("getuserbygroupcode")).text("groupcode"), QStringLiteral("300"));
    EXPECT_EQ(lupSession().loginUserInfo().userName, QStringLiteral("Fetched"));
    EXPECT_EQ(lupSession().loginUserInfo().groupCode, QStringLiteral("300"));
}

TEST_F(LoginUserPerGroup, TheRecordOutsideGroupsBringsTheBlockedUsers) {
    lupSession().setMyBlockedUserCodes({QStringLiteral("3")});
    // The record outside any group comes from the user's own route.
    rest.setJson(QStringLiteral("getuser"),
                 Json::array({Json{{"usercode", "7"}, {"groupcode", "0"}, {"blockedusercodes", Json::array({"5", "6"})}}}));
    run(lupSession().updateLoginUserInfo(group(QStringLiteral("0")), user(QStringLiteral("7"), QStringLiteral("0")), true));
    EXPECT_EQ(lupSession().collectMyBlockedUserCodes(), (QStringList{QStringLiteral("5"), QStringLiteral("6")}));
    EXPECT_EQ(lupSession().blockSyncWatermark(), QString());
}

TEST_F(LoginUserPerGroup, AnAnswerThatArrivesAfterALogoutFlushIsDropped) {
    rest.setAnswer(QStringLiteral("getuserbygroupcode"), [](const RestCall&) {
        bumpLocalDataEpoch();
        return Response::json(Json::array({Json{{"usercode", "7"}, {"groupcode", "0"}, {"blockedusercodes", Json::array({"5"})},
                                                {"username", "Late"}}}));
    });
    run(lupSession().updateLoginUserInfo(group(QStringLiteral("300")), user(QStringLiteral("7"), QStringLiteral("300"))));
    EXPECT_EQ(lupSession().loginUserInfo().userName, QStringLiteral("Me"));
    EXPECT_TRUE(lupSession().collectMyBlockedUserCodes().isEmpty());
}

TEST_F(LoginUserPerGroup, RemovalFromTheCurrentGroupShowsTheDialogAndFromAnotherCleansUpQuietly) {
    QStringList dialogs, cleaned, locations;
    NotificationsProvider::setRemovedFromGroupPresenter(
        [&](const QString& code, const QString& name) { dialogs << code + QLatin1Char('/') + name; });
    lupSession().cleanupLocalGroupData = [&](QString code) -> QCoro::Task<void> {
        cleaned << code;
        co_return;
    };
    lupSession().setLinkLocationGroup = [&](const QString& code) { locations << code; };
    auto current = std::make_shared<GroupMain>(group(QStringLiteral("100")));
    lupGroups().setCurrentGroup(current);
    lupGroups().setUserGroups({current});

    lupSession()._handleSelfRemovedFromGroup(QStringLiteral("100"), QStringLiteral("School"));
    ASSERT_TRUE(waitUntil([&] { return !dialogs.isEmpty(); }));
    EXPECT_EQ(dialogs, QStringList{QStringLiteral("100/School")});
    EXPECT_TRUE(cleaned.isEmpty());

    korvtest::ChangeCounter changed(&lupSession(), &KORV_INTERFACE_PROVIDER::changed);
    lupSession()._handleSelfRemovedFromGroup(QStringLiteral("200"), QStringLiteral("Other"));
    ASSERT_TRUE(waitUntil([&] { return changed.count() > 0; }));
    EXPECT_EQ(cleaned, QStringList{QStringLiteral("200")});
    EXPECT_TRUE(locations.isEmpty());
    EXPECT_EQ(lupSession().loginUserInfo().groupCode, QStringLiteral("100"));
}

TEST_F(LoginUserPerGroup, RemovalSeenFromTheGroupListMovesTheLinksLocation) {
    QStringList locations;
    lupSession().cleanupLocalGroupData = [](QString) -> QCoro::Task<void> { co_return; };
    lupSession().setLinkLocationGroup = [&](const QString& code) { locations << code; };
    lupGroups().setCurrentGroup(std::make_shared<GroupMain>(group(QStringLiteral("0"))));
    lupSession().setLoginUserInfo(user(QStringLiteral("7"), QStringLiteral("0")));
    korvtest::ChangeCounter changed(&lupSession(), &KORV_INTERFACE_PROVIDER::changed);
    lupSession()._handleSelfRemovedFromGroup(QStringLiteral("200"), QStringLiteral("Other"));
    ASSERT_TRUE(waitUntil([&] { return changed.count() > 0; }));
    EXPECT_EQ(locations, QStringList{QStringLiteral("grouplist")});
    EXPECT_EQ(lupSession().loginUserInfo().groupCode, QStringLiteral("0"));
}
