#pragma once
// Keeps content clear of a phone's system bars. On the desktop there are
// none: the child is shown unchanged and the colour has no effect.
#include <QColor>
#include <QWidget>

class KorvAndroidSystemBarProtection : public QWidget {
    Q_OBJECT
public:
    KorvAndroidSystemBarProtection(const QColor& color, QWidget* child, QWidget* parent = nullptr);

    QColor color() const { return _color; }
    QWidget* child() const { return _child; }

private:
    QColor _color;
    QWidget* _child;
};
