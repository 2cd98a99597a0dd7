#pragma once
// The chat list: a list view over bubble rows painted by the bubble
// delegate, scrolled per pixel with rows of their own heights.
#include <QListView>

#include "library_widgets/bubbles/bubble_delegate.h"

namespace bubbles {

class BubbleListModel;

class BubbleListView : public QListView {
    Q_OBJECT
public:
    // builder: the row layout (the bubble factory's when none is given).
    explicit BubbleListView(QWidget* parent = nullptr, BubbleRowBuilder builder = {});

    void setBubbleModel(BubbleListModel* model);
    BubbleListModel* bubbleModel() const { return _model; }
    BubbleDelegate* bubbleDelegate() const { return _delegate; }

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void watchUpload(BubbleUploadState* state);
    void relayoutCode(const QString& msgcode);

    BubbleDelegate* _delegate;
    BubbleListModel* _model = nullptr;
};

}  // namespace bubbles
