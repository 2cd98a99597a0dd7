// The invite picker of a room: who is offered (reachable people of the group
// not in the room, never oneself), ticking order, "all" over the shown ones,
// completion handing the codes over and leaving the shared check model
// unticked, and who gets the invitation-page action.
#include <gtest/gtest.h>

#include <QLineEdit>

#include "library_statusManager/korv_group_provider.h"
#include "library_statusManager/korv_interface_provider.h"
#include "models/korv_list_card_model.h"
#include "models/room_main.h"
#include "support/chat_pool_fixture.h"
#include "support/task_runner.h"
#include "support/widget_snapshots.h"
#include "views/mobile_main/chat_list/chat_invite_members.h"

namespace {

class InviteMembersTest : public korvtest::ChatPoolTest {
protected:
    void SetUp() override {
        ChatPoolTest::SetUp();
        group = addGroup(QStringLiteral("100"), GroupType::SCH_HIGH);
        addPoolUser(QStringLiteral("100"), QStringLiteral("7"), QStringLiteral("Me"), QStringLiteral("1"));
        addPoolUser(QStringLiteral("100"), QStringLiteral("11"), QStringLiteral("Dana"));
        addPoolUser(QStringLiteral("100"), QStringLiteral("12"), QStringLiteral("Chul"));
        addPoolUser(QStringLiteral("100"), QStringLiteral("13"), QStringLiteral("Bora"));
        addPoolUser(QStringLiteral("100"), QStringLiteral("14"), QStringLiteral("Ahn"));
        addPoolUser(QStringLiteral("200"), QStringLiteral("15"), QStringLiteral("Elsewhere"));
        auto gone = addPoolUser(QStringLiteral("100"), QStringLiteral("16"), QStringLiteral("Gone"));
        gone->del_yn = QStringLiteral("Y");
        chat = addChat(QStringLiteral("500"));
        chat->getRoomInfo()->memberCodes = {QStringLiteral("7"), QStringLiteral("11")};
    }
    void TearDown() override {
        KorvListCardModel::shared().updateCheckStateBatch({});
        ChatPoolTest::TearDown();
    }
    std::unique_ptr<KorvChatInviteMembersView> open(KorvChatInviteMembersView::InviteCallback onInvite = {}) {
        auto view = std::make_unique<KorvChatInviteMembersView>(group, chat, chat->getRoomInfo()->memberCodes,
                                                                std::move(onInvite), model);
        view->resize(390, 640);
        view->show();
        EXPECT_TRUE(korvtest::waitUntil([&] { return !view->shownCandidates().isEmpty(); }));
        return view;
    }
    static QStringList codes(const QList<UserPtr>& users) {
        QStringList out;
        for (const auto& u : users) out << u->userCode;
        return out;
    }

    GroupMainPtr group;
    KorvChatDataPtr chat;
    KorvListCardModel model;
};

TEST_F(InviteMembersTest, OffersReachablePeopleNotInTheRoomSortedByName) {
    auto view = open();
    // Ahn, Bora, Chul, then the group's assistant (a member like any other,
    // loaded with the group's members); not oneself, not a room member, not
    // another group's user, not a deleted record.
    EXPECT_EQ(codes(view->shownCandidates()), (QStringList{"14", "13", "12", "1"}));
    view->searchField()->setText(QStringLiteral("bo"));
    EXPECT_EQ(codes(view->shownCandidates()), QStringList{"13"});
    view->searchField()->setText(QStringLiteral("ㅊ"));  // Hangul initials of no one here
    EXPECT_TRUE(view->shownCandidates().isEmpty());
}

TEST_F(InviteMembersTest, TickingOrderAllOverTheShownOnesAndCompletion) {
    QList<QStringList> invited;
    auto view = open([&](QStringList codes) -> QCoro::Task<void> {
        invited << codes;
        co_return;
    });
    bool closed = false;
    QObject::connect(view.get(), &KorvChatInviteMembersView::closeRequested, [&] { closed = true; });

    view->toggle(QStringLiteral("12"));
    view->toggle(QStringLiteral("13"));
    view->toggle(QStringLiteral("14"));
    view->toggle(QStringLiteral("13"));
    EXPECT_EQ(view->selection(), (QStringList{"12", "14"}));
    EXPECT_EQ(view->selectedCount(), 2);

    view->searchField()->setText(QStringLiteral("a"));  // a subset of the candidates
    const QStringList shown = codes(view->shownCandidates());
    view->toggleAll();
    for (const QString& code : shown) EXPECT_TRUE(model.getCheckState(code)) << code.toStdString();
    view->toggleAll();
    for (const QString& code : shown) {
        EXPECT_FALSE(model.getCheckState(code)) << code.toStdString();
        EXPECT_FALSE(view->selection().contains(code));
    }
    ASSERT_FALSE(shown.isEmpty());
    ASSERT_LT(shown.size(), view->candidates().size());

    view->searchField()->clear();
    view->toggle(QStringLiteral("13"));
    const QStringList chosen = view->selection();
    korvtest::runTask(view->completeInvitePersons());
    ASSERT_EQ(invited.size(), 1);
    EXPECT_EQ(invited.first(), chosen);
    EXPECT_TRUE(closed);
    for (const QString& code : {QStringLiteral("12"), QStringLiteral("13"), QStringLiteral("14")})
        EXPECT_FALSE(model.getCheckState(code)) << "completion leaves no candidate ticked";
}

TEST_F(InviteMembersTest, CompletionNeedsOneTickAndClosingThroughTheBarUnticksEveryone) {
    int calls = 0;
    auto view = open([&](QStringList) -> QCoro::Task<void> {
        ++calls;
        co_return;
    });
    korvtest::runTask(view->completeInvitePersons());
    EXPECT_EQ(calls, 0);
    view->toggle(QStringLiteral("12"));
    view->closeThroughBar();
    EXPECT_EQ(calls, 0);
    EXPECT_FALSE(model.getCheckState(QStringLiteral("12")));
}

TEST_F(InviteMembersTest, TheInvitationPageIsForStaffInGroupRooms) {
    struct Case {
        const char* userType;
        bool admin;
        const char* privateKind;
        bool offered;
    };
    const Case cases[] = {
        {"1", false, "0", true}, {"1", false, "3", false}, {"1", false, "1", false},
        {"2", false, "0", false}, {"2", true, "0", true},
    };
    for (const Case& c : cases) {
        signIn(QStringLiteral("7"), QStringLiteral("100"), QString::fromLatin1(c.userType));
        group->isGroupAdmin = c.admin;
        chat->getRoomInfo()->private_ = QString::fromLatin1(c.privateKind);
        KorvChatInviteMembersView view(group, chat, {}, {}, model);
        EXPECT_EQ(view.invitationOffered(), c.offered) << c.userType << c.admin << c.privateKind;
    }
}

TEST_F(InviteMembersTest, Snapshot) {
    korvtest::snapshotInBothThemes(QStringLiteral("chat_invite_members"), [&]() -> QWidget* {
        auto view = open();
        if (!model.getCheckState(QStringLiteral("13"))) view->toggle(QStringLiteral("13"));
        auto* card = view->findChild<QWidget*>(QStringLiteral("inviteCard_13"));
        EXPECT_TRUE(korvtest::waitUntil([&] { return card && card->isVisible(); }));
        return view.release();
    });
}

}  // namespace
