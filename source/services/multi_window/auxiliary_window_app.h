#pragma once
// A tool window's start: claims the start arguments that describe a tool
// window, sets the window up and runs the tool's screen in a small shell
// that closes on Escape or Ctrl+W and by itself once its owner is gone.
#include <functional>
#include <map>

#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include "services/multi_window/auxiliary_window.h"

using AuxiliaryToolBuilder = std::function<QWidget*(const AuxiliaryWindowSpec&)>;

struct AuxiliaryWindowStart {
    QStringList arguments;
    std::map<QString, AuxiliaryToolBuilder> tools;
    // Takes the language the window was opened with as this window's.
    std::function<void(const AuxiliaryWindowSpec&)> onSpec;
    // Installs the lightweight hub and restores the language from the main window.
    std::function<QCoro::Task<void>()> prepare;
    // Hands the shell to the main window's title, frame and show requests;
    // without it the shell shows itself at its default size.
    std::function<void(QWidget* shell)> placeShell;
};

// True when the arguments belong to a tool window (whether or not its tool
// could be started); the shell it opens is kept alive by the application.
QCoro::Task<bool> runAuxiliaryWindow(AuxiliaryWindowStart start);

// The shell around a tool's screen.
class AuxiliaryWindowApp : public QWidget {
    Q_OBJECT
public:
    AuxiliaryWindowApp(AuxiliaryWindowSpec spec, int windowId, QWidget* screen);
    ~AuxiliaryWindowApp() override;

    const AuxiliaryWindowSpec& spec() const { return _spec; }

Q_SIGNALS:
    // The owner opened the same tool again: its title and payload.
    void reopened(const korv::Json& payload);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QCoro::Task<void> checkOwner();
    QCoro::Task<void> closeFromKeyboard();
    AuxiliaryWindowSpec _spec;
    int _windowId;
    bool _checking = false;
    bool _closing = false;
    int _failedChecks = 0;
    QTimer* _ownerTimer;
    AuxiliaryWindowService::Handler _reopen;
};
