// One live message into an open room of 50,000 messages, as the user sees it:
// stored in the database, added to the room and the pool, the room screen's
// list controller, row model and bubble list updated, laid out and painted;
// against appending one row to a plain list view of 50,000 text rows, laid
// out and painted the same way, in the same iteration. Both sides paint their
// list's viewport into an image of its own size after the event loop ran.
// "live_message_ms" is the room's main-thread time per message and
// "live_message_vs_plain_append" the room's time over the plain append's.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QListView>
#include <QPainter>
#include <QStandardItemModel>
#include <QTemporaryDir>

#include "lib_data/http_helpers/auth_session_hooks.h"
#include "lib_data/http_helpers/shared_http_transport.h"
#include "lib_data/korv_sqlite_db.h"
#include "library_statusManager/korv_interface_provider.h"
#include "models/chat_message.h"
#include "models/korv_chat_data.h"
#include "models/message_pool.h"
#include "models/room_main.h"
#include "models/room_structure.h"
#include "platform/app_settings.h"
#include "services/chat_room/chat_message_list_controller.h"
#include "services/chat_room/chat_message_list_model.h"
#include "support/loopback_server.h"
#include "support/rest_server.h"
#include "support/task_runner.h"
#include "support/test_certificates.h"
#include "views/chat_room/chat_room_message_list.h"
#include "views/chat_room/korv_chat_interface_v2.h"

using namespace korv;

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

// Lets the event loop run what the change queued (the view's delayed layout
// among it), then paints the viewport.
void settleAndPaint(QAbstractItemView& view, QImage& frame) {
    QCoreApplication::processEvents();
    QPainter painter(&frame);
    view.viewport()->render(&painter);
}

void BM_LiveMessageIntoOpenRoomVsPlainAppend(benchmark::State& state) {
    // Whatever the open room asks the server goes to the loopback server.
    korvtest::trustTestCa();
    korvtest::LoopbackServer server;
    server.start();
    korvtest::RestServer rest(server);
    rest.addToken(QStringLiteral("tok-7"), QStringLiteral("7"));
    AppSettings::instance().setValue(AppSettings::kServerHost, server.host());
    AppSettings::instance().setValue(AppSettings::kRestPort, server.httpsPort());
    SharedHttpTransport::resetForTesting();
    AuthSessionHooks::instance().getValidAccessToken = []() -> QCoro::Task<std::optional<QString>> {
        co_return QStringLiteral("tok-7");
    };

    QTemporaryDir dir;
    auto& session = KORV_INTERFACE_PROVIDER::instance();
    User me;
    me.userCode = QStringLiteral("7");
    me.groupCode = QStringLiteral("100");
    me.userName = QStringLiteral("Me");
    session.setLoginUserInfo(me);
    KorvDatabaseHelper db(dir.path());
    session.setDatabaseHelper(&db);

    auto room = std::make_shared<RoomMain>(RoomMain::fromJson(
        korv::Json{{"roomcode", "R1"}, {"groupcode", "100"}, {"roomtype", "1"}, {"lastread", "0"}}));
    room->roomname = QStringLiteral("bench");
    // Joined before the history starts: every message is the user's to see.
    room->joiningdate = korv::TimePoint{};
    session.roomStructure().public_ << room;
    auto chat = KorvChatData::create({.groupCode = QStringLiteral("100"), .roomInfo = room, .roomType = QStringLiteral("1")});
    session.publicUserChatData() << chat;
    QList<ChatMessagePtr> history;
    for (qint64 code = 1; code <= kRoomSize; ++code) history << liveMessage(code);
    korvtest::runTask(recordMessege(history, QStringLiteral("bench"), true), std::chrono::minutes(5));
    chat->messages = history;
    session.chatMessagePool().replaceAll(history);

    auto screen = std::make_unique<KorvChatInterfaceV2>(KorvChatInterfaceV2State::Config{.chatData = chat});
    screen->resize(480, 800);
    screen->show();
    ChatRoomMessageList* list = screen->messageList();
    ChatMessageListController* controller = nullptr;
    const bool opened = korvtest::waitUntil(
        [&] {
            controller = screen->state().listController();
            return controller && list->rows().rowCount() > 0 && screen->state().entryPositioned();
        },
        std::chrono::seconds(60));
    if (!opened) {
        const std::string why = "the room did not open: controller " + std::to_string(controller != nullptr) + ", rows " +
                                std::to_string(list->rows().rowCount()) + ", positioned " +
                                std::to_string(screen->state().entryPositioned());
        state.SkipWithError(why.c_str());
        return;
    }
    // The entry's own requests and timers settle before anything is measured.
    korvtest::waitUntil([] { return false; }, std::chrono::milliseconds(500));

    QStandardItemModel plain;
    for (int i = 0; i < kRoomSize; ++i) plain.appendRow(new QStandardItem(QStringLiteral("row %1").arg(i)));
    QListView plainView;
    plainView.setUniformItemSizes(true);
    plainView.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    plainView.setModel(&plain);
    plainView.resize(list->size());
    plainView.show();
    plainView.scrollToBottom();
    korvtest::processEvents();

    QImage roomFrame(list->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    QImage plainFrame(plainView.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    qint64 next = kRoomSize + 1;
    double roomTotal = 0, plainTotal = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        auto m = liveMessage(next++);
        korvtest::runTask(recordMessege({m}, QStringLiteral("bench live")));
        chat->messages << m;
        session.chatMessagePool().append(m);
        controller->syncFromDriver();
        settleAndPaint(*list, roomFrame);
        roomTotal += clock.nsecsElapsed() / 1e6;

        clock.restart();
        plain.appendRow(new QStandardItem(m->message()));
        plainView.scrollToBottom();
        settleAndPaint(plainView, plainFrame);
        plainTotal += clock.nsecsElapsed() / 1e6;
    }
    const QString newest = QString::number(next - 1);
    if (list->rows().recordAt(list->rows().rowCount() - 1)->msgcode != newest) {
        state.SkipWithError("the room's list is out of step");
    }
    state.counters["room_messages"] = benchmark::Counter(double(chat->messages.size()));
    state.counters["live_message_ms"] = benchmark::Counter(roomTotal / state.iterations());
    state.counters["plain_append_ms"] = benchmark::Counter(plainTotal / state.iterations());
    state.counters["live_message_vs_plain_append"] = benchmark::Counter(plainTotal > 0 ? roomTotal / plainTotal : 0);

    screen.reset();
    korvtest::processEvents();
    session.chatMessagePool().clear();
    session.publicUserChatData().clear();
    session.roomStructure().clear();
    session.setDatabaseHelper(nullptr);
    session.setLoginUserInfo(User());
    AuthSessionHooks::instance() = {};
    SharedHttpTransport::resetForTesting();
    AppSettings::instance().reload();
}
BENCHMARK(BM_LiveMessageIntoOpenRoomVsPlainAppend)->Unit(benchmark::kMillisecond)->Iterations(50);

}  // namespace
