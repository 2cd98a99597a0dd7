#include "views/mobile_main/chat_list/chat_list_routes.h"

#include <QWidget>

QCoro::Task<void> ChatListRoutesSink::showPage(QWidget* page) {
    notWired("showPage");
    if (page) page->deleteLater();
    co_return;
}
