// A room of many messages walked through on a real window: open, scroll to
// the top of what is loaded and back, jump to an old message from outside
// the room, receive live messages; a screenshot at each step under
// build/<preset>/widget_snapshots/ (run under Xvfb to see the window itself:
// QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1280x1000x24" <binary>).
#include <QAbstractButton>
#include <QScrollBar>

#include "lib_data/box_sync/local_data_epoch.h"
#include "services/chat_room/chat_message_list_controller.h"
#include "support/pools_over_rest_fixture.h"
#include "support/widget_snapshots.h"
#include "views/chat_room/chat_room_message_list.h"
#include "views/chat_room/korv_chat_interface_v2.h"

namespace korvtest {
namespace {

class ChatRoomWalkthroughTest : public ChatPoolOverRestTest {
protected:
    void SetUp() override {
        ChatPoolOverRestTest::SetUp();
        bumpLocalDataEpoch();
        chat = addChat(QStringLiteral("77"), QStringLiteral("1"));
        chat->getRoomInfo()->joiningdate = korv::TimePoint{};
        chat->getRoomInfo()->roomname = QStringLiteral("Grade 5 parents");
        chat->getRoomInfo()->overrideRoomName = QStringLiteral("Grade 5 parents");
        // The jump waits and the highlight run on real time here.
        korv::Clock::setInstance(nullptr);
    }
    void TearDown() override {
        chat->getRoomInfo()->lastRead = QStringLiteral("9223372036854775807");
        ChatPoolOverRestTest::TearDown();
    }
    void add(qint64 code) {
        static const QStringList texts{QStringLiteral("내일 현장체험학습 준비물 안내드립니다."),
                                       QStringLiteral("네 확인했습니다!"),
                                       QStringLiteral("Bus leaves at 8:30 from the main gate."),
                                       QStringLiteral("도시락은 각자 준비해 주세요. 물은 학교에서 나눠 드립니다.")};
        auto m = msg(code, QStringLiteral("77"), code % 4 == 0 ? QStringLiteral("7") : QStringLiteral("8"),
                     texts[code % texts.size()] + QStringLiteral(" #%1").arg(code));
        m->utctime = QStringLiteral("2024-05-01T01:%1:00Z").arg(code % 60, 2, 10, QLatin1Char('0'));
        chat->messages << m;
        pool().append(m);
    }
    void shot(QWidget& w, const char* step) {
        processEvents();
        w.grab().save(widgetSnapshotDir() + QStringLiteral("/chat_room_walkthrough_%1.png").arg(QLatin1String(step)));
    }
    KorvChatDataPtr chat;
};

TEST_F(ChatRoomWalkthroughTest, OpenScrollToTheTopAndBackJumpFarBackAndReceiveLiveMessages) {
    constexpr qint64 kCount = 3000;
    for (qint64 code = 1; code <= kCount; ++code) add(code);
    KorvChatInterfaceV2State::Config config;
    config.chatData = chat;
    KorvChatInterfaceV2 screen(config);
    screen.resize(480, 800);
    screen.show();
    ChatRoomMessageList* list = screen.messageList();
    auto& state = screen.state();
    ASSERT_TRUE(waitUntil([&] { return list->rows().rowCount() == 100 && state.entryPositioned(); }));
    const auto lowestOnScreen = [&] {
        int lowest = INT_MAX;
        for (const auto& p : list->itemPositions()) lowest = std::min(lowest, p.index);
        return lowest;
    };
    ASSERT_TRUE(waitUntil([&] { return lowestOnScreen() == 0; }));
    shot(screen, "1_open");

    // To the top: each arrival at the top loads the next page and keeps the rows in view.
    for (int page = 0; page < 3; ++page) {
        const int before = list->rows().rowCount();
        list->verticalScrollBar()->setValue(0);
        ASSERT_TRUE(waitUntil([&] { return list->rows().rowCount() > before; })) << "page " << page;
    }
    ASSERT_TRUE(waitUntil([&] { return state.awayFromBottom() && screen.jumpButton()->isVisible(); }));
    shot(screen, "2_top");

    // Back to the newest message through the jump button.
    static_cast<QAbstractButton*>(screen.jumpButton())->click();
    ASSERT_TRUE(waitUntil([&] { return lowestOnScreen() == 0 && !state.awayFromBottom(); }));
    shot(screen, "3_back");

    // A jump from outside the room to a message 2,500 back.
    provider().roomJumpHandler(QStringLiteral("77"))(QStringLiteral("500"));
    ASSERT_TRUE(waitUntil([&] { return state.highlightCode() == QStringLiteral("500"); }, std::chrono::seconds(30)));
    bool onScreen = false;
    for (const auto& p : list->itemPositions())
        onScreen |= list->rows().recordAt(list->rows().rowCount() - 1 - p.index)->msgcode == QStringLiteral("500");
    EXPECT_TRUE(onScreen);
    shot(screen, "4_jumped");

    // Live messages while scrolled up: the view stays, the tiny bubble tells.
    const int lowestBefore = lowestOnScreen();
    for (qint64 code = kCount + 1; code <= kCount + 20; ++code) add(code);
    state.listController()->syncFromDriver();
    processEvents();
    EXPECT_EQ(lowestOnScreen(), lowestBefore + 20);
    shot(screen, "5_live_scrolled_up");
    // Back at the bottom, further messages scroll into view.
    static_cast<QAbstractButton*>(screen.jumpButton())->click();
    ASSERT_TRUE(waitUntil([&] { return lowestOnScreen() == 0; }));
    for (qint64 code = kCount + 21; code <= kCount + 25; ++code) add(code);
    state.listController()->syncFromDriver();
    ASSERT_TRUE(waitUntil([&] {
        return list->rows().recordAt(list->rows().rowCount() - 1)->msgcode == QString::number(kCount + 25) &&
               lowestOnScreen() == 0;
    }));
    shot(screen, "6_live_at_bottom");
}

}  // namespace
}  // namespace korvtest
