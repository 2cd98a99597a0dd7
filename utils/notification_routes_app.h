#pragma once
// The notification layer of the main window: the desktop toasts (the
// freedesktop notification server, else the tray's balloons), where a click
// on one leads (the room over its group home on this window's navigator),
// the removed-from-group dialog, and the window raised on a click.
#include <functional>
#include <memory>

#include <QObject>
#include <QPointer>

#include "library_statusManager/notification_navigation.h"

class QSystemTrayIcon;
class QWidget;
class RootNavigator;

namespace korv {
class DesktopToastService;
}

// Opens what a notification is about on the window's root navigator.
class AppNotificationNavigation : public NotificationNavigation {
public:
    explicit AppNotificationNavigation(RootNavigator* navigator) : _navigator(navigator) {}
    bool hasNavigator() override;
    QCoro::Task<bool> confirmLeave() override;
    QCoro::Task<void> openRoom(NotificationRoomRequest request) override;
    QCoro::Task<void> openBoardArticle(QString articleId, qint64 boardId, QString groupCode,
                                       std::optional<qint64> commentId, QString description) override;
    void openProjectRoomReport(NotificationReportRequest request) override;
    void moveToGroupList() override;

private:
    RootNavigator* _navigator;
};

// The toast services of the main window and their set-up.
class AppDesktopToasts : public QObject {
    Q_OBJECT
public:
    // tray: the tray icon once it stands (none on desktops without a tray).
    AppDesktopToasts(QWidget* mainWindow, std::function<QSystemTrayIcon*()> tray, QObject* parent = nullptr);
    ~AppDesktopToasts() override;
    // Sets up the notification server's toasts (one retry after 2 s); when
    // it does not answer, the tray's balloons take over.
    QCoro::Task<void> start();
    korv::DesktopToastService* active() const;

private:
    void use(korv::DesktopToastService* service);
    std::unique_ptr<korv::DesktopToastService> _dbus;
    std::unique_ptr<korv::DesktopToastService> _trayToasts;
    QPointer<QWidget> _mainWindow;
    std::function<QSystemTrayIcon*()> _tray;
};

namespace notification_routes {
// The dialog that tells the user the group was removed: retried every
// 500 ms while the window has no screen, at most 10 times, then the group's
// data are cleaned up and the group list opens.
void showRemovedFromGroup(QWidget* window, RootNavigator* navigator, const QString& groupCode, const QString& groupName);
// Brings the main window to the front (restored when minimised).
void raiseWindow(QWidget* window);
}  // namespace notification_routes
