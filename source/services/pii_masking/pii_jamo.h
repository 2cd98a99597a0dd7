#pragma once
// Korean text compared letter by letter: syllables split into jamo, letter-pair
// overlap, and Hangul runs of a text that resemble found values.
#include <QList>
#include <QSet>
#include <QString>

#include "services/pii_masking/pii_detector.h"

namespace pii_jamo {

QString toJamo(const QString& text);
QSet<QString> bigrams(const QString& text);
// Share of the distinct letter pairs of `a` that also occur in `b`; not symmetric.
double overlapRatio(const QString& a, const QString& b);

struct ClusterResult {
    qsizetype start = 0;
    qsizetype end = 0;
    QString text;
    PiiMatch source;
};

// Hangul runs (or their best part) that share most letter pairs with a reference.
QList<ClusterResult> findSimilarClusters(const QString& text, const QList<PiiMatch>& references);

}  // namespace pii_jamo
