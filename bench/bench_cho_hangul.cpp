// The member search by Hangul initial consonants over 5,000 names, against a
// plain substring scan of the same names measured in the same run. Reported:
// baseline_over_ours (the substring scan's time divided by the matcher's;
// goal at least 0.3).
#include <chrono>

#include <benchmark/benchmark.h>

#include <QStringList>

#include "common/cho_hangul.h"

namespace {

QStringList memberNames(int count) {
    const QStringList family{QStringLiteral("김"), QStringLiteral("이"), QStringLiteral("박"), QStringLiteral("최"),
                             QStringLiteral("정"), QStringLiteral("강"), QStringLiteral("조"), QStringLiteral("윤")};
    const QStringList given{QStringLiteral("서연"), QStringLiteral("민준"), QStringLiteral("하은"),
                            QStringLiteral("도윤"), QStringLiteral("지우"), QStringLiteral("시우"),
                            QStringLiteral("수아"), QStringLiteral("예준"), QStringLiteral("지호")};
    QStringList names;
    for (int i = 0; i < count; ++i) {
        names << family.at(i % family.size()) + given.at((i / family.size()) % given.size()) +
                     QString::number(i % 100);
    }
    return names;
}

template <class F>
double millis(int runs, F&& f) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < runs; ++i) f();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() / runs;
}

}  // namespace

static void BM_ChoHangulMemberSearch(benchmark::State& state) {
    const QStringList names = memberNames(5000);
    const CHO_HANGUL matcher(names);
    const QString choQuery = QStringLiteral("ㄱㅅ");  // 김서연, 김수아, ...
    const QString plainQuery = QStringLiteral("김서");
    for (auto _ : state) benchmark::DoNotOptimize(matcher.events2(choQuery));
    constexpr int kRuns = 50;
    const double oursMs = millis(kRuns, [&] { benchmark::DoNotOptimize(matcher.events2(choQuery)); });
    const double baselineMs = millis(kRuns, [&] {
        QString hits;
        for (const QString& n : names) {
            if (n.contains(plainQuery)) hits += n;
        }
        benchmark::DoNotOptimize(hits);
    });
    state.counters["names"] = double(names.size());
    state.counters["ours_ms"] = oursMs;
    state.counters["substring_ms"] = baselineMs;
    state.counters["baseline_over_ours"] = baselineMs / oursMs;
}
BENCHMARK(BM_ChoHangulMemberSearch)->Unit(benchmark::kMillisecond);
