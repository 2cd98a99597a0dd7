#pragma once
// How the live chat room screen enters this window: the session's chat-screen
// hooks (push, the navigator of a page, closing its current page) over the
// window's root navigator, and the push every opener of a room goes through.
#include <memory>
#include <optional>

#include <QString>
#include <qcoro/qcorotask.h>

class KorvChatData;
class RootNavigator;

namespace chat_room_routes {

// Installs the session's pushChatInterface, navigatorOf and closeCurrentPage.
void install(RootNavigator* navigator);
void uninstall();
// Pushes the room's screen and completes when it has closed.
QCoro::Task<void> pushRoom(RootNavigator* navigator, std::shared_ptr<KorvChatData> chat, bool isNew,
                           std::optional<QString> searchKeyword = std::nullopt);

}  // namespace chat_room_routes
