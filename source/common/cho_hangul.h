#pragma once
// Search by Hangul initial consonants: in a query, each of the 19 initial
// consonants stands for the whole block of syllables that begin with it
// (ㄱㅅ finds 김서연); everything else matches as written.
#include <QRegularExpression>
#include <QStringList>

class CHO_HANGUL {
public:
    explicit CHO_HANGUL(QStringList texts) : texts(std::move(texts)) {}

    QStringList texts;
    int syllableBase = 0xAC00;
    int initialStride = 588;
    int medialStride = 28;

    // The syllable syllableBase + i × initialStride + j.
    QString combine(int i, int j) const;
    // The query with each initial consonant replaced by its syllable range
    // and every other character escaped, wrapped in a group; multi-line,
    // case-sensitive.
    QRegularExpression makeRegexByCho(const QString& query) const;
    // The texts the trimmed query matches (as makeRegexByCho's pattern
    // would), joined without separator; empty when none does.
    QString events2(const QString& query) const;
};
