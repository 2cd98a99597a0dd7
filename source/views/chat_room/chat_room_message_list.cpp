#include "views/chat_room/chat_room_message_list.h"

#include <algorithm>

#include <QEasingCurve>
#include <QScrollBar>
#include <QVariantAnimation>
#include <QWheelEvent>

#include "models/chat_message.h"
#include "services/chat_room/chat_message_list_controller.h"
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
        if (_rewindowing) return;
        _stickToBottom = _newerSkipped == 0 && value >= verticalScrollBar()->maximum();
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
    static const QList<ChatMessagePtr> kNone;
    const ChatMessageListController* controller = _state->listController();
    const QList<ChatMessagePtr>& messages = controller ? controller->messages() : kNone;
    const int count = int(messages.size());
    const int oldCount = _rows.rowCount();
    if (oldCount == 0) {
        rewindow(std::nullopt);
        return;
    }
    // The shown rows are counted from the controller's oldest end, which newer messages leave
    // alone: they are still the same messages when nothing but newer ones came.
    const int oldestShown = count - 1 - _olderSkipped;
    bool prefix = oldestShown - (oldCount - 1) >= 0;
    for (int row = 0; prefix && row < oldCount; ++row) prefix = _rows.recordAt(row)->msgcode == messages[oldestShown - row]->msgcode;
    if (!prefix) {
        // Anything else (older rows above, rows gone): the window is rebuilt around the row the user sees.
        rewindow(std::nullopt);
        return;
    }
    const bool showedNewest = _newerSkipped == 0;
    _newerSkipped = oldestShown - (oldCount - 1);
    // Rows near the screen and the previous newest (its neighbour changed) are rebuilt now,
    // the others once they come near the screen.
    const auto near = nearScreenRows();
    _stale.resize(size_t(oldCount), false);
    for (int row = 0; row < oldCount; ++row) {
        if (row == oldCount - 1 || !near || (row >= near->first && row <= near->second)) {
            refreshRow(row);
        } else {
            _stale[size_t(row)] = true;
        }
    }
    // Newer messages join the rows only while the newest was shown; a window further back stays.
    if (showedNewest) {
        const int added = _newerSkipped;
        for (int k = 0; k < added; ++k) {
            _rows.upsert(std::make_shared<const ChatBubbleData>(_state->bubbleDataAt(added - 1 - k)));
            _stale.push_back(false);
        }
        _newerSkipped = 0;
    }
    if (_rows.rowCount() > kMaxRows + kEdgeRows) {
        rewindow(std::nullopt);
        return;
    }
    reportPositions();
}

int ChatRoomMessageList::rowOfIndex(int index) const {
    const int row = _rows.rowCount() - 1 - (index - _newerSkipped);
    return index >= _newerSkipped && row >= 0 ? row : -1;
}

QString ChatRoomMessageList::codeAtIndex(int index) const {
    const int row = rowOfIndex(index);
    return row >= 0 ? _rows.recordAt(row)->msgcode : QString();
}

void ChatRoomMessageList::rewindow(std::optional<int> around) {
    static const QList<ChatMessagePtr> kNone;
    const ChatMessageListController* controller = _state ? _state->listController() : nullptr;
    const QList<ChatMessagePtr>& messages = controller ? controller->messages() : kNone;
    const int count = int(messages.size());
    QScrollBar* bar = verticalScrollBar();
    const bool atBottom = _rows.rowCount() == 0 || (bar->value() >= bar->maximum() && _newerSkipped == 0);
    // The row under the user's eye: its message, and its distance from the viewport's bottom.
    QString anchorCode;
    int anchorGap = 0;
    const QModelIndex anchor = indexAt(QPoint(viewport()->width() / 2, viewport()->height() - 1));
    if (anchor.isValid()) {
        anchorCode = _rows.recordAt(anchor.row())->msgcode;
        anchorGap = viewport()->height() - visualRect(anchor).bottom();
    }
    int center = 0;
    if (around) {
        center = std::clamp(*around, 0, std::max(0, count - 1));
    } else if (!atBottom && !anchorCode.isEmpty()) {
        for (int i = 0; i < count; ++i) {
            if (messages[i]->msgcode == anchorCode) {
                center = i;
                break;
            }
        }
    }
    int newest = std::max(0, center - kMaxRows / 2);
    const int oldest = std::min(count - 1, newest + kMaxRows - 1);
    newest = std::max(0, oldest - kMaxRows + 1);

    std::vector<bubbles::BubbleRecord> records;
    records.reserve(size_t(std::max(0, oldest - newest + 1)));
    for (int i = oldest; i >= newest; --i) records.push_back(std::make_shared<const ChatBubbleData>(_state->bubbleDataAt(i)));
    _rewindowing = true;
    ++_resets;
    _rows.setRecords(std::move(records));
    _stale.assign(size_t(_rows.rowCount()), false);
    _newerSkipped = count > 0 ? newest : 0;
    _olderSkipped = count > 0 ? count - 1 - oldest : 0;
    executeDelayedItemsLayout();
    const int row = anchorCode.isEmpty() ? -1 : _rows.rowOf(anchorCode);
    if (atBottom && !around) {
        scrollToBottom();
    } else if (row >= 0) {
        bar->setValue(bar->value() + visualRect(_rows.index(row)).bottom() - (viewport()->height() - anchorGap));
    } else if (!around) {
        scrollToBottom();
    } else if (const int target = rowOfIndex(*around); target >= 0) {
        // The screen goes to the message asked for, not to an end of the new rows.
        scrollTo(_rows.index(target), QAbstractItemView::PositionAtCenter);
    }
    _stickToBottom = _newerSkipped == 0 && bar->value() >= bar->maximum();
    _rewindowing = false;
    reportPositions();
}

void ChatRoomMessageList::followScreen() {
    if (_rewindowing || !_state || !_state->listController()) return;
    const int n = _rows.rowCount();
    if (n == 0 || viewport()->height() <= 0) return;
    // A sync is due when the rows no longer add up to the controller's list; it moves the window itself.
    if (int(_state->listController()->messages().size()) != _newerSkipped + n + _olderSkipped) return;
    const QModelIndex top = indexAt(QPoint(viewport()->width() / 2, 0));
    const QModelIndex bottom = indexAt(QPoint(viewport()->width() / 2, viewport()->height() - 1));
    if (!top.isValid() && !bottom.isValid()) return;
    const int first = top.isValid() ? top.row() : 0;
    const int last = bottom.isValid() ? bottom.row() : n - 1;
    const bool nearOlderEnd = _olderSkipped > 0 && first < kEdgeRows;
    const bool nearNewerEnd = _newerSkipped > 0 && last > n - 1 - kEdgeRows;
    if (nearOlderEnd || nearNewerEnd) rewindow(std::nullopt);
}

std::optional<std::pair<int, int>> ChatRoomMessageList::nearScreenRows() const {
    const int n = _rows.rowCount();
    if (n == 0 || viewport()->height() <= 0) return std::nullopt;
    const QModelIndex top = indexAt(QPoint(viewport()->width() / 2, 0));
    const QModelIndex bottom = indexAt(QPoint(viewport()->width() / 2, viewport()->height() - 1));
    // Nothing laid out under the probes yet: no row is known to be away from the screen.
    if (!top.isValid() && !bottom.isValid()) return std::nullopt;
    const int first = top.isValid() ? top.row() : 0;
    const int last = bottom.isValid() ? bottom.row() : n - 1;
    return std::make_pair(std::max(0, std::min(first, last) - kNearRows), std::min(n - 1, std::max(first, last) + kNearRows));
}

void ChatRoomMessageList::refreshRow(int row) {
    auto fresh = std::make_shared<const ChatBubbleData>(_state->bubbleDataAt(indexOfRow(row)));
    if (!(*_rows.recordAt(row) == *fresh)) _rows.upsert(std::move(fresh));
    if (size_t(row) < _stale.size()) _stale[size_t(row)] = false;
}

void ChatRoomMessageList::refreshNearScreen() {
    if (!_state || !_state->listController()) return;
    if (std::find(_stale.begin(), _stale.end(), true) == _stale.end()) return;
    // The rows match the controller's list only while it has not changed since the last sync.
    const auto& messages = _state->listController()->messages();
    const int count = int(messages.size());
    if (count != _newerSkipped + _rows.rowCount() + _olderSkipped) return;
    const auto near = nearScreenRows();
    if (!near) return;
    for (int row = near->first; row <= near->second; ++row) {
        if (!_stale[size_t(row)]) continue;
        if (_rows.recordAt(row)->msgcode != messages[indexOfRow(row)]->msgcode) return;
        refreshRow(row);
    }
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
        out << ItemPosition{indexOfRow(row), (height - (rect.bottom() + 1)) / height, (height - rect.top()) / height};
    }
    return out;
}

int ChatRoomMessageList::targetValueFor(int index, double alignment) {
    // A message outside the window brings the window to it first.
    if (rowOfIndex(index) < 0) rewindow(index);
    const int row = rowOfIndex(index);
    QScrollBar* bar = verticalScrollBar();
    if (row < 0) return bar->value();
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
    if (!_state || _reporting || _rewindowing) return;
    _reporting = true;
    followScreen();
    refreshNearScreen();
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
