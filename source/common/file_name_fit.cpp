#include "common/file_name_fit.h"

#include <QTextBoundaryFinder>

namespace korv {

namespace {

constexpr qsizetype kMaxExtensionChars = 16;

qsizetype utf8Bytes(QStringView text) { return text.toUtf8().size(); }

// The longest prefix of text within budget bytes that ends on a boundary of
// the given kind.
qsizetype prefixWithin(const QString& text, qsizetype budget, QTextBoundaryFinder::BoundaryType type) {
    QTextBoundaryFinder finder(type, text);
    qsizetype best = 0;
    qsizetype bytes = 0;
    qsizetype from = 0;
    for (qsizetype at = finder.toNextBoundary(); at > 0; at = finder.toNextBoundary()) {
        bytes += utf8Bytes(QStringView(text).mid(from, at - from));
        if (bytes > budget) break;
        best = at;
        from = at;
    }
    return best;
}

// Code point boundaries, for a single character cluster longer than the budget.
qsizetype codePointPrefixWithin(const QString& text, qsizetype budget) {
    qsizetype bytes = 0;
    qsizetype at = 0;
    while (at < text.size()) {
        const qsizetype step = text.at(at).isHighSurrogate() && at + 1 < text.size() && text.at(at + 1).isLowSurrogate() ? 2 : 1;
        bytes += utf8Bytes(QStringView(text).mid(at, step));
        if (bytes > budget) break;
        at += step;
    }
    return at;
}

}  // namespace

QString withoutFormatCharacters(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            const char32_t ucs4 = QChar::surrogateToUcs4(c, text.at(i + 1));
            if (QChar::category(ucs4) != QChar::Other_Format) out.append(c).append(text.at(i + 1));
            ++i;
        } else if (c.category() != QChar::Other_Format) {
            out.append(c);
        }
    }
    return out;
}

std::pair<QString, QString> splitExtension(const QString& name) {
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 1) return {name, QString()};
    const qsizetype length = name.size() - dot - 1;
    if (length < 1 || length > kMaxExtensionChars) return {name, QString()};
    for (qsizetype i = dot + 1; i < name.size(); ++i) {
        if (name.at(i).isSpace()) return {name, QString()};
    }
    return {name.left(dot), name.mid(dot)};
}

QString fitFileName(const QString& name, const QString& insert, int maxBytes) {
    auto [stem, extension] = splitExtension(name);
    if (utf8Bytes(stem) + utf8Bytes(insert) + utf8Bytes(extension) <= maxBytes) return stem + insert + extension;
    const qsizetype budget = std::max<qsizetype>(0, maxBytes - utf8Bytes(insert) - utf8Bytes(extension));
    qsizetype keep = prefixWithin(stem, budget, QTextBoundaryFinder::Grapheme);
    if (keep == 0) keep = codePointPrefixWithin(stem, budget);
    stem.truncate(keep);
    // A cut stem ending in a dot would meet the extension's dot as "..".
    while (stem.endsWith(QLatin1Char('.'))) stem.chop(1);
    return stem + insert + extension;
}

}  // namespace korv
