#pragma once
// Fixed colours of the kit (values the layouts name, independent of the
// theme) and the small colour helpers the cards share.
#include <utility>

#include <QColor>
#include <QString>

namespace lib_korv_ui {

namespace KorvColors {

// Box status colours.
inline const QColor kStatusAlert = QColor::fromRgba(0xFFFF0000);     // not read, locked, closed, answer requested
inline const QColor kStatusComplete = QColor::fromRgba(0xFF1578E3);  // submitted, reviewed, complete
inline const QColor kStatusApproval = QColor::fromRgba(0xFF1E88E5);  // approval in progress or done
inline const QColor kStatusWriting = QColor::fromRgba(0xFF00AA00);   // being written
inline const QColor kStatusNeutral = QColor::fromRgba(0xFF000000);   // read, neutral count

// Greys and marks used across cards.
inline const QColor kGreyBABABA = QColor::fromRgba(0xFFBABABA);
inline const QColor kOffWhite = QColor::fromRgba(0xFFFCFCFE);
inline const QColor kBadgeRed = QColor::fromRgba(0xFFFF0000);
inline const QColor kGuardianOrange = QColor::fromRgba(0xFFFF8A00);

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
