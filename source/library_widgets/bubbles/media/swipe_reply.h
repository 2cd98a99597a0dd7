#pragma once
// Swipe to reply: a row dragged to the left follows the pointer up to 80
// pixels, a reply arrow fades in beside it, passing 60 pixels arms the reply
// (one haptic pulse), and releasing an armed drag asks the screen to reply;
// the row then springs back in 200 ms.
//
// The chat list's delegate keeps one tracker per row that takes the swipe
// (SwipeReplyTracker::applies), keyed by SwipeReplyTracker::keyFor(msgcode):
//   - editorEvent: mouse press -> press(pos); mouse move with the left button
//     -> move(pos), which answers true once the drag is horizontal (then
//     consume the event); release -> release(). A vertical drag is never taken.
//   - paint: painter.translate(tracker.offset(), 0) before painting the row,
//     then tracker.paintReplyIcon(painter, bubbleRect) for the bubble's rect.
//   - redraw the row on changed() (every drag step and spring-back tick).
#include <functional>

#include <QObject>
#include <QPointF>
#include <QRectF>

#include "common/korv_clock.h"
#include "services/chat_bubble/chat_bubble_data.h"

class QPainter;

namespace bubbles::media {

class SwipeReplyTracker : public QObject {
    Q_OBJECT
public:
    static constexpr double kMaxOffset = 80;
    static constexpr double kTriggerOffset = 60;
    static constexpr double kIconThreshold = 10;
    static constexpr int kSpringBackMs = 200;

    // The handler is the screen's; it must outlive the tracker.
    SwipeReplyTracker(ChatBubbleData data, BubbleActionHandler* handler, QObject* parent = nullptr);
    ~SwipeReplyTracker() override;

    // "swipe_" followed by the message code.
    static QString keyFor(const QString& msgcode);
    // Rows that take the swipe: a supported payload version, a kind other
    // than system, deleted and call, and no coalesced run.
    static bool applies(const ChatBubbleData& data, bool payloadVersionSupported);

    // The older bubble's swipe detector drives the same tracker with its own
    // limits: armed only while at the full pull, a 300 ms exponential glide
    // back, no haptic pulse on the desktop.
    struct Tuning {
        double triggerOffset = kTriggerOffset;
        int springBackMs = kSpringBackMs;
        bool easeInOutExpo = false;
        bool mustHoldTriggerOnRelease = false;
        bool strictlyBeyondTrigger = false;  // arm below -trigger, not at it
        bool haptic = true;
    };
    void setTuning(const Tuning& tuning) { _tuning = tuning; }

    // Replaces the record (the row was rebuilt with a newer one).
    void setData(ChatBubbleData data) { _data = std::move(data); }

    // Pointer input in the row's coordinates.
    void press(QPointF pos);
    // True while this gesture is a horizontal drag the tracker has taken.
    bool move(QPointF pos);
    void release();

    // Drag steps by a horizontal delta, for callers that detect drags themselves.
    void dragUpdate(double dx);
    void dragEnd();

    double offset() const { return _dragOffset; }
    bool armed() const { return _swipeTriggered; }
    bool springingBack() const { return _springTimer != 0; }
    bool iconVisible() const { return _dragOffset < -kIconThreshold; }
    double iconOpacity() const;
    // The reply arrow 30 beyond the bubble's right edge, vertically centred
    // (in the coordinates the row is painted in, before the offset).
    QRectF replyIconRect(const QRectF& bubbleRect) const;
    void paintReplyIcon(QPainter& painter, const QRectF& bubbleRect) const;

Q_SIGNALS:
    void changed();
    void springBackFinished();
    // A completed swipe (also reported to the handler when there is one).
    void swiped();

private:
    void springTick();
    bool beyondTrigger() const;

    ChatBubbleData _data;
    BubbleActionHandler* _handler;
    Tuning _tuning;
    double _dragOffset = 0;
    bool _swipeTriggered = false;
    double _releaseOffset = 0;
    korv::SteadyPoint _springStart;
    korv::TimerId _springTimer = 0;
    // Gesture detection.
    enum class Axis { undecided, horizontal, vertical };
    Axis _axis = Axis::undecided;
    bool _pressed = false;
    QPointF _pressPos;
    QPointF _lastPos;
};

}  // namespace bubbles::media
