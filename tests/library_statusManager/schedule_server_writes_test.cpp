// Schedule registration and updates against the loopback server: the
// server's records are merged into the pool; other answers change nothing.
#include <gtest/gtest.h>

#include "library_statusManager/schedule_interface_provider.h"
#include "support/change_counter.h"
#include "support/rest_fixture.h"

using korv::Json;

class ScheduleServerWrites : public korvtest::RestTest {
protected:
    void SetUp() override {
        RestTest::SetUp();
        schedules().clearAllSchedulesMemory();
        schedules().schedulePool().clear();
    }
    void TearDown() override {
        schedules().clearAllSchedulesMemory();
        schedules().schedulePool().clear();
        RestTest::TearDown();
    }
    static SCHEDULE_INTERFACE_PROVIDER& schedules() { return SCHEDULE_INTERFACE_PROVIDER::instance(); }
    static KorvSchedule draft() {
        return KorvSchedule::fromJson(Json{{"start", "2024-03-05 09:00:00"}, {"title", "Trip"}, {"paren_type", "CHAT"}});
    }
};

TEST_F(ScheduleServerWrites, RegisteredRecordsAreMergedAndOtherAnswersChangeNothing) {
    korvtest::ChangeCounter notified(&schedules(), &SCHEDULE_INTERFACE_PROVIDER::changed);
    const Json registered{{"id", 71}, {"start", "2024-03-05 09:00:00"}, {"title", "Trip"}, {"paren_type", "CHAT"},
                          {"parent_code", 900}, {"origin_code", 55}};
    rest.setJson(QStringLiteral("setschedule"), Json{{"result", "ok"}, {"schedules", Json::array({registered})}});
    const auto records = run(schedules().setSchedules(55, 900, QStringLiteral("CHAT"), {draft()}, QStringLiteral("7")));
    ASSERT_EQ(records.size(), 1);
    EXPECT_EQ(schedules().get_ChatSchedules(QStringLiteral("55"), QStringLiteral("900")).size(), 1);
    EXPECT_EQ(rest.lastCall(QStringLiteral("setschedule")).body["parent_type"], "CHAT");
    EXPECT_EQ(notified.count(), 1);

    // A refusal in the body: nothing merged, listeners still hear.
    rest.setJson(QStringLiteral("setschedule"), Json{{"result", "fail"}});
    EXPECT_TRUE(run(schedules().setSchedules(55, 901, QStringLiteral("CHAT"), {draft()}, QStringLiteral("7"))).isEmpty());
    EXPECT_EQ(notified.count(), 2);
    // Another status: nothing at all.
    rest.setStatus(QStringLiteral("setschedule"), 500);
    EXPECT_TRUE(run(schedules().setSchedules(55, 901, QStringLiteral("CHAT"), {draft()}, QStringLiteral("7"))).isEmpty());
    EXPECT_EQ(notified.count(), 2);
    // "schedules" that is not a list fails the call.
    rest.setJson(QStringLiteral("setschedule"), Json{{"result", "ok"}, {"schedules", "x"}});
    EXPECT_THROW(run(schedules().setSchedules(55, 901, QStringLiteral("CHAT"), {draft()}, QStringLiteral("7"))),
                 std::exception);

    // An update marked deleted leaves the pooled entry deleted: the lookups drop it.
    Json deleted = registered;
    deleted["is_deleted"] = true;
    rest.setJson(QStringLiteral("updateschedule"), Json{{"result", "ok"}, {"schedules", Json::array({deleted})}});
    run(schedules().updateSchedule(71, KorvSchedule::fromJson(deleted)));
    EXPECT_EQ(schedules().schedulePool().size(), 1);
    EXPECT_TRUE(schedules().get_ChatSchedules(QStringLiteral("55"), QStringLiteral("900")).isEmpty());
}
