#pragma once
// Repeats of found personal values elsewhere in the same text: number clusters
// sharing most digits, exact pieces of six or more units, Korean runs sharing
// most jamo pairs, and tokens scoring close to a found value.
#include <QList>
#include <QSet>
#include <QString>
#include <utility>

#include "services/pii_masking/pii_detector.h"

namespace pii_similar {

using Span = std::pair<qsizetype, qsizetype>;

// Ranges sorted by start with running maximum ends: one binary search answers
// whether any range overlaps a span.
class RangeIndex {
public:
    explicit RangeIndex(QList<Span> ranges);
    bool overlaps(qsizetype start, qsizetype end) const;

private:
    QList<qsizetype> _starts;
    QList<qsizetype> _maxEnds;
};

QList<Span> uncoveredGaps(qsizetype start, qsizetype end, const QList<Span>& ranges);
bool isMidwordCut(const QString& candidate, const QString& text, qsizetype start, qsizetype end);
// Longest common run of characters; empty when none.
QString findOverlap(const QString& a, const QString& b);

// Only the added matches (stage 3 or 4), never the input ones.
QList<PiiMatch> findSimilarPii(const QString& text, const QList<PiiMatch>& matches);

// The exact-repeat step alone, appending to `out` and `seen`: the indexed form
// the filter uses, and the literal every-substring search it must equal.
void exactRepeats(const QString& text, const QList<PiiMatch>& matches, const RangeIndex& index, QSet<Span>& seen,
                  QList<PiiMatch>& out);
void exactRepeatsLiteral(const QString& text, const QList<PiiMatch>& matches, const RangeIndex& index, QSet<Span>& seen,
                         QList<PiiMatch>& out);

}  // namespace pii_similar
