// The chat list host: rows laid out once per code and width, painted from
// the cache, and pointer events routed to the rows' hit areas.
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QPainter>
#include <QTest>

#include "library_widgets/bubbles/bubble_list_model.h"
#include "library_widgets/bubbles/bubble_list_view.h"
#include "library_widgets/bubbles/media/swipe_reply.h"
#include "support/gtest_qt.h"

using namespace bubbles;

namespace {

BubbleRecord hostRecord(const QString& code, const QString& text = QStringLiteral("hi")) {
    auto data = std::make_shared<ChatBubbleData>();
    data->msgcode = code;
    data->text = text;
    return data;
}

// A row 40 high (80 for long texts) whose left half is a tap area and whose
// right half answers long presses; all calls are written to a log.
struct LoggingRows {
    QStringList log;
    bool deferRightClick = false;

    BubbleRowBuilder builder() {
        return [this](const ChatBubbleData& data, const BubbleContext& ctx) {
            BubbleBlock row;
            row.size = QSizeF(ctx.availableWidth, data.text.size() > 10 ? 80 : 40);
            const QString code = data.msgcode;
            BubbleHit tap;
            tap.rect = QRectF(0, 0, ctx.availableWidth / 2, row.size.height());
            tap.onTap = [this, code](const BubblePointer&) { log << QStringLiteral("tap ") + code; };
            tap.tooltip = QStringLiteral("tip");
            BubbleHit hold;
            hold.rect = QRectF(0, 0, ctx.availableWidth, row.size.height());
            hold.onLongPress = [this, code](const BubblePointer& p) {
                log << QStringLiteral("hold %1 %2").arg(code).arg(int(p.local.x()));
            };
            if (deferRightClick)
                hold.onSecondaryUp = [this, code](const BubblePointer&) { log << QStringLiteral("up ") + code; };
            row.hits = {hold, tap};
            return row;
        };
    }
};

struct HostFixture : ::testing::Test {
    LoggingRows rows;
    BubbleListModel model;
    std::unique_ptr<BubbleListView> view;

    void SetUp() override {
        view = std::make_unique<BubbleListView>(nullptr, rows.builder());
        view->setBubbleModel(&model);
        view->resize(400, 300);
        model.setRecords({hostRecord("a"), hostRecord("b"), hostRecord("c")});
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    }
    QPoint centreOf(int row, double xFraction) const {
        const QRect r = view->visualRect(model.index(row));
        return QPoint(int(r.left() + r.width() * xFraction), r.center().y());
    }
};

TEST(BubbleListModel, PassesTheModelTesterThroughResetsUpsertsAndRemovals) {
    BubbleListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.setRecords({hostRecord("a"), hostRecord("b"), nullptr});
    EXPECT_EQ(model.rowCount(), 2);
    model.upsert(hostRecord("b", QStringLiteral("changed")));
    model.upsert(hostRecord("c"));
    model.removeCode(QStringLiteral("a"));
    ASSERT_EQ(model.rowCount(), 2);
    EXPECT_EQ(model.recordAt(0)->text, QStringLiteral("changed"));
    EXPECT_EQ(model.data(model.index(1), BubbleListModel::CodeRole).toString(), QStringLiteral("c"));
}

TEST_F(HostFixture, RowsAreLaidOutOncePerRecordAndWidth) {
    BubbleDelegate* delegate = view->bubbleDelegate();
    const BubbleRecord first = model.recordAt(0);
    const int width = delegate->rowWidth();
    delegate->rowFor(first, width);
    const int before = delegate->layoutCount();

    delegate->rowFor(first, width);
    delegate->rowFor(hostRecord("a"), width);  // a new record equal to the old one
    EXPECT_EQ(delegate->layoutCount(), before);

    delegate->rowFor(hostRecord("a", QStringLiteral("another text")), width);  // no longer equal
    EXPECT_EQ(delegate->layoutCount(), before + 1);
    delegate->rowFor(first, width - 50);
    EXPECT_EQ(delegate->layoutCount(), before + 2);

    // The room hands its handler in on every redraw: the same one keeps the rows, a new one drops them.
    BubbleActionHandler handler;
    delegate->setHandler(&handler);
    delegate->rowFor(first, width);
    const int withHandler = delegate->layoutCount();
    delegate->setHandler(&handler);
    delegate->rowFor(first, width);
    EXPECT_EQ(delegate->layoutCount(), withHandler);
    delegate->setHandler(nullptr);
    delegate->rowFor(first, width);
    EXPECT_EQ(delegate->layoutCount(), withHandler + 1);
}

TEST_F(HostFixture, RowAskingForRelayoutGetsItsNewHeight) {
    BubbleContext captured;
    int calls = 0;
    auto grow = std::make_shared<bool>(false);
    BubbleListView growing(nullptr, [&, grow](const ChatBubbleData& data, const BubbleContext& ctx) {
        ++calls;
        if (data.msgcode == QStringLiteral("b")) captured = ctx;
        BubbleBlock row;
        row.size = QSizeF(ctx.availableWidth, data.msgcode == QStringLiteral("b") && *grow ? 120 : 30);
        return row;
    });
    growing.setBubbleModel(&model);
    growing.resize(300, 400);
    growing.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&growing));
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool(captured.relayout); }));
    EXPECT_EQ(growing.visualRect(model.index(1)).height(), 30);

    *grow = true;
    captured.relayout();  // an image arrived
    ASSERT_TRUE(QTest::qWaitFor([&] { return growing.visualRect(model.index(1)).height() == 120; }));
    EXPECT_EQ(growing.visualRect(model.index(2)).top(), growing.visualRect(model.index(1)).bottom() + 1);
}

TEST_F(HostFixture, TapLongPressAndRightClickReachTheirAreas) {
    QWidget* vp = view->viewport();
    QTest::mouseClick(vp, Qt::LeftButton, {}, centreOf(1, 0.25));
    EXPECT_EQ(rows.log, QStringList{QStringLiteral("tap b")});

    // Held: the long press fires from the timer and the release taps nothing.
    rows.log.clear();
    QTest::mousePress(vp, Qt::LeftButton, {}, centreOf(0, 0.25));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !rows.log.isEmpty(); }));
    QTest::mouseRelease(vp, Qt::LeftButton, {}, centreOf(0, 0.25));
    EXPECT_EQ(rows.log, QStringList{QStringLiteral("hold a 100")});

    // A right click on an area without a tap goes to the long-press area on press.
    rows.log.clear();
    QTest::mousePress(vp, Qt::RightButton, {}, centreOf(2, 0.75));
    EXPECT_EQ(rows.log, QStringList{QStringLiteral("hold c 300")});
    QTest::mouseRelease(vp, Qt::RightButton, {}, centreOf(2, 0.75));
    EXPECT_EQ(rows.log.size(), 1);
}

TEST_F(HostFixture, RightClickTakenOnReleaseWhenTheAreaAsksForIt) {
    rows.deferRightClick = true;
    view->bubbleDelegate()->invalidateAll();
    QWidget* vp = view->viewport();
    QTest::mousePress(vp, Qt::RightButton, {}, centreOf(0, 0.75));
    EXPECT_TRUE(rows.log.isEmpty());
    QTest::mouseRelease(vp, Qt::RightButton, {}, centreOf(0, 0.75));
    EXPECT_EQ(rows.log, QStringList{QStringLiteral("up a")});
}

TEST_F(HostFixture, MenuKeyOpensTheCurrentRowsMenu) {
    view->setCurrentIndex(model.index(1));
    QTest::keyClick(view.get(), Qt::Key_Menu);
    ASSERT_EQ(rows.log.size(), 1);
    EXPECT_TRUE(rows.log.front().startsWith(QStringLiteral("hold b")));
}

TEST_F(HostFixture, DraggingAwayCancelsTheTap) {
    QWidget* vp = view->viewport();
    QTest::mousePress(vp, Qt::LeftButton, {}, centreOf(0, 0.1));
    QMouseEvent move(QEvent::MouseMove, centreOf(0, 0.4), vp->mapToGlobal(centreOf(0, 0.4)), Qt::NoButton,
                     Qt::LeftButton, {});
    QApplication::sendEvent(vp, &move);
    QTest::mouseRelease(vp, Qt::LeftButton, {}, centreOf(0, 0.4));
    EXPECT_TRUE(rows.log.isEmpty());
}

TEST_F(HostFixture, HoverOverAnAreaShowsThePointingCursor) {
    QWidget* vp = view->viewport();
    QMouseEvent move(QEvent::MouseMove, centreOf(0, 0.25), vp->mapToGlobal(centreOf(0, 0.25)), Qt::NoButton,
                     Qt::NoButton, {});
    QApplication::sendEvent(vp, &move);
    EXPECT_EQ(vp->cursor().shape(), Qt::PointingHandCursor);
    const QPoint below(10, view->visualRect(model.index(2)).bottom() + 20);
    QMouseEvent away(QEvent::MouseMove, below, vp->mapToGlobal(below), Qt::NoButton, Qt::NoButton, {});
    QApplication::sendEvent(vp, &away);
    EXPECT_EQ(vp->cursor().shape(), Qt::ArrowCursor);
}

TEST_F(HostFixture, UploadProgressRepaintsTheList) {
    auto data = std::make_shared<ChatBubbleData>(*hostRecord("up"));
    data->upload = std::make_shared<BubbleUploadState>();
    model.upsert(data);
    struct PaintCounter : QObject {
        int paints = 0;
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Paint) ++paints;
            return false;
        }
    } counter;
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->visualRect(model.index(3)).isValid(); }));
    QCoreApplication::processEvents();
    view->viewport()->installEventFilter(&counter);
    data->upload->setProgress(0.5);
    EXPECT_TRUE(QTest::qWaitFor([&] { return counter.paints > 0; }));
}

}  // namespace

namespace {

struct SwipeHandler : BubbleActionHandler {
    QStringList replies;
    void onSwipeReply(const ChatBubbleData& data) override { replies << data.msgcode; }
};

// Drags a row's middle by delta in ten steps; answers the farthest offset
// and the icon opacity seen while dragging.
struct DragSeen {
    double minOffset = 0;
    double opacityAtEnd = 0;
};

DragSeen dragRow(HostFixture& f, int row, QList<QPoint> path) {
    QWidget* vp = f.view->viewport();
    const QPoint start = f.centreOf(row, 0.75);
    QTest::mousePress(vp, Qt::LeftButton, {}, start);
    DragSeen seen;
    QPoint at = start;
    const QString code = f.model.recordAt(row)->msgcode;
    for (const QPoint& delta : path) {
        const QPoint from = at;
        for (int i = 1; i <= 10; ++i) {
            at = from + QPoint(delta.x() * i / 10, delta.y() * i / 10);
            QMouseEvent move(QEvent::MouseMove, at, vp->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, {});
            QApplication::sendEvent(vp, &move);
            if (auto* t = f.view->bubbleDelegate()->swipeTracker(code)) {
                seen.minOffset = std::min(seen.minOffset, t->offset());
                seen.opacityAtEnd = t->iconOpacity();
            }
        }
    }
    QTest::mouseRelease(vp, Qt::LeftButton, {}, at);
    return seen;
}

TEST_F(HostFixture, SwipingARowLeftPastTheThresholdAsksForAReplyAndSpringsBack) {
    SwipeHandler handler;
    view->bubbleDelegate()->setHandler(&handler);

    // 100 to the left: held at 80, the reply starts on release, then back to 0.
    DragSeen seen = dragRow(*this, 0, {QPoint(-100, 0)});
    EXPECT_DOUBLE_EQ(seen.minOffset, -80);
    EXPECT_EQ(handler.replies, QStringList{QStringLiteral("a")});
    EXPECT_TRUE(QTest::qWaitFor([&] { return !view->bubbleDelegate()->swipeTracker(QStringLiteral("a")); }));
    EXPECT_TRUE(rows.log.isEmpty());  // neither a tap nor a long press

    // 50: the arrow at 50/60, no reply.
    handler.replies.clear();
    seen = dragRow(*this, 1, {QPoint(-50, 0)});
    EXPECT_NEAR(seen.opacityAtEnd, 50.0 / 60, 0.02);
    EXPECT_TRUE(handler.replies.isEmpty());

    // Past 60 and back to 20 still replies; to the right or up and down never moves the row.
    seen = dragRow(*this, 2, {QPoint(-70, 0), QPoint(50, 0)});
    EXPECT_EQ(handler.replies, QStringList{QStringLiteral("c")});
    handler.replies.clear();
    for (const QPoint& delta : {QPoint(90, 0), QPoint(-4, 60)}) {
        seen = dragRow(*this, 0, {delta});
        EXPECT_DOUBLE_EQ(seen.minOffset, 0);
    }
    EXPECT_TRUE(handler.replies.isEmpty());
    view->bubbleDelegate()->setHandler(nullptr);
}

TEST_F(HostFixture, SystemRowsAndRunsDoNotSwipe) {
    SwipeHandler handler;
    view->bubbleDelegate()->setHandler(&handler);
    auto system = std::make_shared<ChatBubbleData>(*hostRecord("s"));
    system->type = MessageType::system;
    auto run = std::make_shared<ChatBubbleData>(*hostRecord("r"));
    run->bundlePos = BubbleBundlePos::middle;
    model.setRecords({system, run});
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->visualRect(model.index(1)).isValid(); }));
    for (const int row : {0, 1}) {
        const DragSeen seen = dragRow(*this, row, {QPoint(-100, 0)});
        EXPECT_DOUBLE_EQ(seen.minOffset, 0) << row;
    }
    EXPECT_TRUE(handler.replies.isEmpty());
    view->bubbleDelegate()->setHandler(nullptr);
}

}  // namespace
