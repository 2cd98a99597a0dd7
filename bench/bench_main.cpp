// Benchmark entry: a Qt application on the offscreen platform, then Google
// Benchmark. Each benchmark measures its own baseline in the same run.
#include <QApplication>
#include <QStandardPaths>
#include <benchmark/benchmark.h>

#include "common/local_time_zone.h"
#include "platform/secret_store.h"

int main(int argc, char** argv) {
    // As the program does at start.
    korv::settleLocalTimeZone();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    korv::SecretStore::setInstance(std::make_shared<korv::MemorySecretStore>());
    ::benchmark::Initialize(&argc, argv);
    if (::benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    ::benchmark::RunSpecifiedBenchmarks();
    ::benchmark::Shutdown();
    return 0;
}
