// The dialog that tells the user the current group was removed: its texts,
// its one button leading to the clean-up and the group list, and the retries
// while the window has no screen to show it over.
#include <QDialog>
#include <QLabel>
#include <QMainWindow>
#include <QStackedWidget>
#include <gtest/gtest.h>

#include "lib_data/localization/korv_localization.h"
#include "support/chat_pool_fixture.h"
#include "support/log_capture.h"
#include "support/scripted_dialogs.h"
#include "support/widget_snapshots.h"
#include "utils/notification_routes_app.h"
#include "utils/root_navigator.h"
#include "notification_fakes.h"

namespace {

using korv_localization::getLocalizedLabel;

class RemovedFromGroup : public korvtest::ChatPoolTest {
protected:
    void SetUp() override {
        ChatPoolTest::SetUp();
        NotificationNavigation::install(&navigation);
        addPoolUser(QStringLiteral("G1"), QStringLiteral("8"));
    }
    void TearDown() override {
        NotificationNavigation::install(nullptr);
        korvtest::ScriptedDialogs::uninstall();
        ChatPoolTest::TearDown();
    }
    notif_test::RecordingNavigation navigation;
};

TEST_F(RemovedFromGroup, TheDialogNamesTheGroupAndItsButtonCleansUpAndListsTheGroups) {
    auto dialogs = korvtest::ScriptedDialogs::install();
    QMainWindow window;
    auto* stack = new QStackedWidget(&window);
    window.setCentralWidget(stack);
    RootNavigator navigator(stack);
    navigator.push(new QWidget());
    notification_routes::showRemovedFromGroup(&window, &navigator, QStringLiteral("G1"), QStringLiteral("3-1"));
    ASSERT_TRUE(korvtest::waitUntil([&] { return dialogs->shown.size() == 1; }));
    const auto& request = dialogs->shown.front()->request;
    EXPECT_EQ(request.title, getLocalizedLabel(QStringLiteral("leave_group_removed_title")));
    EXPECT_EQ(request.text, QStringLiteral("[3-1]\n\n") + getLocalizedLabel(QStringLiteral("leave_group_removed_desc")));
    EXPECT_EQ(request.buttons, QStringList{getLocalizedLabel(QStringLiteral("leave_group_removed_confirm"))});
    EXPECT_FALSE(request.dismissible);
    dialogs->shown.front()->press(0);
    ASSERT_TRUE(korvtest::waitUntil([&] { return navigation.groupLists == 1; }));
    EXPECT_TRUE(KORV_GROUP_PROVIDER::instance().userPool().isEmpty());
}

TEST_F(RemovedFromGroup, WithoutAScreenItRetriesTenTimesThenCleansUp) {
    korvtest::LogCapture log;
    QStackedWidget empty;
    RootNavigator navigator(&empty);
    notification_routes::showRemovedFromGroup(&empty, &navigator, QStringLiteral("G1"), QString());
    ASSERT_TRUE(korvtest::waitUntil([&] { return navigation.groupLists == 1; }, std::chrono::seconds(15)));
    EXPECT_TRUE(log.has(QStringLiteral("[GroupLeave] showRemovedFromGroupDialog: context null, 재시도 #10")));
    EXPECT_TRUE(log.has(QStringLiteral("10회 재시도 실패, 강제 정리")));
    EXPECT_TRUE(KORV_GROUP_PROVIDER::instance().userPool().isEmpty());
}

TEST_F(RemovedFromGroup, TheDialogAsDrawn) {
    QMainWindow window;
    auto* stack = new QStackedWidget(&window);
    window.setCentralWidget(stack);
    window.resize(480, 600);
    RootNavigator navigator(stack);
    navigator.push(new QWidget());
    window.show();
    notification_routes::showRemovedFromGroup(&window, &navigator, QStringLiteral("G1"), QStringLiteral("3-1"));
    const auto labelShown = [&] {
        for (QLabel* l : window.findChildren<QLabel*>()) {
            if (l->isVisible() && l->text().contains(QStringLiteral("[3-1]"))) return true;
        }
        return false;
    };
    ASSERT_TRUE(korvtest::waitUntil(labelShown));
    QDialog* dialog = nullptr;
    for (QDialog* d : window.findChildren<QDialog*>()) {
        if (d->isVisible()) dialog = d;
    }
    ASSERT_NE(dialog, nullptr);
    dialog->grab().save(korvtest::widgetSnapshotDir() + QStringLiteral("/removed_from_group_dialog.png"));
    dialog->close();
}

}  // namespace
