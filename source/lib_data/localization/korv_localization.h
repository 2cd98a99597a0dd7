#pragma once
// Label lookup: every user-visible text is a key looked up in the current UI
// language. Each window process has its own table and language state; all of
// it is meant for the UI thread.
#include <optional>

#include <QMap>
#include <QString>
#include <QStringList>

namespace korv_localization {

class LabelTable;

// A language code (read through normalizeLanguageCode) and an optional country.
struct LocaleValue {
    QString languageCode;
    QString countryCode;
    bool operator==(const LocaleValue&) const = default;
};

// The text of key in the current language; a non-empty test code overrides the
// choice. A key the chosen interface language lacks yields the key itself; a
// language without a full table falls back to English per key.
QString getLocalizedLabel(const QString& key);
QString getLocalizedLabel(const QString& key, const QString& test);
QStringList getLocalizedLabels(const QStringList& keys);
// Fills "{name}" placeholders in one pass over the text: a value that itself
// holds "{name}" is inserted as it is.
QString getLocalizedLabelWithParams(const QString& key, const QMap<QString, QString>& params);
QString fillPlaceholders(const QString& text, const QMap<QString, QString>& params);

// The language in force: the forced code, else the cached locale's, else "en".
QString currentLangCode();

// Start-up: takes the stored "app_language" value unless a language was applied.
void loadForcedLanguage();
// An empty or absent code follows the platform locale again.
void applyForcedLanguage(const std::optional<QString>& code);
// Applies the code and stores it ("" for none) as the preference "app_language".
void setForcedLanguage(const std::optional<QString>& code);

std::optional<LocaleValue> cachedLocale();
void setCachedLocale(const std::optional<LocaleValue>& locale);
std::optional<QString> forcedLanguageCode();
bool languageApplied();

// The platform's current locale (language "en" for the C locale).
LocaleValue platformLocale();
// Replaces a deprecated language subtag by its preferred value.
QString normalizeLanguageCode(const QString& code);
// The eight interface languages in the order the app declares them.
const QStringList& interfaceLanguages();

// The merged table, built at its first read.
const LabelTable& localizedLabels();
// The non-empty texts of key in every language map, in table order.
QStringList textsInEveryLanguage(const QString& key);

// The text shown for a quarantined message's body: "@" followed by a
// moderation key shows that key's text, any other body is shown as it is.
QString quarantinedBodyText(const QString& body);

namespace detail {
// Tests: stands in for the platform locale (nullopt: the real one).
void setPlatformLocaleOverride(const std::optional<LocaleValue>& locale);
// Tests: back to the start state (no cached locale, nothing forced or applied).
void resetLanguageState();
}  // namespace detail

}  // namespace korv_localization
