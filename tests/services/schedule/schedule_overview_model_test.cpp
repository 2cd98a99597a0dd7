// The overview's scope, sections, order and jump target on the test clock in
// Korea's zone (now: 2025-03-05 10:00), with the room look-ups injected.
#include <gtest/gtest.h>

#include <QDateTime>

#include "services/schedule/schedule_overview_model.h"
#include "support/scoped_time_zone.h"
#include "support/test_clock.h"

using korv::Json;

namespace {

korv::TimePoint kst(int y, int mo, int d, int h = 0, int mi = 0) {
    return korv::TimePoint(std::chrono::milliseconds(QDateTime(QDate(y, mo, d), QTime(h, mi)).toMSecsSinceEpoch()));
}

// A CHAT schedule of room 55 unless told otherwise.
KorvSchedule sched(std::optional<qint64> id, const char* title, const char* start, const char* end = nullptr,
                   const char* type = "CHAT", qint64 room = 55) {
    Json map{{"title", title}, {"start", start}, {"paren_type", type}, {"origin_code", room}, {"parent_code", room}};
    if (id) map["id"] = *id;
    if (end) map["end"] = end;
    return KorvSchedule::fromJson(map);
}

QStringList titles(const QList<KorvSchedule>& list) {
    QStringList out;
    for (const KorvSchedule& s : list) out << s.title();
    return out;
}

class ScheduleOverview : public ::testing::Test {
protected:
    ScheduleOverview() : clock(kst(2025, 3, 5, 10, 0)) {}
    ScheduleOverviewModel model(ScheduleOverviewInputs in) {
        return ScheduleOverviewModel(
            std::move(in), [](const QString&) { return QSet<QString>{QStringLiteral("55"), QStringLiteral("56")}; },
            [this](const QString&) { return roomMajor; });
    }
    korvtest::ScopedTimeZone zone{"KST-9"};
    korvtest::TestClock clock;
    QList<KorvSchedule> roomMajor;
};

}  // namespace

TEST_F(ScheduleOverview, ScopeFollowsRoomCodesAndTheCurrentRoom) {
    using schedule_overview_scope::scopeScheduleOverview;
    const QList<KorvSchedule> all = {sched(1, "room55", "2025-03-06T09:00:00"),
                                     sched(2, "room56", "2025-03-06T09:00:00", nullptr, "ROOM", 56),
                                     sched(3, "group", "2025-03-06T09:00:00", nullptr, "GROUP", 100),
                                     KorvSchedule::fromJson(Json{{"title", "gone"}, {"start", "2025-03-06"}, {"is_deleted", true}})};
    const QSet<QString> rooms{QStringLiteral("55"), QStringLiteral("56")};
    EXPECT_EQ(titles(scopeScheduleOverview(all, std::nullopt, std::nullopt, true)), (QStringList{"room55", "room56", "group"}));
    EXPECT_EQ(titles(scopeScheduleOverview(all, rooms, std::nullopt, true)), (QStringList{"room55", "room56"}));
    EXPECT_EQ(titles(scopeScheduleOverview(all, rooms, QStringLiteral("56"), true)), (QStringList{"room56"}));
    EXPECT_EQ(titles(scopeScheduleOverview(all, std::nullopt, QStringLiteral("56"), false)), (QStringList{"room55", "room56", "group"}));
}

TEST_F(ScheduleOverview, ImportantSchedulesFallBackToAllAndTheSwitchShowsOnlyWhenFewer) {
    ScheduleOverviewInputs in;
    in.scopeGroupCode = QStringLiteral("100");
    in.allSchedules = {sched(1, "a", "2025-03-06T09:00:00"), sched(2, "b", "2025-03-07T09:00:00")};
    in.majorSchedules = {sched(9, "elsewhere", "2025-03-06T09:00:00", nullptr, "CHAT", 77)};
    auto m = model(in);
    m.rebuild(korv::nowMicros());
    EXPECT_EQ(titles(m.scheduleList()), (QStringList{"a", "b"}));
    EXPECT_TRUE(m.offersShowAllSwitch());

    // Opened from a chat room with the current-room flag: the room's own important ones.
    in.openedFromChatRoom = true;
    in.currentRoomCode = QStringLiteral("55");
    roomMajor = in.allSchedules;
    auto room = model(in);
    room.rebuild(korv::nowMicros());
    EXPECT_EQ(titles(room.scheduleList()), (QStringList{"a", "b"}));
    EXPECT_FALSE(room.offersShowAllSwitch());
}

TEST_F(ScheduleOverview, SectionsSplitAndOrderTheRows) {
    ScheduleOverviewInputs in;
    in.isShowAll = true;
    in.allSchedules = {
        sched(1, "ended this morning", "2025-03-05T08:00:00", "2025-03-05T09:00:00"),
        sched(2, "running since yesterday", "2025-03-04T09:00:00", "2025-03-06T09:00:00"),
        sched(3, "running to friday", "2025-03-03T09:00:00", "2025-03-07T09:00:00"),
        sched(4, "later today", "2025-03-05T15:00:00"),
        sched(5, "soon today", "2025-03-05T11:00:00"),
        sched(6, "tomorrow", "2025-03-06T09:00:00"),
        sched(7, "last week", "2025-02-25T09:00:00"),
        // Two rows at the same distance: earlier start first, then title.
        sched(8, "b same", "2025-03-08T09:00:00"),
        sched(9, "a same", "2025-03-08T09:00:00"),
    };
    auto m = model(in);
    m.rebuild(korv::nowMicros());
    EXPECT_EQ(titles(m.pastSchedules()), (QStringList{"last week"}));
    EXPECT_EQ(titles(m.endingSoonSchedules()), (QStringList{"running since yesterday", "running to friday"}));
    EXPECT_EQ(titles(m.todaySchedules()), (QStringList{"soon today", "later today"}));
    EXPECT_EQ(titles(m.upcomingSchedules()), (QStringList{"tomorrow", "a same", "b same"}));
    EXPECT_EQ(titles(m.sortedSchedules()), (QStringList{"running to friday", "running since yesterday", "soon today",
                                                       "later today", "tomorrow", "a same", "b same"}));
    EXPECT_EQ(ScheduleOverviewModel::findClosestIndex(m.sortedSchedules(), korv::nowMicros()), 2);

    // With the past shown, the morning's schedule heads today's section and
    // the past rows join the ending-soon ones, most recently passed nearest.
    m.isShowPasted = true;
    m.rebuild(korv::nowMicros());
    EXPECT_EQ(titles(m.todaySchedules()), (QStringList{"ended this morning", "soon today", "later today"}));
    EXPECT_EQ(titles(m.endingSoonSchedules()), (QStringList{"running since yesterday", "running to friday", "last week"}));

    m.isShowEndingSoon = m.isShowToday = m.isShowUpcoming = false;
    m.rebuild(korv::nowMicros());
    EXPECT_TRUE(m.sortedSchedules().isEmpty());
    EXPECT_EQ(m.jumpTarget(korv::nowMicros()), -1);
}

TEST_F(ScheduleOverview, UpcomingDropsOnlyTheSameRecordAndTheJumpFallsBack) {
    ScheduleOverviewInputs in;
    in.isShowAll = true;
    in.focusScheduleId = 404;
    // Neither row has an id yet: tomorrow's stays upcoming.
    in.allSchedules = {sched(std::nullopt, "today, unsaved", "2025-03-05T12:00:00"),
                       sched(std::nullopt, "tomorrow, unsaved", "2025-03-06T12:00:00")};
    auto m = model(in);
    m.rebuild(korv::nowMicros());
    EXPECT_EQ(titles(m.todaySchedules()), (QStringList{"today, unsaved"}));
    EXPECT_EQ(titles(m.upcomingSchedules()), (QStringList{"tomorrow, unsaved"}));
    EXPECT_EQ(m.jumpTarget(korv::nowMicros()), 0);  // unknown focus: the closest of today's

    in.allSchedules = {sched(1, "tomorrow", "2025-03-06T12:00:00"), sched(2, "old", "2025-03-01T12:00:00")};
    in.focusScheduleId = 1;
    auto focus = model(in);
    focus.rebuild(korv::nowMicros());
    EXPECT_EQ(focus.jumpTarget(korv::nowMicros()), 0);
    in.focusScheduleId.reset();
    auto noToday = model(in);
    noToday.rebuild(korv::nowMicros());
    EXPECT_EQ(noToday.jumpTarget(korv::nowMicros()), -1);
    EXPECT_EQ(ScheduleOverviewModel::findClosestIndex({sched(2, "old", "2025-03-01T12:00:00")}, korv::nowMicros()), -1);
}
