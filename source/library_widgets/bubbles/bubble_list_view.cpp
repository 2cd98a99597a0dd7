#include "library_widgets/bubbles/bubble_list_view.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTimer>

#include "library_widgets/bubbles/bubble_factory.h"
#include "library_widgets/bubbles/bubble_list_model.h"
#include "library_widgets/bubbles/reaction_sheet.h"
#include "library_widgets/cards/korv_picture_source.h"
#include "services/chat_message/chat_translation_service.h"

namespace bubbles {

BubbleListView::BubbleListView(QWidget* parent, BubbleRowBuilder builder) : QListView(parent) {
    _delegate = new BubbleDelegate(builder ? std::move(builder) : BubbleRowBuilder(&buildBubbleRow), this);
    setItemDelegate(_delegate);
    setUniformItemSizes(false);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setResizeMode(QListView::Adjust);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setMouseTracking(true);
    setFrameShape(QFrame::NoFrame);
    verticalScrollBar()->setSingleStep(24);
    connect(_delegate, &BubbleDelegate::rowLayoutRequested, this, &BubbleListView::relayoutCode);
    _frameTimer.setSingleShot(true);
    _frameTimer.setInterval(33);
    connect(&_frameTimer, &QTimer::timeout, viewport(), qOverload<>(&QWidget::update));
    // Pictures are drawn from the shared source while painting: one arriving repaints.
    connect(&lib_korv_ui::KorvPictureSource::instance(), &lib_korv_ui::KorvPictureSource::pictureReady, viewport(),
            qOverload<>(&QWidget::update));
    connect(&lib_korv_ui::KorvPictureSource::instance(), &lib_korv_ui::KorvPictureSource::pictureFailed, viewport(),
            qOverload<>(&QWidget::update));
    // Reactions merged: the rows read them again.
    if (BubbleReactionSource* reactions = bubbleReactionSource())
        connect(reactions, &BubbleReactionSource::changed, this, [this] {
            _delegate->invalidateAll();
            scheduleDelayedItemsLayout();
            viewport()->update();
        });
    // A message's translation changed: its text bubble is laid out again.
    connect(&ChatTranslationService::instance(), &ChatTranslationService::translationChanged, this,
            [this](const QString& msgcode) {
                _delegate->invalidate(msgcode);
                relayoutCode(msgcode);
            });
}

void BubbleListView::setBubbleModel(BubbleListModel* model) {
    if (_model) disconnect(_model, nullptr, this, nullptr);
    _model = model;
    _delegate->invalidateAll();
    setModel(model);
    if (!model) return;
    connect(model, &BubbleListModel::uploadStateSeen, this, &BubbleListView::watchUpload);
    for (int row = 0; row < model->rowCount(); ++row)
        if (const auto& upload = model->recordAt(row)->upload) watchUpload(upload.get());
}

void BubbleListView::watchUpload(BubbleUploadState* state) {
    // Progress only repaints: the row reads the state while it paints.
    connect(state, &BubbleUploadState::changed, viewport(), qOverload<>(&QWidget::update), Qt::UniqueConnection);
}

void BubbleListView::relayoutCode(const QString& msgcode) {
    if (!_model) return;
    const int row = _model->rowOf(msgcode);
    if (row < 0) return;
    // The row's height may have changed: the list measures its rows again
    // (the others come from the cache).
    scheduleDelayedItemsLayout();
    viewport()->update();
}

bool BubbleListView::routeToRow(QMouseEvent* event) {
    const QModelIndex index = indexAt(event->position().toPoint());
    if (!index.isValid()) return false;
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.rect = visualRect(index);
    return _delegate->editorEvent(event, model(), option, index);
}

void BubbleListView::mousePressEvent(QMouseEvent* event) {
    setFocus(Qt::MouseFocusReason);
    event->setAccepted(routeToRow(event));
}

void BubbleListView::mouseReleaseEvent(QMouseEvent* event) {
    if (_delegate->routeSwipeRelease(event)) {
        event->accept();
        return;
    }
    if (!indexAt(event->position().toPoint()).isValid()) _delegate->cancelPointer();
    event->setAccepted(routeToRow(event));
}

void BubbleListView::mouseDoubleClickEvent(QMouseEvent* event) { event->setAccepted(routeToRow(event)); }

void BubbleListView::mouseMoveEvent(QMouseEvent* event) {
    if (_delegate->routeSwipeMove(event)) {
        event->accept();
        return;
    }
    if (indexAt(event->position().toPoint()).isValid()) {
        routeToRow(event);
        return;
    }
    viewport()->unsetCursor();
    if (event->buttons() != Qt::NoButton) _delegate->cancelPointer();  // dragged off the rows
}

void BubbleListView::keyPressEvent(QKeyEvent* event) {
    if (event->key() != Qt::Key_Menu || !_model) {
        QListView::keyPressEvent(event);
        return;
    }
    QModelIndex index = currentIndex();
    if (!index.isValid()) index = indexAt(viewport()->rect().center());
    if (!index.isValid()) return;
    const QRect rect = visualRect(index);
    const auto block = _delegate->rowFor(_model->recordAt(index.row()), _delegate->rowWidth());
    for (const BubbleHit& hit : block->hits) {
        if (!hit.onLongPress) continue;
        const QPointF local = hit.rect.center();
        const QPoint global = viewport()->mapToGlobal(rect.topLeft() + local.toPoint());
        hit.onLongPress(BubblePointer{local - hit.rect.topLeft(), global, viewport()});
        event->accept();
        return;
    }
}

void BubbleListView::leaveEvent(QEvent* event) {
    viewport()->unsetCursor();
    QListView::leaveEvent(event);
}

void BubbleListView::paintEvent(QPaintEvent* event) {
    takeBubbleFrameRequest();  // a request from another view's paint is not ours
    QListView::paintEvent(event);
    if (takeBubbleFrameRequest() && !_frameTimer.isActive()) _frameTimer.start();
}

void BubbleListView::resizeEvent(QResizeEvent* event) {
    QListView::resizeEvent(event);
    // Rows are laid out per width; the cache keys on it, so only relay out.
    scheduleDelayedItemsLayout();
}

}  // namespace bubbles
