// Building bubble records for 10,000 mixed stored messages against parsing
// the same messages' JSON texts, measured side by side in each iteration.
// "ratio" is the parse time over the record time (above 1.0: building the
// records of a whole list costs less than reading its JSON once).
#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "common/korv_json.h"
#include "models/chat_message.h"
#include "platform/app_settings.h"
#include "services/chat_bubble/chat_message_adapter.h"

namespace {

using korv::Json;
using BenchClock = std::chrono::steady_clock;

Json serverAttachment(const char* kind, int i) {
    const std::string code = "f" + std::to_string(i) + (std::string(kind) == "VIDEO" ? ".mp4" : ".pdf");
    return {{"content_type", kind},
            {"file", "https://api.bench:22319/getfile?type=attachment&code=" + code},
            {"filename", code},
            {"thumb_w256", std::string(kind) == "IMAGE" ? "https://api.bench:22319/getimage?type=chat_thumb_w256&code=" + code : ""},
            {"infomation", {{"filename", "자료_" + std::to_string(i) + ".pdf"}, {"filesize", 20480 + i}, {"imagesize", {1280, 720}}}}};
}

// A room's mix: mostly short texts, some with links and previews, pictures,
// files, a video, replies, a deleted message and a box message.
Json storedMessage(int i) {
    Json m = {{"code", 200000 + i},
              {"roomcode", "4521"},
              {"usercode", i % 3 == 0 ? "7" : "77"},
              {"username", "김하늘"},
              {"userimage", "u77"},
              {"message", "내일 체험학습 준비물은 도시락과 물입니다. See you at 9:00!"},
              {"utctime", "2024-05-01 01:02:03"},
              {"type", "0"},
              {"parent", i % 9 == 0 ? std::to_string(200000 + i - 1) : ""},
              {"insertdate", "2024-05-01T01:02:03.000Z"},
              {"modifydate", "2024-05-01T01:02:03.000Z"},
              {"msg_version", 1},
              {"linkdatas", Json::array()}};
    Json images = Json::array(), files = Json::array();
    switch (i % 10) {
    case 1: images.push_back(serverAttachment("IMAGE", i)); m["message"] = "사진"; break;
    case 2: files.push_back(serverAttachment("DOCUMENT", i)); break;
    case 3:
        m["message"] = "자료 https://files.example.org/plan_" + std::to_string(i) + ".pdf 확인해 주세요";
        break;
    case 4:
        m["message"] = "기사 https://news.example.com/story/" + std::to_string(i);
        m["linkdatas"] = Json::array({{{"url", "https://news.example.com/story/" + std::to_string(i)},
                                       {"title", "오늘의 소식"},
                                       {"thumbimage", "https://news.example.com/t.jpg"},
                                       {"image", {{"width", 600}, {"height", 315}, {"edge", {{"r", 10}, {"g", 20}}}}}}});
        break;
    case 5: files.push_back(serverAttachment("VIDEO", i)); break;
    case 6: m["is_deleted"] = true; break;
    case 7: m["boxcode"] = "b" + std::to_string(i); m["type"] = "boxmessage"; break;
    default: break;
    }
    m["attachedimages"] = std::move(images);
    m["attachedfiles"] = std::move(files);
    return m;
}

void BM_RecordsFor10000StoredMessages(benchmark::State& state) {
    korv::AppSettings::instance().setValue(korv::AppSettings::kServerHost, QStringLiteral("api.bench"));
    std::vector<std::string> texts;
    std::vector<ChatMessage> messages;
    texts.reserve(10000);
    messages.reserve(10000);
    for (int i = 0; i < 10000; ++i) {
        texts.push_back(storedMessage(i).dump());
        messages.push_back(ChatMessage::fromJson(Json::parse(texts.back())));
    }
    double parse = 0;
    double records = 0;
    for (auto _ : state) {
        const auto a = BenchClock::now();
        for (const std::string& text : texts) {
            Json parsed = Json::parse(text);
            benchmark::DoNotOptimize(parsed);
        }
        const auto b = BenchClock::now();
        for (const ChatMessage& m : messages) {
            ChatBubbleData d = ChatMessageAdapter::fromChatMessage(m);
            benchmark::DoNotOptimize(d);
        }
        const auto c = BenchClock::now();
        parse += std::chrono::duration<double>(b - a).count();
        records += std::chrono::duration<double>(c - b).count();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["json_parse_ms"] = parse / n * 1e3;
    state.counters["records_ms"] = records / n * 1e3;
    state.counters["ratio"] = records > 0 ? parse / records : 0;
    korv::AppSettings::instance().reload();
}
BENCHMARK(BM_RecordsFor10000StoredMessages)->Unit(benchmark::kMillisecond);

}  // namespace
