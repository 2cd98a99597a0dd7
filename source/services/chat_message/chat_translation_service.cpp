#include "services/chat_message/chat_translation_service.h"

#include <QDate>

#include "lib_data/lib_korv_data_shared_preference.h"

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

namespace chat_translation_guide_detail {
const QString kGuideMuteDate = QStringLiteral("trans_guide_mute_date");
const QString kExtGuideMuteDate = QStringLiteral("trans_ext_guide_mute_date");
}

QString ChatTranslationService::todayStamp() { return QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")); }

bool ChatTranslationService::shouldShowGuide(const QString& roomCode) const {
    if (roomCode.isEmpty()) return false;
    if (getKorvPreferString(chat_translation_guide_detail::kGuideMuteDate, QString(), QString()) == todayStamp()) return false;
    return !_guideShown.contains(roomCode);
}

void ChatTranslationService::markGuideShown(const QString& roomCode) {
    if (!roomCode.isEmpty()) _guideShown.insert(roomCode);
}

void ChatTranslationService::muteGuideToday() {
    setKorvPreferString(chat_translation_guide_detail::kGuideMuteDate, QString(), QString(), todayStamp());
}

bool ChatTranslationService::shouldShowExtGuide(const QString& roomCode) const {
    if (roomCode.isEmpty()) return false;
    if (getKorvPreferString(chat_translation_guide_detail::kExtGuideMuteDate, QString(), QString()) == todayStamp()) return false;
    return !_extGuideShown.contains(roomCode);
}

void ChatTranslationService::markExtGuideShown(const QString& roomCode) {
    if (!roomCode.isEmpty()) _extGuideShown.insert(roomCode);
}

void ChatTranslationService::muteExtGuideToday() {
    setKorvPreferString(chat_translation_guide_detail::kExtGuideMuteDate, QString(), QString(), todayStamp());
}
