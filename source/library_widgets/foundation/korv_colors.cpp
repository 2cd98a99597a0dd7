#include "library_widgets/foundation/korv_colors.h"

#include <cmath>

#include <QRandomGenerator>

namespace lib_korv_ui::KorvColors {

namespace {

std::pair<QColor, QColor> colourPair(QRgb a, QRgb b) { return {QColor::fromRgba(a), QColor::fromRgba(b)}; }

double linearChannel(double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }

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

double relativeLuminance(const QColor& color) {
    const QColor c = color.toRgb();
    return 0.2126 * linearChannel(c.redF()) + 0.7152 * linearChannel(c.greenF()) + 0.0722 * linearChannel(c.blueF());
}

QColor getBWContrastColor(const QColor& color) { return relativeLuminance(color) > 0.5 ? Qt::black : Qt::white; }

}  // namespace lib_korv_ui::KorvColors
