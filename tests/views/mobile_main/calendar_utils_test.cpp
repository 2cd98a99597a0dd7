#include <gtest/gtest.h>

#include <QTimeZone>

#include "support/test_clock.h"
#include "views/mobile_main/calendar_utils.h"

namespace calendar_utils_test {

TEST(CalendarUtils, DaysMatchWhateverTheTimeOfDayOrZone) {
    EXPECT_EQ(getHashCode(QDate(2025, 3, 5)), 5032025);
    KorvDayEventMap map;
    map.insert(QDateTime(QDate(2025, 3, 5), QTime(14, 30)), {Event{QStringLiteral("m1")}});
    map.append(QDateTime(QDate(2025, 3, 5), QTime(9, 0)), Event{QStringLiteral("m2")});
    EXPECT_EQ(map.value(QDateTime(QDate(2025, 3, 5), QTime(0, 0))).size(), 2);
    EXPECT_EQ(map.value(QDateTime(QDate(2025, 3, 5), QTime(23, 0), QTimeZone::utc())).size(), 2);
    EXPECT_TRUE(map.value(QDateTime(QDate(2025, 3, 6), QTime(0, 0))).isEmpty());
    EXPECT_TRUE(map.value(std::nullopt).isEmpty());
    EXPECT_EQ(map.days().size(), 1);
}

TEST(CalendarUtils, SelectableRangeIsFixedAtFirstUse) {
    using namespace std::chrono;
    korvtest::TestClock clock(sys_days(year(2026) / 6 / 1));
    calendar_utils::detail::resetConstants();
    EXPECT_EQ(calendar_utils::kLastDay().date(), QDate(2026, 12, 31));
    EXPECT_TRUE(calendar_utils::isSelectableDay(QDate(2024, 1, 1)));
    EXPECT_FALSE(calendar_utils::isSelectableDay(QDate(2023, 12, 31)));
    EXPECT_TRUE(calendar_utils::isSelectableDay(QDate(2026, 12, 31)));
    EXPECT_FALSE(calendar_utils::isSelectableDay(QDate(2027, 1, 1)));
    clock.setWallClock(sys_days(year(2027) / 3 / 1));
    EXPECT_EQ(calendar_utils::kLastDay().date(), QDate(2026, 12, 31));
    calendar_utils::detail::resetConstants();
}

}  // namespace calendar_utils_test
