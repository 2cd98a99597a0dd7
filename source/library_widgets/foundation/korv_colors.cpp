#include "library_widgets/foundation/korv_colors.h"

#include <QRandomGenerator>

#include "models/box_status/box_status_resolver.h"

namespace lib_korv_ui::KorvColors {

namespace {

std::pair<QColor, QColor> colourPair(QRgb a, QRgb b) { return {QColor::fromRgba(a), QColor::fromRgba(b)}; }

}  // namespace

std::pair<QColor, QColor> get_colorlist_from_boxType(const QString& boxType, bool hasApproval, bool received) {
    const QString type = boxType.toUpper();
    if (type == QLatin1String("PRIVATE") || type == QLatin1String("PRIVATE_FORM")) {
        return colourPair(0xFF1578E3, 0xFF6EA9E6);
    }
    if (type == QLatin1String("PUBLIC")) return colourPair(0xFF000000, 0xFF252525);
    if (type == QLatin1String("PUBLIC_FORM")) return colourPair(0xFF47776B, 0xFF60AB80);
    if (type == QLatin1String("BOXMESSAGE")) {
        return received ? colourPair(0xFF7B629A, 0xFFBE3258) : colourPair(0xFF061C31, 0xFF255A8D);
    }
    if (type == QLatin1String("FORM_BOXMESSAGE")) {
        return hasApproval ? colourPair(0xFFFF4000, 0xFFFF0000) : colourPair(0xFF47776B, 0xFF60AB80);
    }
    if (type == QLatin1String("STUDENT_HISTORY")) return colourPair(0xFFFF8900, 0xFFE0A400);
    return colourPair(0xFF7B629A, 0xFFBE3258);
}

QColor getRandomColor() {
    auto* rng = QRandomGenerator::global();
    return QColor(150 + rng->bounded(81), 150 + rng->bounded(81), 150 + rng->bounded(81));
}

double relativeLuminance(const QColor& color) { return box_status_resolver::relativeLuminance(color.rgba()); }

QColor getBWContrastColor(const QColor& color) { return relativeLuminance(color) > 0.5 ? Qt::black : Qt::white; }

}  // namespace lib_korv_ui::KorvColors
