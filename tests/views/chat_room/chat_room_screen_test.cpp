// The live chat room screen: opening a room from the chat list, the
// registries an open room fills and empties, following the list (older
// pages, the wheel pull, jumps, scrolling to new messages), failed sends and
// their landed copies, task reactions and the notice banner; over a real
// database file and the loopback REST server.
#include <QKeyEvent>
#include <QLabel>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStackedWidget>

#include "common/korv_time_text.h"
#include "lib_data/box_sync/local_data_epoch.h"
#include "lib_data/chat_outbox/chat_outbox_service.h"
#include "lib_data/lib_korv_data_shared_preference.h"
#include "library_communication/chat_screen_triggers.h"
#include "library_communication/korv_communication_service_infomation.h"
#include "library_statusManager/korv_group_provider.h"
#include "models/group_main.h"
#include "services/chat_room/chat_message_list_controller.h"
#include "support/log_capture.h"
#include "support/pools_over_rest_fixture.h"
#include "support/started_task.h"
#include "support/widget_snapshots.h"
#include "utils/chat_list_routes_app.h"
#include "utils/chat_room_routes_app.h"
#include "utils/root_navigator.h"
#include "views/chat_room/chat_interface_factory.h"
#include "views/chat_room/chat_notice_banner_v2.h"
#include "views/chat_room/chat_room_message_list.h"
#include "views/chat_room/korv_chat_interface_v2.h"
#include "views/mobile_main/chat_list/korv_chat_list_view.h"

using korv::Json;
using chat_room_screen::ItemPosition;

namespace korvtest {
namespace {

const QString kRoom = QStringLiteral("55");


// The list as the state sees it: `visible` rows from `lowest` up, each a
// tenth of the viewport; jumps move it at once.
struct ScriptedList : chat_room_screen::RoomListScroller {
    int count = 0, lowest = 0, visible = 10;
    QList<std::pair<int, double>> jumps, animations;
    QList<ItemPosition> itemPositions() const override {
        QList<ItemPosition> out;
        for (int i = lowest; i < std::min(count, lowest + visible); ++i)
            out << ItemPosition{i, double(i - lowest) / visible, double(i - lowest + 1) / visible};
        return out;
    }
    void jumpTo(int index, double alignment) override {
        jumps << std::make_pair(index, alignment);
        lowest = std::max(0, index - int(alignment * visible));
    }
    void animateTo(int index, double alignment, int) override {
        animations << std::make_pair(index, alignment);
        lowest = std::max(0, index - int(alignment * visible));
    }
};

class ChatRoomScreenTest : public ChatPoolOverRestTest {
protected:
    void SetUp() override {
        ChatPoolOverRestTest::SetUp();
        bumpLocalDataEpoch();
        chat = addChat(kRoom, QStringLiteral("1"));
        chat->getRoomInfo()->joiningdate = korv::TimePoint{};
        chat->getRoomInfo()->roomname = QStringLiteral("3-2 Homeroom");
        chat->getRoomInfo()->overrideRoomName = QStringLiteral("3-2 Homeroom");
        chat->getRoomInfo()->private_ = QStringLiteral("0");
    }
    void TearDown() override {
        chat->getRoomInfo()->lastRead = QStringLiteral("9223372036854775807");
        states.clear();
        ChatPoolOverRestTest::TearDown();
    }
    ChatMessagePtr held(qint64 code, const QString& user = QStringLiteral("8"), const QString& text = QStringLiteral("hi")) {
        auto m = msg(code, kRoom, user, text);
        m->utctime = korv::formatUtcText(clock.now() - std::chrono::minutes(5));
        chat->messages << m;
        pool().append(m);
        return m;
    }
    void holdRange(qint64 from, qint64 to) {
        for (qint64 c = from; c <= to; ++c) held(c, c % 3 ? QStringLiteral("8") : QStringLiteral("7"),
                                                 QStringLiteral("message %1").arg(c));
    }
    KorvChatInterfaceV2State& state(ScriptedList* list = nullptr) {
        KorvChatInterfaceV2State::Config config;
        config.chatData = chat;
        states.push_back(std::make_unique<KorvChatInterfaceV2State>(config));
        auto& s = *states.back();
        s.start(nullptr);
        if (list) s.attachList(list);
        return s;
    }
    // A failed bubble of this run, sent a moment ago.
    ChatMessagePtr failedText(const QString& temp, const QString& text) {
        auto m = tempMsg(temp, kRoom);
        m->rawMessage = text;
        m->isFailed = true;
        m->utctime = korv::formatUtcText(clock.now());
        return m;
    }
    // The server's copy of a send, as sync brings it.
    ChatMessagePtr landed(qint64 code, const QString& text, korv::Micros after, std::optional<QString> temp = {}) {
        auto m = held(code, QStringLiteral("7"), text);
        m->utctime = korv::formatUtcText(clock.now() + after);
        m->optimisticTempCode = temp;
        return m;
    }

    KorvChatDataPtr chat;
    std::vector<std::unique_ptr<KorvChatInterfaceV2State>> states;
};

// ---------------------------------------------------------------- opening

TEST_F(ChatRoomScreenTest, TappingARoomInTheChatListOpensItsScreenWhichLeavesTheRegistriesOnClose) {
    holdRange(101, 140);
    held(141, QStringLiteral("8"), QStringLiteral("내일 준비물은 색연필과 가위입니다. 잊지 마세요!"));
    provider().setLoginState(true);
    KORV_GROUP_PROVIDER::instance().setUserGroups(
        {std::make_shared<GroupMain>(QStringLiteral("100"), QString(), QString(), QStringLiteral("Hanbit School"))});
    QStackedWidget stack;
    stack.resize(480, 800);
    RootNavigator navigator(&stack);
    AppChatListRoutes routes(&navigator);
    ChatListRoutesSink::install(&routes);
    chat_room_routes::install(&navigator);
    auto* list = new KorvChatListView(*KORV_GROUP_PROVIDER::instance().userGroups().first(), KORVROOMTYPE::public_, false);
    navigator.push(list);
    stack.show();
    ASSERT_TRUE(waitUntil([&] { return list->roomList()->model()->rowCount() == 1; }));
    list->roomList()->setCurrentIndex(list->roomList()->model()->index(0, 0));
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(list->roomList(), &enter);

    ASSERT_TRUE(waitUntil([&] { return qobject_cast<KorvChatInterfaceV2*>(navigator.currentScreen()) != nullptr; }));
    auto* screen = qobject_cast<KorvChatInterfaceV2*>(navigator.currentScreen());
    ASSERT_TRUE(waitUntil([&] { return screen->messageList()->rows().rowCount() == 41; }));
    // Oldest at the top, the newest at the bottom and on screen.
    EXPECT_EQ(screen->messageList()->rows().recordAt(40)->msgcode, QStringLiteral("141"));
    ASSERT_TRUE(waitUntil([&] {
        for (const auto& p : screen->messageList()->itemPositions())
            if (p.index == 0) return true;
        return false;
    })) << screen->messageList()->verticalScrollBar()->value() << "/" << screen->messageList()->verticalScrollBar()->maximum()
        << " positions " << screen->messageList()->itemPositions().size() << " size " << screen->messageList()->viewport()->height()
        << " visible " << screen->messageList()->isVisible();
    EXPECT_TRUE(provider().isRoomMounted(kRoom));
    EXPECT_TRUE(provider().roomJumpHandler(kRoom));
    // Entry reads the room's own schedules.
    ASSERT_TRUE(waitUntil([&] {
        for (const auto& call : ChatPoolOverRestTest::routes.calls(QStringLiteral("getschedule")))
            if (call.field("origin_code") == Json(55)) return true;
        return false;
    }));
    EXPECT_EQ(ChatMessageListController::current(), screen->state().listController());
    EXPECT_FALSE(screen->jumpButton()->isVisible());
    screen->grab().save(widgetSnapshotDir() + QStringLiteral("/chat_room_opened_from_list.png"));

    // Back closes the screen: the chat list shows again and the room is no longer reachable.
    QPointer<KorvChatInterfaceV2> gone(screen);
    Q_EMIT screen->closeRequested();
    ASSERT_TRUE(waitUntil([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return !gone;
    }));
    EXPECT_FALSE(provider().isRoomMounted(kRoom));
    EXPECT_FALSE(provider().roomJumpHandler(kRoom));
    EXPECT_EQ(ChatMessageListController::current(), nullptr);
    EXPECT_FALSE(KorvChatInterfaceV2State::bgColorRefreshers().contains(kRoom));
    EXPECT_EQ(navigator.currentScreen(), list);

    chat_room_routes::uninstall();
    ChatListRoutesSink::install(nullptr);
    provider().setLoginState(false);
}

TEST_F(ChatRoomScreenTest, TheFactoryBuildsTheLiveScreenOnlyForChatData) {
    EXPECT_EQ(chat_interface_factory::buildChatInterfaceWidget(nullptr, QStringLiteral("k"), KORVROOMTYPE::public_,
                                                               {.initialMessageCode = QStringLiteral("5"), .isNew = true}),
              nullptr);
    std::unique_ptr<QWidget> screen(chat_interface_factory::buildChatInterfaceWidget(
        chat, QString(), KORVROOMTYPE::public_, {.initialSearchKeyword = QStringLiteral("준비물"), .isPrivate = true}));
    auto* live = qobject_cast<KorvChatInterfaceV2*>(screen.get());
    ASSERT_NE(live, nullptr);
    EXPECT_EQ(live->state().config().initialSearchKeyword, QStringLiteral("준비물"));
    EXPECT_TRUE(provider().isRoomMounted(kRoom));
}

TEST_F(ChatRoomScreenTest, ClosingOneOfTwoScreensOfARoomLeavesTheOtherOnesEntries) {
    holdRange(1, 20);
    ScriptedList a, b;
    auto& first = state(&a);
    auto& second = state(&b);
    EXPECT_EQ(ChatMessageListController::current(), second.listController());
    first.dispose();
    EXPECT_TRUE(provider().isRoomMounted(kRoom));
    ASSERT_TRUE(KorvChatInterfaceV2State::bgColorRefreshers().contains(kRoom));
    // The handler left is the second screen's: a jump lands there.
    provider().roomJumpHandler(kRoom)(QStringLiteral("3"));
    EXPECT_EQ(second.jumpSeq(), 1);
    EXPECT_EQ(first.jumpSeq(), 0);
    // Uncovering a screen whose controller is gone does not make it current.
    first.uncovered();
    EXPECT_EQ(ChatMessageListController::current(), second.listController());
    second.dispose();
    EXPECT_FALSE(provider().isRoomMounted(kRoom));
    EXPECT_FALSE(KorvChatInterfaceV2State::bgColorRefreshers().contains(kRoom));
}

// ---------------------------------------------------------------- following the list

TEST_F(ChatRoomScreenTest, OlderPagesStartSeventyRowsBeforeTheEndAndTheJumpButtonFollowsIndexThree) {
    holdRange(1, 300);
    ScriptedList list;
    auto& s = state(&list);
    const int n = int(s.listController()->messages().size());
    ASSERT_EQ(n, 100);
    list.count = n;
    struct Case {
        int highest;
        qint64 windowAfter;
    };
    for (const Case c : {Case{n - 71, 100}, Case{n - 70, 200}}) {
        s._maybeLoadOlder(c.highest);
        EXPECT_EQ(s.listController()->windowLimit(), c.windowAfter) << "highest " << c.highest;
    }
    list.count = int(s.listController()->messages().size());
    list.lowest = 3;
    s._onScroll();
    EXPECT_FALSE(s.awayFromBottom());
    list.lowest = 4;
    s._onScroll();
    EXPECT_TRUE(s.awayFromBottom());
}

TEST_F(ChatRoomScreenTest, TwoWheelUpEventsAtTheNewestMessageStartOneRefreshUnlessTheyLieApart) {
    holdRange(1, 30);
    ScriptedList list;
    list.count = 30;
    auto& s = state(&list);
    // Far apart: the distance decays to 0 after 500 ms.
    s.onListWheel(-30);
    clock.advance(std::chrono::milliseconds(600));
    EXPECT_EQ(s.pullDistance(), 0);
    s.onListWheel(-30);
    EXPECT_FALSE(s.pullRefreshing());
    // A wheel-down event resets the distance.
    s.onListWheel(10);
    EXPECT_EQ(s.pullDistance(), 0);
    // Scrolled away from the newest message: nothing counts.
    list.lowest = 5;
    s.onListWheel(-80);
    EXPECT_EQ(s.pullDistance(), 0);
    list.lowest = 0;
    int pulls = 0;
    QObject::connect(&s, &KorvChatInterfaceV2State::changed, [&] { pulls += s.pullRefreshing() ? 1 : 0; });
    s.onListWheel(-30);
    EXPECT_EQ(pulls, 0);
    s.onListWheel(-30);
    EXPECT_EQ(pulls, 1);
    EXPECT_EQ(s.pullDistance(), 0);
    ASSERT_TRUE(waitUntil([&] { return !s.pullRefreshing(); }));
}

TEST_F(ChatRoomScreenTest, JumpsHighlightATargetOnScreenAtOnceReachFarOnesByAJumpAndGiveWayToANewerJump) {
    holdRange(1, 100);
    ScriptedList list;
    list.count = 100;
    auto& s = state(&list);

    // On screen (index 2 = code 98): highlighted without moving.
    runTask(s._scrollToMessage(QStringLiteral("98")));
    EXPECT_EQ(s.highlightCode(), QStringLiteral("98"));
    EXPECT_TRUE(list.jumps.isEmpty() && list.animations.isEmpty());
    clock.advance(std::chrono::milliseconds(700));
    EXPECT_FALSE(s.highlightCode());

    // 80 rows away: an immediate jump, 30 % up; then highlighted after the 420 ms wait.
    auto far = started(s._scrollToMessage(QStringLiteral("20")));
    ASSERT_EQ(list.jumps.size(), 1);
    EXPECT_EQ(list.jumps.first(), std::make_pair(80, 0.3));
    clock.advance(std::chrono::milliseconds(420));
    ASSERT_TRUE(waitUntil([&] { return far->isCompleted(); }));
    EXPECT_EQ(s.highlightCode(), QStringLiteral("20"));

    // 10 rows away from the view: animated.
    list.lowest = 0;
    auto near = started(s._scrollToMessage(QStringLiteral("85")));
    ASSERT_EQ(list.animations.size(), 1);
    EXPECT_EQ(list.animations.first().first, 15);
    // A newer jump takes over: the first one ends without a highlight.
    auto newer = started(s._scrollToMessage(QStringLiteral("99")));
    clock.advance(std::chrono::milliseconds(420));
    ASSERT_TRUE(waitUntil([&] { return near->isCompleted() && newer->isCompleted(); }));
    EXPECT_EQ(s.highlightCode(), QStringLiteral("99"));
    EXPECT_EQ(s.jumpSeq(), 4);
}

TEST_F(ChatRoomScreenTest, NewMessagesScrollToTheBottomOnlyAfterEntryAndWhileTheUserIsThere) {
    holdRange(1, 20);
    ScriptedList list;
    list.count = 20;
    auto& s = state(&list);
    ASSERT_TRUE(waitUntil([&] { return s.entryPositioned(); }));
    const auto arrive = [&](qint64 code) {
        held(code);
        list.count += 1;
        s.listController()->syncFromDriver();
        processEvents();
    };
    arrive(21);
    ASSERT_EQ(list.animations.size(), 1);
    EXPECT_EQ(list.animations.last(), std::make_pair(0, 0.0));
    // An edit of the newest message (same code, other text) scrolls like a new one.
    chat->messages.last()->rawMessage = QStringLiteral("edited");
    s.listController()->syncFromDriver();
    processEvents();
    EXPECT_EQ(list.animations.size(), 2);
    // Scrolled up: the list rebuilds but stays.
    list.lowest = 6;
    s._onScroll();
    arrive(22);
    EXPECT_EQ(list.animations.size(), 2);
    // The tiny bubble shows the newcomer and goes after 4 s.
    if (s.listController()->tinyBubble()) {
        clock.advance(std::chrono::seconds(4));
        EXPECT_FALSE(s.listController()->tinyBubble());
    }
}

// ---------------------------------------------------------------- failed sends

TEST_F(ChatRoomScreenTest, AFailedSendIsMatchedToItsCopyByTheEchoedTemporaryCodeAndByTextOnlyAsAFallback) {
    ScriptedList list;
    auto& s = state(&list);
    using std::chrono::seconds;
    struct Case {
        const char* what;
        std::function<void()> setUp;
        bool wide;
        bool expected;
    };
    const QString temp = QStringLiteral("temporary_code_1700000000");
    qint64 code = 500;
    const std::vector<Case> cases{
        {"copy echoing the code, text changed by the server", [&] { landed(++code, QStringLiteral("hello!"), seconds(3), temp); }, false, true},
        {"same text echoing another send: sent twice on purpose", [&] { landed(++code, QStringLiteral("hello"), seconds(0), QStringLiteral("temporary_code_1")); }, true, false},
        {"same text without an echo, inside the narrow window", [&] { landed(++code, QStringLiteral(" hello "), seconds(0)); }, false, true},
        {"same text 2 s before: outside the narrow window", [&] { landed(++code, QStringLiteral("hello"), -seconds(2)); }, false, false},
        {"same text 60 s before: inside the wide window", [&] { landed(++code, QStringLiteral("hello"), -seconds(60)); }, true, true},
        {"same text 61 s before: outside the wide window", [&] { landed(++code, QStringLiteral("hello"), -seconds(61)); }, true, false},
        {"same text 601 s after", [&] { landed(++code, QStringLiteral("hello"), seconds(601)); }, true, false},
    };
    for (const Case& c : cases) {
        chat->messages.clear();
        pool().clear();
        c.setUp();
        EXPECT_EQ(s._alreadyOnServer(*failedText(temp, QStringLiteral("hello")), c.wide), c.expected) << c.what;
    }
    // A message of blanks never counts as landed.
    chat->messages.clear();
    pool().clear();
    landed(++code, QStringLiteral("   "), seconds(0));
    EXPECT_FALSE(s._alreadyOnServer(*failedText(temp, QStringLiteral("   ")), true));
}

TEST_F(ChatRoomScreenTest, UnsentSendsComeBackAsFailedBubblesUnlessTheirCopyLanded) {
    auto& outbox = ChatOutboxService::instance();
    const auto failedEntry = [&](const QString& temp, const QString& text) {
        ChatOutboxPayload payload;
        payload.message = text;
        const QString key = run(outbox.registerSend(QStringLiteral("100"), payload, kRoom, temp, QStringLiteral("7")));
        run(outbox.markPermanentlyFailed(key, QStringLiteral("timeout")));
    };
    failedEntry(QStringLiteral("temporary_code_1"), QStringLiteral("never arrived"));
    failedEntry(QStringLiteral("temporary_code_2"), QStringLiteral("arrived after all"));
    landed(900, QStringLiteral("arrived after all"), std::chrono::seconds(20));

    ScriptedList list;
    auto& s = state(&list);
    ASSERT_TRUE(waitUntil([&] { return s.restoredFailedCodes().contains(QStringLiteral("temporary_code_1")); }));
    EXPECT_FALSE(s.restoredFailedCodes().contains(QStringLiteral("temporary_code_2")));
    ASSERT_TRUE(waitUntil([&] {
        return run(outbox.listUnsentForRoom(QStringLiteral("7"), kRoom)).size() == 1;
    }));
    QStringList shown;
    for (const auto& m : s.listController()->messages()) shown << m->msgcode;
    EXPECT_TRUE(shown.contains(QStringLiteral("temporary_code_1")));
    EXPECT_FALSE(shown.contains(QStringLiteral("temporary_code_2")));

    // Its copy lands later (echoing the temporary code): the next sweep withdraws it.
    landed(901, QStringLiteral("never arrived, edited"), std::chrono::seconds(5), QStringLiteral("temporary_code_1"));
    s.listController()->syncFromDriver();
    ASSERT_TRUE(waitUntil([&] { return s.restoredFailedCodes().isEmpty(); }));
    ASSERT_TRUE(waitUntil([&] { return run(outbox.listUnsentForRoom(QStringLiteral("7"), kRoom)).isEmpty(); }));
}

TEST_F(ChatRoomScreenTest, ARetryRunsOnceAtATimeRefusesDeletesMeanwhileAndSkipsTheSendWhenTheCopyLanded) {
    ScriptedList list;
    auto& s = state(&list);
    // An attachment message: its retry waits on the attachment hooks.
    auto photo = failedText(QStringLiteral("temporary_code_8"), QString());
    photo->msgAttachmentImages << Json{{"file", "/tmp/p.jpg"}};
    s.listController()->addOptimistic(photo);
    auto answer = korv::Completer<bool>::create();
    int hookCalls = 0;
    s.retryAttachment = [&](ChatMessagePtr) -> QCoro::Task<bool> {
        ++hookCalls;
        co_return co_await answer->wait();
    };
    LogCapture logs;
    auto retry = started(s._onRetryMessage(photo));
    auto again = started(s._onRetryMessage(photo));
    EXPECT_TRUE(again->isCompleted());
    EXPECT_EQ(hookCalls, 1);
    s._onDeleteFailedMessage(photo);
    EXPECT_EQ(logs.count(QStringLiteral("[CIF_V2] 재전송 진행 중 — 삭제 무시: temporary_code_8")), 1);
    // Files that could not be sent again: the bubble stays, and may be retried later.
    answer->complete(false);
    ASSERT_TRUE(waitUntil([&] { return retry->isCompleted(); }));
    EXPECT_TRUE(s.retryingCodes().isEmpty());
    EXPECT_TRUE(codesOf(s.listController()->messages()).contains(QStringLiteral("temporary_code_8")));

    // A text whose copy (naming its temporary code) is in the room: removed, nothing sent.
    auto text = failedText(QStringLiteral("temporary_code_7"), QStringLiteral("see you"));
    s.listController()->addOptimistic(text);
    landed(777, QStringLiteral("see you"), std::chrono::seconds(1), QStringLiteral("temporary_code_7"));
    auto textRetry = started(s._onRetryMessage(text));
    ASSERT_TRUE(waitUntil([&] { return textRetry->isCompleted(); }));
    EXPECT_EQ(routes.count(QStringLiteral("setchatonly")), 0);
    EXPECT_FALSE(codesOf(s.listController()->messages()).contains(QStringLiteral("temporary_code_7")));
}

// ---------------------------------------------------------------- reactions

TEST_F(ChatRoomScreenTest, MentionsNeedTheNameFollowedByABlankOrTheEnd) {
    auto me = provider().loginUserInfo();
    me.userName = QStringLiteral("Mina");
    provider().setLoginUserInfo(me);
    ScriptedList list;
    auto& s = state(&list);
    struct Case {
        const char* text;
        bool mentions;
    };
    for (const Case c : {Case{"@Mina hello", true}, Case{"hello @Mina", true}, Case{"@Mina\nline", true},
                         Case{"@Minako hi", false}, Case{"@mina hi", false}, Case{"Mina hi", false}}) {
        auto m = msg(1, kRoom, QStringLiteral("8"), QString::fromUtf8(c.text));
        EXPECT_EQ(s._isMessageMentioningMe(*m), c.mentions) << c.text;
    }
}

TEST_F(ChatRoomScreenTest, TaskSignalsReachTheOpenRoomEvenWhenAnotherListenerEmptiedTheSlot) {
    ScriptedList list;
    auto& s = state(&list);
    int refreshes = 0;
    s.noticeBannerRefresh = [&] { ++refreshes; };
    auto& link = KORV_SOCKETSERVICE_PROVIDER::instance();
    // Another screen empties the single slot first, as the chat list does.
    QObject other;
    QObject::connect(&link, &KORV_SOCKETSERVICE_PROVIDER::changed, &other,
                     [&] { link.shouldExecFunction_Task_Trigger.clear(); });
    link.shouldExecFunction_Task_Trigger = QStringLiteral("TASK_NOTICE_REGSTRATION");
    link.notifyListeners();
    ASSERT_TRUE(waitUntil([&] { return refreshes == 1; }));
    // A room-information task redraws only the room it names.
    QSignalSpy redraws(&s, &KorvChatInterfaceV2State::changed);
    s._onTaskSocket(QStringLiteral("TASK_UPDATE_ROOMINFO"), QStringLiteral("99"));
    EXPECT_EQ(redraws.count(), 0);
    s._onTaskSocket(QStringLiteral("TASK_UPDATE_ROOMINFO"), kRoom);
    EXPECT_EQ(redraws.count(), 1);
}

TEST_F(ChatRoomScreenTest, TheRoomColourFollowsTheSettingsPageAndOnlyOnALightPalette) {
    ScriptedList list;
    auto& s = state(&list);
    chat_room_screen::RoomPalette light{false, QColor(Qt::white), QColor(Qt::white), QColor(0xF0, 0xF0, 0xF0)};
    chat_room_screen::RoomPalette dark{true, QColor(Qt::black), QColor(Qt::black), QColor(0x20, 0x20, 0x20)};
    setKorvPreferInt(QStringLiteral("ROOM_BG_COLOR_SELECTION"), QStringLiteral("100"), kRoom, 0);
    KorvChatInterfaceV2State::bgColorRefreshers().value(kRoom)();
    EXPECT_EQ(s._effectiveScaffoldBg(light).rgba(), 0xFFC9D8EAu);
    EXPECT_EQ(s._effectiveChromeBg(light).rgba(), 0xFFC9D8EAu);
    EXPECT_EQ(s._effectiveComposerBg(light), light.surface);
    EXPECT_EQ(s._effectiveNoticeBg(light).rgba(), 0xFFC9D8EAu);
    setKorvPreferInt(QStringLiteral("ROOM_BG_COLOR_SELECTION"), QStringLiteral("100"), kRoom, 3);
    KorvChatInterfaceV2State::bgColorRefreshers().value(kRoom)();
    // Half of 0xFFCCCDD0 and 0xFFFCFCFE, rounded.
    EXPECT_EQ(s._effectiveComposerBg(light).rgba(), 0xFFE4E5E7u);
    EXPECT_EQ(s._effectiveScaffoldBg(dark), dark.scaffoldBg);
    EXPECT_EQ(s._effectiveComposerBg(dark), dark.surface);
}

// ---------------------------------------------------------------- notice banner

TEST_F(ChatRoomScreenTest, TheBannerShowsTheEarliestActiveNoticeUntilTheUserSwitchesItOff) {
    held(10, QStringLiteral("8"), QStringLiteral("first notice"));
    held(11, QStringLiteral("8"), QStringLiteral("second notice"));
    const Json a1{{"articlecode", "A1"}, {"msgcode", "10"}, {"usercode", "8"}, {"state", "Y"}, {"modifydate", "2024-05-02 10:00:00"}};
    const Json a2{{"articlecode", "A2"}, {"msgcode", "11"}, {"usercode", "8"}, {"state", "Y"},
                  {"modifydate", "2024-05-01 10:00:00"}, {"override", "override text"}};
    // A notice whose message is not loaded is left out.
    const Json a3{{"articlecode", "A3"}, {"msgcode", "9"}, {"usercode", "8"}, {"state", "Y"}, {"modifydate", "2024-04-01 10:00:00"}};
    routes.setJson(QStringLiteral("getarticles"), Json{{"roomcode", "55"}, {"articles", Json::array({a1, a2, a3})}});
    ChatNoticeBannerV2 banner(chat, false);
    runTask(banner.refresh());
    ASSERT_TRUE(banner.notice());
    EXPECT_EQ(banner.notice()->articleCode, QStringLiteral("A2"));
    EXPECT_EQ(banner.notice()->description, QStringLiteral("override text"));
    EXPECT_EQ(banner.notices().size(), 2);
    EXPECT_TRUE(banner.card() != nullptr);
    // A new notice was stored as the one the flags belong to.
    EXPECT_EQ(getKorvPreferString(QStringLiteral("notice_articlecode"), QStringLiteral("100"), kRoom), QStringLiteral("A2"));
    // Folded: the screen offers the unfold toggle; switched off: nothing at all.
    banner.setFolded(true);
    EXPECT_TRUE(banner.canUnfold());
    banner.expandNotice();
    EXPECT_FALSE(banner.noticeFolded());
    banner.doNotOpenAgain();
    EXPECT_FALSE(banner.noticeEnabled());
    EXPECT_FALSE(banner.canUnfold());
    EXPECT_FALSE(getKorvPreferBool(QStringLiteral("notice_enabled"), QStringLiteral("100"), kRoom, true));
}

}  // namespace
}  // namespace korvtest
