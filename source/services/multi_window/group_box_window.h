#pragma once
// The group box window's frame as the main window opens it.

// The minimum height of a new group box window for an opening window whose
// view is `viewHeight` logical pixels high: 960 scaled by viewHeight / 1080
// (kept between 0.5 and 1), kept between 512 and viewHeight - 40. A view too
// short for that range gets the 512 minimum.
double groupBoxMinimumHeight(double viewHeight);

#include <QRect>
#include <QSize>

// The window as the box window shows itself: 1440 × 1024 centred in the work
// area and never larger than it; at least 960 wide (at most the work area's
// width) and groupBoxMinimumHeight high (at most the work area's height).
struct GroupBoxWindowFrame {
    QRect geometry;
    QSize minimum;
};
GroupBoxWindowFrame groupBoxWindowFrame(const QRect& workArea);
