#pragma once
// The main window's frame: its title, its first geometry, its minimum size,
// and the window events it reports on the lifecycle channel.
#include <functional>

#include <QLocale>
#include <QObject>
#include <QRect>
#include <QString>

class QWidget;

namespace korv {

// The product name in the interface language, " v" and the version's four
// numbers ("1.0.86+730" gives "1.0.86.730").
QString buildWindowTitle(QLocale::Language uiLanguage, const QString& version);

// Logical pixels: at (10, 10), 400 wide, min(960, work-area height - 20) high.
QRect mainWindowGeometry(const QRect& workArea);
constexpr int kMainWindowMinWidth = 400;
constexpr int kMainWindowMinHeight = 512;

// Reports resize, close, destroy and font changes of the main window as
// "WM_SIZE", "WM_CLOSE", "WM_DESTROY" and "WM_FONTCHANGE"; runs onClose
// first when the window closes (the other windows close with it).
class MainWindowEvents : public QObject {
public:
    MainWindowEvents(QWidget* window, std::function<void()> onClose);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* _window;
    std::function<void()> _onClose;
};

// Brings the window forward: restored when minimised, raised and activated.
void raiseMainWindow(QWidget* window);

}  // namespace korv
