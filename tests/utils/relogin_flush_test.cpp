// The forced sign-in after the server refused the session, through the
// program's own wiring: nothing of the account that left survives, in memory,
// in the database, in the preferences or in the secret store.
#include <gtest/gtest.h>
#include <QFile>

#include "lib_data/board_database_helper.h"
#include "lib_data/sqlite/sqlite_database.h"
#include "support/temp_dir.h"

#include <QStackedWidget>

#include "lib_data/chat_outbox/chat_outbox_service.h"
#include "lib_data/edr_sqlite_db.h"
#include "lib_data/sqlite/sqlite_database.h"
#include "library_statusManager/chat_event_interface_provider.h"
#include "library_statusManager/korv_group_provider.h"
#include "library_statusManager/emotion_interface_provider.h"
#include "library_statusManager/schedule_interface_provider.h"
#include "models/chat_event.h"
#include "models/group_main.h"
#include "models/invite_code.h"
#include "models/korv_schedule.h"
#include "models/server_results.h"
#include "models/user_groups.h"
#include "models/verified_ranges.h"
#include "platform/secret_store.h"
#include "services/auth_service/auth_session_guard.h"
#include "services/auth_service/token_store.h"
#include "services/schedule/schedule_extraction_service.h"
#include "services/schedule/school_local_stores.h"
#include "support/log_capture.h"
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

    // Every user table of a database with its row count, named "<db>.<table>".
    static QMap<QString, qint64> rowCountsOf(korv::sqlite::Database& db, const QString& dbName) {
        QStringList tables;
        korv::sqlite::Statement s =
            db.prepare(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'"));
        while (s.step()) tables << s.text(0);
        QMap<QString, qint64> out;
        for (const QString& t : std::as_const(tables)) {
            korv::sqlite::Statement c = db.prepare(QStringLiteral("SELECT COUNT(*) FROM \"") + t + '"');
            out[dbName + QLatin1Char('.') + t] = c.step() ? c.int64(0) : -1;
        }
        return out;
    }
    // Both local databases: the main one and the student records.
    QMap<QString, qint64> rowCounts() {
        auto out = rowCountsOf(sql(), QStringLiteral("main"));
        out.insert(rowCountsOf(EdrDatabaseHelper::instance().openDB(), QStringLiteral("edr")));
        return out;
    }
    // Every in-memory pool of the session with the first account's records
    // it holds (a name per pool; zero when the pool is clean).
    static QMap<QString, qint64> memoryPools() {
        auto& session = provider();
        auto& groups = KORV_GROUP_PROVIDER::instance();
        return {
            {QStringLiteral("chat message pool"), pool().list().size()},
            {QStringLiteral("chat contexts"), session.getAllChatData().size() + session.groupPublicChatData().size()},
            {QStringLiteral("rooms"), session.roomStructure().getRoomList().size()},
            {QStringLiteral("chat events"), CHAT_EVENT_INTERFACE_PROVIDER::instance().events().size()},
            {QStringLiteral("schedules"), SCHEDULE_INTERFACE_PROVIDER::instance().schedulePool().size()},
            {QStringLiteral("personal schedule settings"), SCHEDULE_INTERFACE_PROVIDER::instance().personalSettings().size()},
            {QStringLiteral("reactions"), EMOTION_INTERFACE_PROVIDER::instance().pool().size()},
            {QStringLiteral("user pool"), groups.userPool().size()},
            {QStringLiteral("groups of the first account"),
             groups.userGroups().size() - (groups.userGroups().value(0) &&
                                           groups.userGroups().first()->groupCode == QLatin1String("0"))},
            {QStringLiteral("blocked users"), session.collectMyBlockedUserCodes().size()},
            {QStringLiteral("block watermark"), session.blockSyncWatermark().size()},
            {QStringLiteral("mounted rooms"), session.isRoomMounted(QStringLiteral("55"))},
            {QStringLiteral("room in view"), session.activeRoomCode().size() + session.anchoredRoomCode().size()},
            {QStringLiteral("user record outside groups"), session.baseUserInfo().userCode == QLatin1String("7")},
            {QStringLiteral("user lists"), model_user::userList().size() + model_user::userListSelect().size() +
                                              model_user::userListDownload().size() +
                                              model_user::userListGroupTemp().size() + model_user::codeBuffer().size()},
            {QStringLiteral("invitations"),
             inviteCodeList().size() + inviteCodeListGen().size() + inviteCodeListResult().size()},
            {QStringLiteral("sign-in results"), tokenList().size() + resultList().size() + regList().size()},
            {QStringLiteral("outbox send keys"), ChatOutboxService::instance().hasMintedKeys()},
            {QStringLiteral("verified ranges"),
             korvtest::runTask(loadVerifiedMessageRange(QStringLiteral("100"), QStringLiteral("55"))).has_value()},
        };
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
    run(SCHEDULE_INTERFACE_PROVIDER::instance().setReminderOffsets(5, {15}));
    Emotion liked;
    liked.emotioncode = QStringLiteral("3");
    liked.usercode = QStringLiteral("7");
    liked.parenttype = QStringLiteral("MSG");
    liked.origincode = QStringLiteral("55");
    EMOTION_INTERFACE_PROVIDER::instance().updateOrAdd({liked});
    run(EMOTION_INTERFACE_PROVIDER::instance().recordKorvEmotion({liked}));
    ASSERT_EQ(rowCounts().value(QStringLiteral("main.korv_emotionpool")), 1);
    ASSERT_EQ(rowCounts().value(QStringLiteral("main.korv_schedule_personal")), 1);
    provider().preferenceStore()->setString(QStringLiteral("app_language__"), QStringLiteral("ko"));
    provider().preferenceStore()->setString(QStringLiteral("korv_box_reminder_settings_v1"), QStringLiteral("{}"));
    // Student records, blocked users, where the user was, the module lists,
    // an unsent message in the outbox and a verified range.
    {
        auto& edr = EdrDatabaseHelper::instance().openDB();
        for (const QString& table : EdrDatabaseHelper::tables()) {
            edr.prepare(QStringLiteral("INSERT INTO ") + table + QStringLiteral(" (") +
                        EdrDatabaseHelper::keyColumnOf(table) + QStringLiteral(", data) VALUES (?, ?)"))
                .bindAll(QStringLiteral("k7"), QStringLiteral("record of 7"))
                .run();
        }
    }
    provider().preferenceStore()->setString(QStringLiteral("my_blocked_last_sync"), QStringLiteral("T1"));
    run(provider().loadMyBlockedUserCodesFromLocal());
    provider().setMyBlockedUserCodes({QStringLiteral("3")});
    provider().enterRoomPresence(QStringLiteral("100"), QStringLiteral("55"), this);
    provider().addMountedRoom(QStringLiteral("55"), [](const QString&) {});
    provider().setBaseUserInfo(provider().loginUserInfo());
    model_user::userList() << provider().loginUserInfo();
    model_user::codeBuffer() << QStringLiteral("100.7");
    inviteCodeList() << InviteCode();
    tokenList() << Token();
    ChatOutboxPayload unsent;
    unsent.message = QStringLiteral("sent by 7");
    const QString firstKey = run(ChatOutboxService::instance().registerSend(
        QStringLiteral("100"), unsent, QStringLiteral("55"), QStringLiteral("temporary_code_1"), QStringLiteral("7")));
    run(saveVerifiedMessageRange(QStringLiteral("100"), QStringLiteral("55"), 1, 12));
    provider().setLoginState(true);
    ASSERT_GT(rowCounts().value(QStringLiteral("main.korv_messagepool")), 0);
    for (const QString& table : EdrDatabaseHelper::tables()) ASSERT_EQ(rowCounts().value("edr." + table), 1) << table.toStdString();
    const auto seeded = memoryPools();
    for (auto it = seeded.cbegin(); it != seeded.cend(); ++it) ASSERT_GT(it.value(), 0) << "not seeded: " << it.key().toStdString();

    // The board's own file, with an article of this account.
    korvtest::TempDir boardDir;
    BoardDatabaseHelper::setStorageDirectory(boardDir.path());
    BoardDatabaseHelper board;
    board.openNow().exec("INSERT INTO articles (id, boardId, title, content, originalAuthor, currentAuthor, createdAt, "
                         "updatedAt) VALUES ('a7', 1, 't', 'c', '7', '7', 'x', 'x')");

    run(AuthSessionGuard::_performForcedRelogin());

    EXPECT_FALSE(QFile::exists(BoardDatabaseHelper::databasePath())) << "the board file outlived the account";
    EXPECT_FALSE(BoardDatabaseHelper::isOpen());
    BoardDatabaseHelper::setStorageDirectory(QString());
    EXPECT_EQ(terminateSignals, 1);
    EXPECT_FALSE(TokenStore::instance().hasToken());
    EXPECT_FALSE(secrets->contains(TokenStore::kRefreshKey));
    EXPECT_TRUE(pool().list().isEmpty());
    EXPECT_TRUE(provider().getAllChatData().isEmpty());
    EXPECT_TRUE(provider().groupPublicChatData().isEmpty());
    EXPECT_TRUE(provider().roomStructure().getRoomList().isEmpty());
    EXPECT_TRUE(CHAT_EVENT_INTERFACE_PROVIDER::instance().events().isEmpty());
    EXPECT_TRUE(SCHEDULE_INTERFACE_PROVIDER::instance().schedulePool().isEmpty());
    EXPECT_TRUE(SCHEDULE_INTERFACE_PROVIDER::instance().personalSettings().isEmpty());
    EXPECT_TRUE(EMOTION_INTERFACE_PROVIDER::instance().pool().isEmpty());
    EXPECT_TRUE(KORV_GROUP_PROVIDER::instance().userPool().isEmpty());
    ASSERT_EQ(KORV_GROUP_PROVIDER::instance().userGroups().size(), 1);
    EXPECT_EQ(KORV_GROUP_PROVIDER::instance().userGroups().first()->groupCode, QStringLiteral("0"));
    EXPECT_EQ(provider().loginUserInfo().userCode, QStringLiteral("0"));
    EXPECT_FALSE(provider().isLoginState());
    // Two tables are made with their one neutral row; every other one is empty.
    auto counts = rowCounts();
    EXPECT_EQ(text(QStringLiteral("SELECT group_concat(roomcode) FROM korv_navigation")), QStringLiteral("undefined"));
    EXPECT_EQ(text(QStringLiteral("SELECT group_concat(count) FROM korv_badge")), QStringLiteral("0"));
    counts.remove(QStringLiteral("main.korv_navigation"));
    counts.remove(QStringLiteral("main.korv_badge"));
    EXPECT_GT(counts.size(), 10 + EdrDatabaseHelper::tables().size());
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) EXPECT_EQ(it.value(), 0) << it.key().toStdString();
    QStringList keys = provider().preferenceStore()->keys();
    keys.sort();
    EXPECT_EQ(keys, (QStringList{QStringLiteral("korv_box_reminder_settings_v1"), QStringLiteral("korv_version")}));

    // The next account signs in: it finds none of the first one's data, and
    // its own send from the same room never carries on the first one's.
    signIn(QStringLiteral("8"), QStringLiteral("300"), QStringLiteral("1"));
    provider().setLoginState(true);
    const auto after = memoryPools();
    for (auto it = after.cbegin(); it != after.cend(); ++it) EXPECT_EQ(it.value(), 0) << it.key().toStdString();
    EXPECT_TRUE(run(ChatOutboxService::instance().listUnsentForRoom(QStringLiteral("7"), QStringLiteral("55"))).isEmpty());
    EXPECT_TRUE(run(ChatOutboxService::instance().listUnsentForRoom(QStringLiteral("8"), QStringLiteral("55"))).isEmpty());
    const QString nextKey = run(ChatOutboxService::instance().registerSend(
        QStringLiteral("300"), unsent, QStringLiteral("55"), QStringLiteral("temporary_code_1"), QStringLiteral("8")));
    EXPECT_NE(nextKey, firstKey);
}

TEST_F(ReloginFlush, TheLogoutFlushStopsExtractionsAndEmptiesTheSchoolCachesTimetablesFirst) {
    ASSERT_TRUE(run(SchoolMealLocalStore::instance().persistDayFull(
        QStringLiteral("B10"), QStringLiteral("7010"), QStringLiteral("100"), QStringLiteral("20250305"),
        {Json{{"mealcode", "B10.7010.2.20250305"}}})));
    ASSERT_TRUE(run(SchoolTimetableLocalStore::instance().mergeRows(QStringLiteral("B10"), QStringLiteral("7010"),
                                                                    QStringLiteral("100"),
                                                                    {Json{{"all_ti_ymd", "20250305"}, {"per", "1"}}})));
    korvtest::LogCapture log({DebugArea::SCHOOL});
    const qint64 extractionEpoch = ScheduleExtractionService::extractionEpoch();
    run(provider().flushAllLocalData(false));
    EXPECT_GT(ScheduleExtractionService::extractionEpoch(), extractionEpoch);  // running extractions are stale
    const QStringList flushes = log.matching(QStringLiteral("flushForLogout: "));
    ASSERT_EQ(flushes.size(), 2);
    EXPECT_TRUE(flushes[0].contains(QStringLiteral("[TimetableStore]")));
    EXPECT_TRUE(flushes[1].contains(QStringLiteral("[MealStore]")));
}
