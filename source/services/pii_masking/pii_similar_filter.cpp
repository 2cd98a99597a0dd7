#include "services/pii_masking/pii_similar_filter.h"

#include <algorithm>
#include <map>
#include <unordered_map>
#include <vector>

#include "services/pii_masking/pii_cluster_detector.h"
#include "services/pii_masking/pii_jamo.h"
#include "services/pii_masking/pii_regex.h"
#include "services/pii_masking/pii_similarity.h"

namespace pii_similar {

namespace {

bool isExcluded(const QString& category) {
    static const QSet<QString> excluded{QStringLiteral("PASSPORT"),    QStringLiteral("LICENSE"),  QStringLiteral("ZIP_CODE"),
                                        QStringLiteral("CARD_EXPIRY"), QStringLiteral("CARD_CVC"), QStringLiteral("VIN")};
    return excluded.contains(category);
}

bool isLetterPairCategory(const QString& c) {
    return c == QLatin1String("ADDR") || c == QLatin1String("CREDENTIAL") || c == QLatin1String("EMAIL");
}

bool isScoreCategory(const QString& c) {
    static const QSet<QString> set{QStringLiteral("ADDR"),  QStringLiteral("CREDENTIAL"), QStringLiteral("EMAIL"),
                                   QStringLiteral("PHONE"), QStringLiteral("CARD"),       QStringLiteral("ACCOUNT"),
                                   QStringLiteral("RRN"),   QStringLiteral("NAME")};
    return set.contains(c);
}

bool isHangulSyllable(QChar c) { return c.unicode() >= 0xAC00 && c.unicode() <= 0xD7A3; }

bool isOpening(QChar c) {
    switch (c.unicode()) {
        case u'(': case u'[': case u'{': case u'<': case u'"': case u'\'': case 0x201C: case 0x2018:
            return true;
        default:
            return false;
    }
}

bool isClosing(QChar c) {
    switch (c.unicode()) {
        case u'.': case u',': case u';': case u':': case u')': case u']': case u'}': case u'>': case u'"': case u'\'':
        case 0x201D: case 0x2019: case 0x2026:
            return true;
        default:
            return false;
    }
}

QString digitsOf(const QString& s) {
    QString out;
    for (QChar c : s) {
        if (c >= u'0' && c <= u'9') out += c;
    }
    return out;
}

bool seenContains(const QSet<Span>& seen, qsizetype s, qsizetype e) {
    for (const Span& p : seen) {
        if (p.first <= s && p.second >= e) return true;
    }
    return false;
}

bool covered(const QList<Span>& ranges, qsizetype s, qsizetype e) {
    for (const Span& r : ranges) {
        if (r.first <= s && r.second >= e) return true;
    }
    return false;
}

// One candidate occurrence of the exact-repeat step, judged as the literal
// search judges it.
void tryOccurrence(const QString& text, const PiiMatch& source, qsizetype k, qsizetype n, const RangeIndex& index,
                   QSet<Span>& seen, QList<PiiMatch>& out) {
    if (index.overlaps(k, k + n)) return;
    const QString piece = text.mid(k, n);
    if (isMidwordCut(piece, text, k, k + n)) return;
    if (seen.contains({k, k + n})) return;
    if (seenContains(seen, k, k + n)) return;
    seen.insert({k, k + n});
    out.append(PiiMatch{source.category, piece, k, k + n, 3});
}

}  // namespace

RangeIndex::RangeIndex(QList<Span> ranges) {
    std::sort(ranges.begin(), ranges.end());
    qsizetype maxEnd = 0;
    for (qsizetype i = 0; i < ranges.size(); ++i) {
        _starts.append(ranges[i].first);
        maxEnd = i == 0 ? ranges[i].second : std::max(maxEnd, ranges[i].second);
        _maxEnds.append(maxEnd);
    }
}

bool RangeIndex::overlaps(qsizetype start, qsizetype end) const {
    const qsizetype below = std::lower_bound(_starts.cbegin(), _starts.cend(), end) - _starts.cbegin();
    // No start lies below the end: nothing can overlap.
    if (below == 0) return false;
    return _maxEnds[below - 1] > start;
}

QList<Span> uncoveredGaps(qsizetype start, qsizetype end, const QList<Span>& ranges) {
    QList<Span> clipped;
    for (const Span& r : ranges) {
        if (r.first < end && r.second > start) clipped.append({std::max(r.first, start), std::min(r.second, end)});
    }
    if (clipped.isEmpty()) return {{start, end}};
    std::sort(clipped.begin(), clipped.end(), [](const Span& a, const Span& b) { return a.first < b.first; });
    QList<Span> merged;
    for (const Span& r : clipped) {
        if (!merged.isEmpty() && r.first <= merged.last().second) {
            merged.last().second = std::max(merged.last().second, r.second);
        } else {
            merged.append(r);
        }
    }
    QList<Span> gaps;
    qsizetype cursor = start;
    for (const Span& r : merged) {
        if (r.first > cursor) gaps.append({cursor, r.first});
        cursor = r.second;
    }
    if (cursor < end) gaps.append({cursor, end});
    return gaps;
}

bool isMidwordCut(const QString& candidate, const QString& text, qsizetype start, qsizetype end) {
    if (candidate.isEmpty()) return false;
    if (isHangulSyllable(candidate.back()) && end < text.size() && isHangulSyllable(text[end])) return true;
    return isHangulSyllable(candidate.front()) && start > 0 && isHangulSyllable(text[start - 1]);
}

QString findOverlap(const QString& a, const QString& b) {
    if (a.isEmpty() || b.isEmpty()) return {};
    if (b.contains(a)) return a;
    if (a.contains(b)) return b;
    qsizetype bestLen = 0;
    qsizetype bestAt = 0;
    for (qsizetype i = 0; i < a.size(); ++i) {
        for (qsizetype j = 0; j < b.size(); ++j) {
            qsizetype n = 0;
            while (i + n < a.size() && j + n < b.size() && a[i + n] == b[j + n]) ++n;
            if (n > bestLen) {
                bestLen = n;
                bestAt = i;
            }
        }
    }
    return a.mid(bestAt, bestLen);
}

void exactRepeatsLiteral(const QString& text, const QList<PiiMatch>& matches, const RangeIndex& index, QSet<Span>& seen,
                         QList<PiiMatch>& out) {
    for (const PiiMatch& m : matches) {
        if (isExcluded(m.category) || m.value.size() < 6) continue;
        QSet<QString> tried;
        for (qsizetype n = m.value.size(); n >= 6; --n) {
            for (qsizetype j = 0; j + n <= m.value.size(); ++j) {
                const QString sub = m.value.mid(j, n);
                if (tried.contains(sub)) continue;
                tried.insert(sub);
                for (qsizetype k = text.indexOf(sub); k >= 0; k = text.indexOf(sub, k + 1)) {
                    tryOccurrence(text, m, k, n, index, seen, out);
                }
            }
        }
    }
}

// The literal search visits, per found value, lengths n from long to short,
// first starts j of each distinct piece, and its occurrences k in order. An
// occurrence counts only where [k, k+n) overlaps no found match, so only text
// positions outside every found range are worth looking at, and a piece of
// length n stands at k exactly when the common run of text[k..] and value[j..]
// is n or longer. Those runs are measured once; the visiting order is kept.
void exactRepeats(const QString& text, const QList<PiiMatch>& matches, const RangeIndex& index, QSet<Span>& seen,
                  QList<PiiMatch>& out) {
    // Free length at every text position: how far a span may reach before it
    // overlaps a found range (0 inside one).
    std::vector<qsizetype> freeLen(text.size() + 1, 0);
    {
        std::vector<char> inside(text.size(), 0);
        std::vector<qsizetype> nextStart(text.size() + 1, text.size());
        for (const PiiMatch& m : matches) {
            for (qsizetype i = std::max<qsizetype>(0, m.start); i < std::min(m.end, text.size()); ++i) inside[i] = 1;
        }
        qsizetype next = text.size();
        for (qsizetype i = text.size() - 1; i >= 0; --i) {
            if (inside[i]) next = i;
            freeLen[i] = inside[i] ? 0 : next - i;
        }
    }
    for (const PiiMatch& m : matches) {
        const QString& v = m.value;
        if (isExcluded(m.category) || v.size() < 6) continue;
        // (j, k) -> longest usable length at k for pieces starting at j.
        struct Hit {
            qsizetype j;
            qsizetype k;
            qsizetype len;
        };
        std::vector<Hit> hits;
        // Starts of the value by their first character, so that each text
        // position is compared only where a run can begin.
        std::unordered_map<char16_t, std::vector<qsizetype>> startsOf;
        const char16_t* vs = reinterpret_cast<const char16_t*>(v.constData());
        const char16_t* ts = reinterpret_cast<const char16_t*>(text.constData());
        for (qsizetype j = 0; j + 6 <= v.size(); ++j) startsOf[vs[j]].push_back(j);
        for (qsizetype k = 0; k < text.size(); ++k) {
            if (freeLen[k] < 6) continue;
            const auto it = startsOf.find(ts[k]);
            if (it == startsOf.end()) continue;
            const qsizetype reach = std::min(freeLen[k], v.size());
            for (const qsizetype j : it->second) {
                qsizetype n = 0;
                const qsizetype limit = std::min(reach, v.size() - j);
                while (n < limit && ts[k + n] == vs[j + n]) ++n;
                if (n >= 6) hits.push_back({j, k, n});
            }
        }
        if (hits.empty()) continue;
        // The literal search tries a piece at its first start only; a later
        // equal piece has the same occurrences, all judged already.
        std::sort(hits.begin(), hits.end(), [](const Hit& a, const Hit& b) { return a.j != b.j ? a.j < b.j : a.k < b.k; });
        qsizetype longest = 0;
        for (const Hit& h : hits) longest = std::max(longest, h.len);
        for (qsizetype n = longest; n >= 6; --n) {
            for (const Hit& h : hits) {
                if (h.len >= n) tryOccurrence(text, m, h.k, n, index, seen, out);
            }
        }
    }
}

QList<PiiMatch> findSimilarPii(const QString& text, const QList<PiiMatch>& matches) {
    QList<PiiMatch> out;
    if (matches.isEmpty()) return out;

    QList<std::pair<QString, PiiMatch>> digitRefs;
    QList<Span> inputRanges;
    for (const PiiMatch& m : matches) {
        inputRanges.append({m.start, m.end});
        if (isExcluded(m.category)) continue;
        const QString d = digitsOf(m.value);
        if (d.size() >= 6) digitRefs.append({d, m});
    }
    const RangeIndex index(inputRanges);
    QSet<Span> seen;

    // Number clusters sharing most of a found number's digits.
    if (!digitRefs.isEmpty()) {
        const PiiClusterDetectorV2 clusters;
        for (const NumberCluster& c : clusters.extractClusters(text)) {
            if (index.overlaps(c.start, c.end)) continue;
            for (const auto& [digits, ref] : digitRefs) {
                const QString common = findOverlap(c.digits, digits);
                if (common.isEmpty() || static_cast<double>(common.size()) < 0.7 * static_cast<double>(digits.size())) continue;
                if (!seen.contains({c.start, c.end})) {
                    seen.insert({c.start, c.end});
                    out.append(PiiMatch{ref.category, c.raw, c.start, c.end, 3});
                }
                break;
            }
        }
    }

    exactRepeats(text, matches, index, seen, out);

    // Korean resemblances by letter pairs.
    QList<PiiMatch> letterRefs;
    for (const PiiMatch& m : matches) {
        if (isLetterPairCategory(m.category)) letterRefs.append(m);
    }
    if (!letterRefs.isEmpty()) {
        QList<Span> coveredRanges = inputRanges;
        for (const PiiMatch& e : out) coveredRanges.append({e.start, e.end});
        for (const pii_jamo::ClusterResult& r : pii_jamo::findSimilarClusters(text, letterRefs)) {
            const QString sourceJamo = pii_jamo::toJamo(r.source.value);
            if (sourceJamo.size() < 6) continue;
            for (const Span& gap : uncoveredGaps(r.start, r.end, coveredRanges)) {
                if (gap.second - gap.first < 2) continue;
                const QString gapText = text.mid(gap.first, gap.second - gap.first);
                const QString gapJamo = pii_jamo::toJamo(gapText);
                if (gapJamo.size() < 6 || pii_jamo::overlapRatio(gapJamo, sourceJamo) < 0.7) continue;
                out.append(PiiMatch{r.source.category, gapText, gap.first, gap.second, 4});
                coveredRanges.append(gap);
            }
        }
    }

    // Near repeats by score.
    QList<Span> coveredRanges = inputRanges;
    for (const PiiMatch& e : out) coveredRanges.append({e.start, e.end});
    bool keepOpening = false;
    bool keepClosing = false;
    for (const PiiMatch& m : matches) {
        if (!m.value.isEmpty() && isOpening(m.value.front())) keepOpening = true;
        if (!m.value.isEmpty() && isClosing(m.value.back())) keepClosing = true;
    }
    static const pii_regex::Pattern token{"similar.token", QStringLiteral("\\S+")};
    token.forEach(text, [&](const QRegularExpressionMatch& tm) {
        qsizetype j = tm.capturedStart(0);
        qsizetype k = tm.capturedEnd(0);
        if (!keepOpening) {
            while (j < k && isOpening(text[j])) ++j;
        }
        if (!keepClosing) {
            while (k > j && isClosing(text[k - 1])) --k;
        }
        if (k - j < 4 || covered(coveredRanges, j, k)) return;
        const QString tok = text.mid(j, k - j);
        for (const PiiMatch& m : matches) {
            if (!isScoreCategory(m.category)) continue;
            if (!PiiSimilarity::mayReach(tok, m.value, m.category)) continue;
            if (PiiSimilarity::score(tok, m.value, m.category) < PiiSimilarity::policyFor(m.category).threshold) continue;
            if (!seen.contains({j, k})) {
                seen.insert({j, k});
                out.append(PiiMatch{m.category, tok, j, k, 4});
                coveredRanges.append({j, k});
            }
            break;
        }
    });
    return out;
}

}  // namespace pii_similar
