#include "library_widgets/bubbles/bubble_delegate.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>

#include "library_widgets/bubbles/bubble_factory.h"
#include "library_widgets/bubbles/media/swipe_reply.h"

namespace bubbles {

namespace delegate_detail {

// The topmost hit area under pos that answers to the given member.
template <typename Member>
const BubbleHit* topmostWith(const BubbleBlock& block, QPointF pos, Member member) {
    for (auto it = block.hits.rbegin(); it != block.hits.rend(); ++it)
        if (it->rect.contains(pos) && bool((*it).*member)) return &*it;
    return nullptr;
}

BubblePointer pointerFor(const BubbleHit& hit, QPointF rowLocal, QPoint global, QWidget* host) {
    return BubblePointer{rowLocal - hit.rect.topLeft(), global, host};
}

BubbleRecord recordOf(const QModelIndex& index) {
    const auto* model = qobject_cast<const BubbleListModel*>(index.model());
    return model ? model->recordAt(index.row()) : BubbleRecord{};
}

}  // namespace delegate_detail

BubbleDelegate::BubbleDelegate(BubbleRowBuilder builder, QAbstractItemView* view)
    : QStyledItemDelegate(view), _builder(std::move(builder)), _view(view) {
    _longPressTimer.setSingleShot(true);
    _longPressTimer.setInterval(kLongPressMs);
    connect(&_longPressTimer, &QTimer::timeout, this, &BubbleDelegate::firePendingLongPress);
}

void BubbleDelegate::setTheme(const BubbleTheme* theme) {
    _theme = theme ? theme : &BubbleTheme::defaultTheme();
    invalidateAll();
}

void BubbleDelegate::setHandler(BubbleActionHandler* handler) {
    // The room hands its handler in on every redraw: the same one keeps the
    // measured rows, or each live message would lay out every row again.
    if (handler == _handler) return;
    _handler = handler;
    invalidateAll();
}

void BubbleDelegate::invalidateAll() { _cache.clear(); }

void BubbleDelegate::invalidate(const QString& msgcode) { _cache.remove(msgcode); }

int BubbleDelegate::rowWidth() const {
    if (!_view) return 420;
    int width = _view->viewport()->width();
    return width > 0 ? width : 420;
}

BubbleContext BubbleDelegate::contextFor(const QString& msgcode, int width) const {
    BubbleContext ctx;
    ctx.theme = _theme;
    ctx.handler = _handler;
    ctx.availableWidth = width;
    ctx.host = _view ? _view->viewport() : nullptr;
    QPointer<BubbleDelegate> self(const_cast<BubbleDelegate*>(this));
    ctx.relayout = [self, msgcode] {
        if (!self) return;
        self->invalidate(msgcode);
        emit self->rowLayoutRequested(msgcode);
    };
    return ctx;
}

std::shared_ptr<const BubbleBlock> BubbleDelegate::rowFor(const BubbleRecord& record, int width) const {
    if (!record) return std::make_shared<BubbleBlock>();
    if (CachedRow* cached = _cache.object(record->msgcode)) {
        if (cached->width == width && (cached->record == record || *cached->record == *record)) return cached->block;
    }
    ++_layouts;
    auto block = std::make_shared<const BubbleBlock>(_builder(*record, contextFor(record->msgcode, width)));
    _cache.insert(record->msgcode, new CachedRow{record, width, block});
    return block;
}

QSize BubbleDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const {
    const auto block = rowFor(delegate_detail::recordOf(index), rowWidth());
    return QSize(rowWidth(), std::max(1, int(std::ceil(block->size.height()))));
}

void BubbleDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const auto block = rowFor(delegate_detail::recordOf(index), rowWidth());
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::TextAntialiasing);
    painter->setClipRect(option.rect);
    const auto* swipe = [&]() -> const media::SwipeReplyTracker* {
        const BubbleRecord record = delegate_detail::recordOf(index);
        return record ? swipeTracker(record->msgcode) : nullptr;
    }();
    if (swipe && swipe->offset() != 0) {
        // The row and its reply arrow move together into the space it frees.
        painter->translate(swipe->offset(), 0);
        swipe->paintReplyIcon(*painter, QRectF(option.rect));
    }
    block->paint(*painter, option.rect.topLeft());
    painter->restore();
}

bool BubbleDelegate::editorEvent(QEvent* event, QAbstractItemModel*, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) {
    using namespace delegate_detail;
    const auto type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease && type != QEvent::MouseMove &&
        type != QEvent::MouseButtonDblClick)
        return false;
    auto* mouse = static_cast<QMouseEvent*>(event);
    const QPointF local = mouse->position() - QPointF(option.rect.topLeft());
    const QPoint global = mouse->globalPosition().toPoint();
    QWidget* host = _view ? _view->viewport() : nullptr;
    const auto block = rowFor(recordOf(index), rowWidth());

    if (type == QEvent::MouseMove) {
        if (_press && !(mouse->buttons() & (Qt::LeftButton | Qt::RightButton))) cancelPress();
        if (_press && (local - _press->local).manhattanLength() > QApplication::startDragDistance()) {
            _longPressTimer.stop();
            _press->tapHit = nullptr;
        }
        if (host) {
            const BubbleHit* hover = block->hitAt(local);
            const bool pointing = hover && hover->pointingCursor && (hover->onTap || hover->onLongPress);
            if (pointing) host->setCursor(Qt::PointingHandCursor);
            else host->unsetCursor();
        }
        return false;
    }

    if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick) {
        cancelPress();
        _activeSwipe = nullptr;
        if (mouse->button() == Qt::LeftButton) {
            const BubbleRecord record = recordOf(index);
            if (record && bubbleGetsSwipeWrapper(*record)) {
                if (media::SwipeReplyTracker* tracker = trackerFor(record)) {
                    tracker->press(mouse->position());
                    _activeSwipe = tracker;
                }
            }
        }
        Press press;
        press.block = block;
        press.local = local;
        press.global = global;
        if (mouse->button() == Qt::LeftButton) {
            press.tapHit = topmostWith(*block, local, &BubbleHit::onTap);
            press.longHit = topmostWith(*block, local, &BubbleHit::onLongPress);
            if (!press.tapHit && !press.longHit) return bool(_activeSwipe);
            _press = std::move(press);
            if (_press->longHit) _longPressTimer.start();
            return true;
        }
        if (mouse->button() == Qt::RightButton) {
            // The topmost area that takes the right click decides press or release.
            const BubbleHit* hit = nullptr;
            for (auto it = block->hits.rbegin(); it != block->hits.rend() && !hit; ++it)
                if (it->rect.contains(local) && (it->onLongPress || it->onSecondaryUp)) hit = &*it;
            if (!hit) return false;
            if (hit->onSecondaryUp) {
                press.secondaryHit = hit;
                _press = std::move(press);
                return true;
            }
            auto keep = block;  // the call may lay the row out again
            hit->onLongPress(pointerFor(*hit, local, global, host));
            return true;
        }
        return false;
    }

    // Release.
    if (!_press) return false;
    Press press = std::move(*_press);
    cancelPress();
    if (mouse->button() == Qt::RightButton && press.secondaryHit) {
        if (press.secondaryHit->rect.contains(local))
            press.secondaryHit->onSecondaryUp(pointerFor(*press.secondaryHit, local, global, host));
        return true;
    }
    // The release ends a press this row took, whatever it does now.
    if (mouse->button() != Qt::LeftButton || press.longFired) return true;
    if (press.tapHit && press.tapHit->rect.contains(local))
        press.tapHit->onTap(pointerFor(*press.tapHit, local, global, host));
    return true;
}

media::SwipeReplyTracker* BubbleDelegate::swipeTracker(const QString& msgcode) const {
    return _swipes.value(media::SwipeReplyTracker::keyFor(msgcode));
}

media::SwipeReplyTracker* BubbleDelegate::trackerFor(const BubbleRecord& record) {
    const QString key = media::SwipeReplyTracker::keyFor(record->msgcode);
    if (media::SwipeReplyTracker* existing = _swipes.value(key)) {
        existing->setData(*record);
        return existing;
    }
    auto* tracker = new media::SwipeReplyTracker(*record, _handler, this);
    _swipes.insert(key, tracker);
    QPointer<QAbstractItemView> view = _view;
    connect(tracker, &media::SwipeReplyTracker::changed, this, [view] {
        if (view) view->viewport()->update();
    });
    connect(tracker, &media::SwipeReplyTracker::springBackFinished, this, [this, key, tracker] {
        if (_swipes.value(key) == tracker && _activeSwipe != tracker) {
            _swipes.remove(key);
            tracker->deleteLater();
        }
    });
    return tracker;
}

bool BubbleDelegate::routeSwipeMove(QMouseEvent* event) {
    if (!_activeSwipe || !(event->buttons() & Qt::LeftButton)) return false;
    if (!_activeSwipe->move(event->position())) return false;
    // A swipe is neither a tap nor a long press.
    _longPressTimer.stop();
    if (_press) {
        _press->tapHit = nullptr;
        _press->longHit = nullptr;
    }
    return true;
}

bool BubbleDelegate::routeSwipeRelease(QMouseEvent* event) {
    if (!_activeSwipe || event->button() != Qt::LeftButton) return false;
    QPointer<media::SwipeReplyTracker> tracker = _activeSwipe;
    _activeSwipe = nullptr;
    const bool dragged = tracker->offset() != 0 || tracker->armed();
    tracker->release();
    if (!dragged) {
        // A plain press: the tracker is not needed any more.
        const auto it = std::find(_swipes.begin(), _swipes.end(), tracker.data());
        if (it != _swipes.end() && !tracker->springingBack()) {
            _swipes.erase(it);
            tracker->deleteLater();
        }
        return false;
    }
    cancelPress();
    return true;
}

void BubbleDelegate::firePendingLongPress() {
    if (!_press || !_press->longHit || _press->longFired) return;
    _press->longFired = true;
    auto keep = _press->block;
    const BubbleHit* hit = _press->longHit;
    hit->onLongPress(delegate_detail::pointerFor(*hit, _press->local, _press->global,
                                                 _view ? _view->viewport() : nullptr));
}

void BubbleDelegate::cancelPress() {
    _longPressTimer.stop();
    _press.reset();
}

bool BubbleDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                               const QModelIndex& index) {
    if (event->type() != QEvent::ToolTip) return QStyledItemDelegate::helpEvent(event, view, option, index);
    const auto block = rowFor(delegate_detail::recordOf(index), rowWidth());
    const QPointF local = QPointF(event->pos()) - QPointF(option.rect.topLeft());
    for (auto it = block->hits.rbegin(); it != block->hits.rend(); ++it) {
        if (!it->rect.contains(local) || it->tooltip.isEmpty()) continue;
        const QRect area = it->rect.translated(option.rect.topLeft()).toAlignedRect();
        QToolTip::showText(event->globalPos(), it->tooltip, view->viewport(), area);
        return true;
    }
    QToolTip::hideText();
    return true;
}

}  // namespace bubbles
