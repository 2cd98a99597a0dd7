#pragma once
// A full-screen page paints the theme's screen background behind its children.
#include <QPalette>
#include <QWidget>

#include "library_widgets/foundation/korv_theme.h"

namespace lib_korv_ui {

inline void fillWithScreenBackground(QWidget& screen) {
    screen.setAutoFillBackground(true);
    QPalette palette = screen.palette();
    palette.setColor(QPalette::Window, KorvTheme::current().scaffoldBackground);
    screen.setPalette(palette);
}

}  // namespace lib_korv_ui
