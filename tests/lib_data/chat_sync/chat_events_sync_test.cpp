#include <gtest/gtest.h>

#include "common/korv_time_text.h"
#include "lib_data/chat_sync/all_chat_events_body.h"
#include "lib_data/chat_sync/chat_events_sync.h"
#include "lib_data/chat_sync/deferred_chunks.h"
#include "platform/async.h"
#include "support/gtest_qt.h"
#include "support/task_runner.h"
#include "support/test_clock.h"

namespace {

using namespace std::chrono_literals;
using korv::Json;

korv::TimePoint at(const char* utc) { return *korv::parseDateTime(std::string_view(utc)); }

TEST(EventWatermark, MovesForwardOnlyAndStaysBelowWhatMayContinue) {
    const auto t10 = at("2024-05-01T12:00:10Z");
    const struct {
        const char* name;
        bool complete;
        std::optional<korv::TimePoint> current;
        std::optional<korv::TimePoint> cut;
        QList<korv::TimePoint> rows;
        std::optional<korv::TimePoint> date;
        std::optional<korv::TimePoint> want;
    } cases[] = {
        {"complete, no date", true, std::nullopt, std::nullopt, {at("2024-05-01T12:00:01Z"), t10}, std::nullopt,
         at("2024-05-01T12:00:08Z")},
        {"complete, server date", true, std::nullopt, std::nullopt, {t10}, at("2024-05-01T12:00:20Z"),
         at("2024-05-01T11:59:50Z")},
        {"not after the current", true, at("2024-05-01T12:00:09Z"), std::nullopt, {t10}, std::nullopt,
         at("2024-05-01T12:00:09Z")},
        {"incomplete, rows share the last instant", false, std::nullopt, std::nullopt, {t10, t10}, std::nullopt,
         std::nullopt},
        {"incomplete steps back from the last instant", false, std::nullopt, std::nullopt,
         {at("2024-05-01T12:00:05Z"), t10, t10}, std::nullopt, at("2024-05-01T12:00:05Z")},
        {"incomplete with a later cut row", false, std::nullopt, at("2024-05-01T12:00:11Z"), {t10}, std::nullopt, t10},
        {"out of order", true, std::nullopt, std::nullopt, {t10, at("2024-05-01T12:00:01Z")}, std::nullopt,
         std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(nextEventWatermark(c.complete, c.current, c.cut, c.rows, c.date), c.want) << c.name;
    }
}

TEST(EventsBody, TruncatedBodiesYieldTheirWholeRows) {
    const std::string two = R"([{"NO":1,"INSERT_DATE":"2024-05-01T12:00:01Z","NEW_MESSAGE":"a \"}\" b"},)"
                            R"( {"NO":2,"INSERT_DATE":"2024-05-01T12:00:02Z","X":{"INSERT_DATE":"nested"}},)";
    const struct {
        const char* name;
        std::string body;
        bool truncated;
        int rows;
        bool complete;
        bool invalid;
        std::optional<korv::TimePoint> cut;
    } cases[] = {
        {"whole list", R"([{"NO":1},2,{"NO":3}])", false, 2, true, false, std::nullopt},
        {"empty list", "[]", false, 0, true, false, std::nullopt},
        {"object", "{}", false, 0, false, true, std::nullopt},
        {"blank", " \n", true, 0, false, false, std::nullopt},
        {"not a list", "<html>", true, 0, false, true, std::nullopt},
        {"cut after the date", two + R"( {"NO":3,"INSERT_DATE":"2024-05-01T12:00:03Z","NEW_)", true, 2, false, false,
         at("2024-05-01T12:00:03Z")},
        {"cut inside the date", two + R"( {"NO":3,"INSERT_DATE":"2024-05-01T1)", true, 2, false, false, std::nullopt},
        {"cut before the date", two + R"( {"NO":3,"X":{"INSERT_DATE":"2024-05-01T12:00:09Z"},)", true, 2, false,
         false, std::nullopt},
        {"not marked but cut", two, false, 2, false, false, std::nullopt},
        {"truncated yet whole", two + "]", true, 2, true, false, std::nullopt},
        {"broken element", R"([{"NO":1}, {"NO":})", true, 1, false, false, std::nullopt},
    };
    for (const auto& c : cases) {
        const AllChatEventsBody parsed = parseAllChatEventsBody(QString::fromStdString(c.body), c.truncated);
        EXPECT_EQ(parsed.rows.size(), c.rows) << c.name;
        EXPECT_EQ(parsed.complete, c.complete) << c.name;
        EXPECT_EQ(parsed.failed, c.invalid) << c.name;
        EXPECT_EQ(parsed.cutRowDate, c.cut) << c.name;
    }
    const AllChatEventsBody parsed = parseAllChatEventsBody(QString::fromStdString(two), true);
    ASSERT_EQ(parsed.rows.size(), 2);
    EXPECT_EQ(parsed.rows[0]["NEW_MESSAGE"], "a \"}\" b");
}

Json row(const char* insertDate) { return Json{{"NO", 1}, {"INSERT_DATE", insertDate}}; }

struct ScriptedEvents {
    QList<ChatEventsSlice> slices;
    QList<std::optional<korv::TimePoint>> asked;
    QList<korv::TimePoint> saved;
    int stored = 0;
    std::optional<korv::TimePoint> hold;

    AllChatEventsSyncIo io() {
        AllChatEventsSyncIo io;
        io.fetchSlice = [this](std::optional<korv::TimePoint> w) -> QCoro::Task<ChatEventsSlice> {
            asked << w;
            co_return slices.takeFirst();
        };
        io.saveWatermark = [this](korv::TimePoint t) -> QCoro::Task<bool> {
            saved << t;
            co_return true;
        };
        io.scopeStillValid = []() -> QCoro::Task<bool> { co_return true; };
        io.storeRows = [this](QList<Json> rows) -> QCoro::Task<bool> {
            stored += static_cast<int>(rows.size());
            co_return true;
        };
        io.takeHold = [this] { return hold; };
        return io;
    }
};

AllChatEventsRunOutcome runSync(ScriptedEvents& s, korvtest::TestClock& clock) {
    auto result = korv::startDetached(runAllChatEventsSync(s.io(), std::nullopt));
    while (!result->isCompleted()) {
        clock.advance(1s);
        korvtest::processEvents();
    }
    return std::get<1>(result->result());
}

TEST(AllChatEventsSync, PagesUntilTheListEndsThenStopsComplete) {
    korvtest::TestClock clock;
    ScriptedEvents s;
    s.slices << ChatEventsSlice{std::nullopt, at("2024-05-01T12:00:03Z"), true,
                                {row("2024-05-01T12:00:01Z"), row("2024-05-01T12:00:02Z")}, false, 100}
             << ChatEventsSlice{std::nullopt, std::nullopt, true, {row("2024-05-01T12:00:09Z")}, true, 50};
    const auto out = runSync(s, clock);
    EXPECT_EQ(out.slices, 2);
    EXPECT_TRUE(out.complete);
    EXPECT_FALSE(out.stopReason);
    EXPECT_EQ(out.storedRows, 3);
    EXPECT_EQ(out.bytes, 150);
    EXPECT_EQ(s.asked, (QList<std::optional<korv::TimePoint>>{std::nullopt, at("2024-05-01T12:00:02Z")}));
    EXPECT_EQ(out.endWatermark, at("2024-05-01T12:00:07Z"));
}

TEST(AllChatEventsSync, StopReasons) {
    korvtest::TestClock clock;
    {
        ScriptedEvents s;
        s.slices << ChatEventsSlice{std::nullopt, std::nullopt, false, {}, false, 0};
        EXPECT_EQ(runSync(s, clock).stopReason, QStringLiteral("failed"));
    }
    {
        ScriptedEvents s;
        s.slices << ChatEventsSlice{std::nullopt, std::nullopt, true,
                                    {row("2024-05-01T12:00:05Z"), row("2024-05-01T12:00:05Z")}, false, 10};
        const auto out = runSync(s, clock);
        EXPECT_EQ(out.stopReason, QStringLiteral("noProgress"));
        EXPECT_TRUE(s.saved.isEmpty());
    }
    {
        ScriptedEvents s;
        for (int i = 0; i < 6; ++i) {
            const QByteArray t = "2024-05-01T12:00:0" + QByteArray::number(i) + "Z";
            // Each slice moves the watermark up to its earlier row.
            s.slices << ChatEventsSlice{std::nullopt, std::nullopt, true, {row(t.constData()), row("2024-05-01T13:00:00Z")},
                                        false, 10};
        }
        AllChatEventsSyncIo io = s.io();
        io.maxSlices = 2;
        auto result = korv::startDetached(runAllChatEventsSync(io, std::nullopt));
        while (!result->isCompleted()) {
            clock.advance(1s);
            korvtest::processEvents();
        }
        EXPECT_EQ(std::get<1>(result->result()).stopReason, QStringLiteral("slices"));
    }
    {
        // A row the store dropped holds the watermark one second below it.
        ScriptedEvents s;
        s.hold = at("2024-05-01T12:00:04Z");
        s.slices << ChatEventsSlice{std::nullopt, std::nullopt, true, {row("2024-05-01T12:00:09Z")}, true, 10};
        const auto out = runSync(s, clock);
        EXPECT_EQ(out.stopReason, QStringLiteral("held"));
        EXPECT_TRUE(out.held);
        EXPECT_EQ(s.saved, QList<korv::TimePoint>{at("2024-05-01T12:00:03Z")});
    }
}

TEST(EventSyncPacing, RoutineAndStartupTriggersWaitOnALowLine) {
    const korv::TimePoint now{std::chrono::seconds(1700000000)};
    const auto pace = [&](bool backlog, bool low, std::optional<korv::Micros> sinceAny,
                          std::optional<korv::Micros> sinceClass, EventSyncTriggerClass cls) {
        return paceGlobalEventSync(backlog, low, sinceAny ? std::optional(now - *sinceAny) : std::nullopt,
                                   sinceClass ? std::optional(now - *sinceClass) : std::nullopt, now, cls);
    };
    EXPECT_FALSE(pace(false, false, 1s, 1s, EventSyncTriggerClass::reconnect).wait);
    EXPECT_EQ(pace(false, true, 10s, 10s, EventSyncTriggerClass::reconnect).wait, korv::Micros(50s));
    EXPECT_EQ(pace(false, true, 10s, 10s, EventSyncTriggerClass::reconnect).reason, QStringLiteral("재연결 10초 전에 돎"));
    EXPECT_EQ(pace(false, true, 100s, std::nullopt, EventSyncTriggerClass::routine).wait, korv::Micros(200s));
    EXPECT_EQ(pace(true, true, 100s, std::nullopt, EventSyncTriggerClass::routine).wait, korv::Micros(20s));
    EXPECT_EQ(pace(true, true, 130s, std::nullopt, EventSyncTriggerClass::routine).reason,
              QStringLiteral("간격 경과(밀린 것 남음 2분)"));
    EXPECT_FALSE(pace(false, true, std::nullopt, std::nullopt, EventSyncTriggerClass::routine).wait);
    EXPECT_FALSE(pace(false, true, 1s, 1s, EventSyncTriggerClass::explicit_).wait);

    EXPECT_EQ(eventSyncTriggerClass(QStringLiteral("reconnect·socket"), false), EventSyncTriggerClass::reconnect);
    EXPECT_EQ(eventSyncTriggerClass(QStringLiteral("coldStartPhaseB"), false), EventSyncTriggerClass::startup);
    EXPECT_EQ(eventSyncTriggerClass(QStringLiteral("reconnect"), true), EventSyncTriggerClass::explicit_);
    EXPECT_EQ(eventSyncTriggerClass(QStringLiteral("timer"), false), EventSyncTriggerClass::routine);

    const QList<std::optional<korv::Micros>> backoffs{std::nullopt, std::nullopt, std::nullopt, 5min, 10min, 20min, 30min, 30min};
    for (int i = 0; i < backoffs.size(); ++i) EXPECT_EQ(headOfLineBackoff(i), backoffs[i]) << i;
}

TEST(EventSyncPacing, LaunchDeferralIsTakenOnceWithinTwoMinutes) {
    korvtest::TestClock clock;
    auto& d = LaunchEventSyncDeferral::instance();
    shouldRunEventSyncAfterInit(12s, true);
    clock.advance(119s);
    EXPECT_TRUE(d.take(clock.now()));
    EXPECT_FALSE(d.take(clock.now()));
    shouldRunEventSyncAfterInit(1s, false);
    clock.advance(120s);
    EXPECT_FALSE(d.take(clock.now()));
    shouldRunEventSyncAfterInit(1s, true);
    EXPECT_FALSE(d.take(clock.now()));
}

TEST(EventSyncPacing, QuietWaitChecksEveryTwoSecondsUpToAMinute) {
    korvtest::TestClock clock;
    int checks = 0;
    auto result = korv::startDetached(waitForRoomLoadingQuiet([&] { return ++checks < 4; }));
    while (!result->isCompleted()) {
        clock.advance(1s);
        korvtest::processEvents();
    }
    EXPECT_EQ(std::get<1>(result->result()).waited, korv::Micros(11s));
    EXPECT_TRUE(std::get<1>(result->result()).quiet);

    auto busy = korv::startDetached(waitForRoomLoadingQuiet([] { return true; }));
    while (!busy->isCompleted()) {
        clock.advance(1s);
        korvtest::processEvents();
    }
    EXPECT_EQ(std::get<1>(busy->result()).waited, korv::Micros(61s));
    EXPECT_FALSE(std::get<1>(busy->result()).quiet);
}

TEST(EventSyncFilters, StaleServerRowsDoNotOverturnNewerLocalChanges) {
    const auto code = [](const Json& r) { return QString::fromStdString(r.value("CHAT_NO", "")); };
    const auto number = [](const Json& r) -> std::optional<qint64> {
        const auto it = r.find("NO");
        return it != r.end() && it->is_number_integer() ? std::optional<qint64>(it->get<qint64>()) : std::nullopt;
    };
    const auto kind = [](const Json& r) { return QString::fromStdString(r.value("EVENT_TYPE", "")); };
    const QList<Json> rows{Json{{"CHAT_NO", "1"}, {"NO", 5}, {"EVENT_TYPE", "E"}},
                           Json{{"CHAT_NO", "2"}, {"NO", 9}, {"EVENT_TYPE", "E"}},
                           Json{{"CHAT_NO", "3"}, {"EVENT_TYPE", "E"}}};
    EXPECT_EQ(dropOlderServerRows(rows, {{"1", 6}, {"2", 9}}, code, number).size(), 2);

    const korv::TimePoint t{std::chrono::seconds(1)};
    const QHash<QString, PoolEntryMark> atStart{{"1", {5, "E", t, "a"}}};
    const QHash<QString, PoolEntryMark> now{{"1", {7, "E", t, "b"}}, {"2", {std::nullopt, "E", t, "c"}}};
    QList<Json> withDelete = rows;
    withDelete << Json{{"CHAT_NO", "1"}, {"NO", 4}, {"EVENT_TYPE", "D"}};
    const SplitRows split = dropRowsBehindInFlightProtection(withDelete, atStart, code, number, now, false, {}, kind);
    EXPECT_EQ(split.dropped.size(), 2);  // codes 1 and 2 changed meanwhile
    EXPECT_EQ(split.kept.size(), 2);     // code 3 and the deletion
    EXPECT_TRUE(confirmsSyntheticOnly(PoolEntryMark{std::nullopt, "E", t, "c"}, QStringLiteral("c"), QStringLiteral("E")));
    EXPECT_FALSE(confirmsSyntheticOnly(PoolEntryMark{std::nullopt, "D", t, "c"}, QStringLiteral("c"), QStringLiteral("D")));
}

TEST(DeferredChunks, FlushesBatchesOfOneHundredAndDropsTheBatchWhenToldToStop) {
    QList<int> batches;
    DeferredChunkHooks<int> h;
    h.load = []() -> QCoro::Task<QList<int>> { co_return QList<int>(250, 1); };
    h.process = [](int&) {};
    h.flush = [&](QList<int> b) -> QCoro::Task<void> {
        batches << static_cast<int>(b.size());
        co_return;
    };
    EXPECT_EQ(korvtest::runTask(runDeferredChunks(h)), 250);
    EXPECT_EQ(batches, (QList<int>{100, 100, 50}));

    batches.clear();
    int processed = 0;
    h.process = [&](int&) { ++processed; };
    h.keepGoing = [&] { return processed < 150; };
    // The second chunk ends past the limit: its items are not flushed.
    EXPECT_EQ(korvtest::runTask(runDeferredChunks(h)), 200);
    EXPECT_EQ(batches, QList<int>{100});
}

}  // namespace
