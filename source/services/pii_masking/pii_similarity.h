#pragma once
// How closely a piece of text resembles a found personal value, on canonical
// forms chosen by the value's category, with a cheap upper bound that spares
// the quadratic distance for pairs that cannot reach the threshold.
#include <QHash>
#include <QString>

class PiiSimilarity {
public:
    struct Policy {
        double threshold = 0.85;
        int minLength = 4;
        bool stripSeparators = false;
        bool foldConfusables = true;
        double transpositionCost = 1.0;
        int id = 0;  // row index, keys the canonical cache
    };

    // The category's row, or the default row.
    static const Policy& policyFor(const QString& category);
    // 0 to 1.
    static double score(const QString& candidate, const QString& reference, const QString& category);
    // False only when the score is certainly below the category's threshold.
    static bool mayReach(const QString& candidate, const QString& reference, const QString& category);

    static QString canonical(const QString& text, const Policy& policy);
    static bool isSimilarityNoise(const QString& text);
    static double damerauLevenshtein(const QString& a, const QString& b, double transpositionCost);
    static int lcsLength(const QString& a, const QString& b);
    static bool wordBoundaryMatch(const QString& containing, const QString& searched);

    static constexpr qsizetype kCacheLimit = 16384;
    // Entries of the canonical cache of one policy (for the emptying rule).
    static qsizetype canonicalCacheSize(const Policy& policy);

private:
    static const QHash<char16_t, int>& _charCounts(const QString& canonical);
};
