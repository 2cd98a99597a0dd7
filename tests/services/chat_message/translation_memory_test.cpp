// What the text bubbles ask the translation service: the script guess of a
// message's language, its cache per message, and held translations.
#include <gtest/gtest.h>

#include "lib_data/localization/korv_localization.h"
#include "services/chat_message/chat_translation_service.h"
#include "services/chat_message/message_language.h"

namespace {

TEST(MessageLanguage, TheScriptGuessIsCertainOnlyWhereTheScriptNamesTheLanguage) {
    struct Case {
        const char* text;
        const char* lang;  // nullptr: none
        bool certain;
    };
    for (const Case& c : {Case{"내일 봐요 ok", "ko", true}, Case{"ありがとう 東京", "ja", true},
                          Case{"東京", "ja", false}, Case{"សួស្តី", "km", true}, Case{"สวัสดี", "th", true},
                          Case{"Сайн уу Өдөр", "mn", true}, Case{"Привет", "ru", false},
                          Case{"Cảm ơn bạn", "vi", true}, Case{"Oʻzbek", "uz", true}, Case{"Hello there", "en", false},
                          Case{"12:30 😀", nullptr, false}}) {
        const auto guess = language_detector::detectMessageLanguage(QString::fromUtf8(c.text));
        EXPECT_EQ(guess.lang, c.lang ? std::optional<QString>(QString::fromLatin1(c.lang)) : std::nullopt) << c.text;
        EXPECT_EQ(guess.certain, c.certain) << c.text;
    }
}

TEST(TranslationMemory, HeldTranslationsCountForTheCurrentLanguageAndGoWithTheMessage) {
    auto& service = ChatTranslationService::instance();
    korv_localization::applyForcedLanguage(QStringLiteral("en"));
    service.putTranslation(QStringLiteral("m1"), QStringLiteral("ja"), QStringLiteral("こんにちは"));
    EXPECT_FALSE(service.hasLocalTranslation(QStringLiteral("m1")));
    service.putTranslation(QStringLiteral("m1"), QStringLiteral("en"), QStringLiteral("Hello"));
    EXPECT_TRUE(service.hasLocalTranslation(QStringLiteral("m1")));

    // Detected once per message; only a certain guess is sent as the source.
    EXPECT_EQ(service.detectedLangFor(QStringLiteral("m1"), QStringLiteral("안녕하세요")), QStringLiteral("ko"));
    EXPECT_EQ(service.detectedLangFor(QStringLiteral("m1"), QStringLiteral("Hello")), QStringLiteral("ko"));
    EXPECT_EQ(service.preciseSourceLangFor(QStringLiteral("m1"), QStringLiteral("안녕하세요")), QStringLiteral("ko"));
    EXPECT_EQ(service.preciseSourceLangFor(QStringLiteral("m2"), QStringLiteral("Hello")), std::nullopt);
    EXPECT_EQ(service.detectedLangFor(QStringLiteral("m3"), QString()), std::nullopt);

    service.invalidate(QStringLiteral("m1"));
    EXPECT_FALSE(service.hasLocalTranslation(QStringLiteral("m1")));
    EXPECT_EQ(service.memTranslation(QStringLiteral("m1"), QStringLiteral("ja")), std::nullopt);
    EXPECT_EQ(service.detectedLangFor(QStringLiteral("m1"), QStringLiteral("Hello")), QStringLiteral("en"));
    service.invalidate(QStringLiteral("m1"));
    service.invalidate(QStringLiteral("m2"));
    korv_localization::applyForcedLanguage(std::nullopt);
}

}  // namespace
