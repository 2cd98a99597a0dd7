// The cold start's local phase on a stored session of 500 rooms, 20,000
// messages and 5,000 pool users (the server is the loopback server, so the
// one message sync of the phase costs a local round trip), measured to the
// moment the first screen may show data, against opening the same database
// file and reading the same rows with raw SQLite in the same run.
#include <chrono>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include "lib_data/korv_sqlite_db.h"
#include "library_statusManager/korv_group_provider.h"
#include "library_statusManager/korv_interface_provider.h"
#include "models/korv_chat_data.h"
#include "models/message_pool.h"
#include "models/room_structure.h"
#include "support/cold_start_seed.h"
#include "support/rest_fixture.h"
#include "support/task_runner.h"
#include "support/temp_dir.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

// Opens the file and reads every row the local phase reads.
qint64 rawRead(const QString& path) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    qint64 bytes = 0;
    for (const char* sql : {"SELECT data FROM korv_user ORDER BY usercode ASC", "SELECT data FROM korv_grouppool",
                            "SELECT data FROM korv_room ORDER BY roomcode ASC",
                            "SELECT data FROM korv_messagepool ORDER BY msgcode ASC", "SELECT data FROM korv_userpool"}) {
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
        while (sqlite3_step(stmt) == SQLITE_ROW) bytes += sqlite3_column_bytes(stmt, 0);
        sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
    return bytes;
}

void resetSession() {
    auto& p = KORV_INTERFACE_PROVIDER::instance();
    p.chatMessagePool().clear();
    p.publicUserChatData().clear();
    p.personalUserChatData().clear();
    p.roomStructure().clear();
    KORV_GROUP_PROVIDER::instance().clear();
    p.setAppLaunchProcessing(true, QStringLiteral("bench"));
    p.setLaunched(false, QStringLiteral("bench"));
}

void BM_ColdStartLocalPhase(benchmark::State& state) {
    korvtest::TempDir dir;
    const QString folder = dir.file(QStringLiteral("app"));
    KorvDatabaseHelper helper(folder);
    korvtest::seedColdStart(helper, {});
    const QString path = helper.databasePath();
    korvtest::LoopbackServer server;
    korvtest::RestServer routes{server};
    korvtest::useLoopbackRest(server);
    korvtest::signInOverRest(routes, QStringLiteral("7"), QStringLiteral("100"));
    auto& p = KORV_INTERFACE_PROVIDER::instance();
    double opsTotal = 0, baseTotal = 0;
    for (auto _ : state) {
        const auto b0 = Clock::now();
        benchmark::DoNotOptimize(rawRead(path));
        baseTotal += seconds(b0, Clock::now());

        resetSession();
        // A fresh connection each run, as at a launch.
        KorvDatabaseHelper session(folder);
        p.setDatabaseHelper(&session);
        const auto t0 = Clock::now();
        korvtest::runTask(p.loadAppInitData({.enableFastStart = true}), std::chrono::seconds(120));
        const double elapsed = seconds(t0, Clock::now());
        opsTotal += elapsed;
        state.SetIterationTime(elapsed);
        korvtest::waitUntil([&] { return !p.isBackgroundSyncInProgress(); }, std::chrono::seconds(120));
        p.setDatabaseHelper(nullptr);
    }
    korvtest::leaveLoopbackRest();
    const double n = static_cast<double>(state.iterations());
    state.counters["rooms"] = 500;
    state.counters["messages"] = 20000;
    state.counters["raw_read_ms"] = baseTotal * 1000 / n;
    state.counters["local_phase_vs_raw_read"] = opsTotal / baseTotal;
}
BENCHMARK(BM_ColdStartLocalPhase)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
