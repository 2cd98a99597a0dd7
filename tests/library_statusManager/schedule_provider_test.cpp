// The schedule provider over a real database file and preference file: the
// session, the load and the serialised writes, the merge, the cached query
// with its sync coverage (restored, invalidated, shared), the lookups on a
// test clock, purge and reconcile, and the personal reminder settings.
#include <gtest/gtest.h>

#include "common/korv_time_text.h"
#include "lib_data/box_sync/local_data_epoch.h"
#include "lib_data/lib_korv_data_shared_preference.h"
#include "library_statusManager/korv_group_provider.h"
#include "library_statusManager/schedule_interface_provider.h"
#include "models/group_main.h"
#include "support/change_counter.h"
#include "support/chat_pool_fixture.h"
#include "support/scoped_time_zone.h"

using korv::Json;
using korvtest::run;

namespace {

SCHEDULE_INTERFACE_PROVIDER& schedules() { return SCHEDULE_INTERFACE_PROVIDER::instance(); }

KorvSchedule schedule(std::optional<qint64> id, const char* type, std::optional<qint64> parent,
                      std::optional<qint64> origin, const char* updated = nullptr, const char* title = "T",
                      const char* start = "2024-03-05 09:00:00") {
    Json map{{"start", start}, {"title", title}, {"paren_type", type}};
    if (id) map["id"] = *id;
    if (parent) map["parent_code"] = *parent;
    if (origin) map["origin_code"] = *origin;
    if (updated) map["updated_at"] = updated;
    return KorvSchedule::fromJson(map);
}

QList<qint64> idsOf(const QList<KorvSchedule>& list) {
    QList<qint64> out;
    for (const KorvSchedule& s : list) out << s.id().value_or(-1);
    return out;
}

// A server the test scripts: each read answers the queued result; a held
// read waits until the test releases it.
struct ScriptedServer {
    QList<korv::TimePoint> sinces;
    QList<ScheduleReadResult> answers;
    std::shared_ptr<korv::Completer<korv::Unit>> hold;

    QCoro::Task<ScheduleReadResult> read(korv::TimePoint since) {
        sinces << since;
        ScheduleReadResult answer = answers.isEmpty() ? ScheduleReadResult::success({}, 204) : answers.takeFirst();
        if (auto gate = hold) co_await gate->wait();
        co_return answer;
    }
};

}  // namespace

class ScheduleProvider : public korvtest::ChatPoolTest {
protected:
    void SetUp() override {
        ChatPoolTest::SetUp();
        reset();
        schedules().membershipFetch = [this](korv::TimePoint since, QString) { return server.read(since); };
        schedules().scopedFetch = [this](std::optional<qint64>, korv::TimePoint since) { return server.read(since); };
        auto group = std::make_shared<GroupMain>(QStringLiteral("100"), QString(), QString(), QStringLiteral("School"));
        KORV_GROUP_PROVIDER::instance().setUserGroups({group});
        addRoom(QStringLiteral("55"));
    }
    void TearDown() override {
        reset();
        schedules().membershipFetch = {};
        schedules().scopedFetch = {};
        ChatPoolTest::TearDown();
    }
    static void reset() {
        schedules().clearAllSchedulesMemory();
        schedules().clearPersonalSettingsMemory();
        schedules().schedulePool().clear();
    }
    static void addRoom(const QString& code) {
        holdRoom(Json{{"roomcode", code.toStdString()}, {"roomtype", "1"}, {"groupcode", "100"}});
    }
    qint64 rowCount(const char* table) {
        korv::sqlite::Statement s = run(db->database())->prepare(QStringLiteral("SELECT COUNT(*) FROM ") + table);
        return s.step() ? s.int64(0) : -1;
    }
    // A new start of the program: the session ends, the next call begins one.
    void restart() {
        bumpLocalDataEpoch();
        schedules().schedulePool().clear();
    }
    std::optional<QString> storedCoverage() { return provider().preferenceStore()->getString("schedule_sync_coverage_v1"); }

    ScriptedServer server;
};

TEST_F(ScheduleProvider, MergeKeepsOneEntryPerIdAndNeverFoldsSchedulesWithoutOne) {
    korvtest::ChangeCounter notified(&schedules(), &SCHEDULE_INTERFACE_PROVIDER::changed);
    schedules().updateOrAdd({schedule(1, "CHAT", 900, 55, nullptr, "first")});
    schedules().updateOrAdd({schedule(1, "CHAT", 900, 55, nullptr, "renamed"),
                             schedule(std::nullopt, "CHAT", 900, 55, nullptr, "trip"),
                             schedule(std::nullopt, "CHAT", 900, 55, nullptr, "meeting")});
    // The same record without an id again is not a second entry.
    schedules().updateOrAdd({schedule(std::nullopt, "CHAT", 900, 55, nullptr, "trip")});
    schedules().updateOrAdd({});
    const auto& pool = schedules().schedulePool();
    ASSERT_EQ(pool.size(), 3);
    EXPECT_EQ(pool[0].title(), QStringLiteral("renamed"));
    EXPECT_EQ(pool[1].title(), QStringLiteral("trip"));
    EXPECT_EQ(pool[2].title(), QStringLiteral("meeting"));
    EXPECT_EQ(notified.count(), 4);  // an empty merge notifies too

    // Logout: an empty pool does not notify.
    schedules().clearAllSchedulesMemory();
    EXPECT_EQ(notified.count(), 5);
    schedules().clearAllSchedulesMemory();
    EXPECT_EQ(notified.count(), 5);
}

TEST_F(ScheduleProvider, WritesAreRefusedOutsideTheSessionAndOlderRecordsAreKeptOut) {
    ASSERT_TRUE(run(schedules().recordKorvSchedule({schedule(1, "CHAT", 900, 55, "2024-01-02T00:00:00Z", "new")})));
    schedules().updateOrAdd({schedule(1, "CHAT", 900, 55, "2024-01-02T00:00:00Z", "new")});
    // keepNewer: an older record and one without a time do not replace it.
    EXPECT_TRUE(run(schedules().recordKorvSchedule(
        {schedule(1, "CHAT", 900, 55, "2024-01-01T00:00:00Z", "old"), schedule(1, "CHAT", 900, 55, nullptr, "untimed")},
        true)));
    korv::sqlite::Statement s = run(db->database())->prepare("SELECT data FROM korv_schedulepool WHERE code = 1");
    ASSERT_TRUE(s.step());
    EXPECT_EQ(Json::parse(s.text(0).toStdString())["title"], "new");
    EXPECT_FALSE(run(schedules().recordKorvSchedule({schedule(2, "CHAT", 900, 55)}, false, [] { return false; })));

    EXPECT_EQ(rowCount("korv_schedulepool"), 1);

    for (const char* nobody : {"", "0"}) {
        SessionTest::signIn(QString::fromLatin1(nobody), QStringLiteral("100"), QStringLiteral("1"));
        EXPECT_FALSE(run(schedules().recordKorvSchedule({schedule(4, "CHAT", 900, 55)})));
        EXPECT_TRUE(run(schedules().getChatSchedules2(QStringLiteral("0"))).isEmpty());
    }
    EXPECT_TRUE(server.sinces.isEmpty());
}

TEST_F(ScheduleProvider, LoadReadsTheTableOncePerSessionAndSharesARunningLoad) {
    run(schedules().recordKorvSchedule({schedule(2, "CHAT", 900, 55, "2024-01-02T00:00:00Z"),
                                        schedule(1, "ROOM", 55, std::nullopt, "2024-01-01T00:00:00Z")}));
    restart();
    const auto load = []() -> QCoro::Task<korv::Unit> {
        co_await schedules().initSchedulePoolFromLocalDB();
        co_return korv::Unit{};
    };
    auto first = korv::startDetached(load());
    auto second = korv::startDetached(load());
    EXPECT_TRUE(korvtest::waitUntil([&] { return first->isCompleted() && second->isCompleted(); }));
    EXPECT_TRUE(schedules().poolLoaded());
    EXPECT_TRUE(schedules().localCacheValid());
    EXPECT_EQ(idsOf(schedules().schedulePool()), (QList<qint64>{1, 2}));
    EXPECT_EQ(schedules().localWitness(), SCHEDULE_INTERFACE_PROVIDER::_scheduleCacheWitness(schedules().schedulePool()));

    // Loaded: the table is not read again within the session.
    run(db->database())->exec("DELETE FROM korv_schedulepool");
    run(schedules().initSchedulePoolFromLocalDB());
    EXPECT_EQ(schedules().schedulePool().size(), 2);

    // An empty table is a valid cache with the witness of an empty list; a
    // row that is not a JSON object makes the whole load invalid.
    restart();
    run(schedules().initSchedulePoolFromLocalDB());
    EXPECT_TRUE(schedules().localCacheValid());
    EXPECT_EQ(schedules().localWitness(), SCHEDULE_INTERFACE_PROVIDER::_scheduleCacheWitness({}));
    run(db->database())->exec("INSERT INTO korv_schedulepool (code, data) VALUES (5, '[1]')");
    restart();
    run(schedules().initSchedulePoolFromLocalDB());
    EXPECT_TRUE(schedules().poolLoaded());
    EXPECT_FALSE(schedules().localCacheValid());
    EXPECT_TRUE(schedules().schedulePool().isEmpty());
}

TEST_F(ScheduleProvider, CoverageAdvancesSurvivesARestartAndIsDroppedForAnotherMembership) {
    korvtest::TestClock clock;
    const auto t = [](const char* text) { return *korv::parseDateTime(std::string_view(text)); };
    server.answers << ScheduleReadResult::success({schedule(1, "CHAT", 900, 55, "2024-01-02T00:00:10Z"),
                                                   schedule(2, "GROUP", 100, std::nullopt, "2024-01-03T00:00:10Z")});
    EXPECT_EQ(run(schedules().getChatSchedules2(QStringLiteral("7"))).size(), 2);
    EXPECT_EQ(server.sinces.last(), ScheduleSyncCoverage::bootstrap());
    ASSERT_TRUE(storedCoverage().has_value());
    EXPECT_EQ(rowCount("korv_schedulepool"), 2);

    // The next read asks from one second before the newest confirmed time.
    run(schedules().getChatSchedules2(QStringLiteral("7")));
    EXPECT_EQ(server.sinces.last(), t("2024-01-03T00:00:09Z"));

    // A restart restores the coverage from the preference.
    restart();
    run(schedules().getChatSchedules2(QStringLiteral("7")));
    EXPECT_EQ(server.sinces.last(), t("2024-01-03T00:00:09Z"));
    EXPECT_EQ(idsOf(schedules().schedulePool()), (QList<qint64>{1, 2}));

    // A failed read leaves pool and coverage alone.
    server.answers << ScheduleReadResult::failure(korv::rest::Status::refused(500));
    EXPECT_TRUE(run(schedules().getChatSchedules2(QStringLiteral("7"))).isEmpty());
    run(schedules().getChatSchedules2(QStringLiteral("7")));
    EXPECT_EQ(server.sinces.last(), t("2024-01-03T00:00:09Z"));

    // Coverage written for another account is not taken.
    const QString saved = *storedCoverage();
    restart();
    provider().preferenceStore()->setString("schedule_sync_coverage_v1",
                                            QString(saved).replace(QStringLiteral("\"account\":\"7\""),
                                                                   QStringLiteral("\"account\":\"8\"")));
    run(schedules().getChatSchedules2(QStringLiteral("7")));
    EXPECT_EQ(server.sinces.last(), ScheduleSyncCoverage::bootstrap());

    // Nor for another membership (a room joined).
    restart();
    provider().preferenceStore()->setString("schedule_sync_coverage_v1", saved);
    addRoom(QStringLiteral("56"));
    run(schedules().getChatSchedules2(QStringLiteral("7")));
    EXPECT_EQ(server.sinces.last(), ScheduleSyncCoverage::bootstrap());
}

TEST_F(ScheduleProvider, ConcurrentQueriesShareOneReadAndAMembershipChangeDropsTheResult) {
    server.hold = korv::Completer<korv::Unit>::create();
    server.answers << ScheduleReadResult::success({schedule(1, "CHAT", 900, 55, "2024-01-02T00:00:00Z")});
    auto a = korv::startDetached(schedules().getChatSchedules2(QStringLiteral("7")));
    auto b = korv::startDetached(schedules().getChatSchedules2(QStringLiteral("7")));
    EXPECT_TRUE(korvtest::waitUntil([&] { return server.sinces.size() == 1; }));
    server.hold->complete(korv::Unit{});
    EXPECT_TRUE(korvtest::waitUntil([&] { return a->isCompleted() && b->isCompleted(); }));
    EXPECT_EQ(server.sinces.size(), 1);
    EXPECT_EQ(idsOf(std::get<1>(a->result())), QList<qint64>{1});
    EXPECT_EQ(idsOf(std::get<1>(b->result())), QList<qint64>{1});

    // A room joined while the read waits: the answer is dropped, and the next
    // read starts from the bootstrap instant.
    server.hold = korv::Completer<korv::Unit>::create();
    server.answers << ScheduleReadResult::success({schedule(2, "CHAT", 901, 55, "2024-01-05T00:00:00Z")});
    auto c = korv::startDetached(schedules().getChatSchedules2(QStringLiteral("7")));
    EXPECT_TRUE(korvtest::waitUntil([&] { return server.sinces.size() == 2; }));
    addRoom(QStringLiteral("57"));
    server.hold->complete(korv::Unit{});
    EXPECT_TRUE(korvtest::waitUntil([&] { return c->isCompleted(); }));
    EXPECT_TRUE(std::get<1>(c->result()).isEmpty());
    EXPECT_EQ(idsOf(schedules().schedulePool()), QList<qint64>{1});
    server.hold.reset();
    run(schedules().getChatSchedules2(QStringLiteral("7")));
    EXPECT_EQ(server.sinces.last(), ScheduleSyncCoverage::bootstrap());
}

TEST_F(ScheduleProvider, PurgeInvalidatesTheCoverageAndRemovesOnlyTheLeftScopes) {
    server.answers << ScheduleReadResult::success({schedule(1, "CHAT", 900, 55, "2024-01-02T00:00:00Z"),
                                                   schedule(2, "ROOM", 55, std::nullopt, "2024-01-02T00:00:00Z"),
                                                   schedule(3, "GROUP", 100, std::nullopt, "2024-01-02T00:00:00Z"),
                                                   schedule(4, "GROUP", 200, std::nullopt, "2024-01-02T00:00:00Z")});
    run(schedules().getChatSchedules2(QStringLiteral("7")));
    run(schedules().setReminderOffsets(3, {15}));
    ASSERT_TRUE(storedCoverage().has_value());

    // Only codes that are not numbers: nothing happens, the coverage stays.
    run(schedules().purgeSchedules(std::nullopt, {QStringLiteral("x")}));
    EXPECT_TRUE(storedCoverage().has_value());

    // A group purge removes that group's schedules, not those of its rooms.
    run(schedules().purgeSchedules(QStringLiteral("100")));
    EXPECT_EQ(idsOf(schedules().schedulePool()), (QList<qint64>{1, 2, 4}));
    EXPECT_FALSE(schedules().getPersonal(3).has_value());
    EXPECT_EQ(rowCount("korv_schedulepool"), 3);
    EXPECT_EQ(rowCount("korv_schedule_personal"), 0);
    EXPECT_FALSE(storedCoverage().has_value());
    run(schedules().purgeSchedules(std::nullopt, {QStringLiteral("55")}));
    EXPECT_EQ(idsOf(schedules().schedulePool()), QList<qint64>{4});

    // The next membership query reads everything again.
    run(schedules().getChatSchedules2(QStringLiteral("7")));
    EXPECT_EQ(server.sinces.last(), ScheduleSyncCoverage::bootstrap());
}

TEST_F(ScheduleProvider, ReconcileRemovesWhatLiesOutsideTheMembership) {
    schedules().updateOrAdd({schedule(1, "CHAT", 900, 55), schedule(2, "CHAT", 901, 66),
                             schedule(3, "GROUP", 100, std::nullopt), schedule(4, "GROUP", 200, std::nullopt),
                             schedule(5, "ROOM", 66, std::nullopt)});
    run(schedules().recordKorvSchedule(schedules().schedulePool()));
    // Nothing stale: 0, nothing invalidated.
    provider().preferenceStore()->setString("schedule_sync_coverage_v1", QStringLiteral("{}"));
    EXPECT_EQ(run(schedules().reconcileSchedules({100, 200}, {55, 66})), 0);
    EXPECT_TRUE(storedCoverage().has_value());
    // Without rooms only other groups' schedules go.
    EXPECT_EQ(run(schedules().reconcileSchedules({100}, {})), 1);
    EXPECT_EQ(idsOf(schedules().schedulePool()), (QList<qint64>{1, 2, 3, 5}));
    EXPECT_FALSE(storedCoverage().has_value());
    EXPECT_EQ(run(schedules().reconcileSchedules({100}, {55})), 2);
    EXPECT_EQ(idsOf(schedules().schedulePool()), (QList<qint64>{1, 3}));
    EXPECT_EQ(rowCount("korv_schedulepool"), 2);
    // An empty membership is never taken as "everything is stale".
    EXPECT_EQ(run(schedules().reconcileSchedules({}, {})), 0);
    EXPECT_EQ(idsOf(schedules().schedulePool()), (QList<qint64>{1, 3}));
}

TEST_F(ScheduleProvider, LookupsReadThePoolOnTheTestClock) {
    korvtest::ScopedTimeZone zone("Asia/Seoul");
    korvtest::TestClock clock;
    clock.setWallClock(*korv::parseDateTime(std::string_view("2024-03-05T12:00:00+09:00")));
    const auto at = [](qint64 id, const char* start, const char* end, const char* type = "CHAT", qint64 room = 55) {
        Json map{{"id", id}, {"start", start}, {"title", "T"}, {"paren_type", type}};
        if (end) map["end"] = end;
        if (QLatin1String(type) == QLatin1String("CHAT")) {
            map["origin_code"] = room;
            map["parent_code"] = 900;
        } else {
            map["parent_code"] = room;
        }
        return KorvSchedule::fromJson(map);
    };
    schedules().updateOrAdd({
        at(1, "2024-03-05 08:00:00", "2024-03-05 09:00:00"),   // ended earlier today
        at(2, "2024-03-10 09:00:00", nullptr),                 // 5 days ahead
        at(3, "2024-03-11 09:00:00", nullptr),                 // 6 days ahead
        at(4, "2024-03-07 09:00:00", nullptr, "ROOM"),         // 2 days ahead, a room schedule
        at(5, "2024-03-08 09:00:00", nullptr),                 // 3 days ahead
        at(6, "2024-03-04 09:00:00", "2024-03-20 09:00:00"),  // running, ends beyond the limits
        at(7, "2024-03-05 18:00:00", nullptr, "CHAT", 66),     // today, another room
    });
    EXPECT_EQ(idsOf(schedules().get_ChatMajorSchedules()), (QList<qint64>{1, 7, 5, 2}));
    EXPECT_EQ(idsOf(schedules().get_Room_ChatMajorSchedules(QStringLiteral("55"))), QList<qint64>{4});
    EXPECT_EQ(idsOf(schedules().get_Room_ChatSchedules(QStringLiteral("55"))), (QList<qint64>{1, 2, 3, 4, 5, 6}));
    EXPECT_TRUE(schedules().get_Room_ChatSchedules(QStringLiteral("x")).isEmpty());

    // The message's temporary schedules: added unless pooled, deleted ones
    // dropped, a corrupt preference ignored as a whole.
    const auto temp = [](const Json& list) {
        setKorvPreferString(QStringLiteral("chat_TempKorvSchedule"), QStringLiteral("55"), QStringLiteral("900"),
                            QString::fromStdString(list.dump()));
    };
    const Json pooledTwin{{"start", "2024-03-05 08:00:00"}, {"title", "T"}, {"parent_code", 900}};
    const Json fresh{{"start", "2024-03-06 08:00:00"}, {"title", "New"}, {"parent_code", 900}};
    const Json gone{{"id", 9}, {"start", "2024-03-06 08:00:00"}, {"title", "Gone"}, {"is_deleted", true}};
    temp(Json::array({pooledTwin, fresh, gone, Json{{"id", 1}, {"start", "2024-03-05 08:00:00"}}}));
    const auto withCache = schedules().get_ChatSchedulesWithCache(QStringLiteral("55"), QStringLiteral("900"));
    ASSERT_EQ(withCache.size(), 6);
    EXPECT_EQ(withCache.last().title(), QStringLiteral("New"));
    temp(Json::array({fresh, 5}));
    EXPECT_EQ(schedules().get_ChatSchedulesWithCache(QStringLiteral("55"), QStringLiteral("900")).size(), 5);
}

TEST_F(ScheduleProvider, PersonalSettingsSaveUpdateLoadAndDelete) {
    run(schedules().setReminderOffsets(11, {}));
    ASSERT_TRUE(schedules().getPersonal(11).has_value());
    EXPECT_FALSE(schedules().getPersonal(11)->reminderEnabled);

    run(schedules().setReminderOffsets(12, {15, 60}));
    korv::sqlite::Statement s = run(db->database())->prepare("SELECT id, reminder_offsets FROM korv_schedule_personal WHERE schedule_id = 12");
    ASSERT_TRUE(s.step());
    const qint64 rowId = s.int64(0);
    EXPECT_EQ(s.text(1), QStringLiteral("[15,60]"));
    run(schedules().toggleReminder(12, false));
    korv::sqlite::Statement again = run(db->database())->prepare("SELECT id, reminder_enabled FROM korv_schedule_personal WHERE schedule_id = 12");
    ASSERT_TRUE(again.step());
    EXPECT_EQ(again.int64(0), rowId);  // updated in place
    EXPECT_EQ(again.int64(1), 0);
    EXPECT_EQ(schedules().getPersonal(12)->reminderOffsets, (QList<int>{15, 60}));

    // A bad offsets text loads as none; a row without the flag as enabled.
    run(db->database())->exec("INSERT INTO korv_schedule_personal (schedule_id, reminder_offsets, created_at, updated_at) "
                              "VALUES (13, 'not json', 'x', 'y')");
    schedules().clearPersonalSettingsMemory();
    run(schedules().loadAllPersonalSettings());
    EXPECT_EQ(schedules().personalSettings().size(), 3);
    EXPECT_TRUE(schedules().getPersonal(13)->reminderOffsets.isEmpty());
    EXPECT_TRUE(schedules().getPersonal(13)->reminderEnabled);

    // A deletion whose guard turns false after the row went keeps the entry.
    int asked = 0;
    run(schedules().deletePersonal(12, [&asked] { return ++asked < 3; }));
    EXPECT_TRUE(schedules().getPersonal(12).has_value());
    EXPECT_EQ(rowCount("korv_schedule_personal"), 2);

    // A schedule deleted on the server takes its settings with it.
    schedules().updateOrAdd({schedule(13, "CHAT", 900, 55)});
    Json deleted = schedule(13, "CHAT", 900, 55).toJson();
    deleted["is_deleted"] = true;
    schedules().updateOrAdd({KorvSchedule::fromJson(deleted)});
    EXPECT_TRUE(korvtest::waitUntil([] { return !schedules().getPersonal(13).has_value(); }));

    EXPECT_EQ(SchedulePersonal::getOffsetLabel(60), SchedulePersonal::reminderOptions().at(60));
    EXPECT_TRUE(SchedulePersonal::getOffsetLabel(45).contains(QStringLiteral("45")));
}
