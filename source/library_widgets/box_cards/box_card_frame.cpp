#include "library_widgets/box_cards/box_card_frame.h"

#include <QContextMenuEvent>
#include <QKeyEvent>

void BoxCardFrame::keyPressEvent(QKeyEvent* event) {
    if (!takesInput()) return QWidget::keyPressEvent(event);
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        open();
        return;
    case Qt::Key_Space:
        Q_EMIT tapped();
        return;
    case Qt::Key_Menu:
        if (menuAllowed()) showContextMenu(mapToGlobal(rect().center()));
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

void BoxCardFrame::contextMenuEvent(QContextMenuEvent* event) {
    // The keyboard's menu request (Shift+F10); the mouse opens it on press.
    if (takesInput() && menuAllowed() && event->reason() == QContextMenuEvent::Keyboard) {
        showContextMenu(mapToGlobal(rect().center()));
    }
}

void BoxCardFrame::enterEvent(QEnterEvent*) {
    _hovered = true;
    update();
}

void BoxCardFrame::leaveEvent(QEvent*) {
    _hovered = false;
    update();
}

void BoxCardFrame::focusInEvent(QFocusEvent*) { update(); }
void BoxCardFrame::focusOutEvent(QFocusEvent*) { update(); }
