#pragma once
// The UI context that the screen shown last registered. The localization core
// asks it for the UI locale while no locale is cached.
#include <functional>

#include <QPointer>
#include <QString>
#include <QWidget>

class NotificationsProvider {
public:
    // Each screen registers its own context when it starts.
    static void setContext(QWidget* context);
    // Throws std::logic_error while no screen has registered a context (or it is gone).
    static QWidget* getContext();

    // Shows, after the current frame, the dialog that tells the user the group
    // was removed and leads the leaving flow; returns at once. The dialog is
    // the notification screens' part; until they install it, the request is
    // handed to the presenter set here.
    static void showRemovedFromGroupDialog(const QString& groupCode, const QString& groupName);
    static void setRemovedFromGroupPresenter(std::function<void(const QString&, const QString&)> presenter);

    // Shows an app-wide alert over the screen on top (title a label key,
    // text as given) and returns at once. The app shell installs how; until
    // then the request is only logged as not wired.
    static void showAppAlert(const QString& titleKey, const QString& text);
    static void setAppAlertPresenter(std::function<void(const QString&, const QString&)> presenter);

private:
    static QPointer<QWidget>& slot();
};
