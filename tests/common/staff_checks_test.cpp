#include <gtest/gtest.h>

#include "common/staff_checks.h"
#include "library_statusManager/korv_interface_provider.h"
#include "platform/app_settings.h"
#include "support/gtest_qt.h"

using korv::AppSettings;

namespace {

class StaffChecksTest : public ::testing::Test {
protected:
    void SetUp() override {
        AppSettings::instance().setValue(AppSettings::kCrewList, QStringList{"11", "12"});
        AppSettings::instance().setValue(AppSettings::kRndList, QStringLiteral("21, 22"));
        AppSettings::instance().setValue(AppSettings::kTestGroupList, QStringList{"101"});
    }
    void TearDown() override {
        AppSettings::instance().reload();
        KORV_INTERFACE_PROVIDER::instance().setLoginUserInfo(User{});
    }
    static void signIn(const char* usercode, const char* groupcode) {
        User u;
        u.userCode = QString::fromLatin1(usercode);
        u.groupCode = QString::fromLatin1(groupcode);
        KORV_INTERFACE_PROVIDER::instance().setLoginUserInfo(u);
    }
};

TEST_F(StaffChecksTest, CrewRndAndTestGroup) {
    const struct {
        const char* code;
        bool crew;
        bool rnd;
    } cases[] = {{"11", true, false},
                 {"21", true, true},
                 {"22", true, true},
                 {"99", false, false},
                 {"0", false, false}};
    // An explicit code is checked instead of whoever is signed in.
    signIn("11", "101");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(isHALVEK_CREW(QString::fromLatin1(c.code)), c.crew);
        EXPECT_EQ(isHALVEK_CREW_RND(QString::fromLatin1(c.code)), c.rnd);
    }
    EXPECT_TRUE(isHALVEK_CREW());
    EXPECT_FALSE(isHALVEK_CREW_RND());
    EXPECT_TRUE(isHALVEK_TESTGROUP());

    signIn("21", "102");
    EXPECT_TRUE(isHALVEK_CREW_RND());
    EXPECT_FALSE(isHALVEK_TESTGROUP());

    // Nobody signed in.
    KORV_INTERFACE_PROVIDER::instance().setLoginUserInfo(User{});
    EXPECT_FALSE(isHALVEK_CREW());
    EXPECT_FALSE(isHALVEK_CREW_RND());
    EXPECT_FALSE(isHALVEK_TESTGROUP());
}

}  // namespace
