// The inbound path of the server link: bytes decoded as UTF-8, cut into
// frames by the splitter and parsed, fed in 1 KB reads. The baseline parses
// the same frames whole with QJsonDocument in the same run; the counter
// "rate_vs_qjson" is the splitter path's rate over the baseline's (goal: 0.5
// or more). A frame that arrives in many reads must not be rescanned from its
// start on every read, or the single 1 MB frame would be quadratic.
#include <benchmark/benchmark.h>

#include <chrono>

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
