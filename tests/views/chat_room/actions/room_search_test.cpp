// In-room search: the bar's trailing button, stepping through matches, the
// day a calendar pick jumps to, and the calendars' days and guards.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QSignalSpy>

#include "models/chat_message.h"
#include "platform/async.h"
#include "support/gtest_qt.h"
#include "support/scoped_time_zone.h"
#include "support/task_runner.h"
#include "support/widget_snapshots.h"
#include "views/chat_room/actions/chat_room_await.h"
#include "views/chat_room/actions/chat_room_search.h"

namespace korvtest {
namespace {

using chat_room_actions::ChatRoomSearch;

// A message at a local wall time ("2024-03-05 23:30").
ChatMessagePtr at(const QString& code, const QString& localTime) {
    auto m = std::make_shared<ChatMessage>(std::nullopt, QStringLiteral("text ") + code, code, QString(), QString(),
                                           QStringLiteral("R1"), localTime, QStringLiteral("8"));
    return m;
}

class RoomSearchTest : public ::testing::Test {
protected:
    std::unique_ptr<ChatRoomSearch> makeSearch() {
        chat_room_actions::ChatSearchSource s;
        s.messages = [this]() -> const QList<ChatMessagePtr>& { return messages; };
        s.matches = [this]() -> const QStringList& { return matches; };
        s.setQuery = [this](const QString& q) { queries << q; };
        s.loadAll = [this]() -> QCoro::Task<void> {
            ++fullLoads;
            co_return;
        };
        s.loadOlderUntil = [this](korv::TimePoint) -> QCoro::Task<void> {
            ++olderLoads;
            co_return;
        };
        chat_room_actions::ChatSearchCallbacks cb;
        cb.scrollToMessage = [this](QString code) -> QCoro::Task<void> {
            jumps << code;
            co_return;
        };
        cb.openCalendar = [this](QDate focus, KorvDayEventMap events, QColor,
                                 std::function<QCoro::Task<void>(QDate)> pick) -> QCoro::Task<void> {
            calendarFocus << focus;
            calendarDays = events.days();
            onPick = pick;
            co_await calendarClosed->wait();
        };
        return std::make_unique<ChatRoomSearch>(s, cb);
    }

    ScopedTimeZone zone{"Asia/Seoul"};
    QList<ChatMessagePtr> messages;  // newest first
    QStringList matches;
    QStringList queries, jumps;
    int fullLoads = 0, olderLoads = 0;
    QList<QDate> calendarFocus, calendarDays;
    std::function<QCoro::Task<void>(QDate)> onPick;
    korv::SignalPtr calendarClosed = korv::Signal::create();
};

TEST_F(RoomSearchTest, TheBarOffersTheCalendarUntilTextIsTypedAndClearReportsEmpty) {
    chat_room_actions::ChatSearchBarV2 bar({QColor(Qt::white), false});
    QSignalSpy changes(&bar, &chat_room_actions::ChatSearchBarV2::changed);
    QSignalSpy calendars(&bar, &chat_room_actions::ChatSearchBarV2::calendarRequested);
    EXPECT_EQ(bar.trailingAction(), QStringLiteral("calendar"));
    bar.trailingButton()->click();
    EXPECT_EQ(calendars.count(), 1);

    bar.field()->setText(QStringLiteral("a"));
    EXPECT_EQ(bar.trailingAction(), QStringLiteral("clear"));
    bar.trailingButton()->click();
    EXPECT_EQ(bar.trailingAction(), QStringLiteral("calendar"));
    ASSERT_EQ(changes.count(), 2);
    EXPECT_EQ(changes.last().first().toString(), QString());
    EXPECT_EQ(calendars.count(), 1);
}

TEST_F(RoomSearchTest, StepsThroughMatchesNewestFirstAndTypingStartsOverWithoutAJump) {
    messages = {at("30", "2024-03-07 10:00"), at("20", "2024-03-06 10:00"), at("10", "2024-03-05 10:00")};
    auto search = makeSearch();
    search->enterSearch();
    EXPECT_TRUE(search->searchMode());
    EXPECT_EQ(fullLoads, 1);
    EXPECT_FALSE(search->showsNavRow());  // no match yet: the composer stays

    matches = {"30", "20", "10"};
    search->onQueryChanged(QStringLiteral("text"));
    EXPECT_TRUE(search->showsNavRow());
    auto row = search->navRow(Qt::white);
    EXPECT_EQ(std::tuple(row.position, row.total, row.canGoOlder, row.canGoNewer), std::tuple(1, 3, true, false));
    EXPECT_TRUE(jumps.isEmpty());

    search->moveMatch(+1);
    search->moveMatch(+1);
    row = search->navRow(Qt::white);
    EXPECT_EQ(std::tuple(row.position, row.canGoOlder, row.canGoNewer), std::tuple(3, false, true));
    search->moveMatch(+1);  // at the oldest: the same match again
    EXPECT_EQ(jumps, (QStringList{"20", "10", "10"}));

    search->onQueryChanged(QStringLiteral("tex"));
    EXPECT_EQ(search->matchIndex(), 0);
    EXPECT_EQ(jumps.size(), 3);

    search->closeSearch();
    EXPECT_FALSE(search->searchMode());
    EXPECT_EQ(queries.last(), QString());
}

TEST_F(RoomSearchTest, ADayResolvesToItsOldestMessageElseTheNextElseTheNewest) {
    // Late evening local time, which is the previous day in UTC.
    const QList<ChatMessagePtr> list = {at("40", "2024-03-09 09:00"), at("31", "2024-03-07 23:30"),
                                        at("30", "2024-03-07 08:00"), at("10", "2024-03-05 10:00")};
    const struct {
        QDate day;
        const char* code;
    } cases[] = {
        {{2024, 3, 7}, "30"}, {{2024, 3, 6}, "30"}, {{2024, 3, 1}, "10"}, {{2024, 3, 20}, "40"}, {{2024, 3, 9}, "40"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.day.toString(Qt::ISODate).toStdString());
        EXPECT_EQ(chat_room_actions::resolveDateTargetCode(list, c.day), QString::fromLatin1(c.code));
    }
    EXPECT_FALSE(chat_room_actions::resolveDateTargetCode({}, QDate(2024, 3, 7)));

    messages = list;
    auto search = makeSearch();
    runTask(search->jumpToSearchDate(QDate(2024, 3, 6)));
    EXPECT_EQ(olderLoads, 1);
    EXPECT_EQ(jumps, QStringList{"30"});
}

TEST_F(RoomSearchTest, CalendarsMarkTheRightDaysAndTheDividerOpensOneAtATime) {
    messages = {at("temporary_code_9", "2024-04-01 10:00"), at("31", "2024-03-07 23:30"), at("20", "2024-03-06 10:00"),
                at("10", "2024-03-05 10:00")};
    auto search = makeSearch();

    // From a divider of a 2023 day: all days with messages, focused on the first day there is.
    auto first = korv::startDetached(chat_room_actions::await_detail::unitOf(search->openDateDividerCalendar(QDate(2023, 12, 30))));
    ASSERT_TRUE(waitUntil([&] { return calendarFocus.size() == 1; }));
    auto second = korv::startDetached(chat_room_actions::await_detail::unitOf(search->openDateDividerCalendar(QDate(2024, 3, 6))));
    EXPECT_TRUE(second->isCompleted());
    EXPECT_EQ(calendarFocus, QList<QDate>{QDate(2024, 1, 1)});
    EXPECT_EQ(calendarDays, (QList<QDate>{{2024, 3, 7}, {2024, 3, 6}, {2024, 3, 5}}));

    // A pick jumps to the day's oldest message before the calendar closes.
    runTask(onPick(QDate(2024, 3, 6)));
    EXPECT_EQ(jumps, QStringList{"20"});
    calendarClosed->complete(korv::Unit{});
    ASSERT_TRUE(waitUntil([&] { return first->isCompleted(); }));
    EXPECT_FALSE(search->dateCalendarOpen());

    // The row's calendar: only days with matches, on the current match's day.
    matches = {"20", "10"};
    search->onQueryChanged(QStringLiteral("t"));
    search->moveMatch(+1);
    runTask(search->openSearchCalendar(std::nullopt, true));
    EXPECT_EQ(calendarFocus.last(), QDate(2024, 3, 5));
    EXPECT_EQ(calendarDays, (QList<QDate>{{2024, 3, 6}, {2024, 3, 5}}));
}

TEST_F(RoomSearchTest, SnapshotsOfTheBarAndTheRow) {
    for (const bool dark : {false, true}) {
        const QString theme = dark ? QStringLiteral("_dark.png") : QStringLiteral("_light.png");
        chat_room_actions::ChatSearchBarV2 bar({dark ? QColor(0x1F, 0x20, 0x24, 184) : QColor(255, 255, 255, 184), dark});
        bar.resize(480, bar.sizeHint().height());
        bar.field()->setText(dark ? QString() : QStringLiteral("체험학습"));
        renderOnBackground(bar).save(widgetSnapshotDir() + QStringLiteral("/chat_search_bar") + theme);

        chat_room_actions::ChatSearchNavConfig c;
        c.position = 2;
        c.total = 14;
        c.dateLabel = QStringLiteral("2024-03-07");
        c.canGoOlder = true;
        c.canGoNewer = !dark;
        c.dateTapEnabled = true;
        c.backgroundColor = dark ? QColor(0x26, 0x27, 0x2B) : QColor(0xF7, 0xF8, 0xFA);
        c.isDark = dark;
        chat_room_actions::ChatSearchNavRow row(c);
        row.resize(480, row.sizeHint().height());
        EXPECT_EQ(row.counterText(), QStringLiteral("2/14"));
        EXPECT_EQ(row.newerButton()->isEnabled(), !dark);
        renderOnBackground(row).save(widgetSnapshotDir() + QStringLiteral("/chat_search_row") + theme);
    }
}

}  // namespace
}  // namespace korvtest
