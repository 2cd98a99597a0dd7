// The inbound path of the server link: bytes decoded as UTF-8, cut into
// frames by the splitter and parsed, fed in 1 KB reads. The baseline parses
// the same frames whole with QJsonDocument in the same run; the counter
// "rate_vs_qjson" is the splitter path's rate over the baseline's (goal: 0.5
// or more). A frame that arrives in many reads must not be rescanned from its
// start on every read, or the single 1 MB frame would be quadratic.
//
// The splitter alone on 1 MB of hostile text against 1 MB of 1 KB frames,
// both measured in each iteration: the counter "hostile_vs_normal" is the
// hostile text's time over the frames' (goal: 3 or less). The hostile text
// holds openers nested deep and broken by a wrong closer (quadratic when each
// mismatch stepped on by one character and scanned again), garbage with stray
// closers and token-like letters, and a long frame that stalls, is dropped,
// and whose rest, maps nested in it included, is skipped.
#include <benchmark/benchmark.h>

#include <chrono>
#include <random>

#include <QJsonDocument>
#include <QStringDecoder>

#include "common/korv_json.h"
#include "library_communication/socket_frame_splitter.h"

namespace {

QByteArray frameOfSize(int bytes, int n) {
    QByteArray head = QByteArrayLiteral("{\"connectionCode\":\"mcm\",\"roomcode\":\"R1\",\"msgcode\":\"") +
                      QByteArray::number(n) + QByteArrayLiteral("\",\"text\":\"");
    const QByteArray tail = QByteArrayLiteral("\"}");
    QByteArray body;
    const QByteArray unit = QByteArrayLiteral("안녕 hello \\\"q\\\" ");
    while (head.size() + body.size() + unit.size() + tail.size() <= bytes) body += unit;
    while (head.size() + body.size() + tail.size() < bytes) body += 'x';
    return head + body + tail;
}

struct Stream {
    QList<QByteArray> frames;
    QByteArray bytes;
};

Stream makeStream(int frameBytes, int total) {
    Stream s;
    for (int n = 0; s.bytes.size() < total; ++n) {
        s.frames << frameOfSize(frameBytes, n);
        s.bytes += s.frames.last();
    }
    return s;
}

double seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

void run(benchmark::State& state, const Stream& stream) {
    double baseline = 0;
    double splitter = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        for (const QByteArray& f : stream.frames) {
            auto doc = QJsonDocument::fromJson(f);
            benchmark::DoNotOptimize(doc);
        }
        auto t1 = std::chrono::steady_clock::now();
        SocketFrameSplitter split([](const QString&, qsizetype, const QString&) {});
        QStringDecoder decoder(QStringDecoder::Utf8);
        int parsed = 0;
        for (qsizetype at = 0; at < stream.bytes.size(); at += 1024) {
            const QString chunk = decoder(stream.bytes.mid(at, 1024));
            for (const QString& frame : split.feed(chunk)) {
                auto json = korv::Json::parse(frame.toStdString());
                benchmark::DoNotOptimize(json);
                ++parsed;
            }
        }
        auto t2 = std::chrono::steady_clock::now();
        if (parsed != stream.frames.size()) state.SkipWithError("frames lost");
        baseline += seconds(t1 - t0);
        splitter += seconds(t2 - t1);
    }
    state.counters["rate_vs_qjson"] = splitter > 0 ? baseline / splitter : 0;
    state.SetBytesProcessed(state.iterations() * stream.bytes.size());
}

QString hostileText(int total) {
    QString text;
    std::mt19937 rng(11);
    const QString garbageLetters = QStringLiteral("abxyz019 %#:,\"}]chexoqREQ!req_");
    while (text.size() < total / 3) {
        const int depth = 100 + static_cast<int>(rng() % 900);
        text += QString(depth, rng() % 2 ? QLatin1Char('[') : QLatin1Char('{'));
        text += QStringLiteral("{\"a\":[1,2]}}");
        text += QStringLiteral("]]}}");
    }
    while (text.size() < 2 * total / 3) {
        for (int i = 0; i < 4096; ++i) text += garbageLetters[static_cast<qsizetype>(rng() % garbageLetters.size())];
        text += QStringLiteral("{]");
    }
    // The long frame: its string members hold brackets and escaped quotes, its
    // list maps that look like signals.
    text += QStringLiteral("{\"connectionCode\":\"mcm\",\"list\":[");
    while (text.size() < total - 64) {
        text += QStringLiteral("{\"connectionCode\":\"mts\",\"text\":\"] } \\\"{[\\\" x\",\"n\":[1,{}]},");
    }
    text += QStringLiteral("{}]}ok");
    return text;
}

struct SplitRun {
    int frames = 0;
    int drops = 0;
    double seconds = 0;
};

// Feeds the text in 1 KB reads; after stallAt code units the reads come more
// than the stall limit apart.
SplitRun splitInReads(const QString& text, qsizetype stallAt) {
    SplitRun run;
    korv::SteadyPoint now{};
    const auto t0 = std::chrono::steady_clock::now();
    SocketFrameSplitter split([&run](const QString&, qsizetype, const QString&) { ++run.drops; },
                              std::chrono::seconds(30), [&now] { return now; });
    for (qsizetype at = 0; at < text.size(); at += 1024) {
        if (at >= stallAt) now += std::chrono::seconds(31);
        run.frames += static_cast<int>(split.feed(QStringView(text).mid(at, 1024)).size());
    }
    run.seconds = seconds(std::chrono::steady_clock::now() - t0);
    return run;
}

void BM_SplitterHostileTextAgainstNormalFrames(benchmark::State& state) {
    constexpr int kTotal = 1024 * 1024;
    static const QString normal = QString::fromUtf8(makeStream(1024, kTotal).bytes);
    static const QString hostile = hostileText(kTotal);
    // The long frame stalls 64 KB after it began.
    static const qsizetype stallAt = hostile.indexOf(QStringLiteral("{\"connectionCode\":\"mcm\"")) + 64 * 1024;
    double normalSeconds = 0;
    double hostileSeconds = 0;
    for (auto _ : state) {
        const SplitRun n = splitInReads(normal, normal.size());
        const SplitRun h = splitInReads(hostile, stallAt);
        // Only the closing token comes out of the hostile text.
        if (n.drops != 0 || h.frames != 1) state.SkipWithError("unexpected frames");
        normalSeconds += n.seconds;
        hostileSeconds += h.seconds;
        benchmark::DoNotOptimize(h.drops);
    }
    state.counters["hostile_vs_normal"] = normalSeconds > 0 ? hostileSeconds / normalSeconds : 0;
    state.counters["hostile_ms"] = hostileSeconds * 1000 / static_cast<double>(state.iterations());
    state.counters["normal_ms"] = normalSeconds * 1000 / static_cast<double>(state.iterations());
}
BENCHMARK(BM_SplitterHostileTextAgainstNormalFrames)->Unit(benchmark::kMillisecond);

void BM_OneKbFramesInOneKbReads(benchmark::State& state) {
    static const Stream stream = makeStream(1024, 1024 * 1024);
    run(state, stream);
}
BENCHMARK(BM_OneKbFramesInOneKbReads)->Unit(benchmark::kMillisecond);

void BM_OneMbFrameInOneKbReads(benchmark::State& state) {
    static const Stream stream = makeStream(1024 * 1024, 1024 * 1024);
    run(state, stream);
}
BENCHMARK(BM_OneMbFrameInOneKbReads)->Unit(benchmark::kMillisecond);

}  // namespace
