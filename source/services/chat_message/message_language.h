#pragma once
// The script guess of a message's language: certain when the script alone
// names the language (Hangul, kana, Khmer, Thai, Mongolian letters,
// Vietnamese letters, the Uzbek apostrophe), a likely guess otherwise.
#include <optional>

#include <QString>

namespace language_detector {

struct LanguageGuess {
    std::optional<QString> lang;
    bool certain = false;
};

LanguageGuess detectMessageLanguage(const QString& text);

}  // namespace language_detector
