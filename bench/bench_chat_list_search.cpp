// The chat tab's search over 2,000 rooms by a typed Korean query (a word and
// initial consonants, which look at the rooms' computed titles), against a plain substring scan of the same titles
// measured in the same run. Reported: baseline_over_ours (the scan's time
// divided by the search's).
#include <chrono>

#include <benchmark/benchmark.h>

#include <QStringList>

#include "common/korv_json.h"
#include "models/korv_chat_data.h"
#include "models/room_main.h"
#include "views/mobile_main/chat_list/chat_list_rooms.h"

namespace {

QList<KorvChatDataPtr> chatListRooms(int count) {
    const QStringList first{QStringLiteral("한빛"), QStringLiteral("다온"), QStringLiteral("새솔"), QStringLiteral("푸른")};
    const QStringList second{QStringLiteral("수학 동아리"), QStringLiteral("학부모회"), QStringLiteral("독서 모임"),
                             QStringLiteral("3학년 1반"), QStringLiteral("축구부")};
    QList<KorvChatDataPtr> rooms;
    for (int i = 0; i < count; ++i) {
        const QString name = first.at(i % first.size()) + QLatin1Char(' ') + second.at((i / first.size()) % second.size()) +
                             QLatin1Char(' ') + QString::number(i);
        auto room = std::make_shared<RoomMain>(RoomMain::fromJson(korv::Json{{"roomcode", std::to_string(1000 + i)},
                                                                             {"groupcode", "100"},
                                                                             {"roomtype", "2"},
                                                                             {"roomname", name.toStdString()}}));
        room->overrideRoomName = name;
        rooms << KorvChatData::create({.groupCode = room->groupcode, .roomInfo = room, .roomType = room->roomtype});
    }
    return rooms;
}

template <class F>
double chatListMillis(int runs, F&& f) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < runs; ++i) f();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() / runs;
}

}  // namespace

static void BM_ChatListSearchOf2000Rooms(benchmark::State& state) {
    const QList<KorvChatDataPtr> rooms = chatListRooms(2000);
    QStringList titles;
    for (const auto& chat : rooms) titles << chat->getRoomInfo()->roomname;
    // A word, then initials (matched against each remaining room's computed title).
    const QString query = QStringLiteral("수학 ㄷㅇ");
    const QString plain = QStringLiteral("수학");
    for (auto _ : state) benchmark::DoNotOptimize(chat_list_rooms::search(rooms, query));
    constexpr int kRuns = 20;
    const double oursMs = chatListMillis(kRuns, [&] { benchmark::DoNotOptimize(chat_list_rooms::search(rooms, query)); });
    const double baselineMs = chatListMillis(kRuns, [&] {
        int hits = 0;
        for (const QString& t : titles) hits += t.contains(plain) ? 1 : 0;
        benchmark::DoNotOptimize(hits);
    });
    state.counters["rooms"] = double(rooms.size());
    state.counters["found"] = double(chat_list_rooms::search(rooms, query).size());
    state.counters["ours_ms"] = oursMs;
    state.counters["substring_ms"] = baselineMs;
    state.counters["baseline_over_ours"] = baselineMs / oursMs;
}
BENCHMARK(BM_ChatListSearchOf2000Rooms)->Unit(benchmark::kMillisecond);
