// Link-preview metadata extraction (decode + parse + metadata rules) against
// the bare HTML parse of the same page, measured side by side in each
// iteration; "ratio" is extraction time over parse time.
#include <chrono>

#include <benchmark/benchmark.h>
#include <gumbo.h>

#include "common/lib_korv_data_web.h"

namespace {

QByteArray makePage(qsizetype targetBytes) {
    QByteArray page =
        "<!DOCTYPE html><html lang=\"ko\"><head><meta charset=\"utf-8\">"
        "<title>학교 소식 — 체험학습 안내</title>"
        "<meta name=\"description\" content=\"가정통신문: 체험학습 일정과 준비물 안내\">"
        "<meta property=\"og:title\" content=\"체험학습 안내\">"
        "<meta property=\"og:description\" content=\"5월 체험학습 일정\">"
        "<meta property=\"og:image\" content=\"/images/cover.jpg\">"
        "<meta name=\"twitter:card\" content=\"summary\"></head><body>";
    const QByteArray block =
        "<div class=\"post\"><h2>공지</h2><p>학부모님께 알려드립니다. 이번 주 금요일에는 "
        "<a href=\"/board/1\">체험학습</a>이 있습니다. 준비물을 확인해 주세요.</p>"
        "<img src=\"/images/thumb.jpg\" alt=\"\"><ul><li>도시락</li><li>물병</li></ul></div>";
    while (page.size() + block.size() + 14 < targetBytes) page += block;
    page += "</body></html>";
    return page;
}

void BM_LinkPreviewExtraction(benchmark::State& state) {
    const QByteArray page = makePage(state.range(0));
    const QString url = QStringLiteral("https://school.example.kr/news/1");
    double parseSeconds = 0;
    double extractSeconds = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        GumboOutput* output = gumbo_parse_with_options(&kGumboDefaultOptions, page.constData(),
                                                       static_cast<size_t>(page.size()));
        gumbo_destroy_output(&kGumboDefaultOptions, output);
        const auto t1 = std::chrono::steady_clock::now();
        const QString html = lib_korv_data_web::decodeBodyText(page, QStringLiteral("utf-8"));
        lib_korv_data_web::ScrapedData data =
            lib_korv_data_web::HtmlDataExtractor::extractFromHtml(html, url);
        benchmark::DoNotOptimize(data);
        const auto t2 = std::chrono::steady_clock::now();
        const double extract = std::chrono::duration<double>(t2 - t1).count();
        parseSeconds += std::chrono::duration<double>(t1 - t0).count();
        extractSeconds += extract;
        state.SetIterationTime(extract);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * page.size());
    state.counters["parse_only_ms"] =
        benchmark::Counter(parseSeconds * 1000 / static_cast<double>(state.iterations()));
    state.counters["ratio"] =
        benchmark::Counter(parseSeconds > 0 ? extractSeconds / parseSeconds : 0);
}
BENCHMARK(BM_LinkPreviewExtraction)
    ->Arg(1024)
    ->Arg(100 * 1024)
    ->Arg(2 * 1024 * 1024)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace
