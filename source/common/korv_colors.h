#pragma once
// Colour arithmetic of the screens and the gradient of each box type. Colours
// are ARGB values; every result is opaque.
#include <QPair>
#include <QRgb>
#include <QString>

class KorvColors {
public:
    // Each of red, green and blue drawn from 150..230: pale enough for dark text.
    static QRgb getRandomColor();
    // Black on colours whose relative luminance (WCAG 2.0) is above 0.5, else white.
    static QRgb getBWContrastColor(QRgb color);
    // Four fifths of the way towards white.
    static QRgb mixColors(QRgb color);
    // Channels scaled by factor, clamped to 0..255 and truncated.
    static QRgb adjustBrightness(QRgb color, double factor);
    static double relativeLuminance(QRgb color);

    // The two gradient colours of a box card; the type is compared upper-cased.
    QPair<QRgb, QRgb> get_colorlist_from_boxType(const QString& boxType, bool hasApproval, bool received) const;
};

// a weighted by x over b weighted by 1 − x, channels rounded half away from
// zero and taken modulo 256 (which matters only for weights outside 0..1).
QRgb mixColors(QRgb a, QRgb b, double x);
