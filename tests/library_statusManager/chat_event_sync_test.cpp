// The global chat-event sync and the single-room check against the loopback
// server, with a real database and preference file and the test clock.
#include <gtest/gtest.h>

#include "common/korv_time_text.h"
#include "lib_data/box_sync/local_data_epoch.h"
#include "library_statusManager/chat_event_interface_provider.h"
#include "library_statusManager/chat_events_watermark_store.h"
#include "support/log_capture.h"
#include "support/pools_over_rest_fixture.h"

using korv::Json;
using korvtest::run;
using korvtest::LogCapture;
using korvtest::Response;
using namespace std::chrono_literals;

namespace {

CHAT_EVENT_INTERFACE_PROVIDER& eventProvider() {
    return CHAT_EVENT_INTERFACE_PROVIDER::instance();
}

Json serverEvent(const char* chatNo, const char* room, const char* kind, const char* at,
                 std::optional<qint64> no) {
    Json row{{"CHAT_NO", chatNo},        {"ROOM_CODE", room}, {"EVENT_TYPE", kind},
             {"NEW_MESSAGE", "changed"}, {"USER_CODE", "8"},  {"INSERT_DATE", at}};
    if (no) row["NO"] = *no;
    return row;
}

korv::TimePoint utcAt(const char* text) {
    return *korv::parseDateTime(std::string_view(text));
}

// Starts a call without waiting; its completer tells when it returned.
std::shared_ptr<korv::Completer<korv::Unit>> startCall(QCoro::Task<void> call) {
    return korv::startDetached([](QCoro::Task<void> t) -> QCoro::Task<korv::Unit> {
        co_await std::move(t);
        co_return korv::Unit{};
    }(std::move(call)));
}

QByteArray rowsText(std::initializer_list<Json> rows) {
    QByteArray out;
    for (const Json& r : rows) out += QByteArray::fromStdString(r.dump()) + ',';
    return out;
}

}  // namespace

class ChatEventSync : public korvtest::ChatPoolOverRestTest {
protected:
    const QString route = QStringLiteral("getallchatevents");

    void TearDown() override {
        eventProvider().clear();
        korvtest::ChatPoolOverRestTest::TearDown();
    }
    // Runs the event loop until pred holds; with drive, the test clock moves on
    // in small steps meanwhile, so the pauses between slices and the slices'
    // time budgets pass.
    bool driveUntil(const std::function<bool()>& pred, bool drive = true) {
        return korvtest::waitUntil(
            [&] {
                if (pred()) return true;
                if (drive) clock.advance(100ms);
                return false;
            },
            20s);
    }
    // Runs one call to the end of its run.
    void syncOnce(const QString& trigger, bool explicitRefresh = false, bool fromSignal = false, bool drive = false) {
        auto done = startCall(eventProvider().updateChatEventsFromServer(trigger, explicitRefresh, fromSignal));
        ASSERT_TRUE(driveUntil([&] { return done->isCompleted() && !eventProvider().currentRun; }, drive));
    }
    ChatSyncScope scope() { return *run(currentChatSyncScope()); }
};

TEST_F(ChatEventSync, CutSlicesAdvanceTheWatermarkOfThisUserAndDatabase) {
    // The first answer stalls inside its third row until the slice's time budget
    // cuts it; the second brings the rest.
    const QByteArray head =
        "[" + rowsText({serverEvent("1", "55", "E", "2024-01-01T10:00:00Z", 1),
                        serverEvent("2", "55", "E", "2024-01-01T11:00:00Z", 2)});
    const QByteArray third =
        QByteArray::fromStdString(serverEvent("3", "55", "D", "2024-01-01T12:00:00Z", 3).dump());
    Response cut = Response::json(Json::array());
    cut.body = head + third + "]";
    cut.stallAfterBytes = head.size() + third.indexOf("\"NO\"");
    cut.header("Date", "Tue, 02 Jan 2024 12:00:05 GMT");
    routes.enqueue(route, cut);
    routes.enqueue(
        route, Response::json(Json::array({serverEvent("3", "55", "D", "2024-01-01T12:00:00Z", 3),
                                           serverEvent("4", "56", "P", "2024-01-01T13:00:00Z", 4)}))
                   .header("Date", "Tue, 02 Jan 2024 12:00:05 GMT"));

    syncOnce(QStringLiteral("appInit"), false, false, true);

    ASSERT_EQ(routes.count(route), 2);
    EXPECT_FALSE(routes.calls(route)[0].body.contains("lasteventdate"));
    // The cut row's own time let the first slice end at its last whole row (in the server's zone).
    EXPECT_EQ(routes.calls(route)[1].body["lasteventdate"], "2024-01-01 20:00:00.000Z");
    EXPECT_EQ(eventProvider().events().size(), 4);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM korv_chateventpool")), 4);
    EXPECT_EQ(chatEventsWatermarkStore().readFor(scope()), utcAt("2024-01-01T13:00:00Z"));
    EXPECT_FALSE(eventProvider().backlogRemains);

    // Kept per user and database, in the preferences.
    ChatSyncScope otherDb = scope();
    otherDb.db = QStringLiteral("another-database");
    EXPECT_FALSE(chatEventsWatermarkStore().readFor(otherDb).has_value());
    ChatSyncScope otherUser = scope();
    otherUser.user = QStringLiteral("9");
    EXPECT_FALSE(chatEventsWatermarkStore().readFor(otherUser).has_value());
    EXPECT_TRUE(provider()
                    .preferenceStore()
                    ->getString(kChatEventsWatermarkKey)
                    ->contains("\"user\":\"7\""));

    // Moving back or writing for another scope changes nothing.
    EXPECT_TRUE(
        run(chatEventsWatermarkStore().write(scope(), scope(), utcAt("2024-01-01T09:00:00Z"))));
    EXPECT_FALSE(
        run(chatEventsWatermarkStore().write(otherUser, scope(), utcAt("2024-02-01T09:00:00Z"))));
    EXPECT_EQ(chatEventsWatermarkStore().readFor(scope()), utcAt("2024-01-01T13:00:00Z"));

    // The next run starts from it; the logout forgets it.
    syncOnce(QStringLiteral("reconnect"), false, false, true);
    EXPECT_TRUE(routes.calls(route)[2].body.contains("lasteventdate"));
    const ChatSyncScope mine = scope();
    eventProvider().clear();
    EXPECT_TRUE(driveUntil([&] { return !chatEventsWatermarkStore().readFor(mine); }, false));
}

TEST_F(ChatEventSync, ARowBehindAnInFlightProtectionHoldsTheWatermark) {
    LogCapture log({DebugArea::CHAT_EVENT});
    // A protection made from a socket signal arrives while the first slice is on
    // its way; the server's own protection row comes with the repeated pass.
    int calls = 0;
    routes.setAnswer(route, [&calls](const korvtest::RestCall&) {
        if (++calls == 1) {
            eventProvider().updateOrAdd({ChatEvent::fromJson(
                serverEvent("5", "55", "P", "2024-01-01T10:30:00Z", std::nullopt))});
            return Response::json(
                Json::array({serverEvent("5", "55", "E", "2024-01-01T10:00:00Z", 5),
                             serverEvent("6", "55", "E", "2024-01-01T11:00:00Z", 6)}));
        }
        return Response::json(
            Json::array({serverEvent("5", "55", "E", "2024-01-01T10:00:00Z", 5),
                         serverEvent("5", "55", "P", "2024-01-01T10:30:00Z", 7),
                         serverEvent("6", "55", "E", "2024-01-01T11:00:00Z", 6)}));
    });
    syncOnce(QStringLiteral("timer"));
    // The edit was dropped and held the watermark 1 s before its time; the
    // repeated pass fetched it again behind the protection.
    ASSERT_EQ(calls, 2);
    EXPECT_TRUE(log.has(QStringLiteral("기준 없음 → 2024-01-01T09:59:59.000Z")));
    EXPECT_TRUE(log.has(QStringLiteral("한 번 더(timer·다시(격리 뒤 새 행))")));
    const ChatEvent five = eventProvider().getEventsForMessage(QStringLiteral("5"))[0];
    EXPECT_EQ(five.eventType, QStringLiteral("P"));
    EXPECT_EQ(five.no, 7);
    EXPECT_TRUE(eventProvider().hasEventForMsgCode(QStringLiteral("6")));
}

TEST_F(ChatEventSync, FailedRunsBackOffOnTheClock) {
    LogCapture log({DebugArea::BUDGET, DebugArea::CHAT_EVENT});
    routes.setStatus(route, 500);
    syncOnce(QStringLiteral("timer"));
    ASSERT_EQ(routes.count(route), 1);
    syncOnce(QStringLiteral("timer"));
    EXPECT_EQ(routes.count(route), 1);
    EXPECT_TRUE(log.has(QStringLiteral(
        "전체 이벤트 동기화 쉬는 중(timer) — 직전 시도가 진전 없이 실패, 30초 뒤 다시")));

    clock.advance(30s);
    syncOnce(QStringLiteral("timer"));
    EXPECT_EQ(routes.count(route), 2);
    clock.advance(59s);  // the second failure waits 60 s
    syncOnce(QStringLiteral("timer"));
    EXPECT_EQ(routes.count(route), 2);
    // An explicit refresh goes regardless.
    syncOnce(QStringLiteral("pull-to-refresh"), true);
    EXPECT_EQ(routes.count(route), 3);
    EXPECT_EQ(eventProvider().allRoomsInitBackoff.count, 3);
    EXPECT_EQ(*eventProvider().allRoomsInitBackoff.nextAllowed - korv::nowMicros(),
              korv::Micros(120s));
}

TEST_F(ChatEventSync, RepeatedBlockingAtTheFirstRowWaitsUntilTheLineChanges) {
    LogCapture log({DebugArea::BUDGET, DebugArea::CHAT_EVENT});
    eventProvider().lastConnectivity.reset();
    // Rows that all share one instant and a body that breaks off: data arrives, the watermark
    // cannot move.
    const QByteArray stuck =
        "[" +
        rowsText({serverEvent("1", "55", "E", "2024-01-01T10:00:00Z", std::nullopt),
                  serverEvent("2", "55", "E", "2024-01-01T10:00:00Z", std::nullopt)}) +
        "oops";
    routes.setAnswer(route, [stuck](const korvtest::RestCall&) {
        return Response::text(stuck, 200, "application/json");
    });
    syncOnce(QStringLiteral("timer"));
    clock.advance(30s);
    syncOnce(QStringLiteral("timer"));
    clock.advance(60s);
    syncOnce(QStringLiteral("timer"));
    ASSERT_EQ(routes.count(route), 3);
    EXPECT_EQ(eventProvider().headOfLine.count, 3);
    EXPECT_TRUE(log.has(QStringLiteral("맨 앞 행에 막힘 3번째")));
    EXPECT_EQ(*eventProvider().allRoomsInitBackoff.nextAllowed - korv::nowMicros(),
              korv::Micros(5min));

    clock.advance(4min);
    syncOnce(QStringLiteral("timer"));
    EXPECT_EQ(routes.count(route), 3);
    // A socket signal gets through once per new signal, not twice for the same one.
    auto signalled = startCall(eventProvider().fetchAndApplyNewChatEvents(true));
    ASSERT_TRUE(
        driveUntil([&] { return signalled->isCompleted() && !eventProvider().currentRun; }, false));
    EXPECT_EQ(routes.count(route), 4);
    syncOnce(QStringLiteral("socketSignal"), false, true);
    EXPECT_EQ(routes.count(route), 4);

    // The same kinds again are no change; another kind lifts the wait.
    eventProvider().noteConnectivityResults({QStringLiteral("wifi")});
    eventProvider().noteConnectivityResults({QStringLiteral("wifi")});
    EXPECT_EQ(eventProvider().headOfLine.count, 4);
    eventProvider().noteConnectivityResults({});
    EXPECT_EQ(eventProvider().headOfLine.count, 0);
    EXPECT_TRUE(log.has(QStringLiteral("회선 변화(연결 종류 {wifi} → {none})")));
    syncOnce(QStringLiteral("timer"));
    EXPECT_EQ(routes.count(route), 5);
}

TEST_F(ChatEventSync, CallsDuringARunJoinItAndItRunsOnceMore) {
    LogCapture log({DebugArea::CHAT_EVENT});
    // The first slice stops mid-body until the slice's time budget cuts it.
    const QByteArray head =
        "[" + rowsText({serverEvent("1", "55", "E", "2024-01-01T10:00:00Z", 1),
                        serverEvent("2", "55", "E", "2024-01-01T11:00:00Z", 2)});
    Response slow = Response::json(Json::array());
    slow.body = head + QByteArray(64, ' ') + "]";
    slow.stallAfterBytes = head.size();
    routes.enqueue(route, slow);

    auto first =
        startCall(eventProvider().updateChatEventsFromServer(QStringLiteral("appInit")));
    ASSERT_TRUE(korvtest::waitUntil([&] { return routes.count(route) == 1; }));
    auto joiner =
        startCall(eventProvider().updateChatEventsFromServer(QStringLiteral("timer")));
    EXPECT_TRUE(log.has(QStringLiteral("전체 이벤트 동기화 진행 중 — timer 는 합류")));
    ASSERT_TRUE(driveUntil([&] {
        return first->isCompleted() && joiner->isCompleted() && !eventProvider().currentRun;
    }));
    // The cut slice, the rest of that pass, and one more pass for the joiner.
    EXPECT_EQ(routes.count(route), 3);
    EXPECT_EQ(log.count(QStringLiteral("한 번 더(appInit·다시(합류))")), 1);
    EXPECT_EQ(eventProvider().events().size(), 2);
}

TEST(ChatEventSyncFlight, JoinersAndExtraPasses) {
    EventSyncFlight f;
    EXPECT_FALSE(f.join(false));  // nothing runs: start a run
    f.begin();
    EXPECT_TRUE(f.join(false));  // covered by the first slice
    EXPECT_EQ(f.afterRun(false, false), std::make_pair(false, false));

    f.noteSliceSent();
    EXPECT_TRUE(f.join(false));
    EXPECT_EQ(f.afterRun(true, false),
              std::make_pair(false, false));  // a failed pass is not repeated for it
    f.noteSliceSent();
    f.join(false);
    EXPECT_EQ(f.afterRun(false, true),
              std::make_pair(false, false));  // nor while the head of line is blocked

    // Signals: repeated even after a failure, at most twice, then one catch-up per new batch.
    f.begin();
    f.join(true);
    EXPECT_EQ(f.afterRun(true, false), std::make_pair(true, true));
    f.join(true);
    EXPECT_EQ(f.afterRun(false, false), std::make_pair(true, true));
    f.join(true);
    EXPECT_EQ(f.afterRun(false, false), std::make_pair(true, true));  // catch-up
    EXPECT_EQ(f.reruns, 2);
    EXPECT_EQ(f.afterRun(false, false), std::make_pair(false, false));
    f.join(true);
    EXPECT_EQ(f.afterRun(false, false), std::make_pair(true, true));
    f.reset();
    EXPECT_EQ(f.signalJoins, 4);
}

TEST_F(ChatEventSync, RoomVerificationRetriesAfterAFailedCheck) {
    const QString check = QStringLiteral("api/chat/check-missing-events");
    QList<ChatEvent> held;
    for (int i = 0; i < 120; ++i) {
        const QString when = korv::formatIsoDateTime(utcAt("2024-01-01T00:00:00Z") + std::chrono::minutes(i), true);
        Json row = serverEvent("0", "55", "E", when.toUtf8().constData(), 1000 + i);
        row["CHAT_NO"] = std::to_string(1000 + i);
        held << ChatEvent::fromJson(row);
    }
    eventProvider().updateOrAdd(held);

    // A check the server refuses is not "nothing missing": the room is checked again.
    routes.setStatus(check, 500);
    EXPECT_TRUE(run(eventProvider().checkAndSyncMissingChatEvents("100", "55", "7")).isEmpty());
    routes.setJson(check, Json{{"success", true}, {"hasMissing", false}, {"serverCount", 120}});
    EXPECT_TRUE(run(eventProvider().checkAndSyncMissingChatEvents("100", "55", "7")).isEmpty());
    ASSERT_EQ(routes.count(check), 2);
    const Json sent = routes.lastCall(check).body;
    EXPECT_EQ(sent["count"], 120);
    ASSERT_EQ(sent["eventChatNos"].size(), 50u);
    EXPECT_EQ(sent["eventChatNos"][0], "1000");  // the oldest events' codes
    EXPECT_EQ(
        provider().preferenceStore()->getString(QStringLiteral("VERIFIED_EVT_COUNT_100_55_100_55")),
        QStringLiteral("120"));
    run(eventProvider().checkAndSyncMissingChatEvents("100", "55", "7"));
    EXPECT_EQ(routes.count(check), 2);

    // Missing events are stored, applied to the pool and counted.
    const ChatMessagePtr pooled = msg(300, QStringLiteral("56"));
    pool().append(pooled);
    routes.setJson(
        check,
        Json{{"success", true},
             {"hasMissing", true},
             {"serverCount", 1},
             {"data", Json::array({serverEvent("300", "56", "D", "2024-02-01T10:00:00Z", 9)})}});
    EXPECT_EQ(run(eventProvider().checkAndSyncMissingChatEvents("100", "56", "7")).size(), 1);
    EXPECT_TRUE(pooled->isDeleted);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM korv_chateventpool WHERE code = '300'")),
              1);
    run(eventProvider().checkAndSyncMissingChatEvents("100", "56", "7"));
    EXPECT_EQ(routes.count(check), 3);

    EXPECT_TRUE(run(eventProvider().checkAndSyncMissingChatEvents("", "56", "7")).isEmpty());
    EXPECT_TRUE(run(eventProvider().checkAndSyncMissingChatEvents("100", "0", "7")).isEmpty());
    EXPECT_EQ(routes.count(check), 3);
}

TEST_F(ChatEventSync, FallbackFetchOfOneMessage) {
    const QString byCode = QStringLiteral("getchateventbymsgcode");
    const ChatMessagePtr shown = msg(400, QStringLiteral("55"));
    routes.setJson(byCode, serverEvent("400", "55", "E", "2024-02-01T10:00:00Z", 11));
    EXPECT_TRUE(run(eventProvider().fallbackFetchByMsgCode({shown}, "400", "55", "7")));
    EXPECT_EQ(shown->message(), QStringLiteral("changed"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM korv_chateventpool WHERE code = '400'")),
              1);
    // Held already: no request.
    EXPECT_FALSE(run(eventProvider().fallbackFetchByMsgCode({shown}, "400", "55", "7")));
    EXPECT_EQ(routes.count(byCode), 1);
}

TEST_F(ChatEventSync, AnswersArrivingAfterALogoutWriteNothing) {
    LogCapture log({DebugArea::CHAT_EVENT});
    const Json missing{{"success", true},
                       {"hasMissing", true},
                       {"serverCount", 1},
                       {"data", Json::array({serverEvent("300", "56", "D", "2024-02-01T10:00:00Z", 9)})}};
    // The local data are flushed while each request is on its way.
    routes.setAnswer(QStringLiteral("api/chat/check-missing-events"), [missing](const korvtest::RestCall&) {
        bumpLocalDataEpoch();
        return Response::json(missing);
    });
    routes.setAnswer(route, [](const korvtest::RestCall&) {
        bumpLocalDataEpoch();
        return Response::json(Json::array({serverEvent("301", "56", "E", "2024-02-01T10:00:00Z", 10)}));
    });
    EXPECT_TRUE(run(eventProvider().checkAndSyncMissingChatEvents("100", "56", "7")).isEmpty());
    syncOnce(QStringLiteral("timer"));
    EXPECT_TRUE(log.has(QStringLiteral("전체 이벤트 동기화 중단 — 계정·로컬 데이터가 바뀜")));
    EXPECT_TRUE(eventProvider().events().isEmpty());
    EXPECT_TRUE(eventProvider().verifiedEventCounts.isEmpty());
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM korv_chateventpool")), 0);
    EXPECT_FALSE(chatEventsWatermarkStore().readFor(scope()).has_value());
}
