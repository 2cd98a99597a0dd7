// Small GETs on reused connections through the full request client (request
// client, lane client, host gate, exchange, wire client) against the same GETs
// on the bare platform client, measured in one run; and the host gate's _pump
// with 1,000 waiting requests against the same with 10.
#include <benchmark/benchmark.h>

#include <QElapsedTimer>

#include "lib_data/http_helpers/http_client_with_timeout.h"
#include "lib_data/http_helpers/shared_http_transport_detail.h"
#include "platform/app_settings.h"
#include "support/loopback_server.h"
#include "support/task_runner.h"
#include "support/test_certificates.h"

using namespace korv;
using namespace std::chrono_literals;

namespace {

QCoro::Task<void> getMany(std::shared_ptr<http::HttpClientBase> client, QUrl url, int count) {
    for (int i = 0; i < count; ++i) {
        auto response = co_await client->send(http::makeRequest("GET", url));
        const QByteArray body = co_await readAllBytes(response->stream);
        benchmark::DoNotOptimize(body.size());
    }
}

double requestsPerSecond(const std::shared_ptr<http::HttpClientBase>& client, const QUrl& url, int count) {
    QElapsedTimer timer;
    timer.start();
    korvtest::runTask(getMany(client, url, count), 60s);
    return count * 1e9 / static_cast<double>(timer.nsecsElapsed());
}

void runSmallGets(benchmark::State& state, bool tls) {
    korvtest::trustTestCa();
    korvtest::LoopbackServer server;
    server.start();
    server.route("GET", "/api/ping", [](const korvtest::RecordedRequest&) {
        return korvtest::Response::json({{"resultcode", "0000"}, {"message", "ok"}});
    });
    AppSettings::instance().setValue(AppSettings::kServerHost, server.host());
    AppSettings::instance().setValue(AppSettings::kRestPort, server.httpsPort());
    SharedHttpTransport::resetForTesting();
    const QUrl url = server.url(QStringLiteral("/api/ping"), tls);

    std::shared_ptr<http::HttpClientBase> bare = http::HttpClient::create();
    auto full = std::make_shared<HttpClientWithTimeout>(SharedHttpTransport::clientForWrapper(), 30s);
    constexpr int kBlock = 200;
    requestsPerSecond(bare, url, 20);  // warm: one kept-alive connection each
    requestsPerSecond(full, url, 20);

    double bareSum = 0, fullSum = 0;
    int blocks = 0;
    for (auto _ : state) {
        bareSum += requestsPerSecond(bare, url, kBlock);
        fullSum += requestsPerSecond(full, url, kBlock);
        ++blocks;
    }
    state.counters["bare_rps"] = bareSum / blocks;
    state.counters["full_rps"] = fullSum / blocks;
    state.counters["full_over_bare"] = fullSum / bareSum;
    state.counters["connections"] = server.connectionsAccepted();
    bare->close();
    SharedHttpTransport::resetForTesting();
    AppSettings::instance().reload();
}

void BM_SmallGets_FullVsBare_Http(benchmark::State& state) { runSmallGets(state, false); }
void BM_SmallGets_FullVsBare_Https(benchmark::State& state) { runSmallGets(state, true); }
BENCHMARK(BM_SmallGets_FullVsBare_Http)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_SmallGets_FullVsBare_Https)->Unit(benchmark::kMillisecond)->Iterations(10);

// One idle connection comes free on a full gate: _pump hands it to the best of
// n waiters (a mix of foreground and background, all of kind normal).
double pumpNanos(int waiters, int rounds) {
    auto gate = detail::HostGate::create();
    gate->busyConnections = 10;
    for (int i = 0; i < waiters; ++i) {
        gate->enqueue(std::make_shared<detail::Waiter>(detail::Waiter{
            detail::Kind::normal, i % 2 == 0, steadyNow(), Completer<detail::Admission>::create()}));
    }
    qint64 total = 0;
    QElapsedTimer timer;
    for (int r = 0; r < rounds; ++r) {
        gate->idleTokens.push_back(gate->clockMs());
        timer.start();
        gate->_pump();
        total += timer.nsecsElapsed();
        // Keep n waiting: the chosen one is replaced at the back.
        gate->enqueue(std::make_shared<detail::Waiter>(detail::Waiter{
            detail::Kind::normal, r % 2 == 0, steadyNow(), Completer<detail::Admission>::create()}));
        gate->reuseAdmissions = 0;
        gate->kindCounts = {};
    }
    korvtest::processEvents();
    return static_cast<double>(total) / rounds;
}

void BM_GatePump_1000Waiters(benchmark::State& state) {
    double big = 0, small = 0;
    int n = 0;
    for (auto _ : state) {
        big += pumpNanos(1000, 500);
        small += pumpNanos(10, 500);
        ++n;
    }
    state.counters["pump_ns_1000"] = big / n;
    state.counters["pump_ns_10"] = small / n;
    state.counters["ratio_1000_over_10"] = big / small;
}
BENCHMARK(BM_GatePump_1000Waiters)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
