#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include "library_widgets/navigation/korv_navigation_bar.h"
#include "platform/async.h"
#include "support/task_runner.h"
#include "support/test_clock.h"
#include "support/widget_snapshots.h"
#include "views/mobile_main/calendar_events_example.h"

namespace calendar_widget_test {

using namespace std::chrono;

class CalendarWidgetTest : public ::testing::Test {
protected:
    CalendarWidgetTest() : clock(sys_days(year(2025) / 6 / 18) + 9h) { calendar_utils::detail::resetConstants(); }
    ~CalendarWidgetTest() override { calendar_utils::detail::resetConstants(); }

    TableEventsCalendarConfig config(QList<QDate>* picked = nullptr) {
        TableEventsCalendarConfig c;
        c.focusDay = QDate(2025, 6, 18);
        c.onDateSelected = [picked](QDate d) -> QCoro::Task<void> {
            if (picked) picked->append(d);
            co_return;
        };
        KorvDayEventMap events;
        events.insert(QDateTime(QDate(2025, 6, 3), QTime(10, 0)), {Event{"a"}, Event{"b"}});
        events.insert(QDateTime(QDate(2025, 6, 20), QTime(10, 0)), {Event{"c"}});
        c.events = events;
        return c;
    }

    korvtest::TestClock clock;
};

TEST_F(CalendarWidgetTest, FormatChangesBySwipeAndKeyboard) {
    TableEventsCalendar calendar(config());
    calendar.resize(calendar.sizeHint());
    calendar.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&calendar));
    EXPECT_EQ(calendar.calendarFormat(), KorvCalendarFormat::month);
    const int monthHeight = calendar.sizeHint().height();
    // The exit bar stands on top with its close button.
    ASSERT_NE(calendar.navigationBar(), nullptr);
    EXPECT_EQ(calendar.navigationBar()->type(), lib_korv_ui::KorvAppBarType::exit);
    EXPECT_EQ(calendar.navigationBar()->rowItemIds(), (QStringList{"close", "title"}));

    // A swipe up narrows to two weeks; the page keeps the focused day's week.
    const QPoint start = calendar.dayRect(QDate(2025, 6, 18)).center().toPoint();
    QTest::mousePress(&calendar, Qt::LeftButton, {}, start);
    QTest::mouseMove(&calendar, start - QPoint(0, 25));
    QTest::mouseMove(&calendar, start - QPoint(0, 60));
    QTest::mouseRelease(&calendar, Qt::LeftButton, {}, start - QPoint(0, 60));
    EXPECT_EQ(calendar.calendarFormat(), KorvCalendarFormat::twoWeeks);
    EXPECT_LT(calendar.sizeHint().height(), monthHeight);
    EXPECT_FALSE(calendar.dayRect(QDate(2025, 6, 15)).isEmpty());
    EXPECT_FALSE(calendar.dayRect(QDate(2025, 6, 28)).isEmpty());
    EXPECT_TRUE(calendar.dayRect(QDate(2025, 6, 29)).isEmpty());
    EXPECT_EQ(calendar.selectedDay(), QDate(2025, 6, 18));  // a swipe picks nothing

    // Ctrl+Up narrows to a week, Ctrl+Down widens again; the page keys move a week.
    QTest::keyClick(&calendar, Qt::Key_Up, Qt::ControlModifier);
    EXPECT_EQ(calendar.calendarFormat(), KorvCalendarFormat::week);
    QTest::keyClick(&calendar, Qt::Key_Up, Qt::ControlModifier);
    EXPECT_EQ(calendar.calendarFormat(), KorvCalendarFormat::week);
    QTest::keyClick(&calendar, Qt::Key_PageDown);
    EXPECT_EQ(calendar.focusDay(), QDate(2025, 6, 25));
    EXPECT_FALSE(calendar.dayRect(QDate(2025, 6, 28)).isEmpty());
    EXPECT_TRUE(calendar.dayRect(QDate(2025, 6, 21)).isEmpty());
    QTest::keyClick(&calendar, Qt::Key_Down, Qt::ControlModifier);
    QTest::keyClick(&calendar, Qt::Key_Down, Qt::ControlModifier);
    EXPECT_EQ(calendar.calendarFormat(), KorvCalendarFormat::month);

    for (const auto& [name, narrow] : {std::pair{"calendar_month", 0}, std::pair{"calendar_week", 2}}) {
        korvtest::snapshotInBothThemes(QString::fromLatin1(name), [this, narrow = narrow] {
            auto* c = new TableEventsCalendar(config());
            for (int i = 0; i < narrow; ++i) c->onFormatChanged(narrow == 2 ? KorvCalendarFormat::week : KorvCalendarFormat::twoWeeks);
            c->resize(360, c->sizeHint().height());
            return c;
        });
    }
}

TEST_F(CalendarWidgetTest, RangeByLongPressAndByShiftIsOnlyShown) {
    QList<QDate> picked;
    TableEventsCalendar calendar(config(&picked));
    calendar.resize(calendar.sizeHint());
    calendar.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&calendar));
    QSignalSpy closed(&calendar, &TableEventsCalendar::closeRequested);

    // A long press turns range mode on at the day; the next tap closes the range.
    const QPoint day10 = calendar.dayRect(QDate(2025, 6, 10)).center().toPoint();
    QTest::mousePress(&calendar, Qt::LeftButton, {}, day10);
    ASSERT_TRUE(korvtest::waitUntil([&] { return calendar.isRangeMode(); }));
    QTest::mouseRelease(&calendar, Qt::LeftButton, {}, day10);
    EXPECT_EQ(calendar.rangeStart(), QDate(2025, 6, 10));
    EXPECT_EQ(calendar.rangeEnd(), std::nullopt);
    EXPECT_EQ(calendar.selectedDay(), std::nullopt);
    QTest::mouseClick(&calendar, Qt::LeftButton, {}, calendar.dayRect(QDate(2025, 6, 4)).center().toPoint());
    EXPECT_EQ(calendar.rangeStart(), QDate(2025, 6, 4));
    EXPECT_EQ(calendar.rangeEnd(), QDate(2025, 6, 10));
    EXPECT_TRUE(picked.isEmpty());
    EXPECT_EQ(closed.count(), 0);
    korvtest::snapshotInBothThemes(QStringLiteral("calendar_range"), [this] {
        auto* c = new TableEventsCalendar(config());
        c->onRangeSelected(QDate(2025, 6, 4), QDate(2025, 6, 10));
        c->resize(360, c->sizeHint().height());
        return c;
    });

    // Picking a day again leaves range mode, reports the day and closes.
    calendar.onDayLongPressed(QDate(2025, 6, 12));
    ASSERT_TRUE(korvtest::waitUntil([&] { return closed.count() == 1; }));
    EXPECT_EQ(picked, QList<QDate>{QDate(2025, 6, 12)});
    EXPECT_FALSE(calendar.isRangeMode());
    EXPECT_EQ(calendar.rangeStart(), std::nullopt);

    // Keyboard: Shift+arrows grow a range from the selected day, in either direction.
    TableEventsCalendar keys(config(&picked));
    keys.resize(keys.sizeHint());
    keys.show();
    QTest::keyClick(&keys, Qt::Key_Right, Qt::ShiftModifier);
    QTest::keyClick(&keys, Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_TRUE(keys.isRangeMode());
    EXPECT_EQ(keys.rangeStart(), QDate(2025, 6, 18));
    EXPECT_EQ(keys.rangeEnd(), QDate(2025, 6, 20));
    QTest::keyClick(&keys, Qt::Key_Up, Qt::ShiftModifier);
    EXPECT_EQ(keys.rangeStart(), QDate(2025, 6, 13));
    EXPECT_EQ(keys.rangeEnd(), QDate(2025, 6, 18));
    // Shift+click from the anchor.
    QTest::mouseClick(&keys, Qt::LeftButton, Qt::ShiftModifier, keys.dayRect(QDate(2025, 6, 25)).center().toPoint());
    EXPECT_EQ(keys.rangeStart(), QDate(2025, 6, 18));
    EXPECT_EQ(keys.rangeEnd(), QDate(2025, 6, 25));
    EXPECT_EQ(picked.size(), 1);

    // The exit button of the bar closes the calendar in range mode.
    QSignalSpy keysClosed(&keys, &TableEventsCalendar::closeRequested);
    QTest::mouseClick(keys.navigationBar()->rowItem(QStringLiteral("close")), Qt::LeftButton);
    EXPECT_EQ(keysClosed.count(), 1);
}

TEST_F(CalendarWidgetTest, TwoQuickPicksReportOnlyTheFirst) {
    auto gate = korv::Signal::create();
    QList<QDate> picked;
    TableEventsCalendarConfig c = config();
    c.onDateSelected = [&](QDate d) -> QCoro::Task<void> {
        picked << d;
        co_await gate->wait();
    };
    TableEventsCalendar calendar(std::move(c));
    calendar.resize(calendar.sizeHint());
    calendar.show();
    QSignalSpy closed(&calendar, &TableEventsCalendar::closeRequested);
    QTest::mouseClick(&calendar, Qt::LeftButton, {}, calendar.dayRect(QDate(2025, 6, 5)).center().toPoint());
    QTest::mouseClick(&calendar, Qt::LeftButton, {}, calendar.dayRect(QDate(2025, 6, 6)).center().toPoint());
    EXPECT_TRUE(calendar.isBusy());
    gate->complete(korv::Unit{});
    ASSERT_TRUE(korvtest::waitUntil([&] { return closed.count() == 1; }));
    EXPECT_EQ(picked, QList<QDate>{QDate(2025, 6, 5)});
    EXPECT_EQ(calendar.eventsForDay(QDate(2025, 6, 3)).size(), 2);
}

}  // namespace calendar_widget_test
