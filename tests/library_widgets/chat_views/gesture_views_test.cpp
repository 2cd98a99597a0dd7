#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QToolButton>
#include <QWidget>

#include "library_widgets/swipe_detector/korv_chat_list_slidable.h"
#include "library_widgets/swipe_detector/korv_swipe_detector.h"
#include "models/chat_message.h"
#include "support/test_clock.h"

namespace {

// pos is in the coordinates of the target's parent, which the gesture does not move.
void sendMouse(QWidget* target, QEvent::Type type, QPoint pos, Qt::MouseButtons buttons) {
    const QPointF global = target->parentWidget()->mapToGlobal(QPointF(pos));
    QMouseEvent event(type, target->mapFromGlobal(global), global, Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

// Presses at x = 200, moves through the given x positions and releases.
void dragThrough(QWidget* target, std::initializer_list<int> xs) {
    sendMouse(target, QEvent::MouseButtonPress, {200, 10}, Qt::LeftButton);
    for (int x : xs) sendMouse(target, QEvent::MouseMove, {x, 10}, Qt::LeftButton);
    sendMouse(target, QEvent::MouseButtonRelease, {xs.size() ? *(xs.end() - 1) : 200, 10}, Qt::NoButton);
}

struct SwipeFixture {
    korvtest::TestClock clock;
    QWidget* child = new QWidget;
    std::shared_ptr<ChatMessage> message =
        std::make_shared<ChatMessage>(std::nullopt, "hi", "42", "", "T1", "R1", "", "U1");
    KorvSwipeDetector detector{message, child};
    int swipes = 0;
    SwipeFixture() {
        detector.resize(300, 40);
        QObject::connect(&detector, &KorvSwipeDetector::swiped, [this](std::shared_ptr<ChatMessage> m) {
            EXPECT_EQ(m, message);
            ++swipes;
        });
    }
};

}  // namespace

TEST(KorvSwipeDetector, OnlyARelease_atTheFullPullReportsTheMessage) {
    struct Case {
        const char* what;
        std::initializer_list<int> xs;
        int swipes;
        double offsetBeforeRelease;
    };
    // The first move past the slop decides the axis and counts from the press.
    const Case cases[] = {
        {"to the right", {210, 260, 290}, 0, 0},
        {"79 to the left", {190, 121}, 0, -79},
        {"80 to the left", {190, 120}, 1, -80},
        {"far past the limit", {190, 20}, 1, -80},
        {"back from the limit", {190, 100, 130}, 0, -50},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SwipeFixture f;
        sendMouse(f.child, QEvent::MouseButtonPress, {200, 10}, Qt::LeftButton);
        for (int x : c.xs) sendMouse(f.child, QEvent::MouseMove, {x, 10}, Qt::LeftButton);
        EXPECT_DOUBLE_EQ(f.detector.offset(), c.offsetBeforeRelease);
        EXPECT_EQ(f.child->x(), qRound(c.offsetBeforeRelease));
        sendMouse(f.child, QEvent::MouseButtonRelease, {0, 10}, Qt::NoButton);
        EXPECT_EQ(f.swipes, c.swipes);
        EXPECT_FALSE(f.detector.armed());
        f.clock.advance(std::chrono::milliseconds(KorvSwipeDetector::kReturnMs + 20));
        EXPECT_DOUBLE_EQ(f.detector.offset(), 0);
        EXPECT_EQ(f.child->x(), 0);
    }
}

TEST(KorvSwipeDetector, DisabledDetectorLeavesTheChildAlone) {
    SwipeFixture f;
    f.detector.setDisabled(true);
    int taps = 0;
    QObject::connect(&f.detector, &KorvSwipeDetector::tapDown, [&taps] { ++taps; });
    dragThrough(f.child, {190, 100});
    EXPECT_EQ(f.swipes, 0);
    EXPECT_EQ(taps, 0);
    EXPECT_EQ(f.child->x(), 0);
}

namespace {

RoomMain slidableRoom(const QString& privateKind, bool muted) {
    RoomMain room(QStringLiteral("G1"), {}, {}, {}, QStringLiteral("R1"), {}, {}, QStringLiteral("Room"), {});
    room.private_ = privateKind;
    room.mute = muted;
    return room;
}

}  // namespace

TEST(KorvChatListSlidableWraper, ButtonsAndExtentFollowTheRoomKind) {
    using A = KorvChatListSlidableWraper::Action;
    struct Case {
        const char* what;
        QString privateKind;
        KORVROOMTYPE type;
        QList<A> actions;
        double extent;
    };
    const Case cases[] = {
        {"own room, public", "1", KORVROOMTYPE::public_, {A::pin}, 0.25},
        {"own room, personal", "1", KORVROOMTYPE::personal, {A::pin, A::leave}, 0.375},
        {"other personal", "0", KORVROOMTYPE::personal, {A::mute, A::pin, A::leave}, 0.5},
        {"other public", "0", KORVROOMTYPE::public_, {A::mute, A::pin}, 0.375},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const RoomMain room = slidableRoom(c.privateKind, false);
        EXPECT_EQ(KorvChatListSlidableWraper::actionsFor(room, c.type), c.actions);
        EXPECT_DOUBLE_EQ(KorvChatListSlidableWraper::extentRatioFor(room, c.type), c.extent);
        KorvChatListSlidableWraper row({new QWidget, 0, room, c.type, {}});
        EXPECT_EQ(row.buttons().size(), c.actions.size());
        EXPECT_DOUBLE_EQ(row.openThreshold(), 0.8 * c.extent);
    }
    EXPECT_EQ(KorvChatListSlidableWraper::iconFor(A::mute, true), "notifications_active");
    EXPECT_EQ(KorvChatListSlidableWraper::iconFor(A::mute, false), "notifications_off");
}

TEST(KorvChatListSlidableWraper, DraggingOpensOneRowAtATimeAndAButtonActsAndCloses) {
    QWidget list;
    auto* firstCard = new QWidget;
    auto* secondCard = new QWidget;
    auto* first = new KorvChatListSlidableWraper({firstCard, 3, slidableRoom("0", true), KORVROOMTYPE::personal, {}}, &list);
    auto* second = new KorvChatListSlidableWraper({secondCard, 4, slidableRoom("0", false), KORVROOMTYPE::public_, {}}, &list);
    first->setGeometry(0, 0, 400, 60);
    second->setGeometry(0, 60, 400, 60);
    QList<int> slides;
    QObject::connect(first, &KorvChatListSlidableWraper::slid, [&slides](int i) { slides << i; });

    // A short pull (under the open threshold of 0.4 of the 200-wide pane) springs back.
    dragThrough(firstCard, {190, 140});
    EXPECT_FALSE(first->isOpen());
    EXPECT_DOUBLE_EQ(first->revealed(), 0);
    ASSERT_FALSE(slides.isEmpty());
    EXPECT_EQ(first->openIndex(), 3);

    dragThrough(firstCard, {190, 100});
    EXPECT_TRUE(first->isOpen());
    EXPECT_DOUBLE_EQ(first->revealed(), first->paneWidth());

    dragThrough(secondCard, {190, 100});
    EXPECT_TRUE(second->isOpen());
    EXPECT_FALSE(first->isOpen());

    int pins = 0;
    QObject::connect(second, &KorvChatListSlidableWraper::pinRequested, [&pins] { ++pins; });
    second->buttons().at(1)->click();
    EXPECT_EQ(pins, 1);
    EXPECT_FALSE(second->isOpen());
}
