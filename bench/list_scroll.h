#pragma once
// Scrolls a list view from top to bottom half a page at a time, painting its
// viewport into frame at every step (the work a user's scrolling causes).
#include <algorithm>

#include <QImage>
#include <QListView>
#include <QPainter>
#include <QScrollBar>

inline void paintWhileScrolling(QListView& view, QImage& frame) {
    QScrollBar* bar = view.verticalScrollBar();
    bar->setValue(0);
    const int step = std::max(1, view.viewport()->height() / 2);
    for (;;) {
        QPainter painter(&frame);
        view.viewport()->render(&painter);
        painter.end();
        if (bar->value() >= bar->maximum()) break;
        bar->setValue(bar->value() + step);
    }
}
