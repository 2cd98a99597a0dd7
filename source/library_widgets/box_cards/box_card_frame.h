#pragma once
// What the sent and the received box card share as widgets: hover and focus
// redraw the card, and the keyboard reaches it (Enter opens, Space taps, the
// Menu key or Shift+F10 opens the menu).
#include <QWidget>

class BoxCardFrame : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
    virtual void open() = 0;
    virtual void showContextMenu(const QPoint& globalPos) = 0;

Q_SIGNALS:
    void opened();
    void tapped();
    void secondaryTapped();
    void jumpRequested();

protected:
    // Whether the card takes input now, and whether it may show its menu.
    virtual bool takesInput() const { return true; }
    virtual bool menuAllowed() const { return true; }
    bool hovered() const { return _hovered; }

    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    bool _hovered = false;
};
