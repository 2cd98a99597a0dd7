#pragma once
// The application's root navigator: the stack of screens of this window. The
// entry point creates it before the first screen and hands it to the modules
// that must show dialogs from code or reset the screens (the auth-session
// guard).
#include <QPointer>
#include <QStackedWidget>

class RootNavigator {
public:
    explicit RootNavigator(QStackedWidget* stack) : _stack(stack) {}

    // The widget dialogs are shown over; none before the first screen.
    QWidget* overlay() const;
    // Pushes a screen on top.
    void push(QWidget* screen);
    // Replaces the whole stack with the launch screen, without a transition.
    void resetToLaunchScreen();
    // Replaces the whole stack with the screen, without a transition.
    void replaceAll(QWidget* screen);
    // Removes the screen from the stack (the one under it shows again).
    void pop(QWidget* screen);
    QWidget* currentScreen() const;
    int depth() const;

private:
    QPointer<QStackedWidget> _stack;
};
