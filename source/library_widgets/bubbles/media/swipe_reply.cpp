#include "library_widgets/bubbles/media/swipe_reply.h"

#include <algorithm>
#include <cmath>

#include <QPainter>

#include "library_widgets/foundation/korv_haptic.h"
#include "library_widgets/foundation/korv_icons.h"

namespace bubbles::media {

namespace swipe_reply_detail {
// Pointer travel before a gesture counts as a drag in one direction.
constexpr double kSlop = 6;
constexpr int kTickMs = 16;

double easeInOutExpo(double t) {
    if (t <= 0) return 0;
    if (t >= 1) return 1;
    return t < 0.5 ? std::pow(2, 20 * t - 10) / 2 : (2 - std::pow(2, -20 * t + 10)) / 2;
}
}  // namespace swipe_reply_detail

SwipeReplyTracker::SwipeReplyTracker(ChatBubbleData data, BubbleActionHandler* handler, QObject* parent)
    : QObject(parent), _data(std::move(data)), _handler(handler) {}

SwipeReplyTracker::~SwipeReplyTracker() {
    if (_springTimer) korv::Clock::instance().cancel(_springTimer);
}

QString SwipeReplyTracker::keyFor(const QString& msgcode) { return QStringLiteral("swipe_") + msgcode; }

bool SwipeReplyTracker::applies(const ChatBubbleData& data, bool payloadVersionSupported) {
    return payloadVersionSupported && data.type != MessageType::system && data.type != MessageType::deleted &&
           data.type != MessageType::call && data.bundlePos == BubbleBundlePos::none;
}

void SwipeReplyTracker::press(QPointF pos) {
    _pressed = true;
    _axis = Axis::undecided;
    _pressPos = _lastPos = pos;
}

bool SwipeReplyTracker::move(QPointF pos) {
    if (!_pressed) return false;
    if (_axis == Axis::undecided) {
        const QPointF travel = pos - _pressPos;
        if (std::abs(travel.x()) < swipe_reply_detail::kSlop && std::abs(travel.y()) < swipe_reply_detail::kSlop)
            return false;
        _axis = std::abs(travel.x()) > std::abs(travel.y()) ? Axis::horizontal : Axis::vertical;
        if (_axis == Axis::vertical) return false;
        _lastPos = _pressPos;
    }
    if (_axis != Axis::horizontal) return false;
    dragUpdate(pos.x() - _lastPos.x());
    _lastPos = pos;
    return true;
}

void SwipeReplyTracker::release() {
    const bool dragging = _pressed && _axis == Axis::horizontal;
    _pressed = false;
    _axis = Axis::undecided;
    if (dragging) dragEnd();
}

void SwipeReplyTracker::dragUpdate(double dx) {
    _dragOffset = std::clamp(_dragOffset + dx, -kMaxOffset, 0.0);
    if (!_swipeTriggered && beyondTrigger()) {
        _swipeTriggered = true;
        if (_tuning.haptic) lib_korv_ui::KorvHaptic::mediumImpact();
    }
    emit changed();
}

void SwipeReplyTracker::dragEnd() {
    const bool held = !_tuning.mustHoldTriggerOnRelease || beyondTrigger();
    if (_swipeTriggered && held) {
        if (_handler) _handler->onSwipeReply(_data);
        emit swiped();
    }
    _swipeTriggered = false;
    _releaseOffset = _dragOffset;
    _springStart = korv::steadyNow();
    if (_springTimer) korv::Clock::instance().cancel(_springTimer);
    _springTimer = 0;
    springTick();
}

bool SwipeReplyTracker::beyondTrigger() const {
    return _tuning.strictlyBeyondTrigger ? _dragOffset < -_tuning.triggerOffset : _dragOffset <= -_tuning.triggerOffset;
}

void SwipeReplyTracker::springTick() {
    const double elapsedMs =
        std::chrono::duration<double, std::milli>(korv::steadyNow() - _springStart).count();
    const double value = std::clamp(elapsedMs / _tuning.springBackMs, 0.0, 1.0);
    _dragOffset = _releaseOffset * (1 - (_tuning.easeInOutExpo ? swipe_reply_detail::easeInOutExpo(value) : value));
    emit changed();
    if (value >= 1) {
        _springTimer = 0;
        _dragOffset = 0;
        emit springBackFinished();
        return;
    }
    _springTimer = korv::Clock::instance().schedule(std::chrono::milliseconds(swipe_reply_detail::kTickMs), this,
                                                    [this] { springTick(); });
}

double SwipeReplyTracker::iconOpacity() const { return std::clamp(-_dragOffset / 60.0, 0.0, 1.0); }

QRectF SwipeReplyTracker::replyIconRect(const QRectF& bubbleRect) const {
    constexpr double kIcon = 20;
    return {bubbleRect.right() + 30 - kIcon / 2, bubbleRect.center().y() - kIcon / 2, kIcon, kIcon};
}

void SwipeReplyTracker::paintReplyIcon(QPainter& painter, const QRectF& bubbleRect) const {
    if (!iconVisible()) return;
    painter.save();
    painter.setOpacity(painter.opacity() * iconOpacity());
    lib_korv_ui::paintMaterialIcon(painter, replyIconRect(bubbleRect), u"reply", QColor(0xFF9E9E9E), 20);
    painter.restore();
}

}  // namespace bubbles::media
