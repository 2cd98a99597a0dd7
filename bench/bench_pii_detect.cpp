// Personal-data detection of long messages: detectWithScore on 5,000-unit
// texts (a PEM block of about 3,200 units, an address, credential lines and
// digit runs) against the same mix cut to 500 units, measured in the same run.
// Reported: long_over_short (goal at most 12, the length ratio being 10) and
// limit_stops (goal 0: no match stopped by the regular-expression engine).
#include <chrono>

#include <benchmark/benchmark.h>

#include <QString>

#include "services/pii_masking/pii_detector.h"
#include "services/pii_masking/pii_regex.h"

namespace {

QString pemBlock(int bodyUnits) {
    QString body;
    const QString alphabet = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/");
    for (int i = 0; i < bodyUnits; ++i) {
        body += alphabet[(i * 7 + i / 13) % alphabet.size()];
        if (i % 64 == 63) body += QLatin1Char('\n');
    }
    return QStringLiteral("-----BEGIN RSA PRIVATE KEY-----\n") + body + QStringLiteral("\n-----END RSA PRIVATE KEY-----\n");
}

QString mix(qsizetype units) {
    const QString lines = QStringLiteral(
        "서울특별시 강남구 테헤란로 152 12층 회의실로 오세요\n"
        "id: teacher01 pw: Qwer!2345 로 접속하세요\n"
        "연락처 010-1234-5678, 계좌 110-234-567890, 참고 12 34 56 78 90 12\n"
        "IMEI 490154203237518 / 서버 192.168.10.20 / GPS: 37.5665, 126.9780\n");
    QString text = pemBlock(3200) + lines;
    while (text.size() < 5000) text += lines;
    if (units < 5000) {
        // The short text keeps the same kinds of line, without the key block.
        QString shortText;
        while (shortText.size() < units) shortText += lines;
        return shortText.left(units);
    }
    return text.left(units);
}

template <class F>
double millis(int runs, F&& f) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < runs; ++i) f();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() / runs;
}

}  // namespace

static void BM_PiiDetectLongMessages(benchmark::State& state) {
    auto& detector = PiiDetector::instance();
    const QString longText = mix(5000);
    const QString shortText = mix(500);
    const int stopsBefore = pii_regex::limitStopCount();
    for (auto _ : state) benchmark::DoNotOptimize(detector.detectWithScore(longText));
    constexpr int kRuns = 10;
    const double longMs = millis(kRuns, [&] { benchmark::DoNotOptimize(detector.detectWithScore(longText)); });
    const double shortMs = millis(kRuns, [&] { benchmark::DoNotOptimize(detector.detectWithScore(shortText)); });
    state.counters["long_ms"] = longMs;
    state.counters["short_ms"] = shortMs;
    state.counters["long_over_short"] = longMs / shortMs;
    state.counters["limit_stops"] = double(pii_regex::limitStopCount() - stopsBefore);
}
BENCHMARK(BM_PiiDetectLongMessages)->Unit(benchmark::kMillisecond);
