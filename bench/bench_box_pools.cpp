// The box pools under load, each against raw SQLite upserts of the same rows
// measured in the same run:
// - 50,000 response rows applied, in pages of 1,000, to the response pool of
//   5,000 pooled boxes (records read from JSON, merged, written to SQLite);
// - a full box pass over 2,000 boxes in five groups against the loopback
//   server (gzip answers), from the first read to the pooled, stored boxes.
// Rows applied to a pool that grows must not cost more per page as it grows:
// the ratio of the last ten pages over the first ten is reported too.
#include <benchmark/benchmark.h>

#include <QElapsedTimer>

#include "lib_data/box_sync/box_fetch.h"
#include "lib_data/http_helpers/auth_session_hooks.h"
#include "lib_data/http_helpers/shared_http_transport.h"
#include "lib_data/korv_sqlite_db.h"
#include "lib_data/sqlite/sqlite_database.h"
#include "library_statusManager/korv_interface_provider.h"
#include "models/user.h"
#include "platform/app_settings.h"
#include "support/loopback_server.h"
#include "support/rest_server.h"
#include "support/task_runner.h"
#include "support/temp_dir.h"
#include "support/test_certificates.h"
#include "views/desktop_main/box/models/box_pool_sync.h"
#include "views/desktop_main/box/models/box_pools.h"

using korv::Json;

namespace {

Json boxRow(int code, int group, const char* type) {
    return Json{{"boxcode", std::to_string(code)}, {"groupcode", std::to_string(group)}, {"usercode", "7"},
                {"type", type},                   {"title", "박스 " + std::to_string(code)},
                {"contents", Json::array()},      {"insertdate", "2025-01-01T00:00:00Z"},
                {"moditydate", "2025-03-01T10:00:00Z"}};
}

Json responseRow(int rescode, int boxcode) {
    return Json{{"rescode", std::to_string(rescode)},
                {"groupcode", "100"},
                {"sendercode", "7"},
                {"boxcode", std::to_string(boxcode)},
                {"usercode", std::to_string(20000 + rescode % 300)},
                {"response", Json::array({Json{{"pageindex", 0}, {"index", 1}, {"parentindex", -1}, {"value", "답"}}})},
                {"status", "DONE"},
                {"insertdate", "2025-03-01T09:00:00Z"},
                {"moditydate", "2025-03-01T10:00:00Z"},
                {"del_yn", "N"}};
}

// The same rows stored by hand: one prepared upsert, one transaction per page.
qint64 rawUpsertsNs(const QString& path, const std::vector<std::vector<Json>>& pages) {
    korv::sqlite::Database db = korv::sqlite::Database::open(path);
    db.exec("CREATE TABLE IF NOT EXISTS raw_responses (responsecode TEXT PRIMARY KEY, boxcode TEXT, groupcode TEXT, "
            "usercode TEXT, data TEXT)");
    QElapsedTimer timer;
    timer.start();
    for (const auto& page : pages) {
        korv::sqlite::Transaction tx(db);
        korv::sqlite::Statement st = db.prepare(
            "INSERT INTO raw_responses (responsecode, boxcode, groupcode, usercode, data) VALUES (?, ?, ?, ?, ?) "
            "ON CONFLICT(responsecode) DO UPDATE SET boxcode=excluded.boxcode, groupcode=excluded.groupcode, "
            "usercode=excluded.usercode, data=excluded.data");
        for (const Json& r : page) {
            st.bindAll(r["rescode"].get<std::string>(), r["boxcode"].get<std::string>(), r["groupcode"].get<std::string>(),
                       r["usercode"].get<std::string>(), r.dump());
            st.step();
            st.reset();
            st.clearBindings();
        }
        tx.commit();
    }
    return timer.nsecsElapsed();
}

void BM_BoxPools_50000ResponsesInto5000Boxes(benchmark::State& state) {
    korvtest::TempDir dir;
    KorvDatabaseHelper db(dir.file(QStringLiteral("pool")));
    KORV_INTERFACE_PROVIDER::instance().setDatabaseHelper(&db);
    QList<BoxMain> boxes;
    for (int i = 0; i < 5000; ++i) boxes << BoxMain::fromJson(boxRow(10000 + i, 100, "BOXMESSAGE"));
    std::vector<std::vector<Json>> pages(50);
    for (int i = 0; i < 50000; ++i) pages[static_cast<std::size_t>(i / 1000)].push_back(responseRow(i + 1, 10000 + i % 5000));

    double oursMs = 0;
    double rawMs = 0;
    double growth = 0;
    int round = 0;
    for (auto _ : state) {
        BoxPools::instance().clear();
        BoxPools::instance().addUserBoxPool(boxes);
        korvtest::runTask(db.deleteAllTableRecords(QStringLiteral("korv_boxresponsepool")));
        QElapsedTimer timer;
        timer.start();
        qint64 firstTen = 0;
        qint64 lastTen = 0;
        for (std::size_t p = 0; p < pages.size(); ++p) {
            const qint64 before = timer.nsecsElapsed();
            QList<BoxUserResponse> records;
            records.reserve(1000);
            for (const Json& r : pages[p]) records << BoxUserResponse::fromJson(r);
            BoxPools::instance().mergeResponses(records);
            korvtest::runTask(model_box_main::recordBoxResponse(records));
            const qint64 spent = timer.nsecsElapsed() - before;
            if (p < 10) firstTen += spent;
            if (p >= pages.size() - 10) lastTen += spent;
        }
        // Every box reads its responses once, as the lists do after a sync.
        for (const BoxPtr& b : BoxPools::instance().userBoxPool()) b->_refreshResponseListFromPool();
        oursMs += timer.nsecsElapsed() / 1e6;
        rawMs += rawUpsertsNs(dir.file(QStringLiteral("raw%1.db").arg(round++)), pages) / 1e6;
        growth += static_cast<double>(lastTen) / static_cast<double>(firstTen);
        if (BoxPools::instance().userRCVBoxPool().size() != 50000) state.SkipWithError("rows lost");
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["pool_ms"] = oursMs / n;
    state.counters["raw_upserts_ms"] = rawMs / n;
    state.counters["raw_over_pool"] = rawMs / oursMs;
    state.counters["last10_over_first10_pages"] = growth / n;
    BoxPools::instance().clear();
    KORV_INTERFACE_PROVIDER::instance().setDatabaseHelper(nullptr);
}
BENCHMARK(BM_BoxPools_50000ResponsesInto5000Boxes)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_BoxPools_FullPassOver2000Boxes(benchmark::State& state) {
    korvtest::trustTestCa();
    korvtest::LoopbackServer server;
    server.start();
    korvtest::RestServer rest(server);
    rest.addToken(QStringLiteral("tok-7"), QStringLiteral("7"));
    korv::AppSettings::instance().setValue(korv::AppSettings::kServerHost, server.host());
    korv::AppSettings::instance().setValue(korv::AppSettings::kRestPort, server.httpsPort());
    korv::SharedHttpTransport::resetForTesting();
    User me;
    me.userCode = QStringLiteral("7");
    me.groupCode = QStringLiteral("100");
    KORV_INTERFACE_PROVIDER::instance().setLoginUserInfo(me);
    korv::AuthSessionHooks::instance().getValidAccessToken = []() -> QCoro::Task<std::optional<QString>> {
        co_return QStringLiteral("tok-7");
    };
    std::map<int, Json> byGroup;
    std::vector<std::vector<Json>> pages(1);
    for (int i = 0; i < 2000; ++i) {
        const Json b = boxRow(10000 + i, 100 + i % 5, i % 4 == 0 ? "PUBLIC" : "PRIVATE");
        pages[0].push_back(Json{{"rescode", b["boxcode"]}, {"boxcode", b["boxcode"]}, {"groupcode", b["groupcode"]},
                                {"usercode", "7"}});
        byGroup[100 + i % 5].push_back(b);
    }
    auto answer = [&](const korvtest::RestCall& call, bool publicBoxes) {
        Json rows = Json::array();
        for (const auto& [group, boxes] : byGroup) {
            const QString g = QString::number(group);
            const Json many = call.field("groupcodes");
            bool asked = call.text("groupcode").isEmpty() || call.text("groupcode") == g;
            if (many.is_array()) asked = std::find(many.begin(), many.end(), Json(g.toStdString())) != many.end();
            if (!asked) continue;
            for (const Json& b : boxes) {
                if ((b["type"] == "PUBLIC") == publicBoxes) rows.push_back(b);
            }
        }
        korvtest::Response r = korvtest::Response::json(rows);
        r.gzip = true;
        return r;
    };
    rest.setAnswer(QStringLiteral("getboxGzip"), [&](const korvtest::RestCall& c) { return answer(c, false); });
    rest.setAnswer(QStringLiteral("getpublicboxGzip"), [&](const korvtest::RestCall& c) { return answer(c, true); });
    rest.setAnswer(QStringLiteral("getpublicboxbulkGzip"), [&](const korvtest::RestCall& c) { return answer(c, true); });
    rest.setJson(QStringLiteral("getreceivedboxesGzip"), Json::array());
    rest.setJson(QStringLiteral("getmyboxallresponsesGzip"), Json::array());

    korvtest::TempDir dir;
    KorvDatabaseHelper db(dir.file(QStringLiteral("pass")));
    KORV_INTERFACE_PROVIDER::instance().setDatabaseHelper(&db);
    BoxPoolSync& sync = BoxPoolSync::instance();
    sync.userGroupCodes = [] { return QStringList{"100", "101", "102", "103", "104"}; };
    sync.networkUsable = [] { return true; };
    sync.localDbId = []() -> QCoro::Task<std::optional<QString>> { co_return QStringLiteral("bench"); };
    double passMs = 0;
    double rawMs = 0;
    int round = 0;
    for (auto _ : state) {
        sync.resetForLogout();
        korvtest::runTask(db.deleteAllTableRecords(QStringLiteral("korv_boxpool")));
        QElapsedTimer timer;
        timer.start();
        const BoxPoolSyncOptions options;
        const QList<BoxMain> boxes = korvtest::runTask(sync.updateBoxPool(QString(), QStringLiteral("7"), options),
                                                       std::chrono::seconds(120));
        passMs += timer.nsecsElapsed() / 1e6;
        if (boxes.size() != 2000) state.SkipWithError("pass incomplete");
        rawMs += rawUpsertsNs(dir.file(QStringLiteral("raw%1.db").arg(round++)), pages) / 1e6;
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["pass_ms"] = passMs / n;
    state.counters["raw_upserts_ms"] = rawMs / n;
    state.counters["raw_over_pass"] = rawMs / passMs;
    sync.resetForLogout();
    KORV_INTERFACE_PROVIDER::instance().setDatabaseHelper(nullptr);
}
BENCHMARK(BM_BoxPools_FullPassOver2000Boxes)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
