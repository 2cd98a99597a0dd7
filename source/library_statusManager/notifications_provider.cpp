#include "library_statusManager/notifications_provider.h"

#include <stdexcept>

QPointer<QWidget>& NotificationsProvider::slot() {
    static QPointer<QWidget> context;
    return context;
}

void NotificationsProvider::setContext(QWidget* context) { slot() = context; }

QWidget* NotificationsProvider::getContext() {
    QWidget* context = slot().data();
    if (!context) {
        throw std::logic_error(
            "NotificationsProvider context has not been initialized. Call setContext() first.");
    }
    return context;
}
