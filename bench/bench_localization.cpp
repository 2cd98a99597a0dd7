// The first lookup merges every text section; later lookups are two hash
// lookups. Baseline in the same run: a bare QHash lookup of the same key, and
// for the merge, filling one QHash with the same number of texts.
#include <chrono>

#include <benchmark/benchmark.h>

#include <QHash>

#include "lib_data/localization/korv_localization.h"
#include "lib_data/localization/label_table.h"
#include "lib_data/localization/localization_sections.h"

using namespace korv_localization;

namespace {

template <class F>
double nanosPerCall(int calls, F&& f) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < calls; ++i) f();
    return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() / calls;
}

}  // namespace

static void BM_MergeAllSections(benchmark::State& state) {
    qsizetype texts = 0;
    double mergeMs = 0;
    int runs = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const LabelTable table = mergeAll(allSections());
        mergeMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        ++runs;
        texts = 0;
        for (const QString& code : table.languages()) texts += table.language(code)->size();
        benchmark::DoNotOptimize(texts);
    }
    const auto start = std::chrono::steady_clock::now();
    QHash<QString, QString> baseline;
    for (qsizetype i = 0; i < texts; ++i) baseline.insert(QString::number(i), QStringLiteral("text"));
    benchmark::DoNotOptimize(baseline.size());
    const double baselineMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    state.counters["texts"] = double(texts);
    state.counters["merge_ms"] = mergeMs / runs;
    state.counters["ratio_vs_qhash_fill"] = (mergeMs / runs) / baselineMs;
}
BENCHMARK(BM_MergeAllSections)->Unit(benchmark::kMillisecond);

static void BM_LookupSteadyState(benchmark::State& state) {
    applyForcedLanguage(QStringLiteral("ko"));
    const QString key = QStringLiteral("cancel");
    getLocalizedLabel(key);  // builds the table
    QHash<QString, QString> hash;
    for (int i = 0; i < 5000; ++i) hash.insert(QStringLiteral("key_%1").arg(i), QStringLiteral("text"));
    hash.insert(key, QStringLiteral("취소"));
    for (auto _ : state) benchmark::DoNotOptimize(getLocalizedLabel(key));
    const double lookupNs = nanosPerCall(200000, [&] { benchmark::DoNotOptimize(getLocalizedLabel(key)); });
    const double hashNs = nanosPerCall(200000, [&] { benchmark::DoNotOptimize(hash.value(key)); });
    state.counters["lookup_ns"] = lookupNs;
    state.counters["qhash_ns"] = hashNs;
    state.counters["ratio_vs_qhash"] = lookupNs / hashNs;
}
BENCHMARK(BM_LookupSteadyState);

static void BM_LookupEnglishFallback(benchmark::State& state) {
    const QString key = QStringLiteral("cancel");
    for (auto _ : state) benchmark::DoNotOptimize(getLocalizedLabel(key, QStringLiteral("fr")));
}
BENCHMARK(BM_LookupEnglishFallback);

