#pragma once
// The label table: language code -> (key -> text), both levels in insertion
// order, built once per process by merging the text sections.
#include <utility>

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

namespace korv_localization {

// One language of one text section, entries in the section's order. Entries
// read from a file borrow their characters from storage (no allocation per
// text), so keep the SectionLanguage, or the table merged from it, alive while
// using them.
struct SectionLanguage {
    QString code;
    QList<std::pair<QString, QString>> entries;
    QString storage;
};
// A text section: the languages it carries, in its own order.
using LabelSection = QList<SectionLanguage>;

class LanguageMap {
public:
    // A key already present keeps its place and takes the new text.
    void insert(const QString& key, const QString& text);
    void reserve(qsizetype size);
    const QString* find(const QString& key) const {
        auto it = _texts.constFind(key);
        return it == _texts.cend() ? nullptr : &it.value();
    }
    bool contains(const QString& key) const { return _texts.contains(key); }
    qsizetype size() const { return _keys.size(); }
    const QStringList& keys() const { return _keys; }

private:
    QHash<QString, QString> _texts;
    QStringList _keys;
};

class LabelTable {
public:
    // The map of a language, created empty (and appended to the order) when absent.
    LanguageMap& languageForWrite(const QString& code);
    const LanguageMap* language(const QString& code) const {
        auto it = _maps.constFind(code);
        return it == _maps.cend() ? nullptr : &it.value();
    }
    // Language codes in order of first appearance.
    const QStringList& languages() const { return _languages; }
    // Keeps the characters that merged entries borrow.
    void keepStorage(const QString& storage) { _storage.append(storage); }

private:
    QHash<QString, LanguageMap> _maps;
    QStringList _languages;
    QStringList _storage;
};

// Merges the sections in list order; for each language a later section's text wins.
LabelTable mergeAll(const QList<LabelSection>& sections);

// Reads a section from the compiled-in resources ":/l10n/<folder>/<code>.tsv",
// one file per language, in the order given. A language whose file is absent
// is not carried by the section.
LabelSection loadSection(const QString& folder, const QStringList& languages);

// One line per entry: key, a tab, the text with "\\", "\n", "\t" and "\r" escaped.
SectionLanguage parseSectionFile(const QString& code, const QByteArray& data);

}  // namespace korv_localization
