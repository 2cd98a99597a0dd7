#include "views/chat_room/chat_interface_factory.h"

#include "common/debug_log.h"
#include "views/chat_room/chat_room_assembly.h"
#include "views/chat_room/korv_chat_interface_v2.h"

namespace chat_interface_factory {

QWidget* buildChatInterfaceWidget(std::shared_ptr<KorvChatData> chatData, const QString& key, KORVROOMTYPE roomType,
                                  const Options& options) {
    Q_UNUSED(key)
    Q_UNUSED(roomType)
    if (!chatData) {
        qaivDebugPrint(QStringLiteral("[CIF_V2] 채팅 데이터 없음 — 이전 방 화면은 이 프로그램에 없음"));
        return nullptr;
    }
    KorvChatInterfaceV2State::Config config;
    config.chatData = std::move(chatData);
    config.initialMessageCode = options.initialMessageCode;
    config.initialSearchKeyword = options.initialSearchKeyword;
    config.isNew = options.isNew;
    auto* screen = new KorvChatInterfaceV2(std::move(config));
    assembleChatRoom(screen);
    return screen;
}

}  // namespace chat_interface_factory
