#include "utils/main_window_frame.h"

#include <algorithm>

#include <QCoreApplication>
#include <QEvent>
#include <QRegularExpression>
#include <QWidget>

#include "platform/app_lifecycle_source.h"

namespace korv {

QString buildWindowTitle(QLocale::Language uiLanguage, const QString& version) {
    QString name = QStringLiteral("Korvani");
    if (uiLanguage == QLocale::Japanese) name = QStringLiteral("コルバニ");
    if (uiLanguage == QLocale::Korean) name = QStringLiteral("코르바니");
    QStringList numbers;
    for (const QString& part : version.split(QRegularExpression(QStringLiteral("[.+]")), Qt::SkipEmptyParts))
        numbers << QString::number(part.toInt());
    while (numbers.size() < 4) numbers << QStringLiteral("0");
    return name + QStringLiteral(" v") + numbers.mid(0, 4).join(QLatin1Char('.'));
}

QRect mainWindowGeometry(const QRect& workArea) {
    return QRect(10, 10, 400, std::min(960, workArea.height() - 20));
}

MainWindowEvents::MainWindowEvents(QWidget* window, std::function<void()> onClose)
    : QObject(window), _window(window), _onClose(std::move(onClose)) {
    window->installEventFilter(this);
    QCoreApplication::instance()->installEventFilter(this);
    // Qt sends no destroy event to a widget's filters: the window's end is
    // its destroyed() signal, which outlives this child object.
    QObject::connect(window, &QObject::destroyed,
                     [] { AppLifecycleSource::platform().reportMethod(QStringLiteral("WM_DESTROY")); });
}

bool MainWindowEvents::eventFilter(QObject* watched, QEvent* event) {
    auto& lifecycle = AppLifecycleSource::platform();
    if (watched == _window) {
        switch (event->type()) {
            case QEvent::Resize: lifecycle.reportMethod(QStringLiteral("WM_SIZE")); break;
            case QEvent::Close:
                // The other windows close before the application hears of it.
                if (_onClose) _onClose();
                lifecycle.reportMethod(QStringLiteral("WM_CLOSE"));
                break;
            default: break;
        }
    } else if (watched == QCoreApplication::instance() && event->type() == QEvent::ApplicationFontChange) {
        lifecycle.reportMethod(QStringLiteral("WM_FONTCHANGE"));
    }
    return false;
}

void raiseMainWindow(QWidget* window) {
    if (!window) return;
    if (window->isMinimized()) window->showNormal();
    window->show();
    window->raise();
    window->activateWindow();
}

}  // namespace korv
