// The room creation sheet and the general people picker against the loopback
// server: who is listed, the three ways a completion ends (the pair's room
// reused or prepared, a multi-member room behind the group's permission, a
// project room made on the server), what the shared check model keeps, and
// the create-chat action of the chat list.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>

#include "library_statusManager/korv_group_provider.h"
#include "library_statusManager/korv_interface_provider.h"
#include "library_widgets/navigation/korv_navigation_bar.h"
#include "models/korv_list_card_model.h"
#include "models/room_main.h"
#include "services/groups/audience_targets.h"
#include "support/chat_pool_fixture.h"
#include "support/rest_fixture.h"
#include "support/scripted_dialogs.h"
#include "support/task_runner.h"
#include "support/widget_snapshots.h"
#include "views/mobile_main/chat_list/chat_create_room.h"
#include "views/mobile_main/chat_list/chat_pick_user.h"
#include "views/mobile_main/chat_list/korv_chat_list_view.h"

namespace {

using korv::Json;

class CreateRoomTest : public korvtest::ChatPoolTest {
protected:
    void SetUp() override {
        ChatPoolTest::SetUp();
        korvtest::useLoopbackRest(server);
        korvtest::signInOverRest(restServer, QStringLiteral("7"), QStringLiteral("100"));
        dialogs = korvtest::ScriptedDialogs::install();
        group = addGroup(QStringLiteral("100"), GroupType::SCH_HIGH);
        me = addPoolUser(QStringLiteral("100"), QStringLiteral("7"), QStringLiteral("Me"), QStringLiteral("1"));
        KORV_INTERFACE_PROVIDER::instance().setLoginUserInfo(*me);
        addPoolUser(QStringLiteral("100"), QStringLiteral("11"), QStringLiteral("Dana"));
        addPoolUser(QStringLiteral("100"), QStringLiteral("12"), QStringLiteral("Chul"));
        addPoolUser(QStringLiteral("100"), QStringLiteral("13"), QStringLiteral("Bora"));
        auto gone = addPoolUser(QStringLiteral("100"), QStringLiteral("16"), QStringLiteral("Gone"));
        gone->del_yn = QStringLiteral("Y");
        AudienceTargets::clearStartCache();
    }
    void TearDown() override {
        KorvListCardModel::shared().updateCheckStateBatch({});
        KORV_INTERFACE_PROVIDER::instance().moveToCIF = {};
        korvtest::ScriptedDialogs::uninstall();
        korvtest::leaveLoopbackRest();
        ChatPoolTest::TearDown();
    }
    std::unique_ptr<KorvCreateChatView> open() {
        auto view = std::make_unique<KorvCreateChatView>(
            group, KORVROOMTYPE::personal,
            [this](KorvChatDataPtr chat) -> QCoro::Task<void> {
                created << chat;
                co_return;
            },
            model);
        QObject::connect(view.get(), &KorvUserPickList::closeRequested, [this] { ++closed; });
        view->resize(420, 640);
        view->show();
        EXPECT_TRUE(korvtest::waitUntil([&] { return !view->shownUsers().isEmpty(); }));
        return view;
    }
    static QStringList codes(const QList<UserPtr>& users) {
        QStringList out;
        for (const auto& u : users) out << u->userCode;
        return out;
    }
    QStringList alerts() const {
        QStringList out;
        for (const auto& d : dialogs->ofKind(lib_korv_ui::DialogKind::alert)) out << d->request.text;
        return out;
    }
    static QString label(const char* key) { return korv_localization::getLocalizedLabel(QString::fromLatin1(key)); }

    korvtest::LoopbackServer server;
    korvtest::RestServer restServer{server};
    std::shared_ptr<korvtest::ScriptedDialogs> dialogs;
    GroupMainPtr group;
    UserPtr me;
    KorvListCardModel model;
    QList<KorvChatDataPtr> created;
    int closed = 0;
};

TEST_F(CreateRoomTest, ListsReachablePeopleAndTheSystemAccountSeesEveryLiveMember) {
    auto view = open();
    EXPECT_EQ(codes(view->shownUsers()), (QStringList{"13", "12", "11", "1"}));
    // Two words must both match; Hangul initials match names.
    addPoolUser(QStringLiteral("100"), QStringLiteral("20"), QStringLiteral("김보라"));
    korvtest::runTask(view->updateUserListWholeData());
    view->searchField()->setText(QStringLiteral("ㄱㅂ"));
    EXPECT_EQ(codes(view->shownUsers()), QStringList{"20"});
    view->searchField()->setText(QStringLiteral("bo ra"));
    EXPECT_EQ(codes(view->shownUsers()), QStringList{"13"});

    signIn(QStringLiteral("1"), QStringLiteral("100"), QStringLiteral("1"));
    korvtest::runTask(view->updateUserListWholeData());
    view->searchField()->clear();
    EXPECT_FALSE(codes(view->listedUsers()).contains(QStringLiteral("1")));
    EXPECT_FALSE(codes(view->listedUsers()).contains(QStringLiteral("16")));
    EXPECT_TRUE(codes(view->listedUsers()).contains(QStringLiteral("7")));
}

TEST_F(CreateRoomTest, OneTickedUserReusesTheOpenPairRoomOrPreparesItsRoom) {
    QStringList routed;
    KORV_INTERFACE_PROVIDER::instance().moveToCIF = [&](QString payload, QString, std::shared_ptr<KorvChatData>,
                                                        bool) -> QCoro::Task<void> {
        routed << payload;
        co_return;
    };
    struct Case {
        const char* name;
        Json answer;
        bool reused;
        const char* handedCode;
    } cases[] = {
        {"open pair room",
         Json::parse(R"([{"roomcode":"900","private":"3","private_information":{"usercode1":"7","usercode2":"12","urdelyn1":"N"}}])"),
         true, ""},
        {"left before",
         Json::parse(R"([{"roomcode":"901","private":"3","private_information":{"usercode1":"7","usercode2":"12","urdelyn1":"Y"}}])"),
         false, "901"},
        {"no room yet", Json::parse(R"([{"roomcode":"0"}])"), false, "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        routed.clear();
        created.clear();
        closed = 0;
        restServer.setJson(QStringLiteral("getprivateroom"), c.answer);
        auto view = open();
        view->toggle(QStringLiteral("12"));
        korvtest::runTask(view->completeMakeChat());
        EXPECT_EQ(closed, 1);
        EXPECT_FALSE(model.getCheckState(QStringLiteral("12")));
        if (c.reused) {
            ASSERT_EQ(routed.size(), 1);
            EXPECT_EQ(Json::parse(routed.first().toStdString())["roomCode"], "900");
            EXPECT_TRUE(created.isEmpty());
            continue;
        }
        ASSERT_EQ(created.size(), 1);
        const RoomMainPtr room = created.first()->heldRoomInfo();
        EXPECT_EQ(room->roomcode, QString::fromLatin1(c.handedCode));
        EXPECT_EQ(room->private_, QStringLiteral("3"));
        EXPECT_EQ(room->roomtype, QStringLiteral("2"));
        EXPECT_EQ(room->private_information.value("usercode2", ""), "12");
        EXPECT_EQ(room->memberCodes.size(), 2);
        EXPECT_TRUE(created.first()->messages.isEmpty());
    }
}

TEST_F(CreateRoomTest, MultiMemberRoomsFollowTheGroupsPolicyAndNeedTwoPeople) {
    auto view = open();
    // Nobody ticked: the member count fails.
    korvtest::runTask(view->completeMakeChat());
    EXPECT_EQ(alerts(), QStringList{label("chatroom_member_add_failed")});

    group->permission_properties = Json{{"room_create_policy", {{"1", false}}}};
    view->toggle(QStringLiteral("11"));
    view->toggle(QStringLiteral("12"));
    korvtest::runTask(view->completeMakeChat());
    EXPECT_EQ(alerts().last(), label("chat_group_create_forbidden"));
    EXPECT_TRUE(created.isEmpty());
    EXPECT_EQ(closed, 0);
    EXPECT_FALSE(view->isCheckingPermission());

    // The group's administrator passes the policy map.
    // (The refusal already cleared the marks; ticking again sets them.)
    group->isGroupAdmin = true;
    view->toggle(QStringLiteral("11"));
    view->toggle(QStringLiteral("12"));
    korvtest::runTask(view->completeMakeChat());
    ASSERT_EQ(created.size(), 1);
    EXPECT_EQ(created.first()->heldRoomInfo()->private_, QStringLiteral("0"));
    EXPECT_TRUE(created.first()->heldRoomInfo()->roomcode.isEmpty());
    EXPECT_EQ(created.first()->heldRoomInfo()->memberCodes.size(), 3);
    EXPECT_EQ(closed, 1);
}

TEST_F(CreateRoomTest, TwoQuickCompletionsStartOne) {
    restServer.setJson(QStringLiteral("getprivateroom"), Json::parse(R"([{"roomcode":"0"}])"));
    auto view = open();
    view->toggle(QStringLiteral("12"));
    auto tap = [](KorvCreateChatView* v) -> QCoro::Task<bool> {
        co_await v->completeMakeChat();
        co_return true;
    };
    auto first = korv::startDetached(tap(view.get()));
    auto second = korv::startDetached(tap(view.get()));
    ASSERT_TRUE(korvtest::waitUntil([&] { return first->isCompleted() && second->isCompleted(); }));
    EXPECT_EQ(restServer.count(QStringLiteral("getprivateroom")), 1);
    EXPECT_EQ(created.size(), 1);
}

TEST_F(CreateRoomTest, ProjectRoomOptionFollowsTwoTicksAndTheFlowCreatesOnTheServer) {
    auto view = open();
    ASSERT_TRUE(view->projectRoomOffered());
    view->toggle(QStringLiteral("11"));
    view->tapProjectRoomOption();
    EXPECT_FALSE(view->projectRoomChecked()) << "one tick cannot take the option";
    view->toggle(QStringLiteral("12"));
    view->tapProjectRoomOption();
    EXPECT_TRUE(view->projectRoomChecked());
    view->toggle(QStringLiteral("12"));
    EXPECT_FALSE(view->projectRoomChecked()) << "falling below two ticks clears it";
    view->toggle(QStringLiteral("12"));
    view->tapProjectRoomOption();

    // A cancelled dialog changes nothing.
    view->askSetup = [](QWidget*) -> QCoro::Task<std::optional<ProjectRoomSetup>> { co_return std::nullopt; };
    korvtest::runTask(view->completeMakeChat());
    EXPECT_TRUE(model.getCheckState(QStringLiteral("11")));
    EXPECT_EQ(restServer.count(QStringLiteral("api/project-room")), 0);

    // A failed creation says so and keeps the sheet.
    view->askSetup = [](QWidget*) -> QCoro::Task<std::optional<ProjectRoomSetup>> {
        co_return ProjectRoomSetup{std::nullopt, std::nullopt, QStringLiteral("Science club")};
    };
    restServer.setStatus(QStringLiteral("api/project-room"), 500);
    korvtest::runTask(view->completeMakeChat());
    EXPECT_EQ(alerts().last(), label("chat_group_room_create_failed"));
    EXPECT_EQ(closed, 0);

    // The marks went with the confirmed dialog; the option stays on.
    view->toggle(QStringLiteral("11"));
    view->toggle(QStringLiteral("12"));
    ASSERT_TRUE(view->projectRoomChecked());
    restServer.setJson(QStringLiteral("api/project-room"), Json{{"roomCode", "777"}});
    korvtest::runTask(view->completeMakeChat());
    const Json body = restServer.lastCall(QStringLiteral("api/project-room")).body;
    EXPECT_EQ(body["roomname"], "Science club");
    EXPECT_EQ(body["roomimage"], "");
    EXPECT_TRUE(body["roomcolor"].is_null());
    ASSERT_EQ(body["interlocutors"].size(), 3u);
    EXPECT_EQ(body["interlocutors"][0].value("usercode", ""), "7") << "the creator's full record first";
    ASSERT_EQ(created.size(), 1);
    const RoomMainPtr room = created.first()->heldRoomInfo();
    EXPECT_EQ(room->roomcode, QStringLiteral("777"));
    EXPECT_EQ(room->private_, QStringLiteral("4"));
    EXPECT_EQ(created.first()->pendingFirstMessage,
              korv_localization::getLocalizedLabelWithParams(
                  QStringLiteral("cc_invited_friends"), {{QStringLiteral("name"), QStringLiteral("Me")},
                                                         {QStringLiteral("count"), QStringLiteral("2")}}));
    EXPECT_EQ(closed, 1);
}

TEST_F(CreateRoomTest, OnlyTeachersOfSchoolGroupsMakeProjectRooms) {
    auto view = open();
    view->toggle(QStringLiteral("11"));
    view->toggle(QStringLiteral("12"));
    view->tapProjectRoomOption();
    me->userType = QStringLiteral("2");
    KORV_INTERFACE_PROVIDER::instance().setLoginUserInfo(*me);
    int asked = 0;
    view->askSetup = [&](QWidget*) -> QCoro::Task<std::optional<ProjectRoomSetup>> {
        ++asked;
        co_return std::nullopt;
    };
    korvtest::runTask(view->completeMakeChat());
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(alerts().last(), label("chat_group_room_teacher_only"));
}

TEST_F(CreateRoomTest, SetupDialogTrimsItsTitleTogglesItsColourAndWidensItsLayout) {
    ProjectRoomSetupDialog dialog({});
    dialog.resize(420, 560);
    dialog.show();
    dialog.titleField()->setText(QStringLiteral("   "));
    EXPECT_FALSE(dialog.createEnabled());
    dialog.createButton()->click();
    EXPECT_FALSE(dialog.answer());
    dialog.chooseColor(3);
    dialog.chooseColor(3);
    EXPECT_FALSE(dialog.colorIndex()) << "the chosen swatch again clears the colour";
    dialog.chooseColor(2);
    EXPECT_FALSE(dialog.sideBySide());
    dialog.resize(700, 480);
    auto* photo = dialog.findChild<QWidget*>(QStringLiteral("projectRoomPhoto"));
    EXPECT_TRUE(dialog.sideBySide());
    EXPECT_TRUE(korvtest::waitUntil(
        [&] { return photo->geometry().right() < dialog.titleField()->mapTo(&dialog, QPoint(0, 0)).x(); }));
    dialog.titleField()->setText(QStringLiteral("  Club  "));
    dialog.createButton()->click();
    ASSERT_TRUE(dialog.answer());
    EXPECT_EQ(dialog.answer()->title, QStringLiteral("Club"));
    EXPECT_EQ(dialog.answer()->colorIndex, 2);
}

TEST_F(CreateRoomTest, PickerListsByTheViewersTypeAndNeverTouchesSharedRecords) {
    auto guardian = addPoolUser(QStringLiteral("100"), QStringLiteral("30"), QStringLiteral("Parent"), QStringLiteral("3"));
    guardian->email = QStringLiteral("parent@example.com");
    auto staff = addPoolUser(QStringLiteral("100"), QStringLiteral("31"), QStringLiteral("Staff"), QStringLiteral("1"));
    struct Case {
        const char* viewerType;
        QStringList excludedTypes;
        QStringList excludedCodes;
        QStringList listed;
    } cases[] = {
        {"1", {}, {}, {"11", "12", "13", "30", "31"}},
        {"1", {"2", "3"}, {"31"}, {}},
        {"2", {}, {}, {"11", "12", "13", "31"}},
        {"3", {}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.viewerType);
        me->userType = QString::fromLatin1(c.viewerType);
        KORV_INTERFACE_PROVIDER::instance().setLoginUserInfo(*me);
        model.updateCheckState(QStringLiteral("12"), true);  // left by another screen
        KorvPickUserView view(group, {}, c.excludedCodes, c.excludedTypes, model);
        korvtest::runTask(view.load());
        QStringList listed = codes(view.listedUsers());
        listed.removeAll(QStringLiteral("1"));
        listed.removeAll(QStringLiteral("16"));
        std::sort(listed.begin(), listed.end());
        EXPECT_EQ(listed, c.listed);
        EXPECT_FALSE(model.getCheckState(QStringLiteral("12")) && listed.contains(QStringLiteral("12")));
    }
    EXPECT_EQ(guardian->email, QStringLiteral("parent@example.com"));
}

TEST_F(CreateRoomTest, PickerHandsOverInListOrderNotTickingOrder) {
    QList<QStringList> picked;
    KorvPickUserView view(
        group, [&](QList<UserPtr> users) { picked << codes(users); }, {}, {}, model);
    bool done = false;
    QObject::connect(&view, &KorvUserPickList::closeRequested, [&] { done = true; });
    korvtest::runTask(view.load());
    view.toggle(QStringLiteral("11"));
    view.searchField()->setText(QStringLiteral("Bora"));
    view.toggle(QStringLiteral("13"));
    view.searchField()->clear();
    view.bar()->findChild<QAbstractButton*>(QStringLiteral("complete"))->click();
    ASSERT_EQ(picked.size(), 1);
    EXPECT_EQ(picked.first(), (QStringList{"13", "11"}));
    EXPECT_TRUE(done);
    EXPECT_FALSE(model.getCheckState(QStringLiteral("11")));
}

TEST_F(CreateRoomTest, TheChatListOffersCreatingOnlyInPersonalRoomsWithSomeoneToReach) {
    for (KORVROOMTYPE scope : {KORVROOMTYPE::personal, KORVROOMTYPE::public_}) {
        KorvChatListView list(*group, scope, false);
        list.resize(420, 700);
        list.show();
        auto* bar = list.findChild<lib_korv_ui::KorvNavigationBar*>();
        ASSERT_TRUE(bar);
        const bool offered = bar->findChild<QWidget*>(QStringLiteral("create_chat")) != nullptr;
        EXPECT_EQ(offered, scope == KORVROOMTYPE::personal);
    }
    // Nobody to reach: no action.
    KORV_GROUP_PROVIDER::instance().userPool().clear();
    AudienceTargets::clearStartCache();
    KorvChatListView alone(*group, KORVROOMTYPE::personal, false);
    alone.show();
    auto* bar = alone.findChild<lib_korv_ui::KorvNavigationBar*>();
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->findChild<QWidget*>(QStringLiteral("create_chat")), nullptr);
}

TEST_F(CreateRoomTest, Snapshot) {
    korvtest::snapshotInBothThemes(QStringLiteral("chat_create_room"), [&]() -> QWidget* {
        model.updateCheckStateBatch({{QStringLiteral("11"), false}, {QStringLiteral("12"), false}});
        auto view = open();
        view->toggle(QStringLiteral("11"));
        view->toggle(QStringLiteral("12"));
        view->tapProjectRoomOption();
        auto* card = view->findChild<QWidget*>(QStringLiteral("createChatCard_12"));
        EXPECT_TRUE(korvtest::waitUntil([&] {
            auto* complete = view->bar()->findChild<QWidget*>(QStringLiteral("complete"));
            return card && card->isVisible() && complete && complete->isVisible();
        }));
        return view.release();
    });
    korvtest::snapshotInBothThemes(QStringLiteral("chat_project_room_setup"), [&]() -> QWidget* {
        auto* dialog = new ProjectRoomSetupDialog({});
        dialog->titleField()->setText(QStringLiteral("Science club"));
        dialog->chooseColor(1);
        dialog->resize(700, 420);
        dialog->show();
        auto* photo = dialog->findChild<QWidget*>(QStringLiteral("projectRoomPhoto"));
        EXPECT_TRUE(korvtest::waitUntil([&] {
            return photo->geometry().right() < dialog->titleField()->mapTo(dialog, QPoint(0, 0)).x();
        }));
        return dialog;
    });
}

}  // namespace
