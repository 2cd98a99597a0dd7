#pragma once
// The UI context that the screen shown last registered. The localization core
// asks it for the UI locale while no locale is cached.
#include <QPointer>
#include <QWidget>

class NotificationsProvider {
public:
    // Each screen registers its own context when it starts.
    static void setContext(QWidget* context);
    // Throws std::logic_error while no screen has registered a context (or it is gone).
    static QWidget* getContext();

private:
    static QPointer<QWidget>& slot();
};
