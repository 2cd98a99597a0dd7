#pragma once
// The key of the main window's root navigator. It has no context until the
// first screen is attached (never in a sub-window).
#include <QPointer>

class QWidget;

class NavigatorKey {
public:
    // The root screen, or nullptr before the first screen is built.
    QWidget* currentContext() const { return _context.data(); }
    void attach(QWidget* root) { _context = root; }

private:
    QPointer<QWidget> _context;
};

NavigatorKey& navigatorKey();
