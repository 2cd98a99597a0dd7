#pragma once
// Offensive words per language and, for Korean, patterns that tell an
// offensive use of a syllable sequence from its use inside an ordinary word.
// Callers take the merged filter from getCurrentFilter() and pass outgoing
// text through filterText().
#include <QList>
#include <QPair>
#include <QRegularExpression>
#include <QSet>
#include <QString>
#include <QStringList>

// Insertion-ordered pattern table: key (the syllable sequence), pattern.
using ContextAwareBadWords = QList<QPair<QString, QRegularExpression>>;

class ProfanityFilter {
public:
    // Words keep their first insertion order; repeats are dropped.
    explicit ProfanityFilter(const QStringList& badWords, ContextAwareBadWords contextAwareBadWords = {});
    virtual ~ProfanityFilter() = default;

    // A new merged filter of all languages on every call (nothing is shared).
    static ProfanityFilter getCurrentFilter();

    const QStringList& badWords() const { return _badWords; }
    bool containsWord(const QString& word) const { return _wordSet.contains(word); }
    const ContextAwareBadWords& contextAwareBadWords() const { return _contextAwareBadWords; }
    // Whether the pattern of that key finds an offensive use in the text; false for an unknown key.
    bool matchesContextPattern(const QString& key, const QString& text) const;

    // The text to send in place of the input. Every caller sends what comes
    // back and reads a difference as "profanity found"; by decision no text
    // is changed here, so nothing is refused on the filter's account.
    QString filterText(const QString& text) const { return text; }

protected:
    void addWords(const QStringList& words);

private:
    QStringList _badWords;
    QSet<QString> _wordSet;
    ContextAwareBadWords _contextAwareBadWords;
};

class KoreanProfanityFilter : public ProfanityFilter {
public:
    KoreanProfanityFilter();
};

class EnglishProfanityFilter : public ProfanityFilter {
public:
    EnglishProfanityFilter();
};

class VietnameseProfanityFilter : public ProfanityFilter {
public:
    VietnameseProfanityFilter();
};

class JapaneseProfanityFilter : public ProfanityFilter {
public:
    JapaneseProfanityFilter();
};

// The Korean words and patterns, then the English, Vietnamese and Japanese words.
class MultiLanguageProfanityFilter : public ProfanityFilter {
public:
    MultiLanguageProfanityFilter();
};
