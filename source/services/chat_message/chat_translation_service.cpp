#include "services/chat_message/chat_translation_service.h"

ChatTranslationService& ChatTranslationService::instance() {
    static auto* service = new ChatTranslationService();
    return *service;
}

void ChatTranslationService::invalidate(const QString& msgCode) {
    if (msgCode.isEmpty()) return;
    Q_EMIT translationChanged(msgCode);
}
