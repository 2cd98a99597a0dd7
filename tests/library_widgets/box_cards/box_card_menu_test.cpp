#include <gtest/gtest.h>

#include <QWidget>

#include "fake_box_card_sink.h"
#include "library_widgets/box_cards/box_card_menu.h"
#include "support/scripted_dialogs.h"
#include "support/task_runner.h"
#include "support/test_clock.h"

namespace box_card_test {

using namespace std::chrono_literals;

QStringList keys(const QList<BoxMenuEntry>& entries) {
    QStringList out;
    for (const BoxMenuEntry& e : entries) out << e.labelKey;
    return out;
}

class BoxCardMenuTest : public ::testing::Test {
protected:
    void SetUp() override {
        signInAs(QStringLiteral("me"));
        dialogs = korvtest::ScriptedDialogs::install();
    }
    void TearDown() override {
        korvtest::ScriptedDialogs::uninstall();
        KORV_INTERFACE_PROVIDER::instance().setLoginUserInfo(User());
    }
    BoxFacts ownMessageBox() {
        BoxFacts b = messageBox("me");
        b.scheduledclosedate = clock.now() + 1h;
        b.responseList = {response("a", "DONE"), response("b", "READ")};
        return b;
    }
    void run(const BoxFacts& box, BoxMenuAction action, BoxMenuCallbacks callbacks = {}) {
        korvtest::runTask(runBoxMenuAction(&context, box, action, callbacks), 10s);
    }
    int snacks() const { return int(dialogs->ofKind(lib_korv_ui::DialogKind::snackBar).size()); }

    korvtest::TestClock clock;
    FakeBoxCardSink sink;
    std::shared_ptr<korvtest::ScriptedDialogs> dialogs;
    QWidget context;
};

TEST_F(BoxCardMenuTest, EntriesFollowTypeOwnershipRightsAndWindow) {
    const BoxMenuContext full{false, false, false, true, true, true};
    BoxMenuContext subWindow = full;
    subWindow.subWindow = true;
    BoxMenuContext chat = full;
    chat.chat = true;
    BoxMenuContext jump = full;
    jump.hasJump = true;

    BoxFacts privateBox = messageBox("me", QStringLiteral("PRIVATE"));
    BoxFacts publicForm = messageBox("me", QStringLiteral("PUBLIC_FORM"));
    BoxFacts privateForm = messageBox("me", QStringLiteral("PRIVATE_FORM"));
    BoxFacts othersPublic = messageBox("other", QStringLiteral("PUBLIC"));
    BoxFacts locked = ownMessageBox();
    locked.status = QStringLiteral("LOCKED");

    struct Case {
        const char* name;
        BoxFacts box;
        BoxMenuContext context;
        QStringList expected;
    };
    const QList<Case> cases = {
        {"own message box", ownMessageBox(), full, {"open", "box_lock_c2", "box_edit_info", "share_to_chat", "delete_2"}},
        {"in a sub-window", ownMessageBox(), subWindow,
         {"open", "box_edit_action", "box_lock_c2", "box_edit_info", "share_to_chat", "delete_2"}},
        {"in a chat bubble", ownMessageBox(), chat, {"open", "box_lock_c2", "box_edit_info", "share_to_chat"}},
        {"with a jump", ownMessageBox(), jump,
         {"go_to_message", "open", "box_lock_c2", "box_edit_info", "share_to_chat", "delete_2"}},
        {"own private box", privateBox, full,
         {"box_edit_action_c2", "box_duplicate_action_c2", "box_create_our_box", "create_shared_form", "box_create_my_template",
          "delete_2"}},
        {"own shared template", publicForm, full, {"open", "box_release_form"}},
        {"own private template", privateForm, full, {"box_edit_action_c2", "box_create_our_box", "box_release_form"}},
        {"someone else's shared box", othersPublic, full, {"open"}},
        {"locked message box", locked, full, {"open", "box_unlock", "box_edit_info", "share_to_chat", "delete_2"}},
    };
    for (const Case& c : cases) EXPECT_EQ(keys(desktopBoxMenu(c.box, c.context)), c.expected) << c.name;

    BoxMenuContext notStaff = full;
    notStaff.staff = false;
    EXPECT_FALSE(keys(desktopBoxMenu(privateBox, notStaff)).contains("box_create_our_box"));
    EXPECT_TRUE(keys(phoneBoxMenu(privateBox, notStaff)).contains("box_create_our_box"));
    BoxFacts ownPublic = messageBox("me", QStringLiteral("PUBLIC"));
    EXPECT_TRUE(keys(desktopBoxMenu(ownPublic, notStaff)).contains("box_unshare"));
    EXPECT_FALSE(keys(phoneBoxMenu(ownPublic, notStaff)).contains("box_unshare"));
    EXPECT_EQ(keys(phoneBoxMenu(ownMessageBox(), full)), (QStringList{"open", "box_edit_info", "delete_2"}));
}

TEST_F(BoxCardMenuTest, DeleteMarksTheBoxOnlyAfterTheServerAgreed) {
    int deleted = 0;
    const BoxMenuCallbacks callbacks{{}, {}, [&] { ++deleted; }};

    dialogs->answerConfirms = 1;  // cancel
    run(ownMessageBox(), BoxMenuAction::remove, callbacks);
    EXPECT_TRUE(sink.changes.isEmpty());

    dialogs->answerConfirms = 0;
    sink.answer = false;
    run(ownMessageBox(), BoxMenuAction::remove, callbacks);
    EXPECT_EQ(sink.changes, QStringList{"delete"});
    EXPECT_EQ(deleted, 0);
    EXPECT_EQ(sink.notifications, 0);
    EXPECT_EQ(snacks(), 1);

    sink.answer = true;
    run(ownMessageBox(), BoxMenuAction::remove, callbacks);
    EXPECT_EQ(deleted, 1);
    EXPECT_EQ(sink.notifications, 1);
    EXPECT_EQ(snacks(), 1);
}

TEST_F(BoxCardMenuTest, FailedChangesAreReported) {
    sink.answer = false;
    sink.shareTargets = BoxShareTargets{{QStringLiteral("room1")}, {QStringLiteral("u2")}};
    BoxFacts locked = ownMessageBox();
    locked.status = QStringLiteral("LOCKED");
    BoxFacts privateBox = messageBox("me", QStringLiteral("PRIVATE"));
    const QList<QPair<BoxFacts, BoxMenuAction>> failing = {
        {ownMessageBox(), BoxMenuAction::toggleLock}, {privateBox, BoxMenuAction::setPublic},
        {privateBox, BoxMenuAction::duplicate},       {messageBox("me", QStringLiteral("PUBLIC_FORM")), BoxMenuAction::releaseTemplate},
        {ownMessageBox(), BoxMenuAction::shareToChat},
    };
    for (const auto& [box, action] : failing) run(box, action);
    EXPECT_EQ(sink.changes, (QStringList{"status LOCKED", "type PUBLIC", "duplicate", "unshare", "deliver room1/u2"}));
    EXPECT_EQ(snacks(), int(failing.size()));

    // Unlocking sets an empty status; a private template is released by its type.
    sink.answer = true;
    sink.changes.clear();
    run(locked, BoxMenuAction::toggleLock);
    run(messageBox("me", QStringLiteral("PRIVATE_FORM")), BoxMenuAction::releaseTemplate);
    EXPECT_EQ(sink.changes, (QStringList{"status ", "type PRIVATE"}));
    EXPECT_EQ(snacks(), int(failing.size()));
}

TEST_F(BoxCardMenuTest, EditingLocksFirstAndACancelledConfirmationNeitherLocksNorOpens) {
    int opened = 0;
    const BoxMenuCallbacks callbacks{[&] { ++opened; }, {}, {}};
    dialogs->answerConfirms = 1;
    run(ownMessageBox(), BoxMenuAction::lockAndOpen, callbacks);
    EXPECT_EQ(opened, 0);
    EXPECT_TRUE(sink.changes.isEmpty());

    dialogs->answerConfirms = 0;
    run(ownMessageBox(), BoxMenuAction::lockAndOpen, callbacks);
    EXPECT_EQ(sink.changes, QStringList{"status LOCKED"});
    EXPECT_EQ(opened, 1);

    sink.answer = false;
    run(ownMessageBox(), BoxMenuAction::lockAndOpen, callbacks);
    EXPECT_EQ(opened, 1);  // not opened unlocked
    EXPECT_EQ(snacks(), 1);
}

}  // namespace box_card_test
