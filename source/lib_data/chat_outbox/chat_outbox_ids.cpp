#include "lib_data/chat_outbox/chat_outbox_ids.h"

bool isValidClientMsgId(const std::optional<QString>& id) {
    if (!id || id->isEmpty() || id->size() > 64) return false;
    for (QChar c : *id) {
        const char16_t u = c.unicode();
        const bool ok = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '.' ||
                        u == '_' || u == '-';
        if (!ok) return false;
    }
    return true;
}
