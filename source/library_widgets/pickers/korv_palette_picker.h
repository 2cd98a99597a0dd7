#pragma once
// The palette picker: a saturation/brightness area, a hue slider, a hex field,
// a random colour and 32 presets, starting from a colour and returning the
// chosen one with the initial alpha (or nothing when closed unconfirmed).
#include <optional>

#include <QColor>
#include <QPoint>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include "library_widgets/pickers/korv_palette_state.h"

class QLineEdit;
class QPushButton;
class QSlider;

class KorvPalettePicker : public QWidget {
    Q_OBJECT
public:
    KorvPalettePicker(QRgb initial, bool inMenu, QWidget* parent = nullptr);

    const korv_palette::PaletteState& state() const { return _state; }
    QLineEdit* hexField() const { return _hex; }
    QPushButton* confirmButton() const { return _confirm; }
    QPushButton* cancelButton() const { return _cancel; }
    QPushButton* randomButton() const { return _random; }
    QSlider* hueSlider() const { return _hue; }
    QWidget* area() const { return _area; }
    QWidget* swatch(int index) const { return _swatches.value(index); }

    void choose(QRgb color);
    void choosePoint(QPointF position, QSizeF size);
    void confirm();

Q_SIGNALS:
    void finished(std::optional<QRgb> color);

private:
    void sync();

    korv_palette::PaletteState _state;
    bool _inMenu;
    QWidget* _area = nullptr;
    QWidget* _preview = nullptr;
    QSlider* _hue = nullptr;
    QLineEdit* _hex = nullptr;
    QPushButton* _random = nullptr;
    QPushButton* _cancel = nullptr;
    QPushButton* _confirm = nullptr;
    QList<QWidget*> _swatches;
    // The validity the confirm button was last styled for.
    std::optional<bool> _confirmStyledValid;
};

// The popup next to anchor (window coordinates; none: the control's centre)
// on the desktop, else a sheet. Completes with the confirmed colour.
QCoro::Task<std::optional<QColor>> showKorvPalettePicker(QWidget* context, std::optional<QPoint> anchor, QColor initial,
                                                         bool desktop);
