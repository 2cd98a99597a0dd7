#pragma once
// The palette picker's colour state: HSV with the initial colour's alpha,
// the hexadecimal field's text and whether it holds a usable colour. Every
// colour it produces carries the initial alpha.
#include <optional>

#include <QList>
#include <QPointF>
#include <QRgb>
#include <QSizeF>
#include <QString>

namespace korv_palette {

// Standard HSV to ARGB, channels rounded half away from zero.
QRgb hsvToRgb(double hue, double saturation, double value, int alpha = 255);
// The 32 presets: eight greys, then saturation 0.25, 0.55 and 0.90 rows.
QList<QRgb> presetColors(int alpha);
// Six upper-case hex digits of the colour without alpha.
QString hexValue(QRgb color);

class PaletteState {
public:
    explicit PaletteState(QRgb initial);

    QRgb current() const;
    double hue() const { return _h; }
    double saturation() const { return _s; }
    double value() const { return _v; }
    const QString& hexText() const { return _hex; }
    bool isValid() const { return _valid; }
    int alpha() const { return _alpha; }

    void choose(QRgb color);
    void choosePoint(QPointF position, QSizeF area);
    void setHue(double hue);
    // The user's edit of the field: usable at exactly six hex digits.
    void editHex(const QString& text);
    // The marker's top-left in an area of that size.
    QPointF markerPosition(QSizeF area) const;

private:
    void takeHsv(QRgb color);

    int _alpha;
    QRgb _rgb = 0;
    double _h = 0;
    double _s = 0;
    double _v = 0;
    QString _hex;
    bool _valid = true;
};

}  // namespace korv_palette
