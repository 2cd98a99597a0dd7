// The memory half of the translation service the text bubbles read: held
// translations per language and the detected language per message.
#include "lib_data/localization/korv_localization.h"
#include "services/chat_message/chat_translation_service.h"
#include "services/chat_message/message_language.h"

namespace chat_translation_memory_detail {

constexpr int kMaxDetected = 5000;

QString cacheKey(const QString& msgCode, const QString& lang) { return msgCode + QLatin1Char('|') + lang; }

}  // namespace chat_translation_memory_detail

bool ChatTranslationService::hasLocalTranslation(const QString& msgCode) const {
    return _memCache.contains(chat_translation_memory_detail::cacheKey(msgCode, korv_localization::currentLangCode()));
}

std::optional<QString> ChatTranslationService::memTranslation(const QString& msgCode, const QString& lang) const {
    const auto it = _memCache.constFind(chat_translation_memory_detail::cacheKey(msgCode, lang));
    if (it == _memCache.cend()) return std::nullopt;
    return it.value();
}

void ChatTranslationService::putTranslation(const QString& msgCode, const QString& lang, const QString& translated) {
    if (msgCode.isEmpty() || lang.isEmpty()) return;
    _memCache.insert(chat_translation_memory_detail::cacheKey(msgCode, lang), translated);
    Q_EMIT translationChanged(msgCode);
}

std::optional<QString> ChatTranslationService::detectedLangFor(const QString& msgCode, const QString& text) {
    if (text.isEmpty()) return std::nullopt;
    if (const auto it = _detectedLang.constFind(msgCode); it != _detectedLang.cend()) return it->lang;
    // The desktop has no on-device identifier: the script guess decides.
    const language_detector::LanguageGuess guess = language_detector::detectMessageLanguage(text);
    if (_detectedLang.size() >= chat_translation_memory_detail::kMaxDetected && !_detectedOrder.isEmpty())
        _detectedLang.remove(_detectedOrder.takeFirst());
    _detectedLang.insert(msgCode, Detected{guess.lang, guess.certain || !guess.lang});
    _detectedOrder << msgCode;
    return guess.lang;
}

std::optional<QString> ChatTranslationService::preciseSourceLangFor(const QString& msgCode, const QString& text) {
    if (text.isEmpty()) return std::nullopt;
    detectedLangFor(msgCode, text);
    const Detected& detected = _detectedLang[msgCode];
    return detected.precise ? detected.lang : std::nullopt;
}

void ChatTranslationService::forgetMemory(const QString& msgCode) {
    const QString prefix = msgCode + QLatin1Char('|');
    for (auto it = _memCache.begin(); it != _memCache.end();)
        it = it.key().startsWith(prefix) ? _memCache.erase(it) : std::next(it);
    if (_detectedLang.remove(msgCode) > 0) _detectedOrder.removeOne(msgCode);
}
