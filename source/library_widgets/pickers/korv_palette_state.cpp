#include "library_widgets/pickers/korv_palette_state.h"

#include <algorithm>
#include <cmath>

#include <QColor>

namespace korv_palette {

QRgb hsvToRgb(double hue, double saturation, double value, int alpha) {
    const double c = saturation * value;
    const double hp = std::fmod(std::max(0.0, hue), 360.0) / 60.0;
    const double x = c * (1 - std::fabs(std::fmod(hp, 2.0) - 1));
    double r = 0, g = 0, b = 0;
    if (hp < 1) { r = c; g = x; }
    else if (hp < 2) { r = x; g = c; }
    else if (hp < 3) { g = c; b = x; }
    else if (hp < 4) { g = x; b = c; }
    else if (hp < 5) { r = x; b = c; }
    else { r = c; b = x; }
    const double m = value - c;
    auto channel = [m](double part) { return int(std::clamp(std::round((part + m) * 255), 0.0, 255.0)); };
    return qRgba(channel(r), channel(g), channel(b), alpha);
}

QList<QRgb> presetColors(int alpha) {
    QList<QRgb> out;
    for (int k = 1; k <= 8; ++k) out << hsvToRgb(0, 0, 0.12 * k, alpha);
    for (double s : {0.25, 0.55, 0.90}) {
        for (int j = 0; j < 8; ++j) out << hsvToRgb(45.0 * j, s, 0.95, alpha);
    }
    return out;
}

QString hexValue(QRgb color) {
    return QStringLiteral("%1").arg(quint32(color) & 0xFFFFFFu, 6, 16, QLatin1Char('0')).toUpper();
}

PaletteState::PaletteState(QRgb initial) : _alpha(qAlpha(initial)) { choose(initial); }

QRgb PaletteState::current() const { return (_rgb & 0xFFFFFFu) | (QRgb(_alpha) << 24); }

void PaletteState::takeHsv(QRgb color) {
    const QColor c = QColor::fromRgb(qRed(color), qGreen(color), qBlue(color));
    float h = 0, s = 0, v = 0;
    c.getHsvF(&h, &s, &v);
    // Achromatic colours keep the hue the slider shows.
    if (h >= 0) _h = h * 360.0;
    _s = s;
    _v = v;
}

void PaletteState::choose(QRgb color) {
    _rgb = color;
    takeHsv(color);
    _hex = hexValue(current());
    _valid = true;
}

void PaletteState::choosePoint(QPointF position, QSizeF area) {
    if (area.width() <= 0 || area.height() <= 0) return;
    _s = std::clamp(position.x() / area.width(), 0.0, 1.0);
    _v = std::clamp(1 - position.y() / area.height(), 0.0, 1.0);
    _rgb = hsvToRgb(_h, _s, _v);
    _hex = hexValue(current());
    _valid = true;
}

void PaletteState::setHue(double hue) {
    _h = std::clamp(hue, 0.0, 360.0);
    _rgb = hsvToRgb(_h, _s, _v);
    _hex = hexValue(current());
    _valid = true;
}

void PaletteState::editHex(const QString& text) {
    _hex = text;
    bool ok = false;
    const uint rgb = text.toUInt(&ok, 16);
    _valid = text.size() == 6 && ok;
    if (!_valid) return;
    _rgb = rgb;
    takeHsv(rgb);
}

QPointF PaletteState::markerPosition(QSizeF area) const {
    return QPointF(std::clamp(_s * area.width() - 8, 0.0, std::max(0.0, area.width() - 16)),
                   std::clamp((1 - _v) * area.height() - 8, 0.0, std::max(0.0, area.height() - 16)));
}

}  // namespace korv_palette
