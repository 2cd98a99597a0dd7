#pragma once
// The chat list: a list view over bubble rows painted by the bubble
// delegate, scrolled per pixel with rows of their own heights.
#include <QListView>
#include <QTimer>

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
    // A painted piece animates: the next frame is due.
    bool isAnimating() const { return _frameTimer.isActive(); }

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
    // Paints the rows; an animated piece among them schedules the next frame.
    void paintEvent(QPaintEvent* event) override;

private:
    bool routeToRow(QMouseEvent* event);
    void watchUpload(BubbleUploadState* state);
    void relayoutCode(const QString& msgcode);

    BubbleDelegate* _delegate;
    BubbleListModel* _model = nullptr;
    QTimer _frameTimer;  // next frame of animated pieces (about 30 per second)
};

}  // namespace bubbles
