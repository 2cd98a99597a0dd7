#include <gtest/gtest.h>

#include <QCheckBox>

#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "lib_data/localization/korv_localization.h"
#include "lib_data/progress_notifier.h"
#include "library_statusManager/notifications_provider.h"
#include "library_widgets/korv_dialogs.h"
#include "library_widgets/progress/korv_progress_hud.h"
#include "platform/async.h"
#include "support/gtest_qt.h"
#include "support/shown_dialog.h"
#include "support/log_capture.h"
#include "support/task_runner.h"
#include "support/test_clock.h"
#include "support/widget_snapshots.h"

using namespace lib_korv_ui;
using namespace std::chrono_literals;

namespace {

QCoro::Task<korv::Unit> dialogTestUnit(QCoro::Task<void> task) {
    co_await std::move(task);
    co_return korv::Unit{};
}

QString dialogTr(const char* key) { return korv_localization::getLocalizedLabel(QString::fromUtf8(key)); }

class DialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        window.resize(640, 480);
        window.show();
        NotificationsProvider::setContext(&window);
        KorvProgress::dismissAll();
    }
    void TearDown() override {
        KorvProgress::dismissAll();
        for (QDialog* d : window.findChildren<QDialog*>()) delete d;
        NotificationsProvider::setContext(nullptr);
    }
    QDialog* shown() { return korvtest::waitForShownDialog(window); }
    static QPushButton* button(QDialog* d, const QString& text) {
        for (QPushButton* b : d->findChildren<QPushButton*>())
            if (b->text() == text) return b;
        return nullptr;
    }
    QWidget window;
};

TEST_F(DialogTest, ConfirmIsTrueOnlyFromItsConfirmButton) {
    struct Case {
        const char* name;
        bool dismissible;
        bool barrier;
        std::function<void(QDialog*)> act;
        std::optional<bool> result;  // none: still open after the act
    };
    const Case cases[] = {
        {"confirm", true, false, [](QDialog* d) { button(d, dialogTr("ok"))->click(); }, true},
        {"cancel", true, false, [](QDialog* d) { button(d, dialogTr("cancel"))->click(); }, false},
        {"escape", true, false, [](QDialog* d) { QTest::keyClick(d, Qt::Key_Escape); }, false},
        {"escape, not dismissible", false, false, [](QDialog* d) { QTest::keyClick(d, Qt::Key_Escape); },
         std::nullopt},
        {"outside, barrier", true, true, [](QDialog* d) { QTest::mouseClick(d, Qt::LeftButton, {}, QPoint(4, 4)); },
         false},
        {"outside, no barrier", true, false,
         [](QDialog* d) { QTest::mouseClick(d, Qt::LeftButton, {}, QPoint(4, 4)); }, std::nullopt},
        {"outside, barrier but not dismissible", false, true,
         [](QDialog* d) { QTest::mouseClick(d, Qt::LeftButton, {}, QPoint(4, 4)); }, std::nullopt},
        {"keyboard: tab to confirm, space", true, false,
         [](QDialog* d) {
             QPushButton* ok = button(d, dialogTr("ok"));
             ok->setFocus();
             QTest::keyClick(ok, Qt::Key_Space);
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto result = korv::startDetached(showKorvAdaptiveConfirm(&window, QStringLiteral("Delete?"), QString(),
                                                                  QStringLiteral("ok"), QStringLiteral("cancel"),
                                                                  c.dismissible, c.barrier));
        QDialog* d = shown();
        ASSERT_NE(d, nullptr);
        // Cancel stands before confirm.
        ASSERT_LT(button(d, dialogTr("cancel"))->mapTo(d, QPoint()).x(), button(d, dialogTr("ok"))->mapTo(d, QPoint()).x());
        c.act(d);
        korvtest::processEvents();
        if (!c.result) {
            EXPECT_FALSE(result->isCompleted());
            button(d, dialogTr("cancel"))->click();
        }
        ASSERT_TRUE(korvtest::waitUntil([&] { return result->isCompleted(); }));
        EXPECT_EQ(std::get<1>(result->result()), c.result.value_or(false));
        korvtest::processEvents();
    }
}

TEST_F(DialogTest, TitlesAreLookedUpAndMessagesShownAsGiven) {
    auto confirm = korv::startDetached(showKorvAdaptiveConfirm(&window, QStringLiteral("complete"),
                                                               QStringLiteral("complete")));
    QDialog* d = shown();
    ASSERT_NE(d, nullptr);
    auto* title = d->findChild<QLabel*>(QStringLiteral("korvDialogTitle"));
    auto* body = d->findChild<QLabel*>(QStringLiteral("korvDialogBody"));
    ASSERT_TRUE(title && body);
    EXPECT_EQ(title->text(), dialogTr("complete"));
    EXPECT_EQ(title->font().pixelSize(), 15);
    EXPECT_EQ(title->font().weight(), QFont::Bold);
    EXPECT_EQ(body->text(), "complete");
    button(d, dialogTr("cancel"))->click();
    ASSERT_TRUE(korvtest::waitUntil([&] { return confirm->isCompleted(); }));
    korvtest::processEvents();

    struct AlertCase {
        QString contentText, content, body;
    };
    for (const AlertCase& c : {AlertCase{"Shown as is", "complete", "Shown as is"},
                               AlertCase{"", "no_such_key_here", "no_such_key_here"},
                               AlertCase{"", "complete", dialogTr("complete")}, AlertCase{"", "", ""}}) {
        auto alert = korv::startDetached(dialogTestUnit(showKorvAdaptiveAlert(&window, QString(), c.contentText, c.content)));
        QDialog* a = shown();
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->findChild<QLabel*>(QStringLiteral("korvDialogBody"))->text(), c.body);
        EXPECT_EQ(a->findChild<QLabel*>(QStringLiteral("korvDialogTitle")), nullptr);
        // A click outside never closes an alert.
        QTest::mouseClick(a, Qt::LeftButton, {}, QPoint(4, 4));
        korvtest::processEvents();
        EXPECT_FALSE(alert->isCompleted());
        button(a, dialogTr("ok"))->click();
        ASSERT_TRUE(korvtest::waitUntil([&] { return alert->isCompleted(); }));
        korvtest::processEvents();
    }
}

class SnackTest : public DialogTest {
protected:
    korvtest::TestClock clock;
};

TEST_F(SnackTest, CommonSnacksInARowShareOneCard) {
    auto first = korv::startDetached(dialogTestUnit(showKorvCommonSnack()));
    auto second = korv::startDetached(dialogTestUnit(showKorvCommonSnack()));
    EXPECT_EQ(KorvProgress::entryCount(), 1);
    EXPECT_EQ(currentHudCardView()->state, KorvHudState::done);
    EXPECT_EQ(currentHudCardView()->title, dialogTr("complete"));
    clock.advance(600ms);
    EXPECT_TRUE(first->isCompleted() && second->isCompleted());
}

TEST_F(SnackTest, TextSnackFollowsItsCompleter) {
    // Done after the completer: running until then.
    auto completer = korv::Signal::create();
    auto snack = korv::startDetached(dialogTestUnit(showKorvCommonTextSnack(QStringLiteral("Sending"), nullptr, completer)));
    clock.advance(2s);
    EXPECT_EQ(currentHudCardView()->state, KorvHudState::running);
    completer->complete(korv::Unit{});
    EXPECT_TRUE(snack->isCompleted());
    EXPECT_EQ(currentHudCardView()->state, KorvHudState::done);
    KorvProgress::dismissAll();

    // A failed task is shown as failed, never as done.
    korvtest::LogCapture log;
    auto failing = korv::Signal::create();
    auto failed = korv::startDetached(dialogTestUnit(showKorvCommonTextSnack(QStringLiteral("Saving"), nullptr, failing)));
    failing->fail(std::make_exception_ptr(std::runtime_error("disk full")));
    EXPECT_TRUE(failed->isCompleted());
    EXPECT_FALSE(failed->hasError());
    EXPECT_EQ(currentHudCardView()->state, KorvHudState::failed);
    EXPECT_TRUE(log.has(QStringLiteral("[showKorvCommonTextSnack] 대기 중 예외: disk full")));
    KorvProgress::dismissAll();

    // Never completed: removed after 300 s without turning to done.
    auto never = korv::Signal::create();
    auto stale = korv::startDetached(dialogTestUnit(showKorvCommonTextSnack(QStringLiteral("Waiting"), nullptr, never)));
    for (int i = 0; i < 299; ++i) clock.advance(1s);
    EXPECT_FALSE(stale->isCompleted());
    EXPECT_NE(currentHudCardView()->state, KorvHudState::done);
    clock.advance(1s);
    EXPECT_TRUE(stale->isCompleted());
    EXPECT_EQ(KorvProgress::entryCount(), 0);
    EXPECT_TRUE(log.has(QStringLiteral("[showKorvCommonTextSnack] completer 미완료로 표시 정리: Waiting")));

    // Without a completer: done after 600 ms.
    auto quick = korv::startDetached(dialogTestUnit(showKorvCommonTextSnack(QStringLiteral("Copied"))));
    clock.advance(599ms);
    EXPECT_EQ(currentHudCardView()->state, KorvHudState::running);
    clock.advance(1ms);
    EXPECT_EQ(currentHudCardView()->state, KorvHudState::done);
    EXPECT_TRUE(quick->isCompleted());
}

TEST_F(SnackTest, FailSnackIsItsOwnFailedCard) {
    showKorvCommonFailSnack(QStringLiteral("Copy failed"));
    showKorvCommonFailSnack(QStringLiteral("Copy failed"));
    EXPECT_EQ(KorvProgress::entryCount(), 2);
    EXPECT_EQ(currentHudCardView()->state, KorvHudState::failed);
    EXPECT_EQ(currentHudCardView()->status, dialogTr("common_failed"));
}

TEST_F(DialogTest, AGuideReportsItsCheckBoxOnlyWithOk) {
    const struct {
        const char* name;
        bool tick;
        const char* press;  // none: a click outside
        bool confirmed;
        bool muted;
    } cases[] = {{"ok", false, "ok", true, false},
                 {"ok ticked", true, "ok", true, true},
                 {"cancel ticked", true, "cancel", false, false},
                 {"outside", true, nullptr, false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto answer = korv::startDetached(
            showKorvGuideConfirm(&window, QStringLiteral("Translate"), dialogTr("chat_guide_body"), QStringLiteral("Don't show today")));
        QDialog* d = shown();
        ASSERT_NE(d, nullptr);
        // A body of several lines gets the height it needs at the panel's width.
        auto* body = d->findChild<QLabel*>(QStringLiteral("korvDialogBody"));
        ASSERT_NE(body, nullptr);
        EXPECT_TRUE(korvtest::waitUntil([&] { return body->height() >= body->heightForWidth(body->width()); }))
            << body->height() << " < " << body->heightForWidth(body->width());
        auto* box = d->findChild<QCheckBox*>(QStringLiteral("korvDialogCheck"));
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->text(), QStringLiteral("Don't show today"));
        if (c.tick) box->click();
        if (c.press) {
            button(d, dialogTr(c.press))->click();
        } else {
            QTest::mouseClick(d, Qt::LeftButton, {}, QPoint(4, 4));
        }
        ASSERT_TRUE(korvtest::waitUntil([&] { return answer->isCompleted(); }));
        EXPECT_EQ(std::get<1>(answer->result()).confirmed, c.confirmed);
        EXPECT_EQ(std::get<1>(answer->result()).muted, c.muted);
        korvtest::processEvents();
    }
}

TEST_F(DialogTest, Snapshots) {
    for (const bool dark : {false, true}) {
        KorvTheme::setDark(dark);
        auto confirm = korv::startDetached(showKorvAdaptiveConfirm(
            &window, QStringLiteral("이 상자를 삭제할까요? 되돌릴 수 없습니다."), QStringLiteral("delete")));
        QDialog* d = shown();
        ASSERT_NE(d, nullptr);
        d->grab().save(korvtest::widgetSnapshotDir() + (dark ? "/dialog_confirm_dark.png" : "/dialog_confirm_light.png"));
        button(d, dialogTr("cancel"))->click();
        ASSERT_TRUE(korvtest::waitUntil([&] { return confirm->isCompleted(); }));
        korvtest::processEvents();
        auto guide = korv::startDetached(showKorvGuideConfirm(&window, dialogTr("chat_guide_title"), dialogTr("chat_guide_body"),
                                                              dialogTr("chat_guide_mute_today")));
        QDialog* g = shown();
        ASSERT_NE(g, nullptr);
        g->grab().save(korvtest::widgetSnapshotDir() + (dark ? "/dialog_guide_dark.png" : "/dialog_guide_light.png"));
        button(g, dialogTr("cancel"))->click();
        ASSERT_TRUE(korvtest::waitUntil([&] { return guide->isCompleted(); }));
        korvtest::processEvents();
    }
    KorvTheme::setDark(false);
}

}  // namespace
