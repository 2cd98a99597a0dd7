// One incremental schedule read from the loopback server into a real SQLite
// file: the mark moves only after a stored, published and persisted read; a
// sign-out at any await leaves everything after it undone; a failed persist
// forgets the mark so the next read starts over.
#include <gtest/gtest.h>

#include "lib_data/http_helpers/http_schedule_helper.h"
#include "lib_data/sqlite/sqlite_database.h"
#include "models/json_read.h"
#include "models/korv_schedule_sync.h"
#include "support/rest_fixture.h"
#include "support/temp_dir.h"

using korv::Json;
using korvtest::Response;

namespace {

Json serverSchedule(qint64 id, const char* updated) {
    return Json{{"id", id},         {"start", "2025-03-05T09:00:00"}, {"title", "T"},
                {"paren_type", "CHAT"}, {"origin_code", 55},           {"updated_at", updated}};
}

enum class SignOutAt { never, fetch, store, persist };

}  // namespace

class ScheduleQuerySyncTest : public korvtest::RestTest {
protected:
    void SetUp() override {
        RestTest::SetUp();
        db = korv::sqlite::Database::open(dir.file(QStringLiteral("schedules.db")));
        db.exec("CREATE TABLE schedules (id INTEGER PRIMARY KEY, data TEXT NOT NULL)");
    }

    qint64 storedRows() {
        auto s = db.prepare("SELECT COUNT(*) FROM schedules");
        return s.step() ? s.int64(0) : -1;
    }

    // The read as the schedule provider wires it, with every callback
    // waiting once on the event loop like the real storage does.
    QList<KorvSchedule> read(SignOutAt signOutAt = SignOutAt::never, bool persistSucceeds = true) {
        ScheduleQuerySync<KorvSchedule> q;
        q.coverage = &coverage;
        q.queryKey = QStringLiteral("[\"room\",55]");
        q.isCurrent = [this] { return signedIn; };
        q.fetch = [this, signOutAt](korv::TimePoint since) -> QCoro::Task<ScheduleReadResult> {
            HttpScheduleHelper client;
            ScheduleReadResult r = co_await client.fetchSchedules(55, since);
            if (signOutAt == SignOutAt::fetch) signedIn = false;
            co_return r;
        };
        q.storeRecords = [this, signOutAt](QList<KorvSchedule> records) -> QCoro::Task<bool> {
            co_await korv::yieldToEventLoop(korv::processContext());
            if (signOutAt == SignOutAt::store) signedIn = false;
            if (!signedIn) co_return false;
            korv::sqlite::Transaction tx(db);
            for (const KorvSchedule& s : records) {
                db.execute("INSERT OR REPLACE INTO schedules (id, data) VALUES (?, ?)", *s.id(), s.toJson().dump());
            }
            tx.commit();
            co_return true;
        };
        q.publishRecords = [this](const QList<KorvSchedule>& records) { published += records; };
        q.persistCoverage = [this, signOutAt, persistSucceeds]() -> QCoro::Task<bool> {
            co_await korv::yieldToEventLoop(korv::processContext());
            if (signOutAt == SignOutAt::persist) signedIn = false;
            if (!signedIn || !persistSucceeds) co_return false;
            persisted = coverage.encode(QStringLiteral("7"), QStringLiteral("w"), QStringLiteral("m"));
            co_return signedIn;
        };
        q.timestampOf = [](const KorvSchedule& s) { return s.updatedAt(); };
        return run(synchronizeScheduleQuery(std::move(q)));
    }

    korvtest::TempDir dir;
    korv::sqlite::Database db;
    ScheduleSyncCoverage coverage;
    bool signedIn = true;
    QList<KorvSchedule> published;
    QString persisted;
};

TEST_F(ScheduleQuerySyncTest, AReadStoresPublishesAndAdvancesThePersistedMark) {
    rest.enqueue(QStringLiteral("getschedule"),
                 Response::json(Json::array({serverSchedule(1, "2025-03-01T00:00:00Z"), serverSchedule(2, "2025-03-02T00:00:00Z")})));
    EXPECT_EQ(read().size(), 2);
    EXPECT_EQ(storedRows(), 2);
    EXPECT_EQ(published.size(), 2);
    const auto mark = korv::parseDateTime(std::string_view("2025-03-02T00:00:00Z"));
    EXPECT_EQ(coverage.since(QStringLiteral("[\"room\",55]")), *mark - std::chrono::seconds(1));
    EXPECT_TRUE(persisted.contains(QStringLiteral("2025-03-02T00:00:00.000Z")));

    // The next read asks from one second before the mark; an empty answer
    // neither moves nor persists it.
    persisted.clear();
    EXPECT_TRUE(read().isEmpty());
    // (The client writes the cursor in Korea's wall time.)
    EXPECT_EQ(rest.lastCall(QStringLiteral("getschedule")).body["since"], "2025-03-02 08:59:59.000Z");
    EXPECT_TRUE(persisted.isEmpty());
}

TEST_F(ScheduleQuerySyncTest, ASignOutAtAnyAwaitLeavesEverythingAfterItUndone) {
    struct Case {
        SignOutAt at;
        qint64 rows;
        qsizetype publishedCount;
    } cases[] = {{SignOutAt::fetch, 0, 0}, {SignOutAt::store, 0, 0}, {SignOutAt::persist, 1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.at));
        db.exec("DELETE FROM schedules");
        published.clear();
        persisted.clear();
        coverage.clear();
        signedIn = true;
        rest.enqueue(QStringLiteral("getschedule"), Response::json(Json::array({serverSchedule(1, "2025-03-01T00:00:00Z")})));
        EXPECT_TRUE(read(c.at).isEmpty());
        EXPECT_EQ(storedRows(), c.rows);
        EXPECT_EQ(published.size(), c.publishedCount);
        EXPECT_TRUE(persisted.isEmpty());
        // A read that stopped before its persist leaves no mark; one stopped
        // during it keeps the in-memory mark for the session that is gone.
        if (c.at != SignOutAt::persist) EXPECT_EQ(coverage.since(QStringLiteral("[\"room\",55]")), ScheduleSyncCoverage::bootstrap());
    }
}

TEST_F(ScheduleQuerySyncTest, FailedStoresKeepTheMarkAndFailedPersistsForgetIt) {
    const QString key = QStringLiteral("[\"room\",55]");
    // A failed persist returns the records but forgets the mark.
    rest.enqueue(QStringLiteral("getschedule"), Response::json(Json::array({serverSchedule(1, "2025-03-01T00:00:00Z")})));
    EXPECT_EQ(read(SignOutAt::never, false).size(), 1);
    EXPECT_EQ(coverage.since(key), ScheduleSyncCoverage::bootstrap());

    // A page with a record without modification time stores but never marks.
    Json undated = serverSchedule(3, "x");
    undated.erase("updated_at");
    rest.enqueue(QStringLiteral("getschedule"), Response::json(Json::array({serverSchedule(2, "2025-03-02T00:00:00Z"), undated})));
    EXPECT_EQ(read().size(), 2);
    EXPECT_EQ(coverage.since(key), ScheduleSyncCoverage::bootstrap());
    EXPECT_TRUE(persisted.isEmpty());

    // A refused read stores nothing.
    rest.enqueue(QStringLiteral("getschedule"), Response::json(Json{{"error", "x"}}, 500));
    EXPECT_TRUE(read().isEmpty());
    EXPECT_EQ(storedRows(), 3);

    EXPECT_TRUE(scheduleRecordMayReplace(std::nullopt, std::nullopt));
    const auto t = korv::parseDateTime(std::string_view("2025-03-01T00:00:00Z"));
    EXPECT_FALSE(scheduleRecordMayReplace(t, std::nullopt));
    EXPECT_TRUE(scheduleRecordMayReplace(t, t));
    EXPECT_FALSE(scheduleRecordMayReplace(t, *t - std::chrono::microseconds(1)));
}

TEST(ScheduleCoverageForm, MarksAreStoredToTheMillisecondAndReadBack) {
    ScheduleSyncCoverage coverage;
    const auto t = korv::parseDateTime(std::string_view("2025-03-01T00:00:00.123456Z"));
    ASSERT_TRUE(coverage.confirm(QStringLiteral("q"), {t}));
    const QString text = coverage.encode(QStringLiteral("7"), QStringLiteral("w"), QStringLiteral("m"));
    EXPECT_EQ(korv::json::member(Json::parse(text.toStdString()), "queries")->value("q", ""), "2025-03-01T00:00:00.123Z");
    ScheduleSyncCoverage restored;
    ASSERT_TRUE(restored.restore(text, QStringLiteral("7"), true, QStringLiteral("w"), QStringLiteral("m")));
    EXPECT_EQ(restored.since(QStringLiteral("q")), *t - std::chrono::microseconds(456) - std::chrono::seconds(1));
}
