#pragma once
// Fixed colours of the kit (values the layouts name, independent of the
// theme) and the small colour helpers the cards share.
#include <utility>

#include <QColor>
#include <QString>

namespace lib_korv_ui {

namespace KorvColors {

// The red of count badges.
inline const QColor kBadgeRed = QColor::fromRgba(0xFFFF0000);

// The two colours of a box kind's header gradient (type compared in upper case).
std::pair<QColor, QColor> get_colorlist_from_boxType(const QString& boxType, bool hasApproval, bool received);
// An opaque colour whose channels are each 150 + a random 0..80.
QColor getRandomColor();
// Black on light colours (relative luminance above 0.5), else white.
QColor getBWContrastColor(const QColor& color);
// Relative luminance (sRGB, 0..1).
double relativeLuminance(const QColor& color);

}  // namespace KorvColors

}  // namespace lib_korv_ui
