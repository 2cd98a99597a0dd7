#include "services/multi_window/group_box_window.h"

#include <algorithm>

double groupBoxMinimumHeight(double viewHeight) {
    constexpr double kFloor = 512;
    const double scaled = 960 * std::clamp(viewHeight / 1080, 0.5, 1.0);
    // std::clamp with an upper bound below the lower one is undefined.
    const double ceiling = std::max(kFloor, viewHeight - 40);
    return std::clamp(scaled, kFloor, ceiling);
}

GroupBoxWindowFrame groupBoxWindowFrame(const QRect& workArea) {
    GroupBoxWindowFrame frame;
    frame.minimum = QSize(std::min(960, workArea.width()),
                          std::min(qRound(groupBoxMinimumHeight(workArea.height())), workArea.height()));
    const QSize size = QSize(1440, 1024).boundedTo(workArea.size()).expandedTo(frame.minimum);
    frame.geometry = QRect(QPoint(0, 0), size);
    frame.geometry.moveCenter(workArea.center());
    return frame;
}
