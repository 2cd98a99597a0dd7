// A 50 MB gzip download through the transport (long lane, host gate, pool,
// streamed to a file with progress and gzip decoding) against the bare
// platform client doing the same work (the body read, inflated and written
// to a file), measured in one run. The counter "ratio" is the
// transport's rate over the bare client's (goal: >= 0.7).
#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QSaveFile>

#include "common/gzip.h"
#include "lib_data/http_helpers/shared_http_transport.h"
#include "lib_data/transfer_fetch.h"
#include "platform/app_settings.h"
#include "platform/http_client.h"
#include "support/loopback_server.h"
#include "support/task_runner.h"
#include "support/temp_dir.h"
#include "support/test_certificates.h"

using namespace korv;
using namespace std::chrono_literals;

namespace {

constexpr qsizetype kPlainSize = 50 * 1024 * 1024;

// Mostly incompressible bytes, so that the gzip body is about 50 MB as well.
QByteArray payload() {
    QByteArray bytes(kPlainSize, Qt::Uninitialized);
    QRandomGenerator rng(7);
    auto* words = reinterpret_cast<quint32*>(bytes.data());
    for (qsizetype i = 0; i < kPlainSize / 4; ++i) words[i] = rng.generate();
    return bytes;
}

// The body read whole, inflated and written to a file; answers the bytes written.
QCoro::Task<qint64> bareDownload(std::shared_ptr<http::HttpClient> client, QUrl url, QString path) {
    auto response = co_await client->send(http::makeRequest("GET", url));
    const QByteArray body = co_await readAllBytes(response->stream);
    const std::optional<QByteArray> plain = gzipDecompress(body);
    if (!plain) co_return -1;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(*plain) != plain->size()) co_return -1;
    co_return file.commit() ? plain->size() : -1;
}

void DownloadThroughTransport(benchmark::State& state) {
    korvtest::trustTestCa();
    korvtest::LoopbackServer server;
    server.start();
    const QByteArray plain = payload();
    const QByteArray gz = gzipCompress(plain, 1);
    server.route("GET", "/getfile", [&](const korvtest::RecordedRequest&) {
        korvtest::Response r;
        r.body = gz;
        r.header("Content-Type", "application/octet-stream");
        r.header("Content-Encoding", "gzip");
        r.header("x-uncompressed-length", QByteArray::number(plain.size()));
        return r;
    });
    AppSettings::instance().setValue(AppSettings::kServerHost, server.host());
    AppSettings::instance().setValue(AppSettings::kRestPort, server.httpsPort());
    SharedHttpTransport::resetForTesting();
    const QUrl url = server.url(QStringLiteral("/getfile?type=attachment&content_type=ARCHIVE&code=big"));
    korvtest::TempDir dir;
    const QString target = dir.path() + QStringLiteral("/big.bin");
    auto bare = http::HttpClient::create();

    double bareSeconds = 0, transportSeconds = 0;
    qint64 progressCalls = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        const qint64 got = korvtest::runTask(bareDownload(bare, url, target), 120s);
        bareSeconds += t.nsecsElapsed() / 1e9;
        if (got != plain.size()) state.SkipWithError("bare client wrote a short file");
        QFile::remove(target);

        transfer_helper::FetchOptions options;
        options.onProgress = [&](qint64, std::optional<qint64>) { ++progressCalls; };
        t.restart();
        const auto result = korvtest::runTask(transfer_helper::fetchToFile(url, target, options), 120s);
        transportSeconds += t.nsecsElapsed() / 1e9;
        if (result.bytesWritten != plain.size()) state.SkipWithError("transport wrote a short file");
        QFile::remove(target);
    }
    const double wire = static_cast<double>(gz.size()) * state.iterations();
    state.counters["bare_MBps"] = wire / bareSeconds / 1e6;
    state.counters["transport_MBps"] = wire / transportSeconds / 1e6;
    state.counters["ratio"] = bareSeconds / transportSeconds;
    state.counters["progress_reports"] = static_cast<double>(progressCalls) / state.iterations();
    SharedHttpTransport::resetForTesting();
}

}  // namespace

BENCHMARK(DownloadThroughTransport)->Iterations(3)->Unit(benchmark::kMillisecond);
