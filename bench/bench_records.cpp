// Reading and writing back chat messages against QJsonDocument parsing the
// same bytes and writing them back the same way (one JSON text per message),
// measured side by side in each iteration. "ratio" is the baseline's time
// over ours (1.0: as fast as QJsonDocument; the goal is 0.3 or more).
#include <benchmark/benchmark.h>

#include <chrono>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "common/korv_json.h"
#include "models/chat_message.h"

namespace {

using korv::Json;
using Clock = std::chrono::steady_clock;

Json attachment(int i) {
    const char* kinds[] = {"IMAGE", "VIDEO", "DOCUMENT", "SOUND", "ARCHIVE"};
    const std::string kind = kinds[i % 5];
    Json cd = {{"content_type", kind},
               {"filename", "파일_" + std::to_string(i) + ".bin"},
               {"extension", "bin"},
               {"identifier", "id-" + std::to_string(i)},
               {"filesize", 123456 + i}};
    if (kind == "IMAGE") {
        cd["imagesize"] = {1920, 1080};
        cd["imageAnalysis"] = {{"ocr", {{"text", "영수증 합계 42,000원"}}},
                               {"labels", {{{"label", "receipt"}}, "paper"}},
                               {"analysisVersion", 2}};
    }
    return {{"content_type", kind}, {"filename", "f" + std::to_string(1000 + i) + ".bin"}, {"content_data", cd}};
}

Json message(int code, int attachments) {
    Json m = {{"code", code},
              {"roomcode", "4521"},
              {"usercode", "77"},
              {"username", "김하늘"},
              {"userimage", "u77.jpg"},
              {"message", "내일 체험학습 준비물은 도시락과 물입니다. See you at 9:00!"},
              {"utctime", "2024-05-01 01:02:03"},
              {"type", "0"},
              {"parent", ""},
              {"boxcode", nullptr},
              {"insertdate", "2024-05-01T01:02:03.000Z"},
              {"modifydate", "2024-05-01T01:02:03.000Z"},
              {"isnoti", false},
              {"mentions", "12,7"},
              {"is_edited", false},
              {"is_deleted", false},
              {"msg_version", 1},
              {"linkdatas", Json::array()}};
    Json images = Json::array(), files = Json::array();
    for (int i = 0; i < attachments; ++i) {
        Json a = attachment(i);
        (a["content_type"] == "IMAGE" ? images : files).push_back(std::move(a));
    }
    m["attachedimages"] = std::move(images);
    m["attachedfiles"] = std::move(files);
    return m;
}

struct Timed {
    double baseline = 0;
    double ours = 0;
};

template <class Baseline, class Ours>
void runSideBySide(benchmark::State& state, Baseline baseline, Ours ours) {
    Timed t;
    for (auto _ : state) {
        const auto a = Clock::now();
        baseline();
        const auto b = Clock::now();
        ours();
        const auto c = Clock::now();
        t.baseline += std::chrono::duration<double>(b - a).count();
        t.ours += std::chrono::duration<double>(c - b).count();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["qjson_us"] = t.baseline / n * 1e6;
    state.counters["records_us"] = t.ours / n * 1e6;
    state.counters["ratio"] = t.ours > 0 ? t.baseline / t.ours : 0;
}

void BM_MessageWithTenAttachments(benchmark::State& state) {
    const std::string text = message(1001, 10).dump();
    const QByteArray bytes = QByteArray::fromStdString(text);
    const auto baseline = [&bytes] {
        const QJsonDocument doc = QJsonDocument::fromJson(bytes);
        QByteArray out = doc.toJson(QJsonDocument::Compact);
        benchmark::DoNotOptimize(out);
    };
    runSideBySide(state, baseline, [&text] {
        const ChatMessage m = ChatMessage::fromJson(Json::parse(text));
        std::string out = m.toJsonText();
        benchmark::DoNotOptimize(out);
    });
}
BENCHMARK(BM_MessageWithTenAttachments);

void BM_PageOf500Messages(benchmark::State& state) {
    Json page = Json::array();
    // A page as rooms look: most messages are text, some carry files.
    for (int i = 0; i < 500; ++i) page.push_back(message(100000 + i, i % 10 == 0 ? 3 : (i % 25 == 0 ? 10 : 0)));
    const std::string text = page.dump();
    const QByteArray bytes = QByteArray::fromStdString(text);
    // Written the way the message table stores a page: one JSON text per row.
    const auto baseline = [&bytes] {
        const QJsonArray parsed = QJsonDocument::fromJson(bytes).array();
        std::vector<QByteArray> rows;
        rows.reserve(static_cast<std::size_t>(parsed.size()));
        for (const QJsonValue& m : parsed) rows.push_back(QJsonDocument(m.toObject()).toJson(QJsonDocument::Compact));
        benchmark::DoNotOptimize(rows);
    };
    runSideBySide(state, baseline, [&text] {
        Json parsed = Json::parse(text);
        std::vector<ChatMessage> messages;
        messages.reserve(parsed.size());
        for (Json& m : parsed) messages.push_back(ChatMessage::fromJson(std::move(m)));
        std::vector<std::string> rows;
        rows.reserve(messages.size());
        for (const ChatMessage& m : messages) rows.push_back(m.toJsonText());
        benchmark::DoNotOptimize(rows);
    });
}
BENCHMARK(BM_PageOf500Messages)->Unit(benchmark::kMillisecond);

}  // namespace
