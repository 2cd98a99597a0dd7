#pragma once
// A row of eight room background swatches; remembers per room which one was
// picked ("ROOM_BG_COLOR_SELECTION" scoped by group and room code) and reports
// every tap.
#include <QList>
#include <QRgb>
#include <QWidget>

class KorvColorPicker : public QWidget {
    Q_OBJECT
public:
    KorvColorPicker(QList<QRgb> colors, QString groupcode, QString roomcode, QWidget* parent = nullptr);
    int selectedIndex() const { return _selected; }
    // The settings page's eight colours.
    static QList<QRgb> roomBackgroundColors();
    void tapSwatch(int index);
    QRectF swatchRect(int index) const;
    QSize sizeHint() const override;

Q_SIGNALS:
    void colorPicked(int index);

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent*) override { update(); }
    void focusOutEvent(QFocusEvent*) override { update(); }

private:
    double cell() const;

    QList<QRgb> _colors;
    QString _groupcode;
    QString _roomcode;
    int _selected = -1;
    int _focus = 0;
};
