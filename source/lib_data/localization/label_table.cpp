#include "lib_data/localization/label_table.h"

#include <QFile>

#include "common/debug_log.h"

namespace korv_localization {

void LanguageMap::insert(const QString& key, const QString& text) {
    auto it = _texts.find(key);
    if (it == _texts.end()) {
        _texts.insert(key, text);
        _keys.append(key);
    } else {
        it.value() = text;
    }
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
    for (const LabelSection& section : sections) {
        for (const SectionLanguage& language : section) {
            LanguageMap& map = table.languageForWrite(language.code);
            for (const auto& [key, text] : language.entries) map.insert(key, text);
        }
    }
    return table;
}

namespace {

QString unescape(const char* begin, const char* end) {
    // Fast path: most texts carry no escape.
    const char* p = begin;
    while (p != end && *p != '\\') ++p;
    if (p == end) return QString::fromUtf8(begin, end - begin);
    QByteArray out;
    out.reserve(end - begin);
    for (p = begin; p != end; ++p) {
        if (*p != '\\' || p + 1 == end) {
            out.append(*p);
            continue;
        }
        switch (*++p) {
        case 'n': out.append('\n'); break;
        case 't': out.append('\t'); break;
        case 'r': out.append('\r'); break;
        default: out.append(*p); break;
        }
    }
    return QString::fromUtf8(out);
}

}  // namespace

QList<std::pair<QString, QString>> parseSectionFile(const QByteArray& data) {
    QList<std::pair<QString, QString>> entries;
    entries.reserve(data.count('\n') + 1);
    const char* p = data.constData();
    const char* const end = p + data.size();
    while (p < end) {
        const char* lineEnd = static_cast<const char*>(memchr(p, '\n', end - p));
        if (!lineEnd) lineEnd = end;
        const char* tab = static_cast<const char*>(memchr(p, '\t', lineEnd - p));
        if (tab) entries.append({unescape(p, tab), unescape(tab + 1, lineEnd)});
        p = lineEnd + 1;
    }
    return entries;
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
        section.append({code, parseSectionFile(file.readAll())});
    }
    return section;
}

}  // namespace korv_localization
