// The schedule notice at the top of a shown window: one at a time, gone
// after its time, nothing for a window that is not shown.
#include <gtest/gtest.h>

#include <QLabel>
#include <QWidget>

#include "library_widgets/schedule/schedule_feedback.h"
#include "support/task_runner.h"
#include "support/widget_snapshots.h"
#include "support/test_clock.h"

namespace {
QList<QLabel*> toasts(QWidget& w) {
    return w.findChildren<QLabel*>(QStringLiteral("scheduleFeedbackToast"), Qt::FindDirectChildrenOnly);
}
}  // namespace

TEST(ScheduleFeedback, ShowsOneNoticeAtTheTopAndDropsItAfterItsTime) {
    korvtest::TestClock clock;
    QWidget window;
    window.resize(800, 600);
    QWidget hidden;
    schedule_feedback::showScheduleFeedback(&hidden, QStringLiteral("x"));
    EXPECT_TRUE(hidden.findChildren<QLabel*>().isEmpty());

    window.show();
    schedule_feedback::showScheduleFeedback(&window, QStringLiteral("first"));
    schedule_feedback::showScheduleFeedback(&window, QStringLiteral("이 메시지에서 일정을 찾지 못했어요."));
    ASSERT_EQ(toasts(window).size(), 1);
    QLabel* toast = toasts(window).first();
    EXPECT_LE(toast->width(), 420);
    EXPECT_EQ(toast->y(), 24);
    EXPECT_EQ(toast->x() + toast->width() / 2, window.width() / 2);
    window.grab().save(korvtest::widgetSnapshotDir() + QStringLiteral("/schedule_feedback.png"));

    clock.advance(std::chrono::seconds(3));
    korvtest::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(toasts(window).isEmpty());
}
