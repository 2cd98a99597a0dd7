#pragma once
// Which room screen a room opens in: the live room screen for a room's chat
// data; none without chat data (the legacy screen is not part of this
// program, so callers get nothing to push).
#include <memory>
#include <optional>

#include <QString>

#include "models/korv_enums.h"

class KorvChatData;
class QWidget;

namespace chat_interface_factory {

struct Options {
    std::optional<QString> initialMessageCode;
    std::optional<QString> initialSearchKeyword;
    bool isNew = false;
    // Accepted from the callers and not used by the live screen.
    bool isPrivate = false;
};

// key and roomType are accepted and not used by the live screen.
QWidget* buildChatInterfaceWidget(std::shared_ptr<KorvChatData> chatData, const QString& key, KORVROOMTYPE roomType,
                                  const Options& options = {});

}  // namespace chat_interface_factory
