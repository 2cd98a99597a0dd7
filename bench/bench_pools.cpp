// Message and room pools, each measured against a baseline in the same run:
// - loading 100,000 stored messages into the pool versus reading the same
//   rows raw and parsing each row's JSON with QJsonDocument, with the longest
//   time the UI thread's event loop stood still during the load;
// - merging 1,000 messages (a room page of 500 and 500 fetched ones) into a
//   pool of 100,000 versus the same merge into a pool of 1,000 (a merge that
//   copied or scanned the pool would grow a hundredfold);
// - downloading and setting up a structure of 2,000 rooms (merge, chat
//   contexts, re-pointing) versus parsing the same answer with QJsonDocument.
#include <chrono>
#include <ctime>

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTimer>
#include <benchmark/benchmark.h>

#include "common/korv_json.h"
#include "lib_data/korv_sqlite_db.h"
#include "lib_data/sqlite/sqlite_database.h"
#include "library_statusManager/korv_group_provider.h"
#include "library_statusManager/korv_interface_provider.h"
#include "models/chat_message.h"
#include "models/chat_remote.h"
#include "models/group_main.h"
#include "models/korv_chat_data.h"
#include "models/message_pool.h"
#include "models/room_pages.h"
#include "models/room_post_process.h"
#include "models/room_structure.h"
#include "support/task_runner.h"
#include "support/temp_dir.h"
#include "support/test_clock.h"

namespace {

using Clock = std::chrono::steady_clock;
using korv::Json;

double seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

Json serverMessage(qint64 code, int rooms) {
    return Json{{"code", code},
                {"roomcode", std::to_string(code % rooms + 1)},
                {"usercode", std::to_string(code % 300 + 10)},
                {"username", "김선생"},
                {"message", "내일 현장체험학습 준비물 안내드립니다. 도시락과 물을 꼭 챙겨 주세요. #" + std::to_string(code)},
                {"utctime", "2026-03-02 08:15:30"},
                {"insertdate", "2026-03-02T08:15:30.123Z"},
                {"modifydate", "2026-03-02T08:15:30.123Z"},
                {"type", 0}};
}

ChatMessagePtr makeMessage(qint64 code, int rooms) {
    return std::make_shared<ChatMessage>(ChatMessage::fromJson(serverMessage(code, rooms)));
}

double threadCpuNanos() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e9 + static_cast<double>(t.tv_nsec);
}

struct Stall {
    double ms = 0;      // the longest time the UI thread's event loop did not turn
    double busyMs = 0;  // how much of it the UI thread spent running (the rest it waited for a core)
};

// Runs fn and answers its longest stall, from the gaps between the ticks of a
// 1 ms timer on the UI thread.
template <class Fn>
Stall longestStall(Fn fn) {
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0;
    double lastCpu = 0;
    Stall longest;
    const auto note = [&] {
        const qint64 now = clock.nsecsElapsed();
        const double cpu = threadCpuNanos();
        if (static_cast<double>(now - last) / 1e6 > longest.ms) {
            longest = {static_cast<double>(now - last) / 1e6, (cpu - lastCpu) / 1e6};
        }
        last = now;
        lastCpu = cpu;
    };
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(1);
    QObject::connect(&tick, &QTimer::timeout, note);
    tick.start();
    last = clock.nsecsElapsed();
    lastCpu = threadCpuNanos();
    fn();
    note();
    return longest;
}

void signIn() {
    User me;
    me.userCode = QStringLiteral("7");
    me.groupCode = QStringLiteral("100");
    KORV_INTERFACE_PROVIDER::instance().setLoginUserInfo(me);
}

void BM_LoadStoredMessagesIntoPool(benchmark::State& state) {
    constexpr int kRows = 100000;
    korvtest::TestClock clock;  // the re-check scheduled after a load never starts here
    korvtest::TempDir dir;
    KorvDatabaseHelper helper(dir.file("load"));
    auto& provider = KORV_INTERFACE_PROVIDER::instance();
    provider.setDatabaseHelper(&helper);
    signIn();
    {
        QList<ChatMessagePtr> all;
        for (int i = 1; i <= kRows; ++i) all << makeMessage(i, 200);
        korvtest::runTask(recordMessege(all, QStringLiteral("bench")), std::chrono::minutes(5));
    }
    double baseTotal = 0;
    double opsTotal = 0;
    Stall longestUiStall;
    for (auto _ : state) {
        {
            const auto start = Clock::now();
            korv::sqlite::Statement stmt = helper.openDB().prepare("SELECT * FROM korv_messagepool ORDER BY msgcode ASC");
            qsizetype parsed = 0;
            while (stmt.step()) {
                const QJsonDocument doc = QJsonDocument::fromJson(QByteArray(stmt.textView(3).data(),
                                                                             static_cast<qsizetype>(stmt.textView(3).size())));
                parsed += doc.isObject() ? 1 : 0;
            }
            benchmark::DoNotOptimize(parsed);
            baseTotal += seconds(start, Clock::now());
        }
        provider.chatMessagePool().clear();
        const auto start = Clock::now();
        const Stall stall = longestStall([] {
            korvtest::runTask(loadChatMessagesFromLocalDB(0), std::chrono::minutes(5));
        });
        if (stall.ms > longestUiStall.ms) longestUiStall = stall;
        const double elapsed = seconds(start, Clock::now());
        opsTotal += elapsed;
        if (provider.chatMessagePool().size() != kRows) state.SkipWithError("wrong pool size");
        state.SetIterationTime(elapsed);
    }
    provider.chatMessagePool().clear();
    provider.setDatabaseHelper(nullptr);
    const double n = static_cast<double>(state.iterations());
    state.counters["messages"] = kRows;
    state.counters["baseline_ms"] = baseTotal * 1000 / n;
    state.counters["ops_vs_baseline_rate"] = baseTotal / opsTotal;
    state.counters["longest_ui_stall_ms"] = longestUiStall.ms;
    state.counters["longest_ui_stall_busy_ms"] = longestUiStall.busyMs;
}
BENCHMARK(BM_LoadStoredMessagesIntoPool)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// One page of 500 new messages of one room into a pool of poolSize, through
// the room-page path (pool, room list) and the transfer path; table writes
// are left out, so only the merge is measured.
double mergeSeconds(int poolSize) {
    auto& provider = KORV_INTERFACE_PROVIDER::instance();
    MessagePool& pool = provider.chatMessagePool();
    pool.clear();
    QList<ChatMessagePtr> existing;
    for (int i = 1; i <= poolSize; ++i) existing << makeMessage(i * 2, 200);
    pool.replaceAll(existing);
    auto chat = KorvChatData::create({});
    for (const auto& m : existing) {
        if (m->roomcode == QLatin1String("1")) chat->messages << m;
    }
    QList<ChatMessagePtr> page;
    QList<ChatMessagePtr> transfer;
    for (int i = 0; i < 500; ++i) {
        auto m = makeMessage(poolSize + 1 + i * 2, 200);  // odd codes, inside the pooled range
        m->roomcode = QStringLiteral("1");
        page << m;
        transfer << makeMessage(poolSize * 3 + i, 200);
    }
    const auto start = Clock::now();
    korvtest::runTask(saveRoomPage(QStringLiteral("1"), page, &chat->messages, QStringLiteral("bench")));
    messagePoolTransfer(transfer);
    const double elapsed = seconds(start, Clock::now());
    if (pool.size() != poolSize + 1000) return -1;
    return elapsed;
}

void BM_MergePageIntoPool(benchmark::State& state) {
    message_pool_detail::setRecorder([](QList<ChatMessagePtr>, QString, bool) -> QCoro::Task<bool> { co_return true; });
    signIn();
    double smallTotal = 0;
    double bigTotal = 0;
    for (auto _ : state) {
        const double small = mergeSeconds(1000);
        const double big = mergeSeconds(100000);
        if (small < 0 || big < 0) state.SkipWithError("wrong pool size");
        smallTotal += small;
        bigTotal += big;
        state.SetIterationTime(big);
    }
    KORV_INTERFACE_PROVIDER::instance().chatMessagePool().clear();
    message_pool_detail::setRecorder({});
    const double n = static_cast<double>(state.iterations());
    state.counters["small_pool_ms"] = smallTotal * 1000 / n;
    state.counters["per_message_us"] = bigTotal * 1e6 / n / 1000;
    state.counters["big_vs_small_pool_time"] = bigTotal / smallTotal;
}
BENCHMARK(BM_MergePageIntoPool)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

class ScriptedRoomServer : public ChatRemote {
public:
    QCoro::Task<korv::rest::Result<QList<RoomMain>>> getRoom3(QString, std::optional<korv::TimePoint>, bool,
                                                              QString) override {
        QList<RoomMain> rooms;
        const Json list = Json::parse(answer);
        for (const Json& r : list) rooms << RoomMain::fromJson(r);
        co_return korv::rest::Result<QList<RoomMain>>::success(std::move(rooms));
    }
    std::string answer;
};

void BM_RoomStructure2000(benchmark::State& state) {
    constexpr int kRooms = 2000;
    korvtest::TestClock clock;
    korvtest::TempDir dir;
    KorvDatabaseHelper helper(dir.file("rooms"));
    auto& provider = KORV_INTERFACE_PROVIDER::instance();
    provider.setDatabaseHelper(&helper);
    signIn();
    KORV_GROUP_PROVIDER::instance().userGroups() << std::make_shared<GroupMain>(QStringLiteral("100"), QString(), QString(),
                                                                               QStringLiteral("School"));
    Json list = Json::array();
    for (int i = 1; i <= kRooms; ++i) {
        Json members = Json::array();
        for (int m = 0; m < 8; ++m) members.push_back(std::to_string(i + m));
        list.push_back(Json{{"roomcode", std::to_string(i)},
                            {"groupcode", "100"},
                            {"roomtype", i % 3 ? "2" : "1"},
                            {"roomname", "3학년 " + std::to_string(i) + "반 학부모방"},
                            {"private", "0"},
                            {"lastread", std::to_string(i * 10)},
                            {"membercodes", members},
                            {"insertdate", "2026-03-02T08:15:30Z"},
                            {"modifydate", "2026-03-02T08:15:30Z"}});
    }
    ScriptedRoomServer server;
    server.answer = list.dump();
    ChatRemote::setInstance(&server);
    double baseTotal = 0;
    double opsTotal = 0;
    for (auto _ : state) {
        {
            const auto start = Clock::now();
            const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(server.answer));
            benchmark::DoNotOptimize(doc.array().size());
            baseTotal += seconds(start, Clock::now());
        }
        provider.roomStructure().clear();
        provider.publicUserChatData().clear();
        provider.personalUserChatData().clear();
        room_structure_detail::resetForTesting();
        const auto start = Clock::now();
        korvtest::runTask(getRoomStructure(QStringLiteral("7")), std::chrono::minutes(5));
        korvtest::runTask(postProcessRoomStructure(), std::chrono::minutes(5));
        const auto all = provider.getAllChatData();
        const double elapsed = seconds(start, Clock::now());
        if (all.size() != kRooms) state.SkipWithError("wrong context count");
        opsTotal += elapsed;
        state.SetIterationTime(elapsed);
    }
    ChatRemote::setInstance(nullptr);
    provider.setDatabaseHelper(nullptr);
    const double n = static_cast<double>(state.iterations());
    state.counters["rooms"] = kRooms;
    state.counters["baseline_ms"] = baseTotal * 1000 / n;
    state.counters["ops_vs_baseline_time"] = opsTotal / baseTotal;
}
BENCHMARK(BM_RoomStructure2000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
