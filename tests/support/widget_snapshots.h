#pragma once
// Renders kit widgets to PNG files under the build folder
// (build/<preset>/widget_snapshots/<name>_light.png and _dark.png) so that a
// person can look at every component in both themes.
#include <memory>
#include <functional>

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QString>
#include <QWidget>

#include "library_widgets/foundation/korv_theme.h"

namespace korvtest {

inline QString widgetSnapshotDir() {
    QDir dir(QCoreApplication::applicationDirPath() + QStringLiteral("/../widget_snapshots"));
    dir.mkpath(QStringLiteral("."));
    return dir.absolutePath();
}

// The widget as drawn on the current theme's screen background.
inline QImage renderOnBackground(QWidget& widget) {
    widget.ensurePolished();
    if (widget.size().isEmpty()) widget.resize(widget.sizeHint().expandedTo(QSize(1, 1)));
    QImage image(widget.size() * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    image.fill(lib_korv_ui::KorvTheme::current().scaffoldBackground);
    QPainter painter(&image);
    widget.render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
    painter.end();
    return image;
}

// Builds the widget once per theme (so it reads that theme's colours, with
// the application palette and font the program sets for it) and saves it.
// Returns the light image for further checks.
inline QImage snapshotInBothThemes(const QString& name, const std::function<QWidget*()>& build) {
    const QPalette palette = QApplication::palette();
    const QFont font = QApplication::font();
    QImage lightImage;
    for (const bool dark : {false, true}) {
        lib_korv_ui::KorvTheme::setDark(dark);
        lib_korv_ui::applyKorvTheme(*qApp);
        std::unique_ptr<QWidget> widget(build());
        const QImage image = renderOnBackground(*widget);
        image.save(widgetSnapshotDir() + QLatin1Char('/') + name + (dark ? QStringLiteral("_dark.png")
                                                                          : QStringLiteral("_light.png")));
        if (!dark) lightImage = image;
    }
    lib_korv_ui::KorvTheme::setDark(false);
    QApplication::setPalette(palette);
    QApplication::setFont(font);
    return lightImage;
}

}  // namespace korvtest
