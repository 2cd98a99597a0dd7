#include <gtest/gtest.h>

#include <QTest>

#include "library_widgets/menus/korv_context_menu.h"
#include "platform/async.h"
#include "support/gtest_qt.h"
#include "support/task_runner.h"
#include "support/widget_snapshots.h"

using namespace lib_korv_ui;

namespace {

QCoro::Task<korv::Unit> menuTestUnit(QCoro::Task<void> task) {
    co_await std::move(task);
    co_return korv::Unit{};
}

TEST(ContextMenu, OneMenuAtATimeAndActionsCloseIt) {
    QWidget window;
    window.resize(400, 300);
    window.show();
    QStringList ran;
    auto entries = [&] {
        return std::vector<QaivPopupMenuItem>{
            {[&] {
                 korvContextMenu().close();
                 ran << QStringLiteral("open");
             },
             QStringLiteral("열기"), QStringLiteral("open_in_new")},
            {[&] {
                 korvContextMenu().close();
                 ran << QStringLiteral("delete");
             },
             QStringLiteral("삭제"), QString()},
        };
    };
    // Nothing to show: dropped, flag stays clear.
    auto none = korv::startDetached(menuTestUnit(korvContextMenu().show(&window, QPoint(10, 10), {})));
    EXPECT_TRUE(none->isCompleted());
    EXPECT_FALSE(korvContextMenu().isOpen());

    auto first = korv::startDetached(menuTestUnit(korvContextMenu().show(&window, QPoint(20, 20), entries())));
    auto second = korv::startDetached(menuTestUnit(korvContextMenu().show(&window, QPoint(30, 30), entries())));
    EXPECT_TRUE(korvContextMenu().isOpen());
    EXPECT_TRUE(second->isCompleted());  // dropped, not queued
    auto* popup = qobject_cast<KorvMenuPopup*>(korvContextMenu().openPopup());
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->rowRect(0).height(), 48);
    // Keyboard: down to the second row, Enter runs it; the action closes the menu.
    QTest::keyClick(popup, Qt::Key_Down);
    QTest::keyClick(popup, Qt::Key_Return);
    ASSERT_TRUE(korvtest::waitUntil([&] { return first->isCompleted(); }));
    EXPECT_EQ(ran, QStringList{QStringLiteral("delete")});
    EXPECT_FALSE(korvContextMenu().isOpen());

    // After it closed, the next show opens a menu again; Escape closes it without running anything.
    auto third = korv::startDetached(menuTestUnit(korvContextMenu().show(&window, QPoint(20, 20), entries())));
    ASSERT_TRUE(korvContextMenu().isOpen());
    popup = qobject_cast<KorvMenuPopup*>(korvContextMenu().openPopup());
    const QImage image = popup->grab().toImage();
    image.save(korvtest::widgetSnapshotDir() + QStringLiteral("/context_menu_light.png"));
    QTest::keyClick(popup, Qt::Key_Escape);
    ASSERT_TRUE(korvtest::waitUntil([&] { return third->isCompleted(); }));
    EXPECT_EQ(ran.size(), 1);
    // A click on a row runs its action; the right button released over a row
    // (the press that opened the menu, dragged) runs nothing.
    auto fourth = korv::startDetached(menuTestUnit(korvContextMenu().show(&window, QPoint(20, 20), entries())));
    popup = qobject_cast<KorvMenuPopup*>(korvContextMenu().openPopup());
    QTest::mouseRelease(popup, Qt::RightButton, {}, popup->rowRect(1).center());
    EXPECT_EQ(ran.size(), 1);
    EXPECT_TRUE(korvContextMenu().isOpen());
    QTest::mouseClick(popup, Qt::LeftButton, {}, popup->rowRect(0).center());
    ASSERT_TRUE(korvtest::waitUntil([&] { return fourth->isCompleted(); }));
    EXPECT_EQ(ran.last(), "open");
}

}  // namespace
