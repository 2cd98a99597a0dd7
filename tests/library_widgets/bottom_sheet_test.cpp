#include <gtest/gtest.h>

#include <QDialog>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>

#include "library_widgets/sheets/korv_bottom_sheet.h"
#include "platform/async.h"
#include "support/gtest_qt.h"
#include "support/shown_dialog.h"
#include "support/task_runner.h"
#include "support/widget_snapshots.h"

using namespace lib_korv_ui;

namespace {

std::vector<KorvChoiceOption> submitOptions() {
    return {{QStringLiteral("submit"), QStringLiteral("지금 제출"), KorvChoiceStyle::primary, {}},
            {QStringLiteral("draft"), QStringLiteral("임시 저장"), KorvChoiceStyle::normal, QStringLiteral("save")},
            {QStringLiteral("discard"), QStringLiteral("버리기"), KorvChoiceStyle::destructive, {}},
            {QStringLiteral("cancel"), QStringLiteral("취소"), KorvChoiceStyle::subtle, {}}};
}

class ChoiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        window.resize(480, 640);
        window.show();
    }
    QPushButton* choice(QWidget* in, const QString& value) {
        return in->findChild<QPushButton*>(QStringLiteral("korvChoice_") + value);
    }
    QDialog* dialog() { return korvtest::waitForShownDialog(window); }
    QWidget window;
};

TEST_F(ChoiceTest, SheetReturnsTheChosenValueOrNone) {
    auto picked = korv::startDetached(showKorvAdaptiveChoice(&window, false, submitOptions(), QStringLiteral("제출할까요?")));
    QWidget* sheet = currentKorvSheet();
    ASSERT_NE(sheet, nullptr);
    // The panel stands on the bottom edge.
    EXPECT_EQ(sheet->findChild<QWidget*>(QStringLiteral("korvSheetPanel"))->geometry().bottom(), window.height() - 1);
    choice(sheet, QStringLiteral("draft"))->click();
    ASSERT_TRUE(korvtest::waitUntil([&] { return picked->isCompleted(); }));
    EXPECT_EQ(std::get<1>(picked->result()), QStringLiteral("draft"));

    auto escaped = korv::startDetached(showKorvAdaptiveChoice(&window, false, submitOptions(), QStringLiteral("?")));
    QTest::keyClick(currentKorvSheet(), Qt::Key_Escape);
    ASSERT_TRUE(korvtest::waitUntil([&] { return escaped->isCompleted(); }));
    EXPECT_FALSE(std::get<1>(escaped->result()).has_value());

    // Scrollable wins over horizontal: one column in a scrolling area.
    KorvChoiceConfig both;
    both.horizontal = true;
    both.scrollableOptions = true;
    auto scrolled = korv::startDetached(showKorvAdaptiveChoice(&window, false, submitOptions(), QStringLiteral("?"), both));
    sheet = currentKorvSheet();
    ASSERT_NE(sheet->findChild<QScrollArea*>(QStringLiteral("korvChoiceScroll")), nullptr);
    EXPECT_GT(choice(sheet, QStringLiteral("draft"))->y(), choice(sheet, QStringLiteral("submit"))->y());
    QTest::mouseClick(sheet, Qt::LeftButton, {}, QPoint(10, 10));  // outside the panel
    ASSERT_TRUE(korvtest::waitUntil([&] { return scrolled->isCompleted(); }));
    EXPECT_FALSE(std::get<1>(scrolled->result()).has_value());
}

TEST_F(ChoiceTest, ASheetWithoutGesturesClosesOnlyFromItsContent) {
    KorvSheetOptions fixed;
    fixed.dismissByGesture = false;
    auto result = korv::startDetached(showKorvStandardBottomSheet(
        &window,
        [](std::function<void(QVariant)> close) -> QWidget* {
            auto* done = new QPushButton(QStringLiteral("완료"));
            done->setObjectName(QStringLiteral("done"));
            QObject::connect(done, &QPushButton::clicked, [close] { close(42); });
            return done;
        },
        fixed));
    QWidget* sheet = currentKorvSheet();
    QTest::keyClick(sheet, Qt::Key_Escape);
    QTest::mouseClick(sheet, Qt::LeftButton, {}, QPoint(10, 10));
    korvtest::processEvents();
    EXPECT_FALSE(result->isCompleted());
    sheet->findChild<QPushButton*>(QStringLiteral("done"))->click();
    ASSERT_TRUE(korvtest::waitUntil([&] { return result->isCompleted(); }));
    EXPECT_EQ(std::get<1>(result->result())->toInt(), 42);
}

TEST_F(ChoiceTest, DialogFormActionsEscapeAndCloseMark) {
    auto picked = korv::startDetached(showKorvAdaptiveChoice(&window, true, submitOptions(), QStringLiteral("사진")));
    QDialog* d = dialog();
    ASSERT_NE(d, nullptr);
    d->grab().save(korvtest::widgetSnapshotDir() + QStringLiteral("/choice_dialog_light.png"));
    choice(d, QStringLiteral("discard"))->click();
    ASSERT_TRUE(korvtest::waitUntil([&] { return picked->isCompleted(); }));
    EXPECT_EQ(std::get<1>(picked->result()), QStringLiteral("discard"));
    korvtest::processEvents();

    auto escaped = korv::startDetached(showKorvAdaptiveChoice(&window, true, submitOptions(), QStringLiteral("?")));
    QTest::keyClick(dialog(), Qt::Key_Escape);
    ASSERT_TRUE(korvtest::waitUntil([&] { return escaped->isCompleted(); }));
    EXPECT_FALSE(std::get<1>(escaped->result()).has_value());
    korvtest::processEvents();

    KorvChoiceConfig closable;
    closable.showCloseButton = true;
    auto closed = korv::startDetached(showKorvAdaptiveChoice(&window, true, submitOptions(), QStringLiteral("?"), closable));
    dialog()->findChild<QPushButton*>(QStringLiteral("korvChoiceClose"))->click();
    ASSERT_TRUE(korvtest::waitUntil([&] { return closed->isCompleted(); }));
    EXPECT_FALSE(std::get<1>(closed->result()).has_value());
}

TEST_F(ChoiceTest, Snapshots) {
    for (const bool dark : {false, true}) {
        KorvTheme::setDark(dark);
        KorvChoiceConfig described;
        described.description = QStringLiteral("제출하면 마감 전까지 수정할 수 있어요.");
        auto picked = korv::startDetached(
            showKorvAdaptiveChoice(&window, false, submitOptions(), QStringLiteral("답변을 제출할까요?"), described));
        window.grab().save(korvtest::widgetSnapshotDir() +
                           (dark ? QStringLiteral("/choice_sheet_dark.png") : QStringLiteral("/choice_sheet_light.png")));
        QTest::keyClick(currentKorvSheet(), Qt::Key_Escape);
        ASSERT_TRUE(korvtest::waitUntil([&] { return picked->isCompleted(); }));
    }
    KorvTheme::setDark(false);
}

}  // namespace
