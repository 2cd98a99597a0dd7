// A first sync of 20,000 per-student record texts from the loopback record
// server (fetch, parse, encrypted table write, merge) against writing the same
// rows with EdrDatabaseHelper::insertBatchInChunks alone, in the same run.
// Reported: baseline / sync (goal: at least 0.5).
#include <chrono>

#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include "common/korv_json.h"
#include "lib_data/edr_sqlite_db.h"
#include "lib_data/http_helpers/auth_session_hooks.h"
#include "lib_data/http_helpers/shared_http_transport.h"
#include "library_statusManager/korv_interface_provider.h"
#include "platform/app_settings.h"
#include "platform/secret_store.h"
#include "services/edr_service/edr_pool_sync.h"
#include "services/edr_service/edr_providers.h"
#include "support/edr_record_store.h"
#include "support/loopback_server.h"
#include "support/rest_server.h"
#include "support/task_runner.h"
#include "support/test_certificates.h"

namespace {

constexpr int kContents = 20000;
constexpr int kActivities = 40;
const QString kKey = QStringLiteral("AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8=");

using Clock = std::chrono::steady_clock;
double seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

void BM_FirstContentSyncVsTableWriteAlone(benchmark::State& state) {
    korvtest::trustTestCa();
    korvtest::LoopbackServer server;
    server.start();
    korvtest::RestServer rest(server);
    korvtest::EdrRecordStore store(rest);
    rest.addToken(QStringLiteral("tok-7"), QStringLiteral("7"));
    korv::AppSettings::instance().setValue(korv::AppSettings::kServerHost, server.host());
    korv::AppSettings::instance().setValue(korv::AppSettings::kRestPort, server.httpsPort());
    korv::SharedHttpTransport::resetForTesting();
    korv::AuthSessionHooks::instance().getValidAccessToken = []() -> QCoro::Task<std::optional<QString>> {
        co_return QStringLiteral("tok-7");
    };
    User me;
    me.userCode = QStringLiteral("7");
    me.groupCode = QStringLiteral("100");
    KORV_INTERFACE_PROVIDER::instance().setLoginUserInfo(me);

    QStringList activities;
    for (int a = 0; a < kActivities; ++a) activities << QString::number(5000 + a);
    for (int i = 0; i < kContents; ++i) {
        store.seed(QStringLiteral("content"),
                   korv::Json{{"no", std::to_string(100000 + i)},
                              {"activitycode", activities[i % kActivities].toStdString()},
                              {"studentusercode", std::to_string(2000 + i % 30)},
                              {"writerusercode", "7"},
                              {"content", "수업 시간에 적극적으로 참여하며 탐구 과정을 꼼꼼히 기록함. #" + std::to_string(i)},
                              {"displayorder", 1 + i / (kActivities * 30)}});
    }
    // The same rows the sync writes, for the baseline.
    EdrDatabaseHelper::Rows rows;
    for (const korv::Json& r : store.records(QStringLiteral("content"))) {
        const EdrActivityContent c = EdrActivityContent::fromJson(r);
        rows.push_back(korv::Json{{"edractivitycontentcode", c.no.toStdString()}, {"data", c.toJson().dump()}});
    }

    double baseTotal = 0;
    double syncTotal = 0;
    for (auto _ : state) {
        QTemporaryDir dir;
        {
            EdrDatabaseHelper helper(dir.filePath(QStringLiteral("base")), std::make_shared<korv::MemorySecretStore>(), kKey);
            korvtest::runTask(helper.prepareKey());
            EdrDatabaseHelper::Rows copy = rows;
            const auto start = Clock::now();
            korvtest::runTask(helper.insertBatchInChunks(QStringLiteral("korv_edractivitycontentpool"),
                                                         QStringLiteral("edractivitycontentcode"), std::move(copy),
                                                         QStringLiteral("bench")));
            baseTotal += seconds(start, Clock::now());
        }
        {
            EdrDatabaseHelper helper(dir.filePath(QStringLiteral("sync")), std::make_shared<korv::MemorySecretStore>(), kKey);
            korvtest::runTask(helper.prepareKey());
            edrSyncDatabase() = &helper;
            clearAllEdrProvidersWithoutNotify();
            const auto start = Clock::now();
            const auto got = korvtest::runTask(updateEdrActivityContentPool(activities), std::chrono::minutes(5));
            syncTotal += seconds(start, Clock::now());
            if (got.size() != kContents) state.SkipWithError("the sync did not bring every text");
            edrSyncDatabase() = nullptr;
            clearAllEdrProvidersWithoutNotify();
        }
    }
    state.counters["baseline_s"] = baseTotal / state.iterations();
    state.counters["sync_s"] = syncTotal / state.iterations();
    state.counters["ratio"] = syncTotal > 0 ? baseTotal / syncTotal : 0;
    korv::AuthSessionHooks::instance() = {};
    korv::SharedHttpTransport::resetForTesting();
}
BENCHMARK(BM_FirstContentSyncVsTableWriteAlone)->Iterations(2)->Unit(benchmark::kMillisecond);

}  // namespace
