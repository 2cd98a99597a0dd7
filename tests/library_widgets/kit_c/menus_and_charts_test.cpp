#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>

#include "lib_data/localization/korv_localization.h"
#include "library_widgets/charts/korv_bar_charts.h"
#include "library_widgets/foundation/korv_haptic.h"
#include "library_widgets/menus/korv_context_menu.h"
#include "library_widgets/menus/korv_popup_menu_items.h"
#include "library_widgets/sheets/korv_bottom_sheet.h"
#include "platform/async.h"
#include "support/gtest_qt.h"
#include "support/task_runner.h"
#include "support/widget_snapshots.h"

using namespace lib_korv_ui;

namespace menus_charts_test {

std::vector<KorvPopupMenuEntry<int>> roomMenu() {
    return {
        buildKorvPopupMenuItem<int>(QStringLiteral("push_pin"), false, QStringLiteral("고정"), 10),
        buildKorvPopupMenuItem<int>(QStringLiteral("notifications_off"), false, QStringLiteral("알림 끄기"), 20,
                                    QColor(Qt::red)),
        buildKorvPopupMenuItem<int>(QStringLiteral("refresh"), true, QStringLiteral("새로고침"), 30),
    };
}

TEST(ValueMenu, ReturnsTheChosenValueAndOnlyTheLastEntryHasNoDivider) {
    QWidget window;
    window.resize(400, 300);
    window.show();
    auto chosen = korv::startDetached(showKorvValueMenu<int>(&window, window.mapToGlobal(QPoint(20, 20)), roomMenu()));
    KorvValueMenuPopup* popup = KorvValueMenuPopup::current();
    ASSERT_NE(popup, nullptr);
    for (int row = 0; row < 3; ++row) EXPECT_EQ(popup->rowRect(row).height(), 40) << row;
    EXPECT_FALSE(popup->dividerRect(0).isEmpty());
    EXPECT_FALSE(popup->dividerRect(1).isEmpty());
    EXPECT_TRUE(popup->dividerRect(2).isEmpty());
    korvtest::snapshotInBothThemes(QStringLiteral("value_menu"), [] {
        std::vector<KorvValueMenuRow> rows;
        for (const auto& e : roomMenu()) rows.push_back(e.row);
        auto* p = new KorvValueMenuPopup(rows);
        p->resize(p->sizeHint());
        return p;
    });
    // Keyboard: down once, Enter chooses the second entry's value.
    QTest::keyClick(popup, Qt::Key_Down);
    QTest::keyClick(popup, Qt::Key_Return);
    ASSERT_TRUE(korvtest::waitUntil([&] { return chosen->isCompleted(); }));
    ASSERT_FALSE(chosen->hasError());
    EXPECT_EQ(std::get<1>(chosen->result()), std::optional<int>(20));

    // A click chooses; Escape closes without a value.
    auto clicked = korv::startDetached(showKorvValueMenu<int>(&window, window.mapToGlobal(QPoint(20, 20)), roomMenu()));
    popup = KorvValueMenuPopup::current();
    QTest::mouseClick(popup, Qt::LeftButton, {}, popup->rowRect(2).center());
    ASSERT_TRUE(korvtest::waitUntil([&] { return clicked->isCompleted(); }));
    EXPECT_EQ(std::get<1>(clicked->result()), std::optional<int>(30));
    auto dismissed = korv::startDetached(showKorvValueMenu<int>(&window, window.mapToGlobal(QPoint(20, 20)), roomMenu()));
    QTest::keyClick(KorvValueMenuPopup::current(), Qt::Key_Escape);
    ASSERT_TRUE(korvtest::waitUntil([&] { return dismissed->isCompleted(); }));
    EXPECT_EQ(std::get<1>(dismissed->result()), std::nullopt);
}

class ActionPopupTest : public ::testing::Test {
protected:
    void TearDown() override { setKorvPlatform(KorvPlatform::desktopLinux); }
};

TEST_F(ActionPopupTest, DesktopOpensTheContextMenuWhoseActionClosesIt) {
    setKorvPlatform(KorvPlatform::desktopWindows);
    QWidget window;
    window.resize(400, 300);
    window.show();
    QStringList ran;
    bool openWhileRunning = false;
    showKorvActionPopup(&window, window.mapToGlobal(QPoint(30, 30)),
                        {{QStringLiteral("메시지로 이동"), QStringLiteral("chat"),
                          [&] {
                              openWhileRunning = korvContextMenu().isOpen();
                              korvContextMenu().close();
                              ran << QStringLiteral("jump");
                          }},
                         {QStringLiteral("저장"), QString(), [&] { ran << QStringLiteral("save"); }}});
    ASSERT_TRUE(korvtest::waitUntil([] { return korvContextMenu().isOpen(); }));
    auto* popup = qobject_cast<KorvMenuPopup*>(korvContextMenu().openPopup());
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->rowRect(1).height(), 48);
    QTest::mouseClick(popup, Qt::LeftButton, {}, popup->rowRect(0).center());
    EXPECT_EQ(ran, QStringList{QStringLiteral("jump")});
    EXPECT_TRUE(openWhileRunning);  // the popup stays open until the action closes it
    ASSERT_TRUE(korvtest::waitUntil([] { return !korvContextMenu().isOpen(); }));
}

TEST_F(ActionPopupTest, PhonesCloseTheSheetBeforeTheActionAndIosEndsWithCancel) {
    QWidget window;
    window.resize(400, 600);
    window.show();
    for (const KorvPlatform platform : {KorvPlatform::android, KorvPlatform::ios}) {
        setKorvPlatform(platform);
        bool sheetGoneWhenRun = false;
        int runs = 0;
        showKorvActionPopup(&window, QPoint(),
                            {{QStringLiteral("download"), QStringLiteral("download"), [&] {
                                  QWidget* sheet = currentKorvSheet();
                                  sheetGoneWhenRun = !sheet || !sheet->isVisible();
                                  ++runs;
                              }}});
        ASSERT_TRUE(korvtest::waitUntil([] { return currentKorvSheet() && currentKorvSheet()->isVisible(); }));
        QWidget* sheet = currentKorvSheet();
        auto* action = sheet->findChild<QPushButton*>(QStringLiteral("action_0"));
        ASSERT_NE(action, nullptr);
        EXPECT_EQ(action->text(), korv_localization::getLocalizedLabel(QStringLiteral("download")));
        auto* cancel = sheet->findChild<QPushButton*>(QStringLiteral("action_cancel"));
        if (platform == KorvPlatform::ios) {
            ASSERT_NE(cancel, nullptr);
            EXPECT_EQ(cancel->text(), korv_localization::getLocalizedLabel(QStringLiteral("cancel")));
            EXPECT_TRUE(action->icon().isNull());
        } else {
            EXPECT_EQ(cancel, nullptr);
            EXPECT_FALSE(action->icon().isNull());
        }
        action->click();
        ASSERT_TRUE(korvtest::waitUntil([&] { return runs == 1; }));
        EXPECT_TRUE(sheetGoneWhenRun);
        korvtest::processEvents();  // runs the sheet's queued deletion
        EXPECT_EQ(currentKorvSheet(), nullptr);
    }
}

TEST(BarCharts, BarHeightsAndTapRules) {
    const std::vector<std::pair<double, double>> heights = {{0, 0}, {1, 0}, {1.5, 32}, {10, 32}, {50, 70}, {100, 140}};
    for (const auto& [value, height] : heights) EXPECT_DOUBLE_EQ(CustomBarChart::barHeight(value), height) << value;

    std::vector<std::optional<QString>> got;
    const std::vector<ChartData> entries = {
        {QStringLiteral("전체"), QStringLiteral("ALL"), 100, 10, 0xFF6EA9E6},
        {QStringLiteral("응답"), QStringLiteral("DONE"), 40, 4, 0xFF8BC34A},
        {QStringLiteral("미수신"), QStringLiteral("UNREAD"), 0, 0, 0xFFF44336},
    };
    CustomBarChart chart(entries, false, std::nullopt, [&](std::optional<QString> key) { got.push_back(key); });
    chart.resize(360, 200);
    chart.show();
    // Bars stand on one line; a value of 0 draws no bar but its column still takes taps.
    EXPECT_DOUBLE_EQ(chart.barRect(0).height(), 140);
    EXPECT_DOUBLE_EQ(chart.barRect(1).height(), 56);
    EXPECT_DOUBLE_EQ(chart.columnRect(0).bottom(), chart.columnRect(2).bottom());
    EXPECT_TRUE(chart.barRect(2).isEmpty());
    QTest::mouseClick(&chart, Qt::LeftButton, {}, chart.columnRect(1).center().toPoint());
    QTest::mouseClick(&chart, Qt::LeftButton, {}, chart.columnRect(2).center().toPoint());
    QTest::mouseClick(&chart, Qt::LeftButton, {}, chart.columnRect(0).center().toPoint());
    chart.setSelectedKey(QStringLiteral("DONE"));
    QTest::mouseClick(&chart, Qt::LeftButton, {}, chart.barRect(1).center().toPoint());
    // Keyboard: right to the next column, Enter taps it.
    chart.setFocus();
    QTest::keyClick(&chart, Qt::Key_Right);
    QTest::keyClick(&chart, Qt::Key_Return);
    const std::vector<std::optional<QString>> expected = {QStringLiteral("DONE"), QStringLiteral("UNREAD"), std::nullopt,
                                                          std::nullopt, QStringLiteral("UNREAD")};
    EXPECT_EQ(got, expected);

    korvtest::snapshotInBothThemes(QStringLiteral("custom_bar_chart"), [&] {
        auto* c = new CustomBarChart(entries, false, QStringLiteral("DONE"), nullptr);
        c->resize(360, 200);
        return c;
    });
}

TEST(BarCharts, GaugeShowsNotDoneInRedAndUnreadInBlue) {
    // 10 receivers, 4 done, 3 unread: red 6/10 and blue 3/10 of 50·s, both on the bottom.
    const VerticalBarGraphConfig c{true, 2.0, 10, 4, 3};
    const auto g = VerticalBarGraph::geometry(c);
    EXPECT_DOUBLE_EQ(g.bar.height(), 100);
    EXPECT_DOUBLE_EQ(g.bar.width(), 20);
    EXPECT_DOUBLE_EQ(g.bar.top(), 8);
    EXPECT_DOUBLE_EQ(g.redFill.height(), 60);
    EXPECT_DOUBLE_EQ(g.blueFill.height(), 30);
    EXPECT_DOUBLE_EQ(g.redFill.bottom(), g.bar.bottom());
    EXPECT_DOUBLE_EQ(g.blueFill.bottom(), g.bar.bottom());
    EXPECT_LT(g.counts.right(), g.bar.left());  // counts first
    const auto right = VerticalBarGraph::geometry({false, 2.0, 10, 4, 3});
    EXPECT_GT(right.counts.left(), right.bar.right());

    // Everyone done and nothing unread: nothing drawn.
    EXPECT_TRUE(VerticalBarGraph::sizeFor({true, 1, 5, 5, 0}).isEmpty());
    // Done equals total with 2 unread: only the blue fill.
    const auto blueOnly = VerticalBarGraph::geometry({true, 1, 5, 5, 2});
    EXPECT_DOUBLE_EQ(blueOnly.redFill.height(), 0);
    EXPECT_DOUBLE_EQ(blueOnly.blueFill.height(), 20);

    // Pixels: the red count shows for the 10/4/3 gauge and is absent when nothing is left to do.
    auto hasRedText = [](const VerticalBarGraphConfig& cfg) {
        VerticalBarGraph gauge(cfg);
        gauge.resize(gauge.sizeHint());
        const QImage image = gauge.grab().toImage();
        const QRectF counts = VerticalBarGraph::geometry(cfg).counts;
        for (int y = 0; y < int(counts.height()) / 2; ++y) {
            for (int x = 0; x < int(counts.width()); ++x) {
                const QColor px = image.pixelColor(x, y);
                if (px.alpha() > 120 && px.red() > 180 && px.green() < 90 && px.blue() < 90) return true;
            }
        }
        return false;
    };
    EXPECT_TRUE(hasRedText({true, 2, 10, 4, 3}));
    EXPECT_FALSE(hasRedText({true, 2, 5, 5, 2}));
    // The fills: 0xFFF44336 above the blue part, 0xFF2196F3 at the bottom.
    VerticalBarGraph gauge(c);
    gauge.resize(gauge.sizeHint());
    const QImage image = gauge.grab().toImage();
    EXPECT_EQ(image.pixel(int(g.bar.center().x()), int(g.bar.bottom() - 45)), 0xFFF44336);
    EXPECT_EQ(image.pixel(int(g.bar.center().x()), int(g.bar.bottom() - 15)), 0xFF2196F3);
    EXPECT_EQ(image.pixel(int(g.bar.center().x()), int(g.bar.top() + 20)), 0xFFEEEEEE);

    korvtest::snapshotInBothThemes(QStringLiteral("vertical_bar_graph"), [] {
        auto* w = new QWidget;
        auto* a = new VerticalBarGraph({true, 1.5, 10, 4, 3}, w);
        auto* b = new VerticalBarGraph({false, 1.5, 5, 5, 2}, w);
        a->move(10, 10);
        a->resize(a->sizeHint());
        b->move(90, 10);
        b->resize(b->sizeHint());
        w->resize(160, 110);
        return w;
    });
}

}  // namespace menus_charts_test
