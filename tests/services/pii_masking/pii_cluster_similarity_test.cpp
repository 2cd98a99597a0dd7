// Number clusters (extraction, acceptance, claiming, comparison), similarity
// scores with their pre-check, and jamo letter-pair resemblance.
#include <gtest/gtest.h>

#include "services/pii_masking/pii_cluster_detector.h"
#include "services/pii_masking/pii_jamo.h"
#include "services/pii_masking/pii_similarity.h"

namespace pii_cluster_similarity_test {

QStringList clusterForms(const QString& text) {
    QStringList out;
    for (const NumberCluster& c : PiiClusterDetectorV2().extractClusters(text)) out << c.toString();
    return out;
}

TEST(PiiNumberClusters, ExtractionAndAcceptance) {
    struct Case {
        const char* text;
        QStringList want;
    };
    const Case cases[] = {
        {"번호 010 1234 5678 요", {QStringLiteral("Cluster(\"010 1234 5678\" → 01012345678, 3-16)")}},
        // Four spaces end the run: 3 and 4 digits, both too short.
        {"123    4567", {}},
        // A line feed always ends a cluster.
        {"1234\n5678901", {QStringLiteral("Cluster(\"5678901\" → 5678901, 5-12)")}},
        {"2024-03-05 1234567", {QStringLiteral("Cluster(\"2024-03-05 1234567\" → 1234567, 0-18)")}},
        {"2024-03-05 14:30", {}},
        {"합계 1,234,567 원", {}},
        {"12, 34, 56, 78", {}},
        {"빌드 10.0.19045.2965", {}},
        // 41 characters with 21 digits.
        {"1 2 3 4 5 6 7 8 9 0 1 2 3 4 5 6 7 8 9 0 1", {}},
        {"", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(clusterForms(QString::fromUtf8(c.text)), c.want) << c.text;
}

TEST(PiiNumberClusters, ClaimedByTheFirstProcessorThatRecognisesTheDigits) {
    const PiiClusterDetectorV2 detector;
    QStringList order;
    for (const auto& p : detector.processors()) {
        if (p->supportsUnformatted()) order << p->category();
    }
    EXPECT_EQ(order, (QStringList{"RRN", "PHONE", "CARD", "LICENSE", "ACCOUNT"}));

    const QString text = QStringLiteral("연락 010 2345 6789 부탁");
    const auto r = detector.detect(text);
    ASSERT_EQ(r.matches.size(), 1);
    EXPECT_EQ(r.matches[0], (PiiMatch{QStringLiteral("PHONE"), QStringLiteral("010 2345 6789"), 3, 16, 2}));

    // Account digits are claimed as an account, but never once a slash stands in the run.
    const auto plain = detector.detect(QStringLiteral("입금 110 234 567890"));
    ASSERT_EQ(plain.matches.size(), 1);
    EXPECT_EQ(plain.matches[0].category, QStringLiteral("ACCOUNT"));
    for (const PiiMatch& m : detector.detect(QStringLiteral("입금 110/234/567890")).matches) {
        EXPECT_NE(m.category, QStringLiteral("ACCOUNT"));
    }
}

TEST(PiiNumberClusters, CompareSplitsByOverlap) {
    const PiiMatch a{QStringLiteral("PHONE"), QStringLiteral("x"), 0, 5, 1};
    const PiiMatch b{QStringLiteral("CARD"), QStringLiteral("y"), 10, 15, 1};
    const PiiMatch c{QStringLiteral("ACCOUNT"), QStringLiteral("z"), 4, 8, 2};
    const PiiMatch d{QStringLiteral("ACCOUNT"), QStringLiteral("w"), 15, 20, 2};  // touches b only
    const auto r = PiiClusterDetectorV2::compare({a, b}, {c, d});
    EXPECT_EQ(r.both, (QList<PiiMatch>{a}));
    EXPECT_EQ(r.onlyV1, (QList<PiiMatch>{b}));
    EXPECT_EQ(r.onlyV2, (QList<PiiMatch>{d}));
    EXPECT_EQ(r.merged, (QList<PiiMatch>{a, b, d}));
    EXPECT_EQ(r.toString(), QStringLiteral("[비교] v1만: 1건, v2만: 1건, 양쪽: 1건, 합계: 3건"));
    EXPECT_EQ(PiiClusterDetectorV2::compare({a}, {}).merged, (QList<PiiMatch>{a}));
    EXPECT_EQ(PiiClusterDetectorV2::compare({}, {c}).merged, (QList<PiiMatch>{c}));
}

TEST(PiiSimilarityScore, PoliciesNoiseAndBonuses) {
    struct Case {
        const char* candidate;
        const char* reference;
        const char* category;
        double score;
    };
    const Case cases[] = {
        // Separators are ignored for phones.
        {"010-2345-6789", "010 2345 6789", "PHONE", 1.0},
        // One swapped pair in 11 characters: 1 - 0.5/11, no bonus.
        {"01023456798", "01023456789", "PHONE", 1.0 - 0.5 / 11.0},
        // The same swap costs 1 for e-mail (no separators stripped; LCS 10/11 is no bonus).
        {"abcdefghikj", "abcdefghijk", "EMAIL", 1.0 - 1.0 / 11.0},
        // Lengths 10 and 4: the difference 6 exceeds 5.
        {"abcdefghij", "abcd", "DEFAULT", 0.0},
        // Noise on either side scores nothing.
        {"v1.2.3", "v1.2.3", "CREDENTIAL", 0.0},
        {"20240305", "20240305", "DEFAULT", 0.0},
        {"abc\x07" "defg", "abc\x07" "defg", "DEFAULT", 0.0},
        {"", "abcdef", "DEFAULT", 0.0},
        // Identical forms are clamped to 1.
        {"qwerty12", "qwerty12", "BIRTH", 1.0},
        // Capital I folds to l for credentials; a lower-case i stays.
        {"Iogin99x", "login99x", "CREDENTIAL", 1.0},
        // Addresses fold nothing: "0" and "o" differ.
        {"서울시 0동로", "서울시 o동로", "ADDR", 1.0 - 1.0 / 7.0},
    };
    for (const Case& c : cases) {
        const QString a = QString::fromUtf8(c.candidate);
        const QString b = QString::fromUtf8(c.reference);
        const QString cat = QString::fromLatin1(c.category);
        EXPECT_NEAR(PiiSimilarity::score(a, b, cat), c.score, 1e-9) << c.candidate << " / " << c.category;
        // The pre-check never rejects a pair that reaches the threshold.
        if (c.score >= PiiSimilarity::policyFor(cat).threshold) EXPECT_TRUE(PiiSimilarity::mayReach(a, b, cat)) << c.candidate;
        if (c.score == 0.0) EXPECT_FALSE(PiiSimilarity::mayReach(a, b, cat)) << c.candidate;
    }
    EXPECT_EQ(&PiiSimilarity::policyFor(QStringLiteral("PLATE")), &PiiSimilarity::policyFor(QStringLiteral("DEFAULT")));
    // Lengths 10 and 5 go on to the distance.
    EXPECT_GT(PiiSimilarity::damerauLevenshtein(QStringLiteral("abcdefghij"), QStringLiteral("abcde"), 1.0), 0.0);
    EXPECT_TRUE(PiiSimilarity::mayReach(QStringLiteral("abcdefghij"), QStringLiteral("abcdefghik"), QStringLiteral("DEFAULT")));
    EXPECT_FALSE(PiiSimilarity::mayReach(QStringLiteral("abcdefghij"), QStringLiteral("klmnopqrst"), QStringLiteral("DEFAULT")));
}

TEST(PiiSimilarityScore, CanonicalCacheEmptiesWholeAtItsLimit) {
    const auto& policy = PiiSimilarity::policyFor(QStringLiteral("NAME"));
    QString last;
    for (qsizetype i = 0; PiiSimilarity::canonicalCacheSize(policy) < PiiSimilarity::kCacheLimit; ++i) {
        last = QStringLiteral("Fill-%1").arg(i);
        PiiSimilarity::canonical(last, policy);
    }
    EXPECT_EQ(PiiSimilarity::canonical(last, policy), last.toLower());  // present: nothing is emptied
    EXPECT_EQ(PiiSimilarity::canonicalCacheSize(policy), PiiSimilarity::kCacheLimit);
    EXPECT_EQ(PiiSimilarity::canonical(QStringLiteral("Brand New"), policy), QStringLiteral("brand new"));
    EXPECT_EQ(PiiSimilarity::canonicalCacheSize(policy), 1);
}

TEST(PiiJamo, DecompositionAndLetterPairs) {
    EXPECT_EQ(pii_jamo::toJamo(QStringLiteral("한글")), QStringLiteral("ㅎㅏㄴㄱㅡㄹ"));
    // A complex final inside a syllable stays conjoining; a lone compatibility one stays as it is.
    EXPECT_EQ(pii_jamo::toJamo(QStringLiteral("닭")), QString::fromUtf16(u"ㄷㅏ\u11B0"));
    EXPECT_EQ(pii_jamo::toJamo(QStringLiteral("ㄺ")), QString::fromUtf16(u"\u313A"));
    EXPECT_EQ(pii_jamo::toJamo(QStringLiteral("A동 12호")), QStringLiteral("ㄷㅗㅇㅎㅗ"));
    EXPECT_EQ(pii_jamo::overlapRatio(QString(), QStringLiteral("ㄱㄴ")), 0.0);
    EXPECT_EQ(pii_jamo::overlapRatio(QStringLiteral("ㄱ"), QStringLiteral("ㄱ")), 1.0);
    EXPECT_EQ(pii_jamo::overlapRatio(QStringLiteral("ㄱ"), QStringLiteral("ㄱㄴ")), 0.0);
    EXPECT_EQ(pii_jamo::overlapRatio(QStringLiteral("ㄱㄴㄷ"), QStringLiteral("ㄴㄷ")), 0.5);
}

TEST(PiiJamo, SimilarHangulRuns) {
    const QString text = QStringLiteral("주소는 행복로길 입니다. 다시 한번 행복로깅 그리고 감사합니다 행복로");
    const PiiMatch ref{QStringLiteral("ADDR"), QStringLiteral("행복로길"), 4, 8, 1};
    const auto results = pii_jamo::findSimilarClusters(text, {ref});
    // The reference itself overlaps; the misspelt copy resembles it; the stop word is skipped.
    ASSERT_EQ(results.size(), 1);
    EXPECT_EQ(results[0].text, QStringLiteral("행복로깅"));
    EXPECT_EQ(results[0].start, text.indexOf(QStringLiteral("행복로깅")));
    EXPECT_EQ(results[0].source, ref);
    // A reference under 6 letters is never used.
    const PiiMatch tiny{QStringLiteral("ADDR"), QStringLiteral("가나"), 0, 2, 1};
    EXPECT_TRUE(pii_jamo::findSimilarClusters(QStringLiteral("가나다라 마바사아"), {tiny}).isEmpty());
}

}  // namespace pii_cluster_similarity_test
