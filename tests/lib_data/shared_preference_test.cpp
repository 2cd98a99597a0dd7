#include <gtest/gtest.h>

#include "lib_data/lib_korv_data_shared_preference.h"
#include "library_statusManager/korv_interface_provider.h"
#include "platform/app_settings.h"
#include "platform/preference_store.h"
#include "support/gtest_qt.h"
#include "support/task_runner.h"
#include "support/temp_dir.h"

namespace {

class PreferenceTest : public ::testing::Test {
protected:
    void SetUp() override { load(); }
    void TearDown() override {
        KORV_INTERFACE_PROVIDER::instance().setPreferenceStore(nullptr);
        KORV_INTERFACE_PROVIDER::instance().setLoginUserInfo(User{});
    }
    void load() {
        KORV_INTERFACE_PROVIDER::instance().setPreferenceStore(korv::PreferenceStore::open(path()));
    }
    QString path() const { return dir.file(QStringLiteral("prefs.ini")); }
    korv::PreferenceStore& store() { return *KORV_INTERFACE_PROVIDER::instance().preferenceStore(); }
    korvtest::TempDir dir;
};

TEST_F(PreferenceTest, KeyFormKeepsEmptyScopes) {
    EXPECT_EQ(setPreferenceCode("app_language", "", ""), "app_language__");
    EXPECT_EQ(setPreferenceCode("sync", "G1", "R2"), "sync_G1_R2");
    setKorvPreferString("app_language", "", "", "ja");
    EXPECT_EQ(getKorvPreferString("app_language", "", ""), "ja");
    EXPECT_TRUE(store().contains("app_language__"));
    EXPECT_FALSE(store().contains("app_language"));
}

TEST_F(PreferenceTest, TypedValuesSurviveReloadWithExactKeys) {
    // Keys with '/', '%', upper case and Korean text stay exact across a restart.
    setKorvPreferString("a/b", "Room", "x%y", "값");
    setKorvPreferInt("cursor", "G", "", 1234567890123);
    korvtest::runTask(setKorvPreferBool("flag", "", "", true));
    setKorvPreferString("case", "", "", "lower");
    setKorvPreferString("CASE", "", "", "upper");
    ASSERT_TRUE(store().persistNow());
    load();
    EXPECT_EQ(getKorvPreferString("a/b", "Room", "x%y"), "값");
    EXPECT_EQ(getKorvPreferInt("cursor", "G", ""), 1234567890123);
    EXPECT_TRUE(getKorvPreferBool("flag", "", "", false));
    EXPECT_EQ(getKorvPreferString("case", "", ""), "lower");
    EXPECT_EQ(getKorvPreferString("CASE", "", ""), "upper");
    EXPECT_TRUE(store().contains("a/b_Room_x%y"));
}

TEST_F(PreferenceTest, DefaultsWhenNotLoaded) {
    KORV_INTERFACE_PROVIDER::instance().setPreferenceStore(nullptr);
    EXPECT_EQ(getKorvPreferInt("n", "", ""), -1);
    EXPECT_EQ(getKorvPreferInt("n", "", "", 7), 7);
    EXPECT_EQ(getKorvPreferString("s", "", ""), "");
    EXPECT_TRUE(getKorvPreferBool("b", "", "", true));
    korvtest::runTask(setKorvPreferBool("b", "", "", false));  // completes without storing
    setKorvPreferString("s", "", "", "x");
    removeKorvPreferByPrefix({"s"});
    EXPECT_EQ(getKorvPreferString("s", "", ""), "");
}

TEST_F(PreferenceTest, WrongTypeGivesDefault) {
    setKorvPreferString("n", "", "", "not a number");
    EXPECT_EQ(getKorvPreferInt("n", "", ""), -1);
    EXPECT_FALSE(getKorvPreferBool("n", "", "", false));
}

TEST_F(PreferenceTest, RemoveByContainedText) {
    setKorvPreferString("chat_sync", "G1", "R1", "a");
    setKorvPreferString("box_G1_cursor", "", "", "b");
    setKorvPreferString("other", "", "", "c");
    removeKorvPreferByPrefix({""});
    EXPECT_EQ(store().keys().size(), 3);
    removeKorvPreferByPrefix({"G1"});
    EXPECT_EQ(store().keys(), QStringList{"other__"});
    removeKorvPreferRecord("other", "", "");
    EXPECT_TRUE(store().keys().isEmpty());
}

TEST_F(PreferenceTest, LogoutWipeKeepsBoxKeysAndSwitches) {
    struct Case {
        const char* user;
        bool domainOn;
        bool debugOn;
        bool domainKept;
    };
    const Case cases[] = {
        {"11", true, true, true},     // crew keeps the developer server switch
        {"21", true, false, true},    // an R&D code is crew as well
        {"500", true, true, false},   // everybody else loses it
        {"500", false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.user);
        User user;
        user.userCode = QString::fromLatin1(c.user);
        KORV_INTERFACE_PROVIDER::instance().setLoginUserInfo(user);
        store().setString("korv_box_deadline_reservations_v1", "[1]");
        store().setBool("korv_box_deadline_logout_pending_v1", true);
        store().setString("korv_box_reminder_settings_v1", "{}");
        store().setString("chat_palette__", "dark");
        setKorvPreferInt("cursor", "G", "R", 5);
        korvtest::runTask(setKorvPreferBool("dev_domain_enable", "", "", c.domainOn));
        korvtest::runTask(setKorvPreferBool("dev_debug_enable", "", "", c.debugOn));

        korvtest::runTask(clearSharedPreferences("3.2.1.+45"));

        QStringList expected{"korv_box_deadline_logout_pending_v1", "korv_box_deadline_reservations_v1",
                             "korv_box_reminder_settings_v1", "korv_version"};
        if (c.domainKept) expected << "dev_domain_enable__";
        if (c.debugOn) expected << "dev_debug_enable__";
        QStringList keys = store().keys();
        keys.sort();
        expected.sort();
        EXPECT_EQ(keys, expected);
        EXPECT_EQ(store().getString("korv_version").value_or(""), "3.2.1.+45");
        EXPECT_EQ(getKorvPreferBool("dev_domain_enable", "", "", false), c.domainKept && c.domainOn);
        EXPECT_EQ(getKorvPreferBool("dev_debug_enable", "", "", false), c.debugOn);
        // The wipe reached the file, not only the memory copy.
        ASSERT_TRUE(store().persistNow());
        load();
        EXPECT_FALSE(store().contains("chat_palette__"));
    }
}

}  // namespace
