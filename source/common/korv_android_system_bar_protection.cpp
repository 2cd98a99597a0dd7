#include "common/korv_android_system_bar_protection.h"

#include <QVBoxLayout>

KorvAndroidSystemBarProtection::KorvAndroidSystemBarProtection(const QColor& color, QWidget* child,
                                                               QWidget* parent)
    : QWidget(parent), _color(color), _child(child) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (child) layout->addWidget(child);
}
