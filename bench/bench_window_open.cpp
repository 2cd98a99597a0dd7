// Opening a group box window: from the main window's "open" to the new
// window's first painted frame (process start, proof over the channel, the
// window's start-up steps, first paint). The baseline starts an empty Qt
// window process and waits for its first frame in the same iteration; the
// counter "open_vs_empty_window" is the box window's time over the baseline's.
#include <benchmark/benchmark.h>

#include <chrono>

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include "services/multi_window/local_window_channel.h"
#include "support/program_environment.h"
#include "support/task_runner.h"

using korv::Json;

namespace {

bool waitForOutput(QProcess* process, const QByteArray& marker, QByteArray& seen) {
    return korvtest::waitUntil(
        [&] {
            if (process) seen += process->readAll();
            return seen.contains(marker);
        },
        std::chrono::seconds(60));
}

void BM_OpenBoxWindowToFirstFrame(benchmark::State& state) {
    QTemporaryDir home;
    const QProcessEnvironment env = korvtest::programEnvironment(home.path());
    MultiWindowHandlerHub mainHub(true);
    LocalWindowHost host(QStringLiteral(KORV_PROGRAM), [&](WindowCaller caller, QString method, Json args) {
        return mainHub.handle(caller, method, args);
    });
    host.environment = env;
    host.outputMode = QProcess::MergedChannels;
    if (!host.listen()) {
        state.SkipWithError("window channel not listening");
        return;
    }
    const QString start = QString::fromStdString(
        Json{{"args1", "Sub window"}, {"args2", 100}, {"args3", {{"groupinfo", {{"groupcode", "g1"}, {"groupname", "G"}}}}}, {"business", ""}}
            .dump());
    double boxTotal = 0, emptyTotal = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        const int id = korvtest::runTask(host.createWindow(start), std::chrono::seconds(60));
        QByteArray seen;
        if (!waitForOutput(host.windowProcess(id), "[SUBWINDOW] first frame painted", seen)) {
            state.SkipWithError("box window painted nothing");
            return;
        }
        const double box = clock.nsecsElapsed() / 1e9;
        host.closeAll();

        QProcess empty;
        empty.setProcessEnvironment(env);
        clock.restart();
        empty.start(QStringLiteral(KORV_EMPTY_WINDOW), {});
        QByteArray emptySeen;
        if (!waitForOutput(&empty, "first frame painted", emptySeen)) {
            state.SkipWithError("empty window painted nothing");
            return;
        }
        const double baseline = clock.nsecsElapsed() / 1e9;
        empty.kill();
        empty.waitForFinished();
        state.SetIterationTime(box);
        boxTotal += box;
        emptyTotal += baseline;
    }
    state.counters["empty_window_s"] = emptyTotal / state.iterations();
    state.counters["open_vs_empty_window"] = emptyTotal > 0 ? boxTotal / emptyTotal : 0;
}
BENCHMARK(BM_OpenBoxWindowToFirstFrame)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace
