// Main database throughput, each against raw SQLite in the same run:
// - 100,000 message rows through the chunked row operation versus one
//   prepared INSERT stepped per row inside one transaction;
// - a full load of korv_messagepool at 100,000 rows versus stepping the same
//   SELECT and reading its four columns.
#include <chrono>

#include <benchmark/benchmark.h>

#include "common/korv_json.h"
#include "lib_data/korv_sqlite_db.h"
#include "lib_data/sqlite/sqlite_database.h"
#include "support/task_runner.h"
#include "support/temp_dir.h"

namespace {

constexpr int kRows = 100000;

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

std::string messageData(int i) {
    korv::Json data = {{"msgcode", std::to_string(i)},
                       {"roomcode", "R" + std::to_string(i % 50)},
                       {"usercode", "U" + std::to_string(i % 300)},
                       {"msgtype", "TEXT"},
                       {"msgtext", "내일 현장체험학습 준비물 안내드립니다. 도시락과 물을 꼭 챙겨 주세요. #" + std::to_string(i)},
                       {"insertdate", "2026-03-02 08:15:30.123456"},
                       {"del_yn", "N"}};
    return data.dump();
}

const KorvDatabaseHelper::Rows& messageRows() {
    static const KorvDatabaseHelper::Rows rows = [] {
        KorvDatabaseHelper::Rows out;
        out.reserve(kRows);
        for (int i = 1; i <= kRows; ++i) {
            out.push_back(korv::Json{{"msgcode", std::to_string(i)},
                                     {"roomcode", "R" + std::to_string(i % 50)},
                                     {"type", "TEXT"},
                                     {"data", messageData(i)}});
        }
        return out;
    }();
    return rows;
}

void BM_BatchUpsertVsRawInsert(benchmark::State& state) {
    const auto& rows = messageRows();
    double rawTotal = 0;
    double opsTotal = 0;
    for (auto _ : state) {
        korvtest::TempDir dir;
        // Baseline: the same rows, one prepared INSERT, one transaction.
        {
            KorvDatabaseHelper schema(dir.file("raw"));
            korv::sqlite::Database& db = schema.openDB();
            const auto start = Clock::now();
            korv::sqlite::Transaction tx(db);
            korv::sqlite::Statement stmt =
                db.prepare("INSERT INTO korv_messagepool (msgcode, roomcode, type, data) VALUES (?, ?, ?, ?)");
            for (const auto& row : rows) {
                stmt.bind(1, row["msgcode"].get_ref<const std::string&>());
                stmt.bind(2, row["roomcode"].get_ref<const std::string&>());
                stmt.bind(3, row["type"].get_ref<const std::string&>());
                stmt.bind(4, row["data"].get_ref<const std::string&>());
                stmt.run();
                stmt.reset();
            }
            tx.commit();
            rawTotal += seconds(start, Clock::now());
        }
        {
            KorvDatabaseHelper helper(dir.file("ops"));
            helper.openDB();
            KorvDatabaseHelper::Rows copy = rows;
            const auto start = Clock::now();
            const bool ok = korvtest::runTask(helper.insertBatchInChunks("korv_messagepool", "msgcode", std::move(copy),
                                                                         "bench", false),
                                              std::chrono::minutes(5));
            const double elapsed = seconds(start, Clock::now());
            opsTotal += elapsed;
            if (!ok) state.SkipWithError("row operation failed");
            state.SetIterationTime(elapsed);
        }
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["raw_rows_per_s"] = kRows * n / rawTotal;
    state.counters["ops_rows_per_s"] = kRows * n / opsTotal;
    state.counters["ops_vs_raw_rate"] = rawTotal / opsTotal;
}
BENCHMARK(BM_BatchUpsertVsRawInsert)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_FullLoadMessagePool(benchmark::State& state) {
    korvtest::TempDir dir;
    KorvDatabaseHelper helper(dir.file("load"));
    helper.openDB();
    korvtest::runTask(helper.insertBatchInChunks("korv_messagepool", "msgcode", messageRows(), "bench", false),
                      std::chrono::minutes(5));
    double rawTotal = 0;
    double opsTotal = 0;
    for (auto _ : state) {
        {
            const auto start = Clock::now();
            korv::sqlite::Statement stmt = helper.openDB().prepare("SELECT * FROM korv_messagepool ORDER BY msgcode ASC");
            size_t bytes = 0;
            while (stmt.step()) {
                const qint64 code = stmt.int64(0);
                const std::string room(stmt.textView(1));
                const std::string type(stmt.textView(2));
                const std::string data(stmt.textView(3));
                bytes += room.size() + type.size() + data.size() + static_cast<size_t>(code & 1);
            }
            benchmark::DoNotOptimize(bytes);
            rawTotal += seconds(start, Clock::now());
        }
        const auto start = Clock::now();
        auto rows = korvtest::runTask(helper.queryAllRows("korv_messagepool", "msgcode ASC"), std::chrono::minutes(5));
        const double elapsed = seconds(start, Clock::now());
        opsTotal += elapsed;
        if (rows.size() != static_cast<size_t>(kRows)) state.SkipWithError("wrong row count");
        benchmark::DoNotOptimize(rows);
        state.SetIterationTime(elapsed);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["rows"] = kRows;
    state.counters["raw_ms"] = rawTotal * 1000 / n;
    state.counters["ops_vs_raw_rate"] = rawTotal / opsTotal;
}
BENCHMARK(BM_FullLoadMessagePool)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
