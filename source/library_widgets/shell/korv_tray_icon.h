#pragma once
// The main window's tray icon: the app's mark, with a red count of unread
// messages while there are any, and the badge provider's tooltip. A click
// brings the main window to the front.
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QSystemTrayIcon>

#include "library_statusManager/badge_provider.h"

class QWidget;

class KorvTrayIcon : public QObject, public AppBadgeTray {
    Q_OBJECT
public:
    explicit KorvTrayIcon(QWidget* mainWindow, QObject* parent = nullptr);
    ~KorvTrayIcon() override;

    void showUnread(int count, const QString& tooltip) override;
    int shownCount() const { return _count; }
    QString tooltip() const { return _tray->toolTip(); }
    // The tray's own icon, for its balloon messages.
    QSystemTrayIcon* systemTray() const { return _tray; }

    // The icon's picture at a side in pixels: the mark alone below 1, with
    // the count (at most "99+") at its top right from 1 on.
    static QImage picture(int count, int side);

private:
    QSystemTrayIcon* _tray;
    QPointer<QWidget> _mainWindow;
    int _count = -1;
};
