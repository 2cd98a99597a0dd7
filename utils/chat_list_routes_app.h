#pragma once
// Where the chat tab's openers lead in this window: pages pushed on the
// window's navigator, each answered when the page has closed.
#include "views/mobile_main/chat_list/chat_list_routes.h"

class RootNavigator;

class AppChatListRoutes final : public ChatListRoutesSink {
public:
    explicit AppChatListRoutes(RootNavigator* navigator) : _navigator(navigator) {}
    // The live chat room screen, opened with the list's search text.
    QCoro::Task<QString> openRoom(QWidget* context, KorvChatDataPtr chat, KORVROOMTYPE scope,
                                  QString searchKeyword) override;
    // A room the creation sheet prepared, opened as new.
    QCoro::Task<QString> openNewRoom(QWidget* context, KorvChatDataPtr chat) override;
    QCoro::Task<QString> openMemberList(QWidget* context, KorvChatDataPtr chat) override;
    QCoro::Task<void> showPage(QWidget* page) override;

private:
    RootNavigator* _navigator;
};
