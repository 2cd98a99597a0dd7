#include "common/korv_colors.h"

#include <algorithm>
#include <cmath>

#include <QRandomGenerator>

namespace korv_colors_detail {

double linearChannel(int c) {
    const double s = c / 255.0;
    return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
}

int wrapChannel(double v) {
    const long long r = std::llround(v);
    return static_cast<int>(((r % 256) + 256) % 256);
}

}  // namespace korv_colors_detail

QRgb KorvColors::getRandomColor() {
    auto* rng = QRandomGenerator::global();
    auto channel = [rng] { return 150 + static_cast<int>(rng->bounded(81)); };
    const int r = channel();
    const int g = channel();
    const int b = channel();
    return qRgb(r, g, b);
}

double KorvColors::relativeLuminance(QRgb color) {
    using korv_colors_detail::linearChannel;
    return 0.2126 * linearChannel(qRed(color)) + 0.7152 * linearChannel(qGreen(color)) +
           0.0722 * linearChannel(qBlue(color));
}

QRgb KorvColors::getBWContrastColor(QRgb color) {
    return relativeLuminance(color) > 0.5 ? qRgb(0, 0, 0) : qRgb(255, 255, 255);
}

QRgb KorvColors::mixColors(QRgb color) {
    auto lift = [](int c) { return static_cast<int>(std::lround(0.2 * c + 0.8 * 255)); };
    return qRgb(lift(qRed(color)), lift(qGreen(color)), lift(qBlue(color)));
}

QRgb KorvColors::adjustBrightness(QRgb color, double factor) {
    auto scale = [factor](int c) { return static_cast<int>(std::clamp(c * factor, 0.0, 255.0)); };
    return qRgb(scale(qRed(color)), scale(qGreen(color)), scale(qBlue(color)));
}

QPair<QRgb, QRgb> KorvColors::get_colorlist_from_boxType(const QString& boxType, bool hasApproval,
                                                         bool received) const {
    const QString type = boxType.toUpper();
    if (type == QLatin1String("PRIVATE") || type == QLatin1String("PRIVATE_FORM")) return {0xFF1578E3, 0xFF6EA9E6};
    if (type == QLatin1String("PUBLIC")) return {0xFF000000, 0xFF252525};
    if (type == QLatin1String("PUBLIC_FORM")) return {0xFF47776B, 0xFF60AB80};
    if (type == QLatin1String("BOXMESSAGE")) {
        return received ? QPair<QRgb, QRgb>{0xFF7B629A, 0xFFBE3258} : QPair<QRgb, QRgb>{0xFF061C31, 0xFF255A8D};
    }
    if (type == QLatin1String("FORM_BOXMESSAGE")) {
        return hasApproval ? QPair<QRgb, QRgb>{0xFFFF4000, 0xFFFF0000} : QPair<QRgb, QRgb>{0xFF47776B, 0xFF60AB80};
    }
    if (type == QLatin1String("STUDENT_HISTORY")) return {0xFFFF8900, 0xFFE0A400};
    return {0xFF7B629A, 0xFFBE3258};
}

QRgb mixColors(QRgb a, QRgb b, double x) {
    using korv_colors_detail::wrapChannel;
    auto mix = [x](int ca, int cb) { return wrapChannel(ca * x + cb * (1 - x)); };
    return qRgb(mix(qRed(a), qRed(b)), mix(qGreen(a), qGreen(b)), mix(qBlue(a), qBlue(b)));
}
