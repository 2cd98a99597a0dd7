#include "services/pii_masking/pii_jamo.h"

#include "services/pii_masking/pii_regex.h"

namespace pii_jamo {

namespace {

constexpr char16_t kInitials[19] = {0x3131, 0x3132, 0x3134, 0x3137, 0x3138, 0x3139, 0x3141, 0x3142, 0x3143, 0x3145,
                                    0x3146, 0x3147, 0x3148, 0x3149, 0x314A, 0x314B, 0x314C, 0x314D, 0x314E};

// Conjoining final U+11A8 + i to its compatibility letter; 0 for complex finals.
constexpr char16_t kFinals[27] = {0x3131, 0x3132, 0,      0x3134, 0,      0,      0x3137, 0x3139, 0,
                                  0,      0,      0,      0,      0,      0,      0x3141, 0x3142, 0,
                                  0x3145, 0x3146, 0x3147, 0x3148, 0x314A, 0x314B, 0x314C, 0x314D, 0x314E};

void appendFinal(QString& out, char16_t code) {
    const char16_t mapped = kFinals[code - 0x11A8];
    out += QChar(mapped ? mapped : code);
}

const pii_regex::Pattern& hangulCluster() {
    static const pii_regex::Pattern p{"jamo.hangulCluster", QStringLiteral("[가-힣\\u1100-\\u11FF\\u3130-\\u318F]{4,}")};
    return p;
}

const QSet<QString>& stopWords() {
    static const QSet<QString> words{
        QStringLiteral("이번"),   QStringLiteral("그것"),        QStringLiteral("저것"),       QStringLiteral("이것"),
        QStringLiteral("회의"),   QStringLiteral("요청"),        QStringLiteral("드림"),       QStringLiteral("안녕"),
        QStringLiteral("감사합니다"), QStringLiteral("부탁드립니다"), QStringLiteral("확인"),       QStringLiteral("문의"),
        QStringLiteral("처리"),   QStringLiteral("참고"),        QStringLiteral("주소"),       QStringLiteral("정보"),
        QStringLiteral("내용"),   QStringLiteral("메시지"),      QStringLiteral("텍스트"),     QStringLiteral("데이터"),
    };
    return words;
}

struct Reference {
    QSet<QString> pairs;
    PiiMatch match;
};

// The first reference holding at least 6 of the pairs and the given share of them.
const Reference* firstHolding(const QSet<QString>& pairs, const QList<Reference>& refs, double share) {
    for (const Reference& r : refs) {
        int shared = 0;
        for (const QString& p : pairs) {
            if (r.pairs.contains(p)) ++shared;
        }
        if (shared >= 6 && static_cast<double>(shared) >= share * static_cast<double>(pairs.size())) return &r;
    }
    return nullptr;
}

}  // namespace

QString toJamo(const QString& text) {
    QString out;
    out.reserve(text.size() * 3);
    for (QChar ch : text) {
        const char16_t c = ch.unicode();
        if (c >= 0xAC00 && c <= 0xD7A3) {
            const int s = c - 0xAC00;
            out += QChar(kInitials[s / 588]);
            out += QChar(char16_t(0x314F + (s / 28) % 21));
            if (s % 28 != 0) appendFinal(out, char16_t(0x11A7 + s % 28));
        } else if (c >= 0x1100 && c <= 0x1112) {
            out += QChar(kInitials[c - 0x1100]);
        } else if (c >= 0x11A8 && c <= 0x11C2 && kFinals[c - 0x11A8] != 0) {
            out += QChar(kFinals[c - 0x11A8]);
        } else if (c >= 0x1161 && c <= 0x1175) {
            out += QChar(char16_t(c + 0x1FEE));
        } else if (c >= 0x3130 && c <= 0x318F) {
            out += ch;
        }
    }
    return out;
}

QSet<QString> bigrams(const QString& text) {
    QSet<QString> out;
    if (text.size() == 1) {
        out.insert(text);
    } else {
        for (qsizetype i = 0; i + 1 < text.size(); ++i) out.insert(text.mid(i, 2));
    }
    return out;
}

double overlapRatio(const QString& a, const QString& b) {
    const QSet<QString> pa = bigrams(a);
    if (pa.isEmpty()) return 0.0;
    const QSet<QString> pb = bigrams(b);
    int shared = 0;
    for (const QString& p : pa) {
        if (pb.contains(p)) ++shared;
    }
    return static_cast<double>(shared) / static_cast<double>(pa.size());
}

QList<ClusterResult> findSimilarClusters(const QString& text, const QList<PiiMatch>& references) {
    QList<Reference> refs;
    for (const PiiMatch& r : references) {
        const QString jamo = toJamo(r.value);
        if (jamo.size() >= 6) refs.append(Reference{bigrams(jamo), r});
    }
    QList<ClusterResult> out;
    if (refs.isEmpty()) return out;
    hangulCluster().forEach(text, [&](const QRegularExpressionMatch& m) {
        const qsizetype start = m.capturedStart(0);
        const qsizetype end = m.capturedEnd(0);
        if (piiOverlapsAny(start, end, references)) return;
        const QString cluster = m.captured(0);
        if (stopWords().contains(cluster.trimmed())) return;
        const QString whole = toJamo(cluster);
        if (whole.size() >= 6) {
            if (const Reference* r = firstHolding(bigrams(whole), refs, 0.7)) {
                out.append(ClusterResult{start, end, cluster, r->match});
                return;
            }
        }
        if (cluster.size() > 50) return;
        qsizetype bestStart = -1;
        qsizetype bestLen = 1;
        const Reference* bestRef = nullptr;
        for (qsizetype s = 0; s < cluster.size(); ++s) {
            for (qsizetype len = bestLen + 1; s + len <= cluster.size(); ++len) {
                const QString piece = cluster.mid(s, len);
                if (stopWords().contains(piece)) continue;
                const QString jamo = toJamo(piece);
                if (jamo.size() < 6) continue;
                if (const Reference* r = firstHolding(bigrams(jamo), refs, 0.85)) {
                    bestStart = s;
                    bestLen = len;
                    bestRef = r;
                }
            }
        }
        if (bestRef) out.append(ClusterResult{start + bestStart, start + bestStart + bestLen, cluster.mid(bestStart, bestLen), bestRef->match});
    });
    return out;
}

}  // namespace pii_jamo
