// A log call whose area flag and master flag are off must cost next to
// nothing; the baseline is an empty call through the same argument types.
#include <benchmark/benchmark.h>

#include "common/debug_log.h"

namespace {

__attribute__((noinline)) void emptyCall(const QString& m) { benchmark::DoNotOptimize(m); }

void BM_Baseline_EmptyCall(benchmark::State& state) {
    const QString message = QStringLiteral("동기화 완료 room=12345");
    for (auto _ : state) emptyCall(message);
}
BENCHMARK(BM_Baseline_EmptyCall);

void BM_LogFlagOff(benchmark::State& state) {
    setDebugPrintFlag(false);
    const QString message = QStringLiteral("동기화 완료 room=12345");
    for (auto _ : state) qaivDebugBOX(message, QStringLiteral("desc"));
}
BENCHMARK(BM_LogFlagOff);

void BM_LogFlagOffNumber(benchmark::State& state) {
    setDebugPrintFlag(false);
    for (auto _ : state) qaivDebugLOCALDB(state.iterations());
}
BENCHMARK(BM_LogFlagOffNumber);

void BM_LogReportOnly(benchmark::State& state) {
    // Master on, area off: the line is built and kept in the report only.
    setDebugPrintFlag(true);
    setDebugAreaFlag(DebugArea::BOX, false);
    const QString message = QStringLiteral("동기화 완료 room=12345");
    for (auto _ : state) qaivDebugBOX(message);
    setDebugPrintFlag(false);
}
BENCHMARK(BM_LogReportOnly);

}  // namespace
