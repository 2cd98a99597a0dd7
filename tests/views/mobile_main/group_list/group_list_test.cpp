// The group list on real widgets offscreen, over a session with a real
// database and preferences: what it lists and in which order, grid and list
// modes, the persisted section states, the 300 ms throttle with its one
// trailing rebuild on the test clock, entering a group under the latch, and a
// refresh whose fetch fails. The list is also rendered to PNG files.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QToolButton>

#include "lib_data/lib_korv_data_shared_preference.h"
#include "library_communication/korv_communication_service_infomation.h"
#include "library_statusManager/korv_group_provider.h"
#include "library_widgets/group_card/korv_group_card_widget2.h"
#include "support/pools_over_rest_fixture.h"
#include "support/task_runner.h"
#include "support/test_clock.h"
#include "support/widget_snapshots.h"
#include "services/calls/telecom_bridge_service.h"
#include "views/mobile_main/group_list/group_section_header.h"
#include "views/mobile_main/group_list/korv_group_list_view.h"

namespace {

using korv::Json;

class GroupList : public korvtest::ChatPoolOverRestTest {
protected:
    void SetUp() override {
        ChatPoolOverRestTest::SetUp();
        // Signed in, at the group list, no group entered.
        signInOverRest(routes, QStringLiteral("7"), QStringLiteral("0"));
        provider().setLoginState(true);
        provider().setAppLaunchProcessing(false, QStringLiteral("test"));
        provider().setLoginProcess(false, QStringLiteral("test"));
        provider().setBackgroundSyncInProgress(false);
        link().presenceSignal = Json{{"groupcode", "grouplist"}, {"roomcode", ""}};
    }
    void TearDown() override {
        provider().setBackgroundSyncInProgress(false);
        provider().setLoginState(false);
        provider().groupMaxMsgCodes.clear();
        link().presenceSignal = Json();
        ChatPoolOverRestTest::TearDown();
    }
    static KORV_SOCKETSERVICE_PROVIDER& link() { return KORV_SOCKETSERVICE_PROVIDER::instance(); }
    static QStringList codes(const QList<GroupMain>& groups) {
        QStringList out;
        for (const auto& g : groups) out << g.groupCode;
        return out;
    }
    static void signIn(const QString& user, const QString& group, const QString&) {
        korvtest::SessionTest::signIn(user, group, QStringLiteral("1"));
    }
    // Gives the group a held room whose newest message has that code.
    static void newestMessage(const QString& group, const QString& room, qint64 code) {
        addChat(room, QStringLiteral("1"), group)->messages << msg(code, room);
    }

    // The user's record in a group, as the member route answers it.
    static Json meIn(const char* group) {
        return Json::array({Json{{"usercode", "7"}, {"groupcode", group}, {"username", "Me"}, {"usertype", "1"}}});
    }
};

TEST_F(GroupList, GroupsAreOrderedByTheirNewestMessageWithTheAddCardLastAndTheGuideFollowsTheUser) {
    addGroup(QStringLiteral("A"));
    addGroup(QStringLiteral("B"));
    addGroup(QStringLiteral("C"));
    addGroup(QStringLiteral("0"));
    newestMessage(QStringLiteral("A"), QStringLiteral("ra"), 120);
    newestMessage(QStringLiteral("B"), QStringLiteral("rb"), 97);
    addChat(QStringLiteral("rb2"), QStringLiteral("1"), QStringLiteral("B"))->messages << tempMsg(QStringLiteral("x9"), QStringLiteral("rb2"));
    provider().groupMaxMsgCodes.insert(QStringLiteral("C"), 130);

    KorvGroupListView view;
    view.resize(420, 900);
    view.rebuild();
    ASSERT_FALSE(view.showsSplash());
    const auto& content = *view.state().content();
    // Group "0" is neither shown nor counted; a code that is not a number counts 0.
    EXPECT_EQ(codes(content.groups), (QStringList{"C", "A", "B", "add_group"}));
    EXPECT_EQ(content.guide, group_list::Guide::none);
    auto* header = view.listContent()->findChild<GroupSectionHeader*>(QStringLiteral("groupsSection"));
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->findChild<QLabel*>(QStringLiteral("sectionCount"))->text(), QStringLiteral("3"));
    // No interest groups: no interest header.
    EXPECT_EQ(view.listContent()->findChild<GroupSectionHeader*>(QStringLiteral("interestSection")), nullptr);

    struct Case {
        const char* name;
        bool withGroups;
        QString userCode;
        group_list::Guide guide;
    };
    const Case cases[] = {
        {"no groups: the welcome guide", false, QStringLiteral("7"), group_list::Guide::welcome},
        {"nobody signed in: the register guide", true, QStringLiteral("0"), group_list::Guide::registerAccount},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.withGroups) KORV_GROUP_PROVIDER::instance().userGroups().clear();
        signIn(c.userCode, QStringLiteral("0"), QStringLiteral("1"));
        KorvGroupListView fresh;
        fresh.resize(420, 900);
        fresh.rebuild();
        ASSERT_TRUE(fresh.state().content());
        EXPECT_EQ(fresh.state().content()->guide, c.guide);
        EXPECT_EQ(fresh.state().content()->groups.last().groupCode, QStringLiteral("add_group"));
    }
}

TEST_F(GroupList, GridShowsTheAddCardLastListModeShowsRowsWithoutItAndTheModeIsNotKept) {
    addGroup(QStringLiteral("A"));
    addGroup(QStringLiteral("B"));
    KorvGroupListView view;
    view.resize(420, 900);
    view.rebuild();
    QList<lib_korv_ui::KorvGroupCardWidget2*> cards =
        view.listContent()->findChildren<lib_korv_ui::KorvGroupCardWidget2*>();
    ASSERT_EQ(cards.size(), 3);
    EXPECT_TRUE(view.listContent()->findChild<QWidget*>(QStringLiteral("GRP_add_group")));

    auto* header = view.listContent()->findChild<GroupSectionHeader*>(QStringLiteral("groupsSection"));
    header->modeButton()->click();
    view.rebuild();
    EXPECT_TRUE(view.state().isGroupListMode());
    EXPECT_TRUE(view.listContent()->findChildren<lib_korv_ui::KorvGroupCardWidget2*>().isEmpty());
    EXPECT_TRUE(view.listContent()->findChild<QWidget*>(QStringLiteral("ROW_A")));
    EXPECT_TRUE(view.listContent()->findChild<QWidget*>(QStringLiteral("ROW_B")));
    EXPECT_FALSE(view.listContent()->findChild<QWidget*>(QStringLiteral("ROW_add_group")));

    // A new screen starts in grid mode again.
    KorvGroupListView again;
    EXPECT_FALSE(again.state().isGroupListMode());
}

TEST_F(GroupList, SectionStatesArePersistedPerToggleAndReadBackByTheNextScreen) {
    addGroup(QStringLiteral("A"));
    {
        KorvGroupListView view;
        view.resize(420, 900);
        view.rebuild();
        ASSERT_TRUE(view.state().sectionStatesLoaded());
        EXPECT_TRUE(view.state().isGroupExpanded());
        view.listContent()->findChild<GroupSectionHeader*>(QStringLiteral("groupsSection"))->foldButton()->click();
        EXPECT_FALSE(view.state().isGroupExpanded());
        view.rebuild();
        EXPECT_FALSE(view.listContent()->findChild<QWidget*>(QStringLiteral("groupsBody")));
        view.state().toggleInterestGroupExpanded();
    }
    ASSERT_TRUE(korvtest::waitUntil([] {
        return !getKorvPreferBool(QStringLiteral("group_expanded"), QStringLiteral("0"), QStringLiteral("0"), true) &&
               !getKorvPreferBool(QStringLiteral("interest_group_expanded"), QStringLiteral("0"), QStringLiteral("0"),
                                  true);
    }));
    KorvGroupListView next;
    EXPECT_FALSE(next.state().isGroupExpanded());
    EXPECT_FALSE(next.state().isInterestGroupExpanded());

    // Preferences not loaded: a toggle holds in memory only, the defaults stay
    // after the retries.
    provider().setPreferenceStore(nullptr);
    KorvGroupListView unloaded;
    EXPECT_TRUE(unloaded.state().isGroupExpanded());
    unloaded.state().toggleGroupExpanded();
    EXPECT_FALSE(unloaded.state().isGroupExpanded());
    clock.advance(std::chrono::seconds(4));
    EXPECT_FALSE(unloaded.state().sectionStatesLoaded());
    openPreferences();
    EXPECT_FALSE(getKorvPreferBool(QStringLiteral("group_expanded"), QStringLiteral("0"), QStringLiteral("0"), true));
}

TEST_F(GroupList, DuringBackgroundSyncRebuildsAreThrottledWithOneTrailingRebuildAndAnEpochForcesOne) {
    addGroup(QStringLiteral("A"));
    KorvGroupListViewState state;
    state.setScreenWidth(420);
    ASSERT_TRUE(state.build());
    ASSERT_EQ(state.rebuildCount(), 1);
    provider().setBackgroundSyncInProgress(true);
    int redraws = 0;
    QObject::connect(&state, &KorvGroupListViewState::redrawRequested, [&] { ++redraws; });

    clock.advance(std::chrono::milliseconds(100));
    state.build();
    clock.advance(std::chrono::milliseconds(100));
    state.build();
    EXPECT_EQ(state.rebuildCount(), 1);
    EXPECT_TRUE(state.hasTrailingRefresh());
    EXPECT_EQ(clock.pendingTimers(), 1u);
    // The trailing timer falls due at 300 ms and asks for one redraw, which rebuilds.
    clock.advance(std::chrono::milliseconds(99));
    EXPECT_EQ(redraws, 0);
    clock.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(redraws, 1);
    state.build();
    EXPECT_EQ(state.rebuildCount(), 2);
    EXPECT_FALSE(state.hasTrailingRefresh());

    // 50 ms later an epoch change rebuilds at once.
    clock.advance(std::chrono::milliseconds(50));
    provider().bumpBackgroundSyncEpoch(QStringLiteral("rooms"));
    state.onBackgroundSyncEpoch();
    state.build();
    EXPECT_EQ(state.rebuildCount(), 3);

    // With the gate open but a group as the location, notifications do not
    // rebuild; a changed width does, inside the throttle window too.
    state.onSplashTapped();
    signIn(QStringLiteral("7"), QStringLiteral("A"), QStringLiteral("1"));
    clock.advance(std::chrono::milliseconds(400));
    link().presenceSignal["groupcode"] = "A";
    state.build();
    EXPECT_EQ(state.rebuildCount(), 3);
    link().presenceSignal["groupcode"] = "A";
    state.setScreenWidth(700);
    state.build();
    EXPECT_EQ(state.rebuildCount(), 4);
}

TEST_F(GroupList, EnteringTakesTheProvidersRecordUnderTheLatchAndComingBackRestoresTheNoGroupRecord) {
    auto held = addGroup(QStringLiteral("A"));
    addGroup(QStringLiteral("B"));
    // The user's record of the group is not pooled: it is fetched, slowly.
    korvtest::Response slow = korvtest::Response::json(meIn("A"));
    slow.delayBeforeHead = std::chrono::milliseconds(300);
    routes.enqueue(QStringLiteral("getuserbygroupcode"), slow);
    KorvGroupListViewState state;
    QStringList homes;
    QObject::connect(&state, &KorvGroupListViewState::groupHomeRequested, [&](bool withKey) {
        homes << state.requestedGroup().groupCode + QLatin1Char('/') + state.requestedGroup().groupName +
                     QLatin1Char('/') + QString::number(withKey);
    });

    // The list's copy is stale; the provider's record is what is entered.
    GroupMain stale = *held;
    stale.groupName = QStringLiteral("old name");
    state.startTimer();
    bool firstDone = false;
    korv::runDetached(
        [](KorvGroupListViewState* s, GroupMain g, bool* done) -> QCoro::Task<void> {
            co_await s->onGroupCardTapped(g);
            *done = true;
        }(&state, stale, &firstDone),
        "test:firstTap");
    EXPECT_TRUE(state.isNavigating());
    EXPECT_EQ(KORV_GROUP_PROVIDER::instance().fnCurrentGroupInfo()->groupCode, QStringLiteral("A"));
    // A press on another group while the first waits does nothing.
    korvtest::runTask(state.moveToGroup(*KORV_GROUP_PROVIDER::instance().userGroups()[1]));
    ASSERT_TRUE(korvtest::waitUntil([&] { return firstDone; }));
    EXPECT_EQ(homes, QStringList{QStringLiteral("A/Group A/1")});
    EXPECT_EQ(routes.count(QStringLiteral("getuserbygroupcode")), 1);
    EXPECT_FALSE(state.isNavigating());
    EXPECT_FALSE(state.isTimerRunning());
    EXPECT_EQ(provider().loginUserInfo().groupCode, QStringLiteral("A"));

    // A group that is gone is not entered; the add card asks for the search.
    int searches = 0;
    QObject::connect(&state, &KorvGroupListViewState::searchRequested, [&] { ++searches; });
    korvtest::runTask(state.moveToGroup(GroupMain(QStringLiteral("gone"), {}, {}, QStringLiteral("Gone"))));
    korvtest::runTask(state.onGroupCardTapped(state.addGroupItem()));
    EXPECT_EQ(homes.size(), 1);
    EXPECT_EQ(searches, 1);

    // The page is popped: the no-group record and the base user again, the
    // return presence, the timer running.
    state.pushedPagePopped();
    EXPECT_EQ(KORV_GROUP_PROVIDER::instance().fnCurrentGroupInfo()->groupCode, QStringLiteral("0"));
    EXPECT_EQ(link().presenceSignal.value("groupcode", ""), "grouplist");
    EXPECT_EQ(link().presenceSignal.value("description", ""), "comeback_From_CLV from (Group A)");
    EXPECT_TRUE(state.isTimerRunning());
}

TEST_F(GroupList, TheMenusOpenLoadsTheMembersFirstWithoutTheLatch) {
    addGroup(QStringLiteral("A"));
    addPoolUser(QStringLiteral("A"), QStringLiteral("7"), QStringLiteral("Me"));
    KorvGroupListViewState state;
    QList<bool> homes;
    QObject::connect(&state, &KorvGroupListViewState::groupHomeRequested, [&](bool withKey) { homes << withKey; });
    korvtest::runTask(state.enterGroup(*KORV_GROUP_PROVIDER::instance().userGroups().first()));
    EXPECT_EQ(homes, QList<bool>{false});
    EXPECT_EQ(routes.count(QStringLiteral("getuserbygroupcode")), 0);  // pooled
    EXPECT_EQ(routes.count(QStringLiteral("getgroupuserbulkGzip")), 1);  // every member, before the home
}

TEST_F(GroupList, AFailedRefreshKeepsTheShownGroupsAndTheirUsers) {
    addGroup(QStringLiteral("A"));
    addGroup(QStringLiteral("B"));
    addPoolUser(QStringLiteral("A"), QStringLiteral("8"));
    addPoolUser(QStringLiteral("B"), QStringLiteral("9"));
    routes.setStatus(QStringLiteral("getgroup3Gzip"), 500);
    KorvGroupListView view;
    view.resize(420, 900);
    view.rebuild();
    ASSERT_EQ(codes(view.state().content()->groups), (QStringList{"A", "B", "add_group"}));
    korvtest::runTask(view.state().refreshList());
    view.rebuild();
    EXPECT_EQ(KORV_GROUP_PROVIDER::instance().userGroups().size(), 2);
    QStringList pooled;
    for (const auto& u : provider().userPool()) pooled << u->groupCode + QLatin1Char('/') + u->userCode;
    EXPECT_TRUE(pooled.contains(QStringLiteral("A/8")) && pooled.contains(QStringLiteral("B/9"))) << pooled.join(u' ').toStdString();
    EXPECT_EQ(codes(view.state().content()->groups), (QStringList{"A", "B", "add_group"}));
    EXPECT_FALSE(view.state().isRefreshing());
}

TEST_F(GroupList, PushesAreActedOnOnlyAtTheGroupList) {
    addGroup(QStringLiteral("A"));
    KorvGroupListViewState state;
    int redraws = 0;
    QObject::connect(&state, &KorvGroupListViewState::redrawRequested, [&] { ++redraws; });
    struct Case {
        const char* name;
        QString location;
        QString loginGroup;
        int redraws;
    };
    const Case cases[] = {
        {"at the list", QStringLiteral("grouplist"), QStringLiteral("0"), 1},
        {"inside a group", QStringLiteral("A"), QStringLiteral("A"), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        redraws = 0;
        signIn(QStringLiteral("7"), c.loginGroup, QStringLiteral("1"));
        link().presenceSignal = Json{{"groupcode", c.location.toStdString()}, {"roomcode", ""}};
        link().shouldExecFunction_Task_Trigger = QStringLiteral("TASK_UPDATE_GROUPINFO");
        state.onDataReceived();
        EXPECT_EQ(redraws, c.redraws);
        // An INCOMMING push of another code is dropped, and the trigger cleared.
        link().shouldExecFunction_ChatInterface_Trigger = QStringLiteral("INCOMMING");
        link().lastReceivedSignal = Json{{"connectionCode", "mtc"}, {"roomcode", "r1"}};
        state.onDataReceived();
        EXPECT_EQ(link().shouldExecFunction_ChatInterface_Trigger.isEmpty(), c.location == QLatin1String("grouplist"));
        link().shouldExecFunction_ChatInterface_Trigger.clear();
        link().shouldExecFunction_Task_Trigger.clear();
    }
}

TEST_F(GroupList, RendersInBothThemes) {
    for (const char* code : {"301", "302", "303", "304", "305"}) {
        auto g = addGroup(QString::fromLatin1(code));
        g->groupName = QStringLiteral("한빛고등학교 ") + QString::fromLatin1(code);
        g->groupDesc = QStringLiteral("서울 한빛고등학교 교직원·학부모 공동체");
    }
    for (const bool listMode : {false, true}) {
        const QImage image = korvtest::snapshotInBothThemes(
            listMode ? QStringLiteral("group_list_rows") : QStringLiteral("group_list_grid"), [listMode] {
                auto* view = new KorvGroupListView();
                view->resize(420, 900);
                if (listMode) view->state().toggleGroupListMode();
                // Shown, so the scroll bar is drawn only when the rows need it.
                view->show();
                view->rebuild();
                return view;
            });
        EXPECT_FALSE(image.isNull());
    }
}

}  // namespace

namespace {

TEST_F(GroupList, TheInitialPresenceNamesTheGroupListWithTheNetworkAndLifecycle) {
    KorvGroupListViewState state;
    // The record is set before the send, which waits for a link this test has not got.
    korv::runDetached(state.sendInitialSignalToServer(QStringLiteral("group list init")), "test:initialSignal");
    const Json& signal = link().presenceSignal;
    QStringList keys;
    for (const auto& [key, value] : signal.items()) keys << QString::fromStdString(key);
    EXPECT_EQ(keys, (QStringList{"connectionCode", "buildnumber", "appinfo", "usercode", "username", "groupcode",
                                 "roomcode", "msgcode", "receivers", "description", "state"}));
    EXPECT_EQ(signal.value("groupcode", ""), "grouplist");
    EXPECT_EQ(QString::fromStdString(signal.value("description", "")).section(QLatin1Char('['), 0, 0),
              QStringLiteral("group list init_"));
    EXPECT_EQ(KORV_GROUP_PROVIDER::instance().fnCurrentGroupInfo()->groupCode, QStringLiteral("0"));
}

TEST_F(GroupList, OnlyTheListThatHoldsTheAcceptedCallHookRemovesIt) {
    auto& bridge = TelecomBridgeService::instance();
    auto older = std::make_unique<KorvGroupListViewState>();
    auto newer = std::make_unique<KorvGroupListViewState>();
    korv::runDetached(older->postFrameStart(), "test:older");
    korv::runDetached(newer->postFrameStart(), "test:newer");
    EXPECT_EQ(bridge.acceptedCallHookOwner(), newer.get());
    older.reset();
    EXPECT_EQ(bridge.acceptedCallHookOwner(), newer.get());
    newer.reset();
    EXPECT_FALSE(bridge.hasAcceptedCallHook());
}

}  // namespace
