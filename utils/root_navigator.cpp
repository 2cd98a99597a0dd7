#include "utils/root_navigator.h"

#include "views/mobile_main/launch/qaiv_for_desktop.h"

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
    while (_stack->count() > 0) {
        QWidget* w = _stack->widget(0);
        _stack->removeWidget(w);
        w->deleteLater();
    }
    push(new QaivForDesktop());
}

QWidget* RootNavigator::currentScreen() const { return _stack ? _stack->currentWidget() : nullptr; }

int RootNavigator::depth() const { return _stack ? _stack->count() : 0; }
