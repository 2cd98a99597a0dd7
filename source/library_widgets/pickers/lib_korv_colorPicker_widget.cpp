#include "library_widgets/pickers/lib_korv_colorPicker_widget.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "lib_data/lib_korv_data_shared_preference.h"
#include "library_widgets/foundation/korv_ui_foundation.h"

namespace korv_color_picker_detail {
const QString kKey = QStringLiteral("ROOM_BG_COLOR_SELECTION");
}

KorvColorPicker::KorvColorPicker(QList<QRgb> colors, QString groupcode, QString roomcode, QWidget* parent)
    : QWidget(parent), _colors(std::move(colors)), _groupcode(std::move(groupcode)), _roomcode(std::move(roomcode)) {
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(QStringLiteral("room background colour"));
    _selected = int(getKorvPreferInt(korv_color_picker_detail::kKey, _groupcode, _roomcode, -1));
}

QList<QRgb> KorvColorPicker::roomBackgroundColors() {
    return {0xFFC9D8EA, 0xFFFAFAFA, 0xFFE7E7E7, 0xFFCCCDD0, 0xFFDAD8F5, 0xFFF3DDCD, 0xFFE4C1EA, 0xFFD6E6C9};
}

double KorvColorPicker::cell() const {
    const int screenWidth = window() ? window()->width() : width();
    return std::max(8.0, (screenWidth - 56.0 - 7 * 10) / 8);
}

QSize KorvColorPicker::sizeHint() const {
    const int screenWidth = window() ? window()->width() : 400;
    return QSize(screenWidth, int(std::ceil(cell() + 20)));
}

QRectF KorvColorPicker::swatchRect(int index) const {
    const double c = cell();
    return QRectF(16 + 10 + index * (c + 10), 10, c, c);
}

void KorvColorPicker::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < _colors.size(); ++i) {
        const QRectF r = swatchRect(i);
        const bool selected = i == _selected;
        // Shadow: strong under the chosen swatch, faint under the others.
        for (int k = selected ? 6 : 1; k >= 1; --k) {
            QColor shadow = QColor::fromRgba(selected ? 0x50000000 : 0x20000000);
            shadow.setAlphaF(shadow.alphaF() / (selected ? 6 : 1));
            p.setPen(Qt::NoPen);
            p.setBrush(shadow);
            const QPointF offset = selected ? QPointF(1, 1) : QPointF(0, 0);
            p.drawRoundedRect(r.translated(offset).adjusted(-k, -k, k, k), 8 + k, 8 + k);
        }
        if (selected) {
            p.setBrush(Qt::white);
            p.drawRoundedRect(r.adjusted(-5, -5, 5, 5), 12, 12);
        }
        p.setBrush(QColor::fromRgba(_colors[i]));
        p.drawRoundedRect(r, 8, 8);
        if (hasFocus() && i == _focus) lib_korv_ui::paintKorvFocusFrame(p, r.adjusted(-7, -7, 7, 7), 12);
    }
}

void KorvColorPicker::tapSwatch(int index) {
    if (index < 0 || index >= _colors.size()) return;
    setKorvPreferInt(korv_color_picker_detail::kKey, _groupcode, _roomcode, index);
    Q_EMIT colorPicked(index);
    _selected = index;
    _focus = index;
    update();
}

void KorvColorPicker::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    for (int i = 0; i < _colors.size(); ++i) {
        if (swatchRect(i).contains(event->position())) return tapSwatch(i);
    }
}

void KorvColorPicker::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Left:
        _focus = std::max(0, _focus - 1);
        update();
        return;
    case Qt::Key_Right:
        _focus = std::min(int(_colors.size()) - 1, _focus + 1);
        update();
        return;
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        tapSwatch(_focus);
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}
