#include "utils/chat_room_routes_app.h"

#include <QPointer>
#include <QWidget>

#include "library_statusManager/korv_interface_provider.h"
#include "models/korv_chat_data.h"
#include "platform/async.h"
#include "utils/root_navigator.h"
#include "views/chat_room/chat_interface_factory.h"

namespace chat_room_routes {

QCoro::Task<void> pushRoom(RootNavigator* navigator, std::shared_ptr<KorvChatData> chat, bool isNew,
                           std::optional<QString> searchKeyword) {
    if (!navigator || !chat) co_return;
    chat_interface_factory::Options options;
    options.isNew = isNew;
    if (searchKeyword && !searchKeyword->isEmpty()) options.initialSearchKeyword = searchKeyword;
    QWidget* screen = chat_interface_factory::buildChatInterfaceWidget(chat, QString(), KORVROOMTYPE::undefined, options);
    if (!screen) co_return;
    // The screen asks to close through its signal; the stack shows the page under it.
    QObject::connect(screen, SIGNAL(closeRequested()), screen, SLOT(deleteLater()));
    const auto closed = korv::Completer<korv::Unit>::create();
    QObject::connect(screen, &QObject::destroyed, [closed] { closed->complete(korv::Unit{}); });
    navigator->push(screen);
    co_await closed->wait();
}

void install(RootNavigator* navigator) {
    auto& session = KORV_INTERFACE_PROVIDER::instance();
    // The window's navigator is the one navigator of every page here.
    session.navigatorOf = [navigator](QObject*) -> QObject* { return navigator ? navigator->overlay() : nullptr; };
    session.closeCurrentPage = [navigator](QObject*) {
        if (navigator && navigator->depth() > 1) navigator->pop(navigator->currentScreen());
    };
    session.pushChatInterface = [navigator](QObject*, std::shared_ptr<KorvChatData> chat, bool isNew) {
        return pushRoom(navigator, std::move(chat), isNew);
    };
}

void uninstall() {
    auto& session = KORV_INTERFACE_PROVIDER::instance();
    session.navigatorOf = {};
    session.closeCurrentPage = {};
    session.pushChatInterface = {};
}

}  // namespace chat_room_routes
