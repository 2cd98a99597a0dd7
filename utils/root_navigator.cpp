#include "utils/root_navigator.h"

#include "utils/launch_routes.h"

QWidget* RootNavigator::overlay() const {
    if (!_stack || _stack->count() == 0) return nullptr;
    return _stack->window();
}

void RootNavigator::push(QWidget* screen) {
    if (!_stack) return;
    _stack->addWidget(screen);
    _stack->setCurrentWidget(screen);
}

void RootNavigator::resetToLaunchScreen() {
    if (!_stack) throw std::runtime_error("root navigator has no stack");
    replaceAll(launch_routes::makeLaunchScreen(*this));
}

void RootNavigator::replaceAll(QWidget* screen) {
    if (!_stack) throw std::runtime_error("root navigator has no stack");
    while (_stack->count() > 0) {
        QWidget* w = _stack->widget(0);
        _stack->removeWidget(w);
        // Later: the screen may be the one whose signal led here.
        w->deleteLater();
    }
    push(screen);
}

void RootNavigator::pop(QWidget* screen) {
    if (!_stack || _stack->indexOf(screen) < 0 || _stack->count() < 2) return;
    _stack->removeWidget(screen);
    _stack->setCurrentIndex(_stack->count() - 1);
    screen->deleteLater();
}

QWidget* RootNavigator::currentScreen() const { return _stack ? _stack->currentWidget() : nullptr; }

int RootNavigator::depth() const { return _stack ? _stack->count() : 0; }
