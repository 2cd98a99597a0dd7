// One live message into an open room of 50,000 messages: stored in the
// database, added to the room and the pool, the visible list rebuilt and the
// row model updated; against appending one row to a plain QStandardItemModel
// in the same iteration. The counter "live_message_vs_plain_append" is the
// room's time over the plain append's.
#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QStandardItemModel>
#include <QTemporaryDir>

#include "lib_data/korv_sqlite_db.h"
#include "library_statusManager/korv_interface_provider.h"
#include "models/chat_message.h"
#include "models/korv_chat_data.h"
#include "models/message_pool.h"
#include "models/room_main.h"
#include "models/room_structure.h"
#include "services/chat_room/chat_message_list_controller.h"
#include "services/chat_room/chat_message_list_model.h"
#include "support/task_runner.h"

namespace {

constexpr int kRoomSize = 50000;

ChatMessagePtr liveMessage(qint64 code) {
    korv::Json map = {{"code", code},
                      {"roomcode", "R1"},
                      {"usercode", code % 3 == 0 ? "7" : "8"},
                      {"message", "내일 준비물 챙겨 오세요 " + std::to_string(code)},
                      {"utctime", "2024-05-01T01:02:03Z"},
                      {"insertdate", "2024-05-01T01:02:03Z"}};
    return std::make_shared<ChatMessage>(ChatMessage::fromJson(map));
}

void BM_LiveMessageIntoOpenRoomVsPlainAppend(benchmark::State& state) {
    QTemporaryDir dir;
    auto& session = KORV_INTERFACE_PROVIDER::instance();
    User me;
    me.userCode = QStringLiteral("7");
    me.groupCode = QStringLiteral("100");
    session.setLoginUserInfo(me);
    KorvDatabaseHelper db(dir.path());
    session.setDatabaseHelper(&db);

    auto room = std::make_shared<RoomMain>(RoomMain::fromJson(
        korv::Json{{"roomcode", "R1"}, {"groupcode", "100"}, {"roomtype", "1"}, {"lastread", "0"}}));
    session.roomStructure().public_ << room;
    auto chat = KorvChatData::create({.groupCode = QStringLiteral("100"), .roomInfo = room, .roomType = QStringLiteral("1")});
    QList<ChatMessagePtr> history;
    for (qint64 code = 1; code <= kRoomSize; ++code) history << liveMessage(code);
    korvtest::runTask(recordMessege(history, QStringLiteral("bench"), true), std::chrono::minutes(5));
    chat->messages = history;
    session.chatMessagePool().replaceAll(history);

    ChatMessageListController controller(chat, false);
    controller.syncFromDriver();
    ChatMessageListModel model(&controller);
    model.setOnScreenRows(0, 20);

    QStandardItemModel plain;
    for (int i = 0; i < kRoomSize; ++i) plain.appendRow(new QStandardItem(QStringLiteral("row %1").arg(i)));

    qint64 next = kRoomSize + 1;
    double roomTotal = 0, plainTotal = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        auto m = liveMessage(next++);
        korvtest::runTask(recordMessege({m}, QStringLiteral("bench live")));
        chat->messages << m;
        session.chatMessagePool().append(m);
        controller.syncFromDriver();
        roomTotal += clock.nsecsElapsed() / 1e6;

        clock.restart();
        plain.appendRow(new QStandardItem(m->message()));
        plainTotal += clock.nsecsElapsed() / 1e6;
    }
    if (model.rowCount() != controller.messages().size()) state.SkipWithError("model out of step");
    state.counters["live_message_ms"] = benchmark::Counter(roomTotal / state.iterations());
    state.counters["plain_append_ms"] = benchmark::Counter(plainTotal / state.iterations());
    state.counters["live_message_vs_plain_append"] = benchmark::Counter(plainTotal > 0 ? roomTotal / plainTotal : 0);

    session.chatMessagePool().clear();
    session.roomStructure().clear();
    session.setDatabaseHelper(nullptr);
}
BENCHMARK(BM_LiveMessageIntoOpenRoomVsPlainAppend)->Unit(benchmark::kMillisecond)->Iterations(50);

}  // namespace
