#include "services/chat_message/message_language.h"

#include <QList>
#include <QStringView>

namespace language_detector {

LanguageGuess detectMessageLanguage(const QString& text) {
    static const QString kVietnamese = QStringLiteral(
        "ạảấầẩẫậắằẳẵặăẹẻẽếềểễệỉịĩọỏốồổỗộớờởỡợơụủũứừửữựưỳỵỷỹđ");
    int hangul = 0, kana = 0, han = 0, khmer = 0, thai = 0, cyrillic = 0, mongolian = 0, uzbek = 0, vietnamese = 0,
        latin = 0;
    for (const char32_t c : QStringView(text).toUcs4()) {
        if ((c >= 0xAC00 && c <= 0xD7A3) || (c >= 0x1100 && c <= 0x11FF) || (c >= 0x3130 && c <= 0x318F)) ++hangul;
        else if (c >= 0x3040 && c <= 0x30FF) ++kana;
        else if (c >= 0x4E00 && c <= 0x9FFF) ++han;
        else if (c >= 0x1780 && c <= 0x17FF) ++khmer;
        else if (c >= 0x0E00 && c <= 0x0E7F) ++thai;
        else if (c >= 0x0400 && c <= 0x04FF) {
            ++cyrillic;
            if (c == 0x04AE || c == 0x04AF || c == 0x04E8 || c == 0x04E9) ++mongolian;
        } else if (c == 0x02BB) {
            ++uzbek;
        } else {
            const QString lower = QString::fromUcs4(&c, 1).toLower();
            if (kVietnamese.contains(lower)) {
                ++vietnamese;
                ++latin;
            } else if (!lower.isEmpty() && lower.at(0) >= QLatin1Char('a') && lower.at(0) <= QLatin1Char('z')) {
                ++latin;
            }
        }
    }
    const auto certain = [](const char* lang) { return LanguageGuess{QString::fromLatin1(lang), true}; };
    const auto likely = [](const char* lang) { return LanguageGuess{QString::fromLatin1(lang), false}; };
    if (hangul > 0) return certain("ko");
    if (kana > 0) return certain("ja");
    if (khmer > 0) return certain("km");
    if (thai > 0) return certain("th");
    if (mongolian > 0) return certain("mn");
    if (vietnamese > 0) return certain("vi");
    if (uzbek > 0) return certain("uz");
    if (cyrillic > 0) return likely("ru");
    if (han > 0) return likely("ja");
    if (latin > 0) return likely("en");
    return {};
}

}  // namespace language_detector
