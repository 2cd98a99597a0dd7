#include "services/pii_masking/pii_similarity.h"

#include <algorithm>
#include <vector>

#include "services/pii_masking/pii_regex.h"

namespace pii_similarity_detail {

struct Row {
    const char* category;
    PiiSimilarity::Policy policy;
};

const std::vector<Row>& rows() {
    static const std::vector<Row> table{
        {"PHONE", {0.90, 6, true, true, 0.5, 0}},      {"EMAIL", {0.88, 6, false, true, 1.0, 1}},
        {"CARD", {0.95, 12, true, true, 0.5, 2}},      {"ACCOUNT", {0.92, 8, true, true, 0.5, 3}},
        {"RRN", {0.95, 12, true, true, 0.5, 4}},       {"CREDENTIAL", {0.83, 4, false, true, 1.0, 5}},
        {"ADDR", {0.85, 6, false, false, 1.0, 6}},     {"NAME", {0.85, 2, false, false, 1.0, 7}},
        {"DEFAULT", {0.85, 4, false, true, 1.0, 8}},
    };
    return table;
}
constexpr int kPolicies = 9;

struct Patterns {
    pii_regex::Pattern punct{"similarity.punct", QStringLiteral("[\\s\\-\\._\\(\\)\\[\\]/\\\\:|]")};
    pii_regex::Pattern noiseVersion{"similarity.noiseVersion", QStringLiteral("^v?\\d+\\.\\d+(?:\\.\\d+)?(?:[_+]\\d+)?$")};
    pii_regex::Pattern noiseDateStamp{"similarity.noiseDateStamp", QStringLiteral("^\\d{6,8}T?$")};
};

const Patterns& patterns() {
    static const Patterns p;
    return p;
}

// Emptied whole when a new entry would arrive at the limit.
template <class K, class V>
V& cacheSlot(QHash<K, V>& cache, const K& key, bool& fresh) {
    auto it = cache.find(key);
    fresh = it == cache.end();
    if (fresh) {
        if (cache.size() >= PiiSimilarity::kCacheLimit) cache.clear();
        it = cache.insert(key, V{});
    }
    return *it;
}

QHash<QString, QString>& canonCache(int policy) {
    static QHash<QString, QString> caches[kPolicies];
    return caches[policy];
}

QChar confusable(QChar c) {
    switch (c.unicode()) {
        case u'0':
        case u'O':
            return QLatin1Char('o');
        case u'1':
        case u'I':
        case u'L':
            return QLatin1Char('l');
        case u'5':
        case u'S':
            return QLatin1Char('s');
        case u'8':
            return QLatin1Char('b');
        case u'2':
        case u'Z':
            return QLatin1Char('z');
        default:
            return c;
    }
}

bool isAsciiAlnum(QChar c) {
    const char16_t u = c.unicode();
    return (u >= u'0' && u <= u'9') || (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z');
}

// Canonical forms and lengths of a pair, or nothing when the score is 0 by the
// noise and length rules.
struct Prepared {
    QString a;
    QString b;
    qsizetype longer = 0;
    qsizetype shorter = 0;
};

bool prepare(const QString& candidate, const QString& reference, const PiiSimilarity::Policy& policy, Prepared& out) {
    if (PiiSimilarity::isSimilarityNoise(candidate) || PiiSimilarity::isSimilarityNoise(reference)) return false;
    out.a = PiiSimilarity::canonical(candidate, policy);
    out.b = PiiSimilarity::canonical(reference, policy);
    const qsizetype la = out.a.size();
    const qsizetype lb = out.b.size();
    if (la < policy.minLength || lb < policy.minLength) return false;
    out.longer = std::max(la, lb);
    out.shorter = std::min(la, lb);
    return static_cast<double>(out.longer - out.shorter) <= static_cast<double>(out.longer) / 2.0;
}

}  // namespace pii_similarity_detail

const PiiSimilarity::Policy& PiiSimilarity::policyFor(const QString& category) {
    const auto& rows = pii_similarity_detail::rows();
    for (const auto& r : rows) {
        if (category == QLatin1String(r.category)) return r.policy;
    }
    return rows.back().policy;
}

QString PiiSimilarity::canonical(const QString& text, const Policy& policy) {
    bool fresh = false;
    QString& slot = pii_similarity_detail::cacheSlot(pii_similarity_detail::canonCache(policy.id), text, fresh);
    if (!fresh) return slot;
    QString out = text;
    if (policy.foldConfusables) {
        for (QChar& c : out) c = pii_similarity_detail::confusable(c);
    }
    out = out.toLower();
    if (policy.stripSeparators) {
        QString kept;
        kept.reserve(out.size());
        const auto& punct = pii_similarity_detail::patterns().punct.regex();
        for (QChar c : out) {
            if (!punct.match(QString(c)).hasMatch()) kept += c;
        }
        out = kept;
    }
    slot = out;
    return out;
}

qsizetype PiiSimilarity::canonicalCacheSize(const Policy& policy) { return pii_similarity_detail::canonCache(policy.id).size(); }

bool PiiSimilarity::isSimilarityNoise(const QString& text) {
    static QHash<QString, bool> cache;
    bool fresh = false;
    bool& slot = pii_similarity_detail::cacheSlot(cache, text, fresh);
    if (!fresh) return slot;
    bool noise = text.isEmpty() || pii_similarity_detail::patterns().noiseVersion.found(text) ||
                 pii_similarity_detail::patterns().noiseDateStamp.found(text);
    for (QChar c : text) {
        if (c.unicode() == 0xFFFD || (c.unicode() < 0x20 && c != u'\t' && c != u'\n' && c != u'\r')) noise = true;
    }
    slot = noise;
    return noise;
}

const QHash<char16_t, int>& PiiSimilarity::_charCounts(const QString& canonicalForm) {
    static QHash<QString, QHash<char16_t, int>> cache;
    bool fresh = false;
    QHash<char16_t, int>& slot = pii_similarity_detail::cacheSlot(cache, canonicalForm, fresh);
    if (fresh) {
        for (QChar c : canonicalForm) ++slot[c.unicode()];
    }
    return slot;
}

double PiiSimilarity::damerauLevenshtein(const QString& a, const QString& b, double transpositionCost) {
    const qsizetype n = a.size();
    const qsizetype m = b.size();
    if (n == 0) return static_cast<double>(m);
    if (m == 0) return static_cast<double>(n);
    std::vector<double> prev2(m + 1), prev(m + 1), cur(m + 1);
    for (qsizetype j = 0; j <= m; ++j) prev[j] = static_cast<double>(j);
    for (qsizetype i = 1; i <= n; ++i) {
        cur[0] = static_cast<double>(i);
        for (qsizetype j = 1; j <= m; ++j) {
            const double cost = a[i - 1] == b[j - 1] ? 0.0 : 1.0;
            double v = std::min({prev[j] + 1.0, cur[j - 1] + 1.0, prev[j - 1] + cost});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) v = std::min(v, prev2[j - 2] + transpositionCost);
            cur[j] = v;
        }
        std::swap(prev2, prev);
        std::swap(prev, cur);
    }
    return prev[m];
}

int PiiSimilarity::lcsLength(const QString& a, const QString& b) {
    if (a.isEmpty() || b.isEmpty()) return 0;
    const QString& longer = a.size() >= b.size() ? a : b;
    const QString& shorter = a.size() >= b.size() ? b : a;
    std::vector<int> prev(shorter.size() + 1, 0), cur(shorter.size() + 1, 0);
    for (QChar c : longer) {
        for (qsizetype j = 1; j <= shorter.size(); ++j) {
            cur[j] = c == shorter[j - 1] ? prev[j - 1] + 1 : std::max(prev[j], cur[j - 1]);
        }
        std::swap(prev, cur);
    }
    return prev[shorter.size()];
}

bool PiiSimilarity::wordBoundaryMatch(const QString& containing, const QString& searched) {
    const qsizetype at = containing.indexOf(searched);
    if (at < 0) return false;
    const qsizetype after = at + searched.size();
    const bool beforeOk = at == 0 || !pii_similarity_detail::isAsciiAlnum(containing[at - 1]);
    const bool afterOk = after >= containing.size() || !pii_similarity_detail::isAsciiAlnum(containing[after]);
    return beforeOk && afterOk;
}

double PiiSimilarity::score(const QString& candidate, const QString& reference, const QString& category) {
    const Policy& policy = policyFor(category);
    pii_similarity_detail::Prepared p;
    if (!pii_similarity_detail::prepare(candidate, reference, policy, p)) return 0.0;
    double total = 1.0 - damerauLevenshtein(p.a, p.b, policy.transpositionCost) / static_cast<double>(p.longer);
    if (static_cast<double>(lcsLength(p.a, p.b)) / static_cast<double>(p.shorter) > 0.95) total += 0.03;
    if (p.b.size() >= 6 && (wordBoundaryMatch(p.a, p.b) || wordBoundaryMatch(p.b, p.a))) total += 0.05;
    return std::min(total, 1.0);
}

bool PiiSimilarity::mayReach(const QString& candidate, const QString& reference, const QString& category) {
    const Policy& policy = policyFor(category);
    pii_similarity_detail::Prepared p;
    if (!pii_similarity_detail::prepare(candidate, reference, policy, p)) return false;
    // Copies: the second lookup may empty the cache the first reference lives in.
    const QHash<char16_t, int> ca = _charCounts(p.a);
    const QHash<char16_t, int> cb = _charCounts(p.b);
    auto surplus = [](const QHash<char16_t, int>& x, const QHash<char16_t, int>& y) {
        int s = 0;
        for (auto it = x.cbegin(); it != x.cend(); ++it) s += std::max(0, it.value() - y.value(it.key(), 0));
        return s;
    };
    const int missing = std::max(surplus(ca, cb), surplus(cb, ca));
    const double estimate = 1.0 - static_cast<double>(missing) / static_cast<double>(p.longer) + 0.03 + 0.05;
    return estimate >= policy.threshold - 0.000000001;
}
