#include "library_statusManager/notification_navigation.h"

QCoro::Task<bool> NotificationNavigation::confirmLeave() { co_return true; }

QCoro::Task<void> NotificationNavigation::openRoom(NotificationRoomRequest) {
    notWired("openRoom");
    co_return;
}

QCoro::Task<void> NotificationNavigation::openBox(QString, QString, QString, QString, QString) {
    notWired("openBox");
    co_return;
}

QCoro::Task<void> NotificationNavigation::openBoardArticle(QString, qint64, QString, std::optional<qint64>, QString) {
    notWired("openBoardArticle");
    co_return;
}
