#include "lib_data/localization/korv_localization.h"

#include <stdexcept>

#include <QLocale>
#include <QWidget>

#include "lib_data/lib_korv_data_shared_preference.h"
#include "lib_data/localization/label_table.h"
#include "lib_data/localization/localization_sections.h"
#include "library_statusManager/notifications_provider.h"

namespace korv_localization {

namespace {

const QString kPreferenceName = QStringLiteral("app_language");
const QString kEnglish = QStringLiteral("en");
const QString kModerationPrefix = QStringLiteral("moderation.");

struct LanguageState {
    std::optional<LocaleValue> cachedLocale;
    QString cachedLanguage;  // normalised language code of cachedLocale
    std::optional<QString> forcedLanguageCode;
    bool languageApplied = false;
    std::optional<LocaleValue> platformOverride;
};

LanguageState& state() {
    static LanguageState s;
    return s;
}

// Deprecated language subtags and their preferred values (IANA Language Subtag Registry).
const QHash<QString, QString>& deprecatedSubtags() {
    static const QHash<QString, QString> map = [] {
        static const char* const pairs[][2] = {
            {"in", "id"},    {"iw", "he"},    {"ji", "yi"},    {"jw", "jv"},    {"mo", "ro"},
            {"aam", "aas"},  {"adp", "dz"},   {"aue", "ktz"},  {"ayx", "nun"},  {"bgm", "bcg"},
            {"bjd", "drl"},  {"ccq", "rki"},  {"cjr", "mom"},  {"cka", "cmr"},  {"cmk", "xch"},
            {"coy", "pij"},  {"cqu", "quh"},  {"drh", "khk"},  {"drw", "prs"},  {"gav", "dev"},
            {"gfx", "vaj"},  {"ggn", "gvr"},  {"gti", "nyc"},  {"guv", "duz"},  {"hrr", "jal"},
            {"ibi", "opa"},  {"ilw", "gal"},  {"jeg", "oyb"},  {"kgc", "tdf"},  {"kgh", "kml"},
            {"koj", "kwv"},  {"krm", "bmf"},  {"ktr", "dtp"},  {"kvs", "gdj"},  {"kwq", "yam"},
            {"kxe", "tvd"},  {"kzj", "dtp"},  {"kzt", "dtp"},  {"lii", "raq"},  {"lmm", "rmx"},
            {"meg", "cir"},  {"mst", "mry"},  {"mwj", "vaj"},  {"myt", "mry"},  {"nad", "xny"},
            {"ncp", "kdz"},  {"nnx", "ngv"},  {"nts", "pij"},  {"oun", "vaj"},  {"pcr", "adx"},
            {"pmc", "huw"},  {"pmu", "phr"},  {"ppa", "bfy"},  {"ppr", "lcq"},  {"pry", "prt"},
            {"puz", "pub"},  {"sca", "hle"},  {"skk", "oyb"},  {"tdu", "dtp"},  {"thc", "tpo"},
            {"thx", "oyb"},  {"tie", "ras"},  {"tkk", "twm"},  {"tlw", "weo"},  {"tmp", "tyj"},
            {"tne", "kak"},  {"tnf", "prs"},  {"tsf", "taj"},  {"uok", "ema"},  {"xba", "cax"},
            {"xia", "acn"},  {"xkh", "waw"},  {"xsj", "suj"},  {"ybd", "rki"},  {"yma", "lrr"},
            {"ymt", "mtm"},  {"yos", "zom"},  {"yuu", "yug"},
        };
        QHash<QString, QString> m;
        for (const auto& pair : pairs) m.insert(QLatin1String(pair[0]), QLatin1String(pair[1]));
        return m;
    }();
    return map;
}

LocaleValue fromQLocale(const QLocale& locale) {
    if (locale.language() == QLocale::C) return {kEnglish, QString()};
    const QString country = locale.territory() == QLocale::AnyTerritory
                                ? QString()
                                : QLocale::territoryToCode(locale.territory());
    return {QLocale::languageToCode(locale.language()), country};
}

// The locale the toolkit resolves for a UI context among the supported ones.
std::optional<LocaleValue> resolvedUiLocale(const QWidget* context) {
    if (!context) return std::nullopt;
    const QLocale locale = context->locale();
    const QStringList& supported = interfaceLanguages();
    for (const QString& tag : locale.uiLanguages()) {
        const QString language = normalizeLanguageCode(tag.section(QLatin1Char('-'), 0, 0).toLower());
        if (supported.contains(language)) return LocaleValue{language, QString()};
    }
    return LocaleValue{supported.first(), QString()};
}

void ensureCachedLocale() {
    if (state().cachedLocale) return;
    std::optional<LocaleValue> resolved;
    try {
        resolved = resolvedUiLocale(NotificationsProvider::getContext());
    } catch (const std::logic_error&) {
        // No screen has registered a context yet.
    }
    setCachedLocale(resolved.value_or(LocaleValue{kEnglish, QString()}));
}

QString chosenLanguage(const QString& test) {
    ensureCachedLocale();
    if (!test.isEmpty()) return test;
    const LanguageState& s = state();
    if (s.forcedLanguageCode) return *s.forcedLanguageCode;
    return s.cachedLanguage.isEmpty() ? kEnglish : s.cachedLanguage;
}

QString lookup(const QString& key, const QString& language) {
    const LabelTable& table = localizedLabels();
    const LanguageMap* map = table.language(language);
    if (map) {
        if (const QString* text = map->find(key)) return *text;
        // A full interface table shows a key it lacks as the key itself.
        if (interfaceLanguages().contains(language)) return key;
    }
    // A language with no table, or only the text reader's keys: English.
    if (const LanguageMap* english = table.language(kEnglish)) {
        if (const QString* text = english->find(key)) return *text;
    }
    return key;
}

}  // namespace

const QStringList& interfaceLanguages() {
    static const QStringList languages{QStringLiteral("en"), QStringLiteral("ko"), QStringLiteral("ja"),
                                       QStringLiteral("vi"), QStringLiteral("km"), QStringLiteral("uz"),
                                       QStringLiteral("mn"), QStringLiteral("ru")};
    return languages;
}

QString normalizeLanguageCode(const QString& code) { return deprecatedSubtags().value(code, code); }

const LabelTable& localizedLabels() {
    static const LabelTable table = mergeAll(allSections());
    return table;
}

QString getLocalizedLabel(const QString& key) { return lookup(key, chosenLanguage(QString())); }

QString getLocalizedLabel(const QString& key, const QString& test) { return lookup(key, chosenLanguage(test)); }

QStringList getLocalizedLabels(const QStringList& keys) {
    const QString language = chosenLanguage(QString());
    QStringList texts;
    texts.reserve(keys.size());
    for (const QString& key : keys) texts.append(lookup(key, language));
    return texts;
}

QString fillPlaceholders(const QString& text, const QMap<QString, QString>& params) {
    if (params.isEmpty()) return text;
    QString out;
    out.reserve(text.size());
    qsizetype pos = 0;
    while (pos < text.size()) {
        const qsizetype open = text.indexOf(QLatin1Char('{'), pos);
        if (open < 0) break;
        const qsizetype close = text.indexOf(QLatin1Char('}'), open + 1);
        if (close < 0) break;
        // The innermost '{' before '}' starts the candidate name ("{{n}}" fills n).
        const qsizetype start = text.lastIndexOf(QLatin1Char('{'), close);
        auto it = params.constFind(text.mid(start + 1, close - start - 1));
        if (it == params.cend()) {
            out.append(QStringView(text).mid(pos, close + 1 - pos));
        } else {
            out.append(QStringView(text).mid(pos, start - pos));
            out.append(it.value());
        }
        pos = close + 1;
    }
    out.append(QStringView(text).mid(pos));
    return out;
}

QString getLocalizedLabelWithParams(const QString& key, const QMap<QString, QString>& params) {
    return fillPlaceholders(getLocalizedLabel(key), params);
}

QString currentLangCode() {
    const LanguageState& s = state();
    if (s.forcedLanguageCode) return *s.forcedLanguageCode;
    return s.cachedLanguage.isEmpty() ? kEnglish : s.cachedLanguage;
}

std::optional<LocaleValue> cachedLocale() { return state().cachedLocale; }

void setCachedLocale(const std::optional<LocaleValue>& locale) {
    LanguageState& s = state();
    s.cachedLocale = locale;
    s.cachedLanguage = locale ? normalizeLanguageCode(locale->languageCode) : QString();
}

std::optional<QString> forcedLanguageCode() { return state().forcedLanguageCode; }

bool languageApplied() { return state().languageApplied; }

LocaleValue platformLocale() {
    if (state().platformOverride) return *state().platformOverride;
    return fromQLocale(QLocale::system());
}

void loadForcedLanguage() {
    if (state().languageApplied) return;
    const QString stored = getKorvPreferString(kPreferenceName, QString(), QString(), QString());
    if (stored.isEmpty()) return;
    state().forcedLanguageCode = stored;
    setCachedLocale(LocaleValue{stored, QString()});
}

void applyForcedLanguage(const std::optional<QString>& code) {
    LanguageState& s = state();
    s.languageApplied = true;
    if (code && !code->isEmpty()) {
        s.forcedLanguageCode = *code;
        setCachedLocale(LocaleValue{*code, QString()});
    } else {
        s.forcedLanguageCode.reset();
        setCachedLocale(platformLocale());
    }
}

void setForcedLanguage(const std::optional<QString>& code) {
    applyForcedLanguage(code);
    setKorvPreferString(kPreferenceName, QString(), QString(), state().forcedLanguageCode.value_or(QString()));
}

QStringList textsInEveryLanguage(const QString& key) {
    const LabelTable& table = localizedLabels();
    QStringList texts;
    for (const QString& code : table.languages()) {
        const QString* text = table.language(code)->find(key);
        if (text && !text->isEmpty()) texts.append(*text);
    }
    return texts;
}

QString quarantinedBodyText(const QString& body) {
    if (!body.startsWith(QLatin1Char('@'))) return body;
    const QString key = body.mid(1);
    const LanguageMap* english = localizedLabels().language(kEnglish);
    // Only the moderation texts may stand in a body; anything else is user text.
    if (!key.startsWith(kModerationPrefix) || !english || !english->contains(key)) return body;
    return getLocalizedLabel(key);
}

namespace detail {

void setPlatformLocaleOverride(const std::optional<LocaleValue>& locale) { state().platformOverride = locale; }

void resetLanguageState() {
    LanguageState& s = state();
    const auto platformOverride = s.platformOverride;
    s = LanguageState{};
    s.platformOverride = platformOverride;
}

}  // namespace detail

}  // namespace korv_localization
