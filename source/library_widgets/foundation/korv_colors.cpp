#include "library_widgets/foundation/korv_colors.h"

#include "common/korv_colors.h"

// The kit's QColor faces of the shared colour helpers.
namespace lib_korv_ui::KorvColors {

std::pair<QColor, QColor> get_colorlist_from_boxType(const QString& boxType, bool hasApproval, bool received) {
    const QPair<QRgb, QRgb> pair = ::KorvColors().get_colorlist_from_boxType(boxType, hasApproval, received);
    return {QColor::fromRgba(pair.first), QColor::fromRgba(pair.second)};
}

QColor getRandomColor() { return QColor::fromRgba(::KorvColors::getRandomColor()); }

double relativeLuminance(const QColor& color) { return ::KorvColors::relativeLuminance(color.rgba()); }

QColor getBWContrastColor(const QColor& color) { return QColor::fromRgba(::KorvColors::getBWContrastColor(color.rgba())); }

}  // namespace lib_korv_ui::KorvColors
