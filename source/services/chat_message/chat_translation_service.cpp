#include "services/chat_message/chat_translation_service.h"

ChatTranslationService& ChatTranslationService::instance() {
    static auto* service = new ChatTranslationService();
    return *service;
}

void ChatTranslationService::invalidate(const QString& msgCode) {
    if (msgCode.isEmpty()) return;
    _shownTranslations.remove(msgCode);
    forgetMemory(msgCode);
    Q_EMIT translationChanged(msgCode);
}

QString ChatTranslationService::displayText(const QString& msgCode, const QString& text) const {
    const auto it = _shownTranslations.constFind(msgCode);
    return it == _shownTranslations.cend() ? text : it.value();
}

void ChatTranslationService::showTranslation(const QString& msgCode, const QString& translated) {
    if (msgCode.isEmpty() || translated.isEmpty()) return;
    _shownTranslations.insert(msgCode, translated);
    Q_EMIT translationChanged(msgCode);
}

void ChatTranslationService::showOriginal(const QString& msgCode) {
    if (_shownTranslations.remove(msgCode) > 0) Q_EMIT translationChanged(msgCode);
}
