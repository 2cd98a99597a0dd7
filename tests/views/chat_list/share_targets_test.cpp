// The share target screen and its two pages: targets of one page only, one
// person ticked in two groups is one target, a box message keeps to the
// current group, the rooms page's order, search and all/release, and no tick
// left behind in the app-wide model.
#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QLineEdit>

#include "library_statusManager/korv_group_provider.h"
#include "library_statusManager/korv_interface_provider.h"
#include "library_widgets/navigation/korv_navigation_bar.h"
#include "models/korv_list_card_model.h"
#include "models/room_main.h"
#include "support/chat_pool_fixture.h"
#include "support/task_runner.h"
#include "support/widget_snapshots.h"
#include "views/mobile_main/chat_list/share_targets.h"

namespace {

class ShareTargetsTest : public korvtest::ChatPoolTest {
protected:
    void SetUp() override {
        ChatPoolTest::SetUp();
        addGroup(QStringLiteral("100"));
        addGroup(QStringLiteral("200"));
        addPoolUser(QStringLiteral("100"), QStringLiteral("7"), QStringLiteral("Me"), QStringLiteral("1"));
        addPoolUser(QStringLiteral("200"), QStringLiteral("7"), QStringLiteral("Me"), QStringLiteral("1"));
        addPoolUser(QStringLiteral("100"), QStringLiteral("11"), QStringLiteral("Dana"));
        addPoolUser(QStringLiteral("200"), QStringLiteral("11"), QStringLiteral("Dana"));
        addPoolUser(QStringLiteral("200"), QStringLiteral("21"), QStringLiteral("Far"));
        named(addChat(QStringLiteral("501")), "Science club", 3);
        named(addChat(QStringLiteral("502")), "과학 동아리", 5);
        named(addChat(QStringLiteral("503")), "Quiet room", 0);
        named(addChat(QStringLiteral("601"), QStringLiteral("2"), QStringLiteral("200")), "Other school", 1);
    }
    void TearDown() override {
        provider().leaveAnchoredRoom(this);
        provider().leaveRoomPresence(this);
        ChatPoolTest::TearDown();
    }
    // A room with a display name and that many messages, later rooms newer.
    void named(const KorvChatDataPtr& chat, const char* name, int messages) {
        const RoomMainPtr room = chat->getRoomInfo();
        // Project rooms are titled by their name.
        room->private_ = QStringLiteral("4");
        room->roomname = QString::fromUtf8(name);
        room->displayRoomName = room->roomname;
        for (int i = 0; i < messages; ++i) {
            auto m = msg(1000 + stamp, room->roomcode);
            m->insertDate = korv::TimePoint(std::chrono::seconds(1'700'000'000 + stamp++));
            chat->messages << m;
        }
    }
    static QStringList keys(const QList<ShareTargetEntry>& entries) {
        QStringList out;
        for (const auto& e : entries) out << e.key;
        return out;
    }
    std::unique_ptr<KorvReceiveSharingIntentView> openScreen(std::shared_ptr<ChatMessage> message = nullptr) {
        auto view = std::make_unique<KorvReceiveSharingIntentView>(message != nullptr, message, model);
        QObject::connect(view.get(), &KorvReceiveSharingIntentView::finished,
                         [this](std::optional<KorvReceiveSharingIntentView::Result> r) {
                             results << r;
                         });
        view->resize(420, 700);
        view->show();
        EXPECT_TRUE(korvtest::waitUntil([&] { return !view->currentPicker()->wholeList().isEmpty(); }));
        return view;
    }
    int stamp = 0;
    KorvListCardModel model;
    QList<std::optional<KorvReceiveSharingIntentView::Result>> results;
};

TEST_F(ShareTargetsTest, OnePageOfTargetsAndOnePersonPerTicksAcrossGroups) {
    auto view = openScreen();
    auto* friends = view->currentPicker();
    // Oneself first, then the people of both groups, once per group.
    EXPECT_EQ(keys(friends->wholeList()).first(), QStringLiteral("100_7"));
    EXPECT_TRUE(keys(friends->wholeList()).contains(QStringLiteral("200_21")));
    EXPECT_TRUE(view->completionDisabled());
    friends->toggle(QStringLiteral("100_11"));
    friends->toggle(QStringLiteral("200_11"));
    EXPECT_FALSE(view->completionDisabled());
    EXPECT_EQ(view->tickedCount(), 2);
    ASSERT_EQ(view->selectedUsers().size(), 1) << "the same person in two groups is one target";
    EXPECT_EQ(view->selectedUsers().first()->groupCode, QStringLiteral("100"));

    // Turning to the rooms and back leaves nothing ticked.
    view->setPage(1);
    ASSERT_TRUE(korvtest::waitUntil([&] { return !view->currentPicker()->wholeList().isEmpty(); }));
    EXPECT_EQ(view->tickedCount(), 0);
    EXPECT_TRUE(view->completionDisabled());
    EXPECT_TRUE(view->selectedUsers().isEmpty());
    view->currentPicker()->toggle(QStringLiteral("100_501"));
    view->setPage(0);
    ASSERT_TRUE(korvtest::waitUntil([&] { return !view->currentPicker()->wholeList().isEmpty(); }));
    EXPECT_FALSE(model.getCheckState(QStringLiteral("100_501")));
    EXPECT_FALSE(model.getCheckState(QStringLiteral("100_11")));
    EXPECT_TRUE(view->currentPicker()->searchField()->text().isEmpty());
    EXPECT_TRUE(view->selectedRooms().isEmpty());

    view->currentPicker()->toggle(QStringLiteral("200_21"));
    view->complete();
    ASSERT_EQ(results.size(), 1);
    ASSERT_TRUE(results.first());
    ASSERT_EQ(results.first()->users.size(), 1);
    EXPECT_EQ(results.first()->users.first()->userCode, QStringLiteral("21"));
    EXPECT_TRUE(results.first()->chatdrivers.isEmpty());
}

TEST_F(ShareTargetsTest, ClosingGivesEmptyListsAndEscapeNoResult) {
    auto view = openScreen();
    view->currentPicker()->toggle(QStringLiteral("100_11"));
    view->closeThroughBar();
    ASSERT_EQ(results.size(), 1);
    ASSERT_TRUE(results.first());
    EXPECT_TRUE(results.first()->users.isEmpty());
    EXPECT_TRUE(results.first()->chatdrivers.isEmpty());
    EXPECT_FALSE(results.first()->exturn);
    auto other = openScreen();
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(other.get(), &escape);
    ASSERT_EQ(results.size(), 2);
    EXPECT_FALSE(results.last());
}

TEST_F(ShareTargetsTest, ABoxMessageKeepsToTheCurrentGroup) {
    // Even the room the user works in, when it lies in another group.
    provider().enterRoomPresence(QStringLiteral("200"), QStringLiteral("601"), this);
    auto box = msg(900, QStringLiteral("501"));
    box->boxcode = QString();  // present, even empty
    auto view = openScreen(box);
    EXPECT_TRUE(view->isOnlyCurrentGroup());
    for (const QString& key : keys(view->currentPicker()->wholeList()))
        EXPECT_TRUE(key.startsWith(QStringLiteral("100_"))) << key.toStdString();
    view->setPage(1);
    ASSERT_TRUE(korvtest::waitUntil([&] { return !view->currentPicker()->wholeList().isEmpty(); }));
    for (const QString& key : keys(view->currentPicker()->wholeList()))
        EXPECT_TRUE(key.startsWith(QStringLiteral("100_"))) << key.toStdString();
}

TEST_F(ShareTargetsTest, RoomsNewestFirstTheWorkedInRoomOnTopAndSearch) {
    provider().enterRoomPresence(QStringLiteral("100"), QStringLiteral("503"), this);
    auto forwarded = msg(901, QStringLiteral("501"));
    auto view = openScreen(forwarded);
    view->setPage(1);
    auto* rooms = view->currentPicker();
    ASSERT_TRUE(korvtest::waitUntil([&] { return !rooms->wholeList().isEmpty(); }));
    // The anchored room first (without messages), then by newest message;
    // rooms without messages after the rest.
    EXPECT_EQ(keys(rooms->shownList()), (QStringList{"100_503", "200_601", "100_502", "100_501"}));
    auto* marked = rooms->findChild<QWidget*>(QStringLiteral("shareCard_100_503"));
    ASSERT_TRUE(marked);

    rooms->searchField()->setText(QStringLiteral("science CLUB"));
    rooms->refilter();
    EXPECT_EQ(keys(rooms->shownList()), QStringList{"100_501"});
    rooms->searchField()->setText(QStringLiteral("ㄱㅎ"));
    rooms->refilter();
    EXPECT_EQ(keys(rooms->shownList()), QStringList{"100_502"});

    // "all" ticks only the rooms shown; "release" unticks them.
    rooms->toggleAll();
    EXPECT_TRUE(model.getCheckState(QStringLiteral("100_502")));
    EXPECT_FALSE(model.getCheckState(QStringLiteral("100_501")));
    ASSERT_EQ(view->selectedRooms().size(), 1);
    rooms->toggleAll();
    EXPECT_FALSE(model.getCheckState(QStringLiteral("100_502")));
    EXPECT_TRUE(view->selectedRooms().isEmpty());

    rooms->toggle(QStringLiteral("100_502"));
    view.reset();
    EXPECT_FALSE(model.getCheckState(QStringLiteral("100_502"))) << "no tick outlives the screen";
}

TEST_F(ShareTargetsTest, TheSourcePairRoomIsNotOffered) {
    auto pair = addChat(QStringLiteral("550"));
    pair->getRoomInfo()->private_ = QStringLiteral("2");
    auto view = openScreen(msg(902, QStringLiteral("550")));
    view->setPage(1);
    ASSERT_TRUE(korvtest::waitUntil([&] { return !view->currentPicker()->wholeList().isEmpty(); }));
    EXPECT_FALSE(keys(view->currentPicker()->wholeList()).contains(QStringLiteral("100_550")));
}

TEST_F(ShareTargetsTest, Snapshot) {
    korvtest::snapshotInBothThemes(QStringLiteral("share_targets"), [&]() -> QWidget* {
        auto view = openScreen();
        view->currentPicker()->toggle(QStringLiteral("100_11"));
        auto* card = view->findChild<QWidget*>(QStringLiteral("shareCard_100_11"));
        auto* bar = view->findChild<lib_korv_ui::KorvNavigationBar*>();
        EXPECT_TRUE(korvtest::waitUntil([&] {
            auto* complete = bar->findChild<QWidget*>(QStringLiteral("complete"));
            return card && card->isVisible() && complete && complete->isVisible();
        }));
        return view.release();
    });
}

}  // namespace
