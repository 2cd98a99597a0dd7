#include "views/chat_room/chat_room_message_list.h"

#include <QEasingCurve>
#include <QScrollBar>
#include <QVariantAnimation>
#include <QWheelEvent>

#include "services/chat_room/chat_message_list_model.h"

using chat_room_screen::ItemPosition;

ChatRoomMessageList::ChatRoomMessageList(KorvChatInterfaceV2State* state, QWidget* parent)
    : bubbles::BubbleListView(parent), _state(state) {
    setObjectName(QStringLiteral("chatRoomMessageList"));
    setAccessibleName(QStringLiteral("messages"));
    bubbleDelegate()->setHandler(state->actionHandler());
    setBubbleModel(&_rows);
    // The list sticks to the newest message while the user is there (a new
    // size, taller rows); anywhere else the rows on screen stay.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        _stickToBottom = value >= verticalScrollBar()->maximum();
        reportPositions();
    });
    connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, [this](int, int max) {
        if (_stickToBottom) verticalScrollBar()->setValue(max);
        reportPositions();
    });
    state->attachList(this);
}

ChatRoomMessageList::~ChatRoomMessageList() {
    if (_state) _state->detachList(this);
}

void ChatRoomMessageList::sync() {
    if (!_state) return;
    bubbleDelegate()->setHandler(_state->actionHandler());
    std::vector<bubbles::BubbleRecord> records = _state->bubbleRecords();
    const int oldCount = _rows.rowCount();
    const auto sameCodeAt = [&](int row) { return _rows.recordAt(row)->msgcode == records[size_t(row)]->msgcode; };
    // The old rows are the first rows of the new list (nothing, or newer messages, added below).
    bool prefix = oldCount <= int(records.size());
    for (int row = 0; prefix && row < oldCount; ++row) prefix = sameCodeAt(row);
    if (prefix) {
        for (int row = 0; row < oldCount; ++row)
            if (!(*_rows.recordAt(row) == *records[size_t(row)])) _rows.upsert(records[size_t(row)]);
        for (size_t row = size_t(oldCount); row < records.size(); ++row) _rows.upsert(records[row]);
        if (oldCount == 0 && !records.empty()) {
            executeDelayedItemsLayout();
            scrollToBottom();
        }
        reportPositions();
        return;
    }
    // Anything else (older rows above, rows gone): the rows are replaced and
    // the lowest row on screen stays where the user saw it.
    QScrollBar* bar = verticalScrollBar();
    const bool atBottom = bar->value() >= bar->maximum();
    QString anchorCode;
    int anchorGap = 0;
    const QModelIndex anchor = indexAt(QPoint(viewport()->width() / 2, viewport()->height() - 1));
    if (anchor.isValid()) {
        anchorCode = _rows.recordAt(anchor.row())->msgcode;
        anchorGap = viewport()->height() - visualRect(anchor).bottom();
    }
    ++_resets;
    _rows.setRecords(std::move(records));
    executeDelayedItemsLayout();
    const int row = anchorCode.isEmpty() ? -1 : _rows.rowOf(anchorCode);
    if (atBottom || row < 0) {
        scrollToBottom();
    } else {
        bar->setValue(bar->value() + visualRect(_rows.index(row)).bottom() - (viewport()->height() - anchorGap));
    }
    reportPositions();
}

QList<ItemPosition> ChatRoomMessageList::itemPositions() const {
    QList<ItemPosition> out;
    const int n = _rows.rowCount();
    const double height = viewport()->height();
    if (n == 0 || height <= 0) return out;
    QModelIndex first = indexAt(QPoint(viewport()->width() / 2, 0));
    int row = first.isValid() ? first.row() : 0;
    for (; row < n; ++row) {
        const QRect rect = visualRect(_rows.index(row));
        if (rect.top() >= height) break;
        if (rect.bottom() < 0) continue;
        out << ItemPosition{n - 1 - row, (height - (rect.bottom() + 1)) / height, (height - rect.top()) / height};
    }
    return out;
}

int ChatRoomMessageList::targetValueFor(int index, double alignment) {
    const int n = _rows.rowCount();
    const int row = n - 1 - index;
    QScrollBar* bar = verticalScrollBar();
    if (row < 0 || row >= n) return bar->value();
    executeDelayedItemsLayout();
    const QRect rect = visualRect(_rows.index(row));
    const int contentBottom = rect.bottom() + 1 + bar->value();
    const int target = contentBottom - int(std::lround(viewport()->height() * (1.0 - alignment)));
    return std::clamp(target, bar->minimum(), bar->maximum());
}

void ChatRoomMessageList::jumpTo(int index, double alignment) {
    if (_animation) _animation->stop();
    verticalScrollBar()->setValue(targetValueFor(index, alignment));
}

void ChatRoomMessageList::animateTo(int index, double alignment, int durationMs) {
    if (_animation) _animation->stop();
    const int target = targetValueFor(index, alignment);
    QScrollBar* bar = verticalScrollBar();
    if (bar->value() == target) return;
    if (!_animation) {
        _animation = new QVariantAnimation(this);
        QEasingCurve curve(QEasingCurve::BezierSpline);
        curve.addCubicBezierSegment(QPointF(0.4, 0.0), QPointF(0.2, 1.0), QPointF(1.0, 1.0));
        _animation->setEasingCurve(curve);
        connect(_animation, &QVariantAnimation::valueChanged, this,
                [this](const QVariant& v) { verticalScrollBar()->setValue(v.toInt()); });
    }
    _animation->setDuration(durationMs);
    _animation->setStartValue(bar->value());
    _animation->setEndValue(target);
    _animation->start();
}

void ChatRoomMessageList::wheelEvent(QWheelEvent* event) {
    // The room counts the wheel toward its pull refresh (negative: turned away from the user).
    const double dy = !event->pixelDelta().isNull() ? -event->pixelDelta().y()
                                                    : -event->angleDelta().y() / 120.0 * kWheelNotchPx;
    if (_state && dy != 0) _state->onListWheel(dy);
    bubbles::BubbleListView::wheelEvent(event);
}

void ChatRoomMessageList::resizeEvent(QResizeEvent* event) {
    bubbles::BubbleListView::resizeEvent(event);
    reportPositions();
}

void ChatRoomMessageList::reportPositions() {
    if (!_state || _reporting) return;
    _reporting = true;
    if (auto* model = _state->listModel()) {
        const auto positions = itemPositions();
        if (positions.isEmpty()) {
            model->setOnScreenRows(-1, -1);
        } else {
            int lo = positions.first().index, hi = lo;
            for (const auto& p : positions) {
                lo = std::min(lo, p.index);
                hi = std::max(hi, p.index);
            }
            model->setOnScreenRows(lo, hi);
        }
    }
    _state->_onScroll();
    _reporting = false;
}
