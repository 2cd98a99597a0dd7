// The box message bubble from records: what it shows in each state, its
// server lookups and back-off, the gauge rules and what a tap opens.
#include <gtest/gtest.h>

#include <QPainter>
#include <QWidget>

#include "lib_data/localization/korv_localization.h"
#include "library_statusManager/korv_interface_provider.h"
#include "library_widgets/bubbles/box/box_bubble.h"
#include "library_widgets/bubbles/box/box_bubble_state.h"
#include "library_widgets/bubbles/bubble_factory.h"
#include "library_widgets/bubbles/bubble_list_model.h"
#include "library_widgets/bubbles/bubble_list_view.h"
#include "models/user.h"
#include "library_widgets/bubbles/box_pool_sink.h"
#include "platform/async.h"
#include "support/scripted_dialogs.h"
#include "support/task_runner.h"
#include "support/test_clock.h"

using namespace bubbles;
using namespace bubbles::box;
using Outcome = BoxLookupAnswer::Outcome;

namespace {

const QString kMe = QStringLiteral("u_me");

// The box data layer as the bubble sees it: pools of copies, scripted
// lookups held until the test answers them, and a record of every open.
struct FakeBoxSink : bubbletest::PoolBoxSink {
    QStringList roomTypes;
    std::vector<std::shared_ptr<korv::Completer<BoxLookupAnswer>>> fetches;
    QList<bool> fetchBackground;
    BoxLookupAnswer guardAnswer;
    bool guardThrows = false;
    bool windowFlag = false;
    bool windowTakes = false;
    QList<BoxOpenRequest> windowRequests, viewRequests;
    QList<BoxResponseFacts> fetchedResponses;
    int resets = 0;

    void addToPool(const BoxFacts& box) override { pool << box; }
    void addResponsesToPool(const QList<BoxResponseFacts>& list) override { responses << list; }
    QStringList receiverRoomTypes(const BoxFacts&) override { return roomTypes; }
    QCoro::Task<BoxLookupAnswer> fetchBox(QString, QString, QString, bool background) override {
        fetchBackground << background;
        auto pending = korv::Completer<BoxLookupAnswer>::create();
        fetches.push_back(pending);
        const BoxLookupAnswer answer = co_await pending->wait();
        co_return answer;
    }
    QCoro::Task<BoxLookupAnswer> lookupBeforeOpen(QString, QString, QString) override {
        if (guardThrows) throw std::runtime_error("connection reset");
        co_return guardAnswer;
    }
    // The box's own responses unless the test scripted others (a copy: co_return moves from an lvalue).
    QCoro::Task<QList<BoxResponseFacts>> refreshResponses(BoxFacts box, QString, std::chrono::seconds, bool) override {
        QList<BoxResponseFacts> answer = fetchedResponses.isEmpty() ? box.responseList : fetchedResponses;
        co_return answer;
    }
    QCoro::Task<QList<BoxResponseFacts>> fetchResponses(BoxFacts box, QString) override {
        QList<BoxResponseFacts> answer = fetchedResponses.isEmpty() ? box.responseList : fetchedResponses;
        co_return answer;
    }
    bool allowBoxWorkspace(QWidget*, const BoxFacts&) override { return true; }
    bool canOpenInGroupWindow() override { return windowFlag; }
    QCoro::Task<bool> openInGroupWindow(QWidget*, BoxOpenRequest request) override {
        windowRequests << request;
        co_return windowTakes;
    }
    QCoro::Task<bool> openBoxView(QWidget*, BoxOpenRequest request) override {
        viewRequests << request;
        co_return false;
    }
    void resetBoxInteraction() override { ++resets; }

    void answerLast(Outcome outcome, std::optional<BoxFacts> box = std::nullopt) {
        fetches.back()->complete(BoxLookupAnswer{outcome, std::move(box)});
    }
};

struct BoxBubbleTest : ::testing::Test {
    korvtest::TestClock clock;
    FakeBoxSink sink;
    std::shared_ptr<korvtest::ScriptedDialogs> dialogs = korvtest::ScriptedDialogs::install();
    QWidget host;
    User savedLogin;

    void SetUp() override {
        BoxBubbleSink::install(&sink);
        savedLogin = KORV_INTERFACE_PROVIDER::instance().loginUserInfo();
        User me = savedLogin;
        me.userCode = kMe;
        KORV_INTERFACE_PROVIDER::instance().setLoginUserInfo(me);
    }
    void TearDown() override {
        clearBoxBubbleStates();
        KORV_INTERFACE_PROVIDER::instance().setLoginUserInfo(savedLogin);
        BoxBubbleSink::install(nullptr);
        korvtest::ScriptedDialogs::uninstall();
    }

    static ChatBubbleData message(const QString& boxcode, const QString& sender = QStringLiteral("u_other")) {
        ChatBubbleData d;
        d.msgcode = QStringLiteral("m_") + boxcode;
        d.roomcode = QStringLiteral("r1");
        d.usercode = sender;
        d.userName = QStringLiteral("Ms. Kim");
        d.type = MessageType::boxMessage;
        d.msgVersion = 1;
        d.isMine = sender == kMe;
        d.box = BoxMessageData{boxcode, QStringLiteral("box")};
        d.timeLabel = QStringLiteral("9:05 AM");
        return d;
    }
    static BoxFacts box(const QString& code, const QString& type, const QString& owner = QStringLiteral("u_other")) {
        BoxFacts b;
        b.boxcode = code;
        b.groupcode = QStringLiteral("g1");
        b.usercode = owner;
        b.type = type;
        b.title = QStringLiteral("Field trip consent");
        b.status = QStringLiteral("WORKING");
        return b;
    }
    static BoxResponseFacts response(const QString& box, const QString& user, const QString& code,
                                     const QString& status = QStringLiteral("READ")) {
        BoxResponseFacts r;
        r.boxcode = box;
        r.usercode = user;
        r.rescode = code;
        r.status = status;
        return r;
    }
};

TEST_F(BoxBubbleTest, EmptyAnswerTurnsTheIndicatorIntoThePlaceholderWithoutAnotherLookup) {
    BoxBubbleState& state = boxBubbleStateFor(message(QStringLiteral("b1")));
    EXPECT_EQ(state.shown(), BoxBubbleState::Shown::loading);
    ASSERT_EQ(sink.fetches.size(), 1u);
    EXPECT_EQ(sink.fetchBackground, QList<bool>{true});
    sink.answerLast(Outcome::gone);
    EXPECT_EQ(state.shown(), BoxBubbleState::Shown::gone);
    clock.advance(std::chrono::minutes(10));
    state.beforeDraw();
    korvtest::processEvents();
    EXPECT_EQ(sink.fetches.size(), 1u);

    // The placeholder reads the label; without a box reference, the text.
    const BubbleBlock row = boxMessageRow(message(QStringLiteral("b1")), BubbleContext{});
    EXPECT_GT(row.size.height(), 40);
    ChatBubbleData plain = message(QString());
    plain.box.reset();
    EXPECT_EQ(BoxBubbleState(plain).shown(), BoxBubbleState::Shown::noReference);
    EXPECT_EQ(sink.fetches.size(), 1u);
}

TEST_F(BoxBubbleTest, UnansweredLookupsRetryAtDrawingAfterTheBackOffAndATapRetriesAtOnce) {
    EXPECT_EQ(BoxBubbleState::refetchDelay(1), std::chrono::seconds(15));
    EXPECT_EQ(BoxBubbleState::refetchDelay(2), std::chrono::seconds(30));
    EXPECT_EQ(BoxBubbleState::refetchDelay(3), std::chrono::seconds(60));
    EXPECT_EQ(BoxBubbleState::refetchDelay(4), std::chrono::seconds(120));
    EXPECT_EQ(BoxBubbleState::refetchDelay(9), std::chrono::seconds(120));

    BoxBubbleState state(message(QStringLiteral("b2")));
    sink.answerLast(Outcome::noAnswer);
    EXPECT_EQ(state.shown(), BoxBubbleState::Shown::failed);
    for (const int seconds : {15, 30, 60, 120, 120}) {
        const size_t before = sink.fetches.size();
        clock.advance(std::chrono::seconds(seconds - 1));
        state.beforeDraw();
        korvtest::processEvents();
        EXPECT_EQ(sink.fetches.size(), before) << seconds;
        clock.advance(std::chrono::seconds(1));
        state.beforeDraw();
        ASSERT_TRUE(korvtest::waitUntil([&] { return sink.fetches.size() == before + 1; })) << seconds;
        EXPECT_TRUE(sink.fetchBackground.last());
        sink.answerLast(Outcome::noAnswer);
    }
    // A tap looks up in the foreground now; its failure waits 15 s again.
    state.retryNow();
    EXPECT_FALSE(sink.fetchBackground.last());
    sink.answerLast(Outcome::noAnswer);
    EXPECT_EQ(state.failCount(), 1);
    const size_t before = sink.fetches.size();
    clock.advance(std::chrono::seconds(15));
    state.beforeDraw();
    ASSERT_TRUE(korvtest::waitUntil([&] { return sink.fetches.size() == before + 1; }));
    // A live answer shows the card and pools the box.
    sink.answerLast(Outcome::live, box(QStringLiteral("b2"), QStringLiteral("BOXMESSAGE")));
    EXPECT_EQ(state.shown(), BoxBubbleState::Shown::sentCard);
    EXPECT_EQ(sink.pool.size(), 1);
}

TEST_F(BoxBubbleTest, AFormFromAnotherUserShowsTheSentCardWithoutGaugeAndOpensTheCheckView) {
    sink.pool << box(QStringLiteral("b3"), QStringLiteral("FORM_BOXMESSAGE"));
    sink.responses << response(QStringLiteral("b3"), kMe, QStringLiteral("11"), QStringLiteral("DONE"));
    BoxBubbleState state(message(QStringLiteral("b3")));
    EXPECT_EQ(state.shown(), BoxBubbleState::Shown::sentCard);
    EXPECT_FALSE(state.response().has_value());
    EXPECT_FALSE(state.gauge().has_value());
    korvtest::runTask(state.openFromCard(&host));
    ASSERT_EQ(sink.viewRequests.size(), 1);
    EXPECT_EQ(sink.viewRequests[0].mode, ChatBoxOpenMode::check);
    EXPECT_FALSE(state.opening());
}

TEST_F(BoxBubbleTest, AReceivedBoxWithMyResponseOpensTheAnsweringViewOrTheBoxWindow) {
    sink.pool << box(QStringLiteral("b4"), QStringLiteral("RCV_BOXMESSAGE"));
    sink.responses << response(QStringLiteral("b4"), kMe, QStringLiteral("30"), QStringLiteral("DONE"))
                   << response(QStringLiteral("b4"), kMe, QStringLiteral("21"))
                   << response(QStringLiteral("b4"), kMe, QStringLiteral("temporary_5"));
    BoxBubbleState state(message(QStringLiteral("b4")));
    EXPECT_EQ(state.shown(), BoxBubbleState::Shown::receivedCard);
    ASSERT_TRUE(state.response());
    EXPECT_EQ(state.response()->rescode, QStringLiteral("21"));  // the first not done

    korvtest::runTask(state.openFromCard(&host));
    ASSERT_EQ(sink.viewRequests.size(), 1);
    EXPECT_EQ(sink.viewRequests[0].mode, ChatBoxOpenMode::response);
    EXPECT_EQ(sink.viewRequests[0].response->rescode, QStringLiteral("21"));

    sink.windowFlag = true;
    sink.windowTakes = true;
    korvtest::runTask(state.openFromCard(&host));
    ASSERT_EQ(sink.windowRequests.size(), 1);
    EXPECT_EQ(sink.windowRequests[0].mode, ChatBoxOpenMode::response);
    EXPECT_EQ(sink.viewRequests.size(), 1);  // the window took it

    // A box with an approval line always opens the check view.
    BoxFacts approval = box(QStringLiteral("b5"), QStringLiteral("RCV_BOXMESSAGE"));
    approval.hasApproval = true;
    sink.pool << approval;
    sink.responses << response(QStringLiteral("b5"), kMe, QStringLiteral("40"));
    BoxBubbleState approved(message(QStringLiteral("b5")));
    sink.windowTakes = false;
    korvtest::runTask(approved.openFromCard(&host));
    EXPECT_EQ(sink.windowRequests.last().mode, ChatBoxOpenMode::check);
    EXPECT_EQ(sink.viewRequests.last().mode, ChatBoxOpenMode::check);  // not handled: opened in place
}

TEST_F(BoxBubbleTest, TheGaugeShowsOnlyForAnOpenSentBoxWithResponses) {
    struct Case {
        const char* name;
        std::function<void(BoxFacts&)> change;
        bool gauge;
    };
    const QList<BoxResponseFacts> two{response(QStringLiteral("g"), QStringLiteral("a"), QStringLiteral("1"), QStringLiteral("DONE")),
                                      response(QStringLiteral("g"), QStringLiteral("b"), QStringLiteral("2"), QStringLiteral("UNREAD"))};
    const std::vector<Case> cases{
        {"open", [](BoxFacts&) {}, true},
        {"form", [](BoxFacts& b) { b.type = QStringLiteral("FORM_BOXMESSAGE"); }, false},
        {"status DONE", [](BoxFacts& b) { b.status = QStringLiteral("DONE"); }, false},
        {"status CLOSED", [](BoxFacts& b) { b.status = QStringLiteral("CLOSED"); }, false},
        {"status LOCKED", [](BoxFacts& b) { b.status = QStringLiteral("LOCKED"); }, false},
        {"status HIDDEN", [](BoxFacts& b) { b.status = QStringLiteral("HIDDEN"); }, false},
        {"no responses", [](BoxFacts& b) { b.responseList.clear(); }, false},
        {"all done",
         [](BoxFacts& b) {
             for (auto& r : b.responseList) r.status = QStringLiteral("DONE");
         },
         false},
        {"approval finished",
         [](BoxFacts& b) {
             b.hasApproval = true;
             b.approvalInfo = BoxApprovalFacts{};
             b.approvalInfo->approval_status = QStringLiteral("APPROVED");
         },
         false},
        {"approval working, status DONE ignored",
         [](BoxFacts& b) {
             b.hasApproval = true;
             b.approvalInfo = BoxApprovalFacts{};
             b.approvalInfo->approval_status = QStringLiteral("WORKING");
             b.status = QStringLiteral("DONE");
         },
         true},
    };
    int n = 0;
    for (const Case& c : cases) {
        BoxFacts b = box(QStringLiteral("g%1").arg(++n), QStringLiteral("BOXMESSAGE"), kMe);
        b.contents = korv::Json::array({korv::Json{{"bnecessity", true}}});
        b.receiverUserCodes = {QStringLiteral("a"), QStringLiteral("b")};
        b.responseList = two;
        for (auto& r : b.responseList) r.boxcode = b.boxcode;
        c.change(b);
        sink.pool << b;
        BoxBubbleState state(message(b.boxcode, kMe));
        EXPECT_EQ(state.gauge().has_value(), c.gauge) << c.name;
    }
}

TEST_F(BoxBubbleTest, APooledBoxMarkedDeletedTurnsIntoThePlaceholderAtTheNextDrawing) {
    sink.pool << box(QStringLiteral("b6"), QStringLiteral("BOXMESSAGE"));
    BoxBubbleState state(message(QStringLiteral("b6")));
    EXPECT_EQ(state.shown(), BoxBubbleState::Shown::sentCard);
    sink.pool[0].del_yn = QStringLiteral("Y");
    EXPECT_TRUE(state.beforeDraw());
    EXPECT_EQ(state.shown(), BoxBubbleState::Shown::gone);
    sink.pool[0].del_yn = QStringLiteral("N");  // a live copy arrives: adopted again
    EXPECT_TRUE(state.beforeDraw());
    EXPECT_EQ(state.shown(), BoxBubbleState::Shown::sentCard);
}

TEST_F(BoxBubbleTest, TheDeletedGuardAlertsAndOpensNothingWhileAnUnreachableServerLetsTheBoxOpen) {
    sink.pool << box(QStringLiteral("b7"), QStringLiteral("BOXMESSAGE"));
    BoxBubbleState state(message(QStringLiteral("b7")));
    sink.guardAnswer = BoxLookupAnswer{Outcome::gone, std::nullopt};
    auto pending = korv::startDetached([](BoxBubbleState* s, QWidget* h) -> QCoro::Task<int> {
        co_await s->openFromCard(h);
        co_return 0;
    }(&state, &host));
    ASSERT_TRUE(korvtest::waitUntil([&] { return !dialogs->shown.empty(); }));
    EXPECT_EQ(dialogs->shown[0]->request.title, korv_localization::getLocalizedLabel(QStringLiteral("notification")));
    EXPECT_EQ(dialogs->shown[0]->request.text,
              korv_localization::getLocalizedLabel(QStringLiteral("box_deleted_open_blocked")));
    dialogs->shown[0]->press(0);
    ASSERT_TRUE(korvtest::waitUntil([&] { return pending->isCompleted(); }));
    EXPECT_TRUE(sink.viewRequests.isEmpty());
    // The verdict holds although the pool still has the box as live.
    state.beforeDraw();
    EXPECT_EQ(state.shown(), BoxBubbleState::Shown::gone);

    sink.pool << box(QStringLiteral("b8"), QStringLiteral("BOXMESSAGE"));
    for (const bool throws : {false, true}) {
        BoxBubbleState reachable(message(QStringLiteral("b8")));
        sink.guardAnswer = BoxLookupAnswer{};
        sink.guardThrows = throws;
        const int before = int(sink.viewRequests.size());
        korvtest::runTask(reachable.openFromCard(&host));
        EXPECT_EQ(sink.viewRequests.size(), before + 1) << throws;
    }
}

TEST_F(BoxBubbleTest, TabsComeFromRoomTypesOrFromResponsesOnceTheyArrive) {
    BoxFacts rooms = box(QStringLiteral("t1"), QStringLiteral("BOXMESSAGE"), kMe);
    sink.pool << rooms;
    sink.roomTypes = {QStringLiteral("2")};
    BoxBubbleState onlyPersonal(message(QStringLiteral("t1"), kMe));
    EXPECT_EQ(onlyPersonal.tabs(), QStringList{korv_localization::getLocalizedLabel(QStringLiteral("personal_chatlist"))});
    EXPECT_TRUE(onlyPersonal.isPublisher());

    sink.roomTypes.clear();
    sink.pool << box(QStringLiteral("t2"), QStringLiteral("BOXMESSAGE"));
    sink.fetchedResponses = {response(QStringLiteral("t2"), QStringLiteral("a"), QStringLiteral("5"))};
    BoxBubbleState fromResponses(message(QStringLiteral("t2")));
    ASSERT_TRUE(korvtest::waitUntil([&] { return !fromResponses.tabs().isEmpty(); }));
    EXPECT_EQ(fromResponses.tabs(), QStringList{korv_localization::getLocalizedLabel(QStringLiteral("friend"))});
    EXPECT_EQ(fromResponses.box()->receiverUserCodes, QStringList{QStringLiteral("a")});
}

TEST_F(BoxBubbleTest, TheBubbleNormalisesItsOwnCopyNeverThePooledRecord) {
    sink.pool << box(QStringLiteral("n1"), QStringLiteral("SURVEY_FORM"));
    BoxBubbleState state(message(QStringLiteral("n1")));
    ASSERT_TRUE(state.box());
    EXPECT_EQ(state.box()->type, QStringLiteral("FORM_BOXMESSAGE"));
    EXPECT_EQ(sink.pool[0].type, QStringLiteral("SURVEY_FORM"));
    EXPECT_EQ(BoxBubbleState::normalisedType(QStringLiteral("NOTICE")), QStringLiteral("BOXMESSAGE"));
    EXPECT_EQ(BoxBubbleState::normalisedType(QStringLiteral("RCV_BOXMESSAGE")), QStringLiteral("RCV_BOXMESSAGE"));
}

TEST_F(BoxBubbleTest, TheListKeepsRepaintingWhileALookupRunsAndStopsOnceTheCardIsThere) {
    BubbleListModel model;
    model.setRecords({std::make_shared<const ChatBubbleData>(message(QStringLiteral("a1")))});
    BubbleListView view;
    view.setBubbleModel(&model);
    view.resize(420, 300);
    view.setAttribute(Qt::WA_DontShowOnScreen);
    view.show();
    view.grab();
    EXPECT_EQ(boxBubbleStateFor(message(QStringLiteral("a1"))).shown(), BoxBubbleState::Shown::loading);
    EXPECT_TRUE(view.isAnimating());
    sink.answerLast(Outcome::live, box(QStringLiteral("a1"), QStringLiteral("BOXMESSAGE")));
    view.bubbleDelegate()->invalidateAll();
    view.viewport()->update();
    EXPECT_TRUE(korvtest::waitUntil([&] { return !view.isAnimating(); }));
}

TEST_F(BoxBubbleTest, RowsPlaceMineRightAndOthersBesideTheirAvatarAndAGoneStateDropsLateAnswers) {
    sink.pool << box(QStringLiteral("p1"), QStringLiteral("BOXMESSAGE"), kMe);
    BubbleContext ctx;
    ctx.availableWidth = 420;
    ChatBubbleData own = message(QStringLiteral("p1"), kMe);
    own.previousTime = own.time;  // no date divider above
    const BubbleBlock mine = buildBubbleRow(own, ctx);
    double right = 0;
    for (const auto& piece : mine.pieces) right = std::max(right, piece.rect.right());
    EXPECT_NEAR(right, 420 - 16, 1);

    ChatBubbleData other = message(QStringLiteral("p2"));
    const BubbleBlock loading = boxMessageRow(other, ctx);
    // Name line, then the 100-high indicator indented past the avatar.
    EXPECT_GE(loading.size.height(), 100 + 10);
    bool indented = false;
    for (const auto& piece : loading.pieces)
        if (piece.rect.height() == 100) indented = piece.rect.left() == 8 + kContentIndent;
    EXPECT_TRUE(indented);

    // The list dropped the bubble while its lookup ran: the answer changes nothing.
    clearBoxBubbleStates();
    sink.answerLast(Outcome::live, box(QStringLiteral("p2"), QStringLiteral("BOXMESSAGE")));
    EXPECT_EQ(sink.pool.size(), 1);
}

}  // namespace
