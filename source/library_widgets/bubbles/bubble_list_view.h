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
    // The pointer goes to the rows' hit areas, never to selection or editing.
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    // The Menu key opens the current row's bubble menu, as a right click would.
    void keyPressEvent(QKeyEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    bool routeToRow(QMouseEvent* event);
    void watchUpload(BubbleUploadState* state);
    void relayoutCode(const QString& msgcode);

    BubbleDelegate* _delegate;
    BubbleListModel* _model = nullptr;
};

}  // namespace bubbles
