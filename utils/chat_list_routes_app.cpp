#include "utils/chat_list_routes_app.h"

#include <QPointer>

#include "lib_data/localization/korv_localization.h"
#include "platform/async.h"
#include "utils/root_navigator.h"
#include "views/mobile_main/chat_list/korv_chat_member_list.h"

QCoro::Task<QString> AppChatListRoutes::openMemberList(QWidget* context, KorvChatDataPtr chat) {
    Q_UNUSED(context)
    if (!_navigator || !chat) co_return QString();
    auto* page = new KorvChatMemberList(QStringLiteral("chat_partner"), chat);
    RootNavigator* navigator = _navigator;
    QPointer<KorvChatMemberList> guard(page);
    QObject::connect(page, &KorvChatMemberList::closeRequested, page, [navigator, guard] {
        if (guard) navigator->pop(guard);
    });
    const auto closed = korv::Completer<korv::Unit>::create();
    QObject::connect(page, &QObject::destroyed, [closed] { closed->complete(korv::Unit{}); });
    navigator->push(page);
    co_await closed->wait();
    co_return QString();
}
