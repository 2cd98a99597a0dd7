#include "library_widgets/swipe_detector/korv_swipe_detector.h"

#include <QMouseEvent>

#include "library_widgets/bubbles/media/swipe_reply.h"
#include "models/chat_message.h"

KorvSwipeDetector::KorvSwipeDetector(std::shared_ptr<ChatMessage> message, QWidget* child, QWidget* parent)
    : QWidget(parent),
      _message(std::move(message)),
      _child(child),
      _tracker(new bubbles::media::SwipeReplyTracker(ChatBubbleData{}, nullptr, this)) {
    bubbles::media::SwipeReplyTracker::Tuning tuning;
    tuning.triggerOffset = kArmBeyond;
    tuning.strictlyBeyondTrigger = true;
    tuning.mustHoldTriggerOnRelease = true;
    tuning.springBackMs = kReturnMs;
    tuning.easeInOutExpo = true;
    tuning.haptic = false;  // desktop: no pulse
    _tracker->setTuning(tuning);
    _child->setParent(this);
    _child->installEventFilter(this);
    connect(_tracker, &bubbles::media::SwipeReplyTracker::changed, this, &KorvSwipeDetector::placeChild);
    connect(_tracker, &bubbles::media::SwipeReplyTracker::swiped, this, [this] { emit swiped(_message); });
}

KorvSwipeDetector::~KorvSwipeDetector() = default;

void KorvSwipeDetector::setDisabled(bool disabled) {
    _disabled = disabled;
    placeChild();
}

double KorvSwipeDetector::offset() const { return _disabled ? 0 : _tracker->offset(); }
bool KorvSwipeDetector::armed() const { return _tracker->armed(); }

QSize KorvSwipeDetector::sizeHint() const { return _child->sizeHint(); }

void KorvSwipeDetector::resizeEvent(QResizeEvent*) { placeChild(); }

void KorvSwipeDetector::placeChild() { _child->setGeometry(QRect(QPoint(qRound(offset()), 0), size())); }

bool KorvSwipeDetector::eventFilter(QObject* watched, QEvent* event) {
    if (watched != _child || _disabled) return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton) break;
        emit tapDown();
        // In this widget's coordinates, which the shift of the child does not move.
        _tracker->press(mapFromGlobal(mouse->globalPosition()));
        break;
    }
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if ((mouse->buttons() & Qt::LeftButton) && _tracker->move(mapFromGlobal(mouse->globalPosition()))) return true;
        break;
    }
    case QEvent::MouseButtonRelease:
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) _tracker->release();
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}
