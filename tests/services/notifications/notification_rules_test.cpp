// The rules of the notification layer without a bus: the content guard, what
// the log may hold, toast keys and closing, the masked swap, local texts,
// channels, the router's guards and targets, and outside room identities.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

#include <QSystemTrayIcon>

#include "lib_data/localization/korv_localization.h"
#include "library_widgets/shell/tray_toast_service.h"
#include "library_statusManager/notifications_provider.h"
#include "models/server_results.h"
#include "platform/preference_store.h"
#include "services/notifications/car_room_identity.h"
#include "services/notifications/notifications_service.h"
#include "services/notifications/windows_notification_manager.h"
#include "support/chat_pool_fixture.h"
#include "support/log_capture.h"
#include "notification_fakes.h"

namespace {

using notif_test::FakeToastService;
using notif_test::RecordingNavigation;

QString json(const korv::Json& o) { return QString::fromStdString(o.dump()); }

QCoro::Task<korv::Unit> asUnit(QCoro::Task<void> task) {
    co_await std::move(task);
    co_return korv::Unit{};
}

class NotificationRules : public korvtest::ChatPoolTest {
protected:
    void SetUp() override {
        ChatPoolTest::SetUp();
        auto& manager = WindowsNotificationManager::instance();
        manager.reset();
        manager.setToastService(&toasts);
        manager.setAppActiveCheck([this] { return appActive; });
        manager.setForegroundRaiser([this] { ++raised; });
        NotificationsService::setToastService(&toasts);
        NotificationNavigation::install(&navigation);
        NotificationsProvider::resetGuardsForTests();
        provider().setLaunched(true, QStringLiteral("test"));
    }
    void TearDown() override {
        auto& manager = WindowsNotificationManager::instance();
        manager.reset();
        manager.setToastService(nullptr);
        manager.setAppActiveCheck({});
        manager.setForegroundRaiser({});
        NotificationsService::setToastService(nullptr);
        NotificationNavigation::install(nullptr);
        OstrelNotificationGuard::setStoreForTests(nullptr);
        CarRoomIdentity::setStoreForTests(nullptr);
        NotificationsProvider::setClockForTests({});
        korv_localization::detail::resetLanguageState();
        ChatPoolTest::TearDown();
    }
    static PushMessageRecord record(korv::Json data, const QString& title, const QString& body) {
        PushMessageRecord r;
        r.data = std::move(data);
        r.notification = PushMessageRecord::Notification{title, body, QStringLiteral("qaiv_message_channel")};
        return r;
    }
    static korv::Json chat(const char* group, const char* room, const char* msg) {
        return korv::Json{{"msgType", "instant"}, {"groupCode", group}, {"roomCode", room}, {"msgCode", msg}};
    }
    void show(const PushMessageRecord& r) {
        korvtest::runTask(NotificationsService::showRemoteMessageNotification(r, QStringLiteral("test"), false));
        // The hand-over runs on: wait until the fake has answered it.
        korvtest::waitUntil([] { return true; });
    }
    void showAndWait(const PushMessageRecord& r, int expectShown) {
        korvtest::runTask(NotificationsService::showRemoteMessageNotification(r, QStringLiteral("test"), false));
        ASSERT_TRUE(korvtest::waitUntil([&] { return toasts.shown.size() == expectShown; }));
    }
    static WindowsNotificationManager& manager() { return WindowsNotificationManager::instance(); }

    FakeToastService toasts;
    RecordingNavigation navigation;
    bool appActive = true;
    int raised = 0;
};

// ---------------------------------------------------------------- content guard

TEST_F(NotificationRules, AMaskedMessageNeverShowsItsLateOriginal) {
    korvtest::LogCapture log;
    korv::Json mask = chat("100", "R", "17");
    mask["taskCode"] = "MASK_NOTIF";
    showAndWait(record(mask, QStringLiteral("T"), QStringLiteral("masked text")), 1);
    korvtest::runTask(NotificationsService::showRemoteMessageNotification(
        record(chat("100", "R", "17"), QStringLiteral("T"), QStringLiteral("the original")), QStringLiteral("late"), false));
    EXPECT_TRUE(log.has(QStringLiteral("[OSTREL_GUARD] 늦게 온 원문 표시 스킵 msgCode:17 room:R")));
    EXPECT_EQ(toasts.shown.size(), 1);
    // A code that is not an integer always passes.
    EXPECT_TRUE(OstrelNotificationGuard::shouldShow(false, QStringLiteral("RESPONSE_SUBMITTED"), QStringLiteral("R")));
}

TEST_F(NotificationRules, TheGuardKeepsSixtyCodesPerRoom) {
    for (int code = 1; code <= 61; ++code) {
        EXPECT_TRUE(OstrelNotificationGuard::shouldShow(true, QString::number(code), QStringLiteral("R")));
    }
    const QJsonArray kept =
        QJsonDocument::fromJson(provider().preferenceStore()->getString(OstrelNotificationGuard::prefKey(QStringLiteral("R")))
                                    ->toUtf8())
            .array();
    ASSERT_EQ(kept.size(), 60);
    EXPECT_EQ(kept.first().toString(), QStringLiteral("2"));
    EXPECT_TRUE(OstrelNotificationGuard::shouldShow(false, QStringLiteral("1"), QStringLiteral("R")));
    EXPECT_FALSE(OstrelNotificationGuard::shouldShow(false, QStringLiteral("61"), QStringLiteral("R")));
}

TEST_F(NotificationRules, AGuardWithoutItsStoreShowsOnlyMaskedText) {
    OstrelNotificationGuard::setStoreForTests(nullptr, true);
    EXPECT_FALSE(OstrelNotificationGuard::shouldShow(false, QStringLiteral("17"), QStringLiteral("R")));
    EXPECT_TRUE(OstrelNotificationGuard::shouldShow(true, QStringLiteral("17"), QStringLiteral("R")));
    korvtest::runTask(NotificationsService::showRemoteMessageNotification(
        record(chat("100", "R", "18"), QStringLiteral("T"), QStringLiteral("unchecked original")), QStringLiteral("t"), false));
    korvtest::waitUntil([&] { return !toasts.shown.isEmpty(); }, std::chrono::milliseconds(200));
    EXPECT_TRUE(toasts.shown.isEmpty());
}

TEST_F(NotificationRules, NotificationLinesCarryCodesNotTitlesOrBodies) {
    korvtest::LogCapture log;
    korv::Json data = chat("100", "R", "40");
    data["title"] = "payload title secret";
    data["body"] = "payload body secret";
    showAndWait(record(data, QStringLiteral("Title secret"), QStringLiteral("Body secret")), 1);
    toasts.click(toasts.shown.last().id);
    ASSERT_TRUE(korvtest::waitUntil([&] { return navigation.rooms.size() + log.count(QStringLiteral("_chatDriver")) > 0; }));
    EXPECT_TRUE(log.has(QStringLiteral("msgCode:40")));
    for (const QString& line : log.lines) {
        EXPECT_FALSE(line.contains(QStringLiteral("secret"))) << line.toStdString();
    }
    // Without a notification part nothing is shown.
    PushMessageRecord bare;
    bare.data = chat("100", "R", "41");
    korvtest::runTask(NotificationsService::showRemoteMessageNotification(bare, QStringLiteral("t"), false));
    EXPECT_TRUE(log.has(QStringLiteral("[WINDOWS_NOTI] notification is NULL!")));
}

TEST_F(NotificationRules, AMissingTitleBecomesTheProductName) {
    showAndWait(record(chat("100", "R", "42"), QString(), QStringLiteral("b")), 1);
    EXPECT_EQ(toasts.shown.last().request.title, QStringLiteral("Korvani"));
}

// ---------------------------------------------------------------- keys and closing

TEST_F(NotificationRules, ASecondBoxResponseOrBoardCommentIsShown) {
    const auto box = [](const char* response, const char* sender) {
        return korv::Json{{"msgType", "BOX_RESPONSE"}, {"groupCode", "100"},      {"msgCode", "RESPONSE_SUBMITTED"},
                          {"boxcode", "B1"},           {"responsecode", response}, {"senderCode", sender}};
    };
    showAndWait(record(box("r1", "8"), QStringLiteral("Box"), QStringLiteral("a")), 1);
    showAndWait(record(box("r2", "9"), QStringLiteral("Box"), QStringLiteral("b")), 2);
    const auto board = [](const char* comment) {
        return korv::Json{{"msgType", "board_comment"}, {"groupCode", "100"}, {"boardId", "3"},
                          {"articleId", "A1"},          {"commentId", comment}};
    };
    showAndWait(record(board("5"), QStringLiteral("Board"), QStringLiteral("c")), 3);
    showAndWait(record(board("6"), QStringLiteral("Board"), QStringLiteral("d")), 4);
    EXPECT_EQ(toasts.open.size(), 4);
    // The very same response handed over twice is still one toast.
    korvtest::runTask(NotificationsService::showRemoteMessageNotification(record(box("r2", "9"), "Box", "b"), "t", false));
    korvtest::waitUntil([&] { return toasts.shown.size() > 4; }, std::chrono::milliseconds(200));
    EXPECT_EQ(toasts.shown.size(), 4);
    // No roomless key can be taken for a room's key.
    for (const QString& key : manager().trackedKeys()) EXPECT_FALSE(key.endsWith(QStringLiteral("_"))) << key.toStdString();
}

TEST_F(NotificationRules, ClosingARoomClosesItsToastsInEveryGroupOnly) {
    showAndWait(record(chat("G1", "R1", "1"), "a", "a"), 1);
    showAndWait(record(chat("G2", "R1", "2"), "b", "b"), 2);
    showAndWait(record(chat("G1", "R10", "3"), "c", "c"), 3);
    korvtest::runTask(manager().closeAllNotificationsForRoomCode(QStringLiteral("R1"), QStringLiteral("m")));
    EXPECT_EQ(manager().trackedKeys(), QStringList{QStringLiteral("m_G1_R10")});
    EXPECT_EQ(toasts.open.size(), 1);
    // Closed keys may show their message again.
    showAndWait(record(chat("G1", "R1", "1"), "a", "a"), 4);
}

TEST_F(NotificationRules, TheOpenRoomRaisesNoneWhileTheAppIsInFront) {
    const int marker = 0;
    provider().enterRoomPresence(QStringLiteral("G1"), QStringLiteral("R1"), &marker);
    korvtest::runTask(NotificationsService::showRemoteMessageNotification(record(chat("G2", "R1", "5"), "a", "a"), "t", false));
    korvtest::waitUntil([&] { return !toasts.shown.isEmpty(); }, std::chrono::milliseconds(200));
    EXPECT_TRUE(toasts.shown.isEmpty());  // the group is not compared for the active room
    appActive = false;
    showAndWait(record(chat("G1", "R1", "6"), "a", "a"), 1);
    provider().leaveRoomPresence(&marker);
}

TEST_F(NotificationRules, AMaskedSwapOnlyReplacesTheRoomsLastMessage) {
    showAndWait(record(chat("100", "R", "7"), QStringLiteral("Title"), QStringLiteral("bad words")), 1);
    showAndWait(record(chat("100", "R", "8"), QStringLiteral("Title"), QStringLiteral("newer")), 2);
    korvtest::runTask(NotificationsService::applyMaskToRoomNotification(QStringLiteral("7"), QStringLiteral("R")));
    EXPECT_EQ(toasts.shown.size(), 2);
    korvtest::runTask(NotificationsService::applyMaskToRoomNotification(QStringLiteral("8"), QStringLiteral("R")));
    ASSERT_EQ(toasts.shown.size(), 3);
    EXPECT_EQ(toasts.shown.last().request.title, QStringLiteral("Title"));
    EXPECT_EQ(toasts.shown.last().request.body,
              korv_localization::getLocalizedLabel(QStringLiteral("moderation.push_masked")));
    EXPECT_EQ(toasts.open.size(), 1);
    toasts.click(toasts.shown.last().id);
    ASSERT_TRUE(korvtest::waitUntil([&] { return raised == 1; }));
}

TEST_F(NotificationRules, StaleCleanupClosesToastsOfReadRooms) {
    addChat(QStringLiteral("R1"), QStringLiteral("1"), QStringLiteral("100"))->serverUnreads = 0;
    addChat(QStringLiteral("R2"), QStringLiteral("2"), QStringLiteral("100"))->serverUnreads = 3;
    EXPECT_EQ(korvtest::runTask(NotificationsService::cleanupStaleNotifications()), 0);
    showAndWait(record(chat("100", "R1", "1"), "a", "a"), 1);
    showAndWait(record(chat("100", "R2", "2"), "b", "b"), 2);
    EXPECT_EQ(korvtest::runTask(NotificationsService::cleanupStaleNotifications()), 1);
    EXPECT_EQ(manager().trackedKeys(), QStringList{QStringLiteral("m_100_R2")});
}

TEST_F(NotificationRules, ClicksRouteByKindAndUnknownKindsStayPut) {
    korvtest::LogCapture log;
    showAndWait(record(korv::Json{{"msgType", "BOX_RESPONSE"}, {"groupCode", "100"}, {"msgCode", "SKETCH_REGISTERED"},
                                  {"boxcode", "B9"}, {"responsecode", "r"}, {"senderCode", "8"}},
                       "a", "a"),
                1);
    toasts.click(toasts.shown.last().id);
    ASSERT_TRUE(korvtest::waitUntil([&] { return navigation.boxes.size() == 1; }));
    EXPECT_EQ(navigation.boxes.first(), QStringLiteral("B9|100|r|8"));
    showAndWait(record(korv::Json{{"msgType", "reanalyze"}, {"roomCode", "R"}, {"msgCode", "3"}}, "a", "a"), 2);
    toasts.click(toasts.shown.last().id);
    EXPECT_TRUE(log.has(QStringLiteral("msgType is not handled: reanalyze")));
    EXPECT_EQ(raised, 1);
    // The service reporting one click twice is handled once.
    toasts.click(toasts.shown.first().id);
    EXPECT_TRUE(log.has(QStringLiteral("이미 처리된 알림")));
    EXPECT_EQ(navigation.boxes.size(), 1);
}

// ---------------------------------------------------------------- local notifications

TEST_F(NotificationRules, MissedCallsAndChannels) {
    korv_localization::detail::resetLanguageState();
    korv_localization::applyForcedLanguage(QStringLiteral("en"));
    EXPECT_EQ(NotificationsService::missedCallBody(QStringLiteral("   ")),
              QStringLiteral("Unknown caller — Tap to call back"));
    korvtest::runTask(NotificationsService::showMissedCallSilentNotification(QStringLiteral(" Kim "), QStringLiteral("voice")));
    ASSERT_EQ(toasts.shown.size(), 1);
    EXPECT_TRUE(toasts.shown.last().request.silent);
    EXPECT_EQ(toasts.shown.last().request.body, QStringLiteral("Kim — Tap to call back"));

    NotificationsService::resetForTests();
    korvtest::runTask(NotificationsService::ensureBackgroundNotificationInit());
    korvtest::runTask(NotificationsService::ensureBackgroundNotificationInit());
    const auto& channels = NotificationsService::qaivAndroidNotificationChannelsdata();
    ASSERT_EQ(channels.size(), 11);
    EXPECT_EQ(channels.first().value(QStringLiteral("id")).toString(), QStringLiteral("qaiv_mute_channel"));
    EXPECT_EQ(channels.last().value(QStringLiteral("name")).toString(), QStringLiteral("Review Results"));
    EXPECT_TRUE(NotificationsService::isNotificationPermissionGranted());
}

TEST_F(NotificationRules, DeviceRegistrationForNoUserSendsNothing) {
    tokenList() << Token();
    korvtest::runTask(saveFMCToken(QStringLiteral("0"), QStringLiteral("device-1")));
    EXPECT_TRUE(tokenList().isEmpty());
}

TEST_F(NotificationRules, TrayBalloonsReportAClickOnTheOneShownLast) {
    QSystemTrayIcon tray;
    TrayToastService balloons(&tray);
    QList<quint32> clicked;
    QObject::connect(&balloons, &korv::DesktopToastService::activated, [&](quint32 id) { clicked << id; });
    const korv::DesktopToastRequest first{QStringLiteral("k1"), QStringLiteral("a"), QStringLiteral("a"), false};
    const korv::DesktopToastRequest second{QStringLiteral("k2"), QStringLiteral("b"), QStringLiteral("b"), false};
    const auto one = korvtest::runTask(balloons.show(first));
    const auto two = korvtest::runTask(balloons.show(second));
    ASSERT_TRUE(one && two);
    EXPECT_NE(*one, *two);
    Q_EMIT tray.messageClicked();
    EXPECT_EQ(clicked, QList<quint32>{*two});
    // A balloon taken back no longer counts a click.
    balloons.close(*two);
    Q_EMIT tray.messageClicked();
    EXPECT_EQ(clicked.size(), 1);
}

// ---------------------------------------------------------------- router

TEST_F(NotificationRules, ASecondTapOnTheSameRoomWithinTwoSecondsIsDroppedWhileTheFirstRuns) {
    addChat(QStringLiteral("R1"), QStringLiteral("1"), QStringLiteral("100"));
    korvtest::LogCapture log;
    QDateTime now = QDateTime::currentDateTime();
    NotificationsProvider::setClockForTests([&] { return now; });
    navigation.holdLeave = korv::Signal::create();
    navigation.mayLeave = false;  // the calls end at the leave question
    const QString payload = json(chat("100", "R1", "12"));
    auto first = korv::startDetached(asUnit(NotificationsProvider::moveToCIF(payload, QStringLiteral("first"))));
    ASSERT_EQ(navigation.leaveAsked, 1);
    now = now.addMSecs(1000);
    korvtest::runTask(NotificationsProvider::moveToCIF(payload, QStringLiteral("second")));
    EXPECT_TRUE(log.has(QStringLiteral("[moveToCIF] 중복 호출 무시 (2초 이내 동일 roomCode: R1, 이전: second)")));
    EXPECT_EQ(navigation.leaveAsked, 1);
    // Forced, or another room: not dropped.
    auto forced = korv::startDetached(asUnit(NotificationsProvider::moveToCIF(payload, QStringLiteral("forced"), true)));
    EXPECT_EQ(navigation.leaveAsked, 2);
    navigation.holdLeave->complete(korv::Unit{});
    ASSERT_TRUE(korvtest::waitUntil([&] { return first->isCompleted() && forced->isCompleted(); }));
    // The first call has ended: the same room is accepted again.
    navigation.holdLeave.reset();
    korvtest::runTask(NotificationsProvider::moveToCIF(payload, QStringLiteral("third")));
    EXPECT_EQ(navigation.leaveAsked, 3);
}

TEST_F(NotificationRules, AnOpenRoomJumpsToTheMessageInsteadOfNavigating) {
    addChat(QStringLiteral("R1"), QStringLiteral("1"), QStringLiteral("100"));
    const QString payload = json(chat("100", "R1", "12"));
    QStringList jumps;
    provider().addMountedRoom(QStringLiteral("R1"), [&](const QString& code) { jumps << code; });
    korvtest::runTask(NotificationsProvider::moveToCIF(payload, QStringLiteral("t")));
    EXPECT_EQ(jumps, QStringList{QStringLiteral("12")});
    // msgCode "null" falls back to msgcode.
    korv::Json fallback = chat("100", "R1", "null");
    fallback["msgcode"] = "123";
    korvtest::runTask(NotificationsProvider::moveToCIF(json(fallback), QStringLiteral("t")));
    EXPECT_EQ(jumps.last(), QStringLiteral("123"));
    provider().removeMountedRoom(QStringLiteral("R1"));
    EXPECT_TRUE(navigation.rooms.isEmpty());
    EXPECT_EQ(navigation.leaveAsked, 0);
}

TEST_F(NotificationRules, ARoomOpensOverItsGroupHomeOnTheRightTab) {
    addGroup(QStringLiteral("100"));
    addChat(QStringLiteral("P1"), QStringLiteral("1"), QStringLiteral("100"));
    addChat(QStringLiteral("R2"), QStringLiteral("2"), QStringLiteral("100"));
    korvtest::runTask(NotificationsProvider::moveToCIF(json(chat("", "R2", "5")), QStringLiteral("t")));
    ASSERT_TRUE(korvtest::waitUntil([&] { return navigation.rooms.size() == 1; }));
    EXPECT_EQ(navigation.openedRoomCode(0), QStringLiteral("R2"));
    EXPECT_EQ(navigation.rooms.at(0).homeTab, 1);  // a personal room of a group with public rooms
    // Not a chat message: nothing opens.
    korv::Json other = chat("100", "R2", "6");
    other["msgType"] = "reanalyze";
    korvtest::runTask(NotificationsProvider::moveToCIF(json(other), QStringLiteral("t"), true));
    // A room found nowhere before the start-up load is not fetched.
    provider().setLaunched(false, QStringLiteral("test"));
    korvtest::LogCapture log;
    korvtest::runTask(NotificationsProvider::moveToCIF(json(chat("100", "R404", "1")), QStringLiteral("t")));
    EXPECT_TRUE(log.has(QStringLiteral("런치 전 조기 호출")));
    korvtest::waitUntil([&] { return navigation.rooms.size() > 1; }, std::chrono::milliseconds(200));
    EXPECT_EQ(navigation.rooms.size(), 1);
}

TEST_F(NotificationRules, OtherTargetsReadTheirPayloads) {
    korvtest::LogCapture log;
    korvtest::runTask(NotificationsProvider::moveToBox(json({{"groupCode", "100"}}), QStringLiteral("t")));
    EXPECT_TRUE(log.has(QStringLiteral("[moveToBox] boxcode 없음")));
    korvtest::runTask(NotificationsProvider::moveToBoardArticle(
        json({{"groupCode", "100"}, {"boardId", "abc"}, {"articleId", "A1"}, {"commentId", "9"}}), QStringLiteral("t")));
    korvtest::runTask(NotificationsProvider::moveToBoardArticle(json({{"groupCode", "100"}}), QStringLiteral("t")));
    EXPECT_EQ(navigation.articles, QStringList{QStringLiteral("A1|0|100|9")});
    EXPECT_TRUE(log.has(QStringLiteral("Missing required fields: groupCode=100, articleId=")));
}

TEST_F(NotificationRules, ABriefingWithoutReadableMetadataOpensWithoutBriefingRights) {
    addChat(QStringLiteral("PR"), QStringLiteral("1"), QStringLiteral("100"));
    korvtest::LogCapture log;
    const QString payload = json({{"msgType", "PROJECT_BRIEFING"}, {"roomCode", "PR"}, {"briefingDate", "2024-05-01"},
                                  {"title", "briefing title secret"}, {"body", "briefing body secret"}});
    korvtest::runTask(NotificationsProvider::moveToProjectRoomReport(payload, QStringLiteral("t")));
    EXPECT_TRUE(log.has(QStringLiteral("\"roomCode\":\"PR\"")));
    for (const QString& line : log.lines) EXPECT_FALSE(line.contains(QStringLiteral("secret"))) << line.toStdString();
    ASSERT_EQ(navigation.reports.size(), 1);
    EXPECT_FALSE(navigation.reports.first().mayViewBriefing);
    EXPECT_FALSE(navigation.reports.first().isCreator);
    // The same briefing tapped again within 2 s opens once.
    korvtest::runTask(NotificationsProvider::moveToProjectRoomReport(payload, QStringLiteral("t")));
    EXPECT_EQ(navigation.reports.size(), 1);
}

// ---------------------------------------------------------------- outside room identities

TEST_F(NotificationRules, OutsideRoomIdsResolveOnlyToTheUsersRooms) {
    CarRoomIdentity::setStoreForTests(provider().preferenceStore());
    const QStringList mine{QStringLiteral("R100"), QStringLiteral("R200")};
    const std::optional<QString> id = CarRoomIdentity::roomIdOf(QStringLiteral("R200"));
    ASSERT_TRUE(id);
    EXPECT_TRUE(id->startsWith(QStringLiteral("korvani.room.")));
    EXPECT_EQ(id->size(), 13 + 16);
    EXPECT_EQ(CarRoomIdentity::resolveRoomCode(*id, mine), QStringLiteral("R200"));
    EXPECT_EQ(CarRoomIdentity::resolveRoomCode(QStringLiteral("R100"), mine), QStringLiteral("R100"));
    // Fail closed: a plain code, a mapped code or an id of a room not the user's answers nothing.
    EXPECT_EQ(CarRoomIdentity::resolveRoomCode(QStringLiteral("R999"), mine), std::nullopt);
    EXPECT_EQ(CarRoomIdentity::resolveRoomCode(*id, {QStringLiteral("R100")}), std::nullopt);
    provider().preferenceStore()->setString(QStringLiteral("car_room_identity_map"),
                                            json({{"korvani.room.0000000000000000", "R999"}}));
    EXPECT_EQ(CarRoomIdentity::resolveRoomCode(QStringLiteral("korvani.room.0000000000000000"), mine), std::nullopt);
    EXPECT_EQ(CarRoomIdentity::resolveRoomCode(QString(), mine), std::nullopt);

    // A damaged stored key is replaced, which changes every id.
    provider().preferenceStore()->setString(QStringLiteral("car_room_identity_key"), QString(62, QLatin1Char('a')) + "zz");
    CarRoomIdentity::forgetCachedKey();
    EXPECT_NE(CarRoomIdentity::roomIdOf(QStringLiteral("R200")), id);
    EXPECT_EQ(carIdentityKeyFromHex(QString(63, QLatin1Char('a'))), std::nullopt);
    EXPECT_EQ(carIdentityKeyFromHex(QString(64, QLatin1Char('A')))->size(), 32);

    EXPECT_EQ(normalizeCarPersonNameVariant(QStringLiteral(" c ")), QStringLiteral("C"));
    EXPECT_EQ(normalizeCarPersonNameVariant(QStringLiteral("F")), QStringLiteral("A"));
    EXPECT_EQ(normalizeCarPersonNameVariant(std::nullopt), QStringLiteral("A"));
}

}  // namespace
