// The forced sign-in after the server refused the session, through the
// program's own wiring: nothing of the account that left survives, in memory,
// in the database, in the preferences or in the secret store.
#include <gtest/gtest.h>

#include <QStackedWidget>

#include "lib_data/sqlite/sqlite_database.h"
#include "library_statusManager/chat_event_interface_provider.h"
#include "library_statusManager/korv_group_provider.h"
#include "library_statusManager/schedule_interface_provider.h"
#include "models/chat_event.h"
#include "models/group_main.h"
#include "models/korv_schedule.h"
#include "platform/secret_store.h"
#include "services/auth_service/auth_session_guard.h"
#include "services/auth_service/token_store.h"
#include "support/chat_pool_fixture.h"
#include "support/scripted_dialogs.h"
#include "utils/app_wiring.h"
#include "utils/root_navigator.h"

using korv::Json;
using korvtest::run;

namespace {

class ReloginFlush : public korvtest::ChatPoolTest {
protected:
    void SetUp() override {
        ChatPoolTest::SetUp();
        dialogs = korvtest::ScriptedDialogs::install();
        navigator.push(new QWidget());
        wiring = std::make_unique<korv::AppWiring>(korv::AppWiring::Options{.navigator = &navigator});
        provider().sendTerminateSignal = [this]() -> QCoro::Task<void> {
            ++terminateSignals;
            co_return;
        };
        secrets = std::make_shared<korv::MemorySecretStore>();
        TokenStore::resetForTesting(secrets);
    }
    void TearDown() override {
        wiring.reset();
        korvtest::ScriptedDialogs::uninstall();
        TokenStore::resetForTesting(std::make_shared<korv::MemorySecretStore>());
        provider().setLoginState(false);
        ChatPoolTest::TearDown();
    }

    // Every user table of the main database with its row count.
    QMap<QString, qint64> rowCounts() {
        QStringList tables;
        korv::sqlite::Statement s =
            sql().prepare(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'"));
        while (s.step()) tables << s.text(0);
        QMap<QString, qint64> out;
        for (const QString& t : std::as_const(tables)) out[t] = count(QStringLiteral("SELECT COUNT(*) FROM \"") + t + '"');
        return out;
    }

    std::shared_ptr<korvtest::ScriptedDialogs> dialogs;
    QStackedWidget stack;
    RootNavigator navigator{&stack};
    std::unique_ptr<korv::AppWiring> wiring;
    std::shared_ptr<korv::MemorySecretStore> secrets;
    int terminateSignals = 0;
};

}  // namespace

TEST_F(ReloginFlush, TheNextSignInFindsNothingOfTheAccountThatLeft) {
    // The first account's session: tokens, rooms and their contexts, pooled
    // and stored messages, groups and members, events, schedules, preferences.
    run(TokenStore::instance().saveFromLoginMap(Json{{"access_token", "acc-7"}, {"refresh_token", "ref-7"}}));
    ASSERT_TRUE(TokenStore::instance().hasToken());
    addChat(QStringLiteral("55"), QStringLiteral("1"));
    addChat(QStringLiteral("56"), QStringLiteral("2"));
    for (const auto& room : provider().roomStructure().getRoomList()) run(room->record());
    ASSERT_TRUE(run(recordMessege({msg(10, QStringLiteral("55")), msg(11, QStringLiteral("56"))}, QStringLiteral("seed"))));
    pool().append(msg(12, QStringLiteral("55")));
    auto group = std::make_shared<GroupMain>(QStringLiteral("100"), QString(), QString(), QStringLiteral("School"));
    run(group->record());
    KORV_GROUP_PROVIDER::instance().setUserGroups({group});
    KORV_GROUP_PROVIDER::instance().userPool() << std::make_shared<User>(provider().loginUserInfo());
    ChatEvent edit;
    edit.chatNo = QStringLiteral("10");
    edit.roomCode = QStringLiteral("55");
    edit.eventType = QStringLiteral("E");
    CHAT_EVENT_INTERFACE_PROVIDER::instance().updateOrAdd({edit});
    SCHEDULE_INTERFACE_PROVIDER::instance().schedulePool() << KorvSchedule();
    provider().preferenceStore()->setString(QStringLiteral("app_language__"), QStringLiteral("ko"));
    provider().preferenceStore()->setString(QStringLiteral("korv_box_reminder_settings_v1"), QStringLiteral("{}"));
    provider().setLoginState(true);
    ASSERT_GT(rowCounts().value(QStringLiteral("korv_messagepool")), 0);

    run(AuthSessionGuard::_performForcedRelogin());

    EXPECT_EQ(terminateSignals, 1);
    EXPECT_FALSE(TokenStore::instance().hasToken());
    EXPECT_FALSE(secrets->contains(TokenStore::kRefreshKey));
    EXPECT_TRUE(pool().list().isEmpty());
    EXPECT_TRUE(provider().getAllChatData().isEmpty());
    EXPECT_TRUE(provider().groupPublicChatData().isEmpty());
    EXPECT_TRUE(provider().roomStructure().getRoomList().isEmpty());
    EXPECT_TRUE(CHAT_EVENT_INTERFACE_PROVIDER::instance().events().isEmpty());
    EXPECT_TRUE(SCHEDULE_INTERFACE_PROVIDER::instance().schedulePool().isEmpty());
    EXPECT_TRUE(KORV_GROUP_PROVIDER::instance().userPool().isEmpty());
    ASSERT_EQ(KORV_GROUP_PROVIDER::instance().userGroups().size(), 1);
    EXPECT_EQ(KORV_GROUP_PROVIDER::instance().userGroups().first()->groupCode, QStringLiteral("0"));
    EXPECT_EQ(provider().loginUserInfo().userCode, QStringLiteral("0"));
    EXPECT_FALSE(provider().isLoginState());
    // Two tables are made with their one neutral row; every other one is empty.
    auto counts = rowCounts();
    EXPECT_EQ(text(QStringLiteral("SELECT group_concat(roomcode) FROM korv_navigation")), QStringLiteral("undefined"));
    EXPECT_EQ(text(QStringLiteral("SELECT group_concat(count) FROM korv_badge")), QStringLiteral("0"));
    counts.remove(QStringLiteral("korv_navigation"));
    counts.remove(QStringLiteral("korv_badge"));
    EXPECT_GT(counts.size(), 10);
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) EXPECT_EQ(it.value(), 0) << it.key().toStdString();
    QStringList keys = provider().preferenceStore()->keys();
    keys.sort();
    EXPECT_EQ(keys, (QStringList{QStringLiteral("korv_box_reminder_settings_v1"), QStringLiteral("korv_version")}));
}
