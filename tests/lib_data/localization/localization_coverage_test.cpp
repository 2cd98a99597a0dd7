// Checks the compiled-in text tables against the key lists that every caller
// relies on: which section carries which key in which language, and that every
// translation keeps the placeholders of the English text.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include "lib_data/localization/korv_localization.h"
#include "lib_data/localization/label_table.h"
#include "lib_data/localization/localization_sections.h"
#include "support/gtest_qt.h"

// Lets QString appear in assertion messages.

using namespace korv_localization;

namespace {

struct ExpectedKey {
    QString key;
    QStringList languages;
};

// section function -> keys in order, with the languages that carry each
QMap<QString, QList<ExpectedKey>> expectedKeys() {
    QFile file(QStringLiteral(KORV_SOURCE_DIR "/tests/lib_data/localization/section_keys.tsv"));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName();
    QMap<QString, QList<ExpectedKey>> out;
    for (const QByteArray& raw : file.readAll().split('\n')) {
        if (raw.isEmpty() || raw.startsWith('#')) continue;
        const QStringList cols = QString::fromUtf8(raw).split(QLatin1Char('\t'));
        out[cols[0]].append({cols[1], cols[2].split(QLatin1Char(','))});
    }
    return out;
}

QSet<QString> tokens(const QString& text) {
    // "{name}" placeholders and "$name"/"${name}" tokens that callers replace.
    static const QRegularExpression re(QStringLiteral(R"(\{[A-Za-z0-9_]+\}|\$\{?[A-Za-z][A-Za-z0-9_]*\}?)"));
    QSet<QString> found;
    for (auto it = re.globalMatch(text); it.hasNext();) found.insert(it.next().captured());
    return found;
}

const SectionLanguage* languageOf(const LabelSection& section, const QString& code) {
    for (const SectionLanguage& language : section)
        if (language.code == code) return &language;
    return nullptr;
}

}  // namespace

TEST(LocalizationCoverage, EachSectionCarriesExactlyItsKeysPerLanguage) {
    const auto expected = expectedKeys();
    ASSERT_FALSE(expected.isEmpty());
    int checkedSections = 0;
    for (const SectionInfo& info : sectionList()) {
        const QString name = QString::fromLatin1(info.name);
        if (!expected.contains(name)) continue;
        ++checkedSections;
        const LabelSection section = info.load();
        QMap<QString, QStringList> wanted;  // language -> keys in order
        for (const ExpectedKey& e : expected[name]) {
            EXPECT_TRUE(e.languages.contains(QStringLiteral("en")) && e.languages.contains(QStringLiteral("ko")))
                << name << " " << e.key;
            for (const QString& code : e.languages) wanted[code].append(e.key);
        }
        QStringList carried;
        for (const SectionLanguage& language : section) carried.append(language.code);
        EXPECT_EQ(QSet<QString>(carried.begin(), carried.end()),
                  QSet<QString>(wanted.keyBegin(), wanted.keyEnd()))
            << name;
        for (const SectionLanguage& language : section) {
            QStringList keys;
            for (const auto& entry : language.entries) keys.append(entry.first);
            EXPECT_EQ(keys, wanted.value(language.code)) << name << " " << language.code;
        }
    }
    EXPECT_EQ(checkedSections, expected.size());
}

TEST(LocalizationCoverage, EveryLabelFolderIsLoadedBySomeSection) {
    // Held for the whole test: the keys are views into the sections' text.
    const QList<LabelSection> sections = allSections();
    QSet<QString> loaded;
    for (const LabelSection& section : sections) {
        for (const SectionLanguage& language : section) {
            for (const auto& entry : language.entries) loaded.insert(entry.first);
        }
    }
    const QDir root(QStringLiteral(KORV_SOURCE_DIR "/resources/l10n"));
    const QStringList folders = root.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    ASSERT_FALSE(folders.isEmpty());
    for (const QString& folder : folders) {
        QFile english(root.filePath(folder + QStringLiteral("/en.tsv")));
        if (!english.open(QIODevice::ReadOnly)) continue;
        QStringList missing;
        for (const QByteArray& raw : english.readAll().split('\n')) {
            const QString key = QString::fromUtf8(raw.left(raw.indexOf('\t')));
            if (raw.isEmpty() || raw.startsWith('#') || key.isEmpty()) continue;
            if (!loaded.contains(key)) missing << key;
        }
        EXPECT_TRUE(missing.isEmpty()) << folder << ": " << missing.join(QLatin1Char(' ')).left(200);
    }
}

TEST(LocalizationCoverage, TranslationsKeepThePlaceholdersOfTheEnglishText) {
    for (const SectionInfo& info : sectionList()) {
        const LabelSection section = info.load();
        const SectionLanguage* english = languageOf(section, QStringLiteral("en"));
        if (!english) continue;
        QHash<QString, QString> en(english->entries.begin(), english->entries.end());
        for (const SectionLanguage& language : section) {
            for (const auto& [key, text] : language.entries) {
                if (!en.contains(key)) continue;
                EXPECT_EQ(tokens(text), tokens(en.value(key))) << info.name << " " << language.code << " " << key;
            }
        }
    }
    // And after the merge, where later sections may replace a text.
    const LabelTable& table = localizedLabels();
    const LanguageMap* english = table.language(QStringLiteral("en"));
    ASSERT_NE(english, nullptr);
    for (const QString& code : table.languages()) {
        const LanguageMap* map = table.language(code);
        for (const QString& key : map->keys()) {
            ASSERT_TRUE(english->contains(key)) << code << " " << key;  // English holds every key
            EXPECT_EQ(tokens(*map->find(key)), tokens(*english->find(key))) << code << " " << key;
        }
    }
}

TEST(LocalizationCoverage, MergedTableOrderAndKeysThatStayMissing) {
    const LabelTable& table = localizedLabels();
    EXPECT_EQ(table.languages().mid(0, 4), (QStringList{"ko", "en", "ja", "vi"}));
    EXPECT_EQ(table.languages().indexOf("km"), 4);
    for (const char* code : {"zh", "es", "fr", "de"}) {
        const LanguageMap* map = table.language(QString::fromLatin1(code));
        ASSERT_NE(map, nullptr) << code;
        // Only the text reader (19 keys) and the chat views (6) speak these.
        EXPECT_EQ(map->size(), 19 + 6) << code;
    }
    struct Missing {
        const char* key;
        QStringList languages;
    };
    const QStringList partial{"km", "uz", "mn", "ru"};
    const QList<Missing> missing{
        {"text_reader_find", partial},           {"box_self_info_title", partial},
        {"box_area_select", partial},            {"box_response_notify_load_failed", partial},
        {"box_ai_refine_after_create", partial}, {"rsv_menu_title", {"ru"}},
        {"aud_reach_coroom", {"ru"}},            {"debug_jump_log", {"ru"}},
    };
    for (const Missing& m : missing) {
        for (const QString& code : m.languages) {
            const LanguageMap* map = table.language(code);
            ASSERT_NE(map, nullptr) << code;
            EXPECT_FALSE(map->contains(QString::fromLatin1(m.key))) << code << " " << m.key;
        }
    }
}
