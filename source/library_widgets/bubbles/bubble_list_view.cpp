#include "library_widgets/bubbles/bubble_list_view.h"

#include <QMouseEvent>
#include <QScrollBar>
#include <QTimer>

#include "library_widgets/bubbles/bubble_factory.h"
#include "library_widgets/bubbles/bubble_list_model.h"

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

void BubbleListView::mouseMoveEvent(QMouseEvent* event) {
    const QModelIndex index = indexAt(event->position().toPoint());
    if (index.isValid()) {
        QStyleOptionViewItem option;
        initViewItemOption(&option);
        option.rect = visualRect(index);
        _delegate->editorEvent(event, model(), option, index);
    } else {
        viewport()->unsetCursor();
    }
    QListView::mouseMoveEvent(event);
}

void BubbleListView::leaveEvent(QEvent* event) {
    viewport()->unsetCursor();
    QListView::leaveEvent(event);
}

void BubbleListView::resizeEvent(QResizeEvent* event) {
    QListView::resizeEvent(event);
    // Rows are laid out per width; the cache keys on it, so only relay out.
    scheduleDelayedItemsLayout();
}

}  // namespace bubbles
