#include "utils/chat_list_routes_app.h"

#include <QPointer>

#include "lib_data/localization/korv_localization.h"
#include "platform/async.h"
#include "utils/chat_room_routes_app.h"
#include "utils/root_navigator.h"
#include "views/mobile_main/chat_list/korv_chat_member_list.h"

QCoro::Task<QString> AppChatListRoutes::openRoom(QWidget* context, KorvChatDataPtr chat, KORVROOMTYPE scope,
                                                 QString searchKeyword) {
    Q_UNUSED(context)
    Q_UNUSED(scope)
    co_await chat_room_routes::pushRoom(_navigator, std::move(chat), false, std::move(searchKeyword));
    co_return QString();
}

QCoro::Task<QString> AppChatListRoutes::openNewRoom(QWidget* context, KorvChatDataPtr chat) {
    Q_UNUSED(context)
    co_await chat_room_routes::pushRoom(_navigator, std::move(chat), true, std::nullopt);
    co_return QString();
}

QCoro::Task<QString> AppChatListRoutes::openMemberList(QWidget* context, KorvChatDataPtr chat) {
    Q_UNUSED(context)
    if (!chat) co_return QString();
    co_await showPage(new KorvChatMemberList(QStringLiteral("chat_partner"), chat));
    co_return QString();
}

QCoro::Task<void> AppChatListRoutes::showPage(QWidget* page) {
    if (!page) co_return;
    if (!_navigator) {
        page->deleteLater();
        co_return;
    }
    // Every page the tab opens asks to close through this signal; the stack
    // lets a page go when it is deleted and shows the one under it.
    QObject::connect(page, SIGNAL(closeRequested()), page, SLOT(deleteLater()));
    const auto closed = korv::Completer<korv::Unit>::create();
    QObject::connect(page, &QObject::destroyed, [closed] { closed->complete(korv::Unit{}); });
    _navigator->push(page);
    co_await closed->wait();
}
