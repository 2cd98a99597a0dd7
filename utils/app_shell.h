#pragma once
// What the real-time link asks of the app shell: for now the main window
// that carries floating cards.
#include <QPointer>

#include "library_communication/sinks/app_shell_sink.h"

class AppShell final : public AppShellSink {
public:
    explicit AppShell(QWidget* mainWindow) : _mainWindow(mainWindow) {}
    QWidget* overlayHost() override { return _mainWindow; }

private:
    QPointer<QWidget> _mainWindow;
};
