#include "lib_data/localization/label_table.h"

#include <QFile>

#include "common/debug_log.h"

namespace korv_localization {

void LanguageMap::insert(const QString& key, const QString& text) {
    const qsizetype before = _texts.size();
    _texts.insert(key, text);  // one hash operation whether new or replaced
    if (_texts.size() != before) _keys.append(key);
}

void LanguageMap::reserve(qsizetype size) {
    _texts.reserve(size);
    _keys.reserve(size);
}

LanguageMap& LabelTable::languageForWrite(const QString& code) {
    auto it = _maps.find(code);
    if (it == _maps.end()) {
        _languages.append(code);
        it = _maps.insert(code, LanguageMap{});
    }
    return it.value();
}

LabelTable mergeAll(const QList<LabelSection>& sections) {
    LabelTable table;
    // Size each language map once up front: rehashing while merging tens of
    // thousands of texts would dominate the first lookup.
    QHash<QString, qsizetype> sizes;
    for (const LabelSection& section : sections)
        for (const SectionLanguage& language : section) sizes[language.code] += language.entries.size();
    for (const LabelSection& section : sections)
        for (const SectionLanguage& language : section) {
            auto it = sizes.find(language.code);
            if (it == sizes.end()) continue;
            table.languageForWrite(language.code).reserve(it.value());
            sizes.erase(it);
        }
    for (const LabelSection& section : sections) {
        for (const SectionLanguage& language : section) {
            if (!language.storage.isNull()) table.keepStorage(language.storage);
            LanguageMap& map = table.languageForWrite(language.code);
            for (const auto& [key, text] : language.entries) map.insert(key, text);
        }
    }
    return table;
}

SectionLanguage parseSectionFile(const QString& code, const QByteArray& data) {
    SectionLanguage language{code, {}, QString::fromUtf8(data)};
    // Unescape in place and hand out views into the one decoded buffer.
    QChar* const base = language.storage.data();
    const qsizetype size = language.storage.size();
    language.entries.reserve(data.count('\n') + 1);
    qsizetype pos = 0;
    while (pos < size) {
        qsizetype lineEnd = pos;
        while (lineEnd < size && base[lineEnd] != QLatin1Char('\n')) ++lineEnd;
        qsizetype tab = pos;
        while (tab < lineEnd && base[tab] != QLatin1Char('\t')) ++tab;
        if (tab < lineEnd) {
            qsizetype out = tab + 1;
            for (qsizetype in = tab + 1; in < lineEnd; ++in) {
                QChar ch = base[in];
                if (ch == QLatin1Char('\\') && in + 1 < lineEnd) {
                    const QChar next = base[++in];
                    ch = next == QLatin1Char('n')   ? QChar(QLatin1Char('\n'))
                         : next == QLatin1Char('t') ? QChar(QLatin1Char('\t'))
                         : next == QLatin1Char('r') ? QChar(QLatin1Char('\r'))
                                                    : next;
                }
                base[out++] = ch;
            }
            language.entries.append({QString::fromRawData(base + pos, tab - pos),
                                     QString::fromRawData(base + tab + 1, out - tab - 1)});
        }
        pos = lineEnd + 1;
    }
    return language;
}

LabelSection loadSection(const QString& folder, const QStringList& languages) {
    LabelSection section;
    section.reserve(languages.size());
    for (const QString& code : languages) {
        QFile file(QStringLiteral(":/l10n/%1/%2.tsv").arg(folder, code));
        if (!file.exists()) continue;
        if (!file.open(QIODevice::ReadOnly)) {
            qaivDebugPrint(QStringLiteral("[L10N] cannot open text file %1").arg(file.fileName()));
            continue;
        }
        section.append(parseSectionFile(code, file.readAll()));
    }
    return section;
}

}  // namespace korv_localization
