// Repeats of found values (number clusters, exact pieces, jamo resemblance,
// near tokens) and birth dates read out of found registration numbers.
#include <gtest/gtest.h>

#include <random>

#include "services/pii_masking/pii_rrn_births.h"
#include "services/pii_masking/pii_similar_filter.h"

namespace pii_similar_filter_test {

PiiMatch at(const QString& text, const char* category, const QString& value, qsizetype from = 0) {
    const qsizetype s = text.indexOf(value, from);
    return PiiMatch{QString::fromLatin1(category), value, s, s + value.size(), 1};
}

QStringList forms(const QList<PiiMatch>& ms) {
    QStringList out;
    for (const PiiMatch& m : ms) out << m.toString();
    return out;
}

TEST(PiiSimilarFilter, RangeIndexGapsAndCommonRuns) {
    using pii_similar::RangeIndex;
    const RangeIndex none({});
    EXPECT_FALSE(none.overlaps(0, 100));
    const RangeIndex index({{5, 10}, {20, 22}});
    EXPECT_FALSE(index.overlaps(0, 5));   // touching
    EXPECT_FALSE(index.overlaps(0, 3));   // no start below the end
    EXPECT_TRUE(index.overlaps(0, 6));
    EXPECT_FALSE(index.overlaps(10, 12));
    EXPECT_TRUE(index.overlaps(9, 21));
    EXPECT_EQ(pii_similar::uncoveredGaps(0, 20, {{5, 8}, {7, 10}, {15, 25}}),
              (QList<pii_similar::Span>{{0, 5}, {10, 15}}));
    EXPECT_EQ(pii_similar::uncoveredGaps(0, 4, {{8, 9}}), (QList<pii_similar::Span>{{0, 4}}));
    EXPECT_EQ(pii_similar::findOverlap(QStringLiteral("12345"), QStringLiteral("345")), QStringLiteral("345"));
    EXPECT_EQ(pii_similar::findOverlap(QStringLiteral("abcxyz"), QStringLiteral("zzabcq")), QStringLiteral("abc"));
    EXPECT_EQ(pii_similar::findOverlap(QStringLiteral("abc"), QStringLiteral("xyz")), QString());
}

TEST(PiiSimilarFilter, RepeatsOfFoundValues) {
    EXPECT_TRUE(pii_similar::findSimilarPii(QStringLiteral("아무것"), {}).isEmpty());
    {
        const QString text = QStringLiteral("여권 M12345678 다시 M12345678");
        EXPECT_TRUE(pii_similar::findSimilarPii(text, {at(text, "PASSPORT", QStringLiteral("M12345678"))}).isEmpty());
    }
    {
        // A card found with dashes, repeated with spaces: the cluster step, stage 3.
        const QString text = QStringLiteral("카드 4532-0151-1283-0366 다시 4532 0151 1283 0366");
        const auto out = pii_similar::findSimilarPii(text, {at(text, "CARD", QStringLiteral("4532-0151-1283-0366"))});
        PiiMatch want = at(text, "CARD", QStringLiteral("4532 0151 1283 0366"));
        want.detectedStage = 3;
        EXPECT_EQ(out, QList<PiiMatch>{want});
    }
    {
        // A verbatim repeat is reported once (by the cluster step).
        const QString text = QStringLiteral("전화 010-2345-6789 다시 010-2345-6789");
        const auto out = pii_similar::findSimilarPii(text, {at(text, "PHONE", QStringLiteral("010-2345-6789"))});
        ASSERT_EQ(out.size(), 1);
        EXPECT_EQ(out[0].start, text.lastIndexOf(QStringLiteral("010")));
        EXPECT_EQ(out[0].detectedStage, 3);
    }
    {
        // A piece of an e-mail address standing on its own.
        const QString text = QStringLiteral("메일 kim.teacher@school.example 아이디 kim.teacher 입니다");
        const auto out = pii_similar::findSimilarPii(text, {at(text, "EMAIL", QStringLiteral("kim.teacher@school.example"))});
        ASSERT_EQ(out.size(), 1);
        EXPECT_EQ(out[0], (PiiMatch{QStringLiteral("EMAIL"), QStringLiteral("kim.teacher"), text.lastIndexOf(QStringLiteral("kim")),
                                    text.lastIndexOf(QStringLiteral("kim")) + 11, 3}));
    }
    {
        // A Korean address inside a longer word is no exact repeat, but its
        // resembling part is found by letter pairs (stage 4).
        const QString text = QStringLiteral("주소 행복동 사랑마을 그리고 옆 행복동 사랑마을회관");
        const PiiMatch addr = at(text, "ADDR", QStringLiteral("행복동 사랑마을"));
        QSet<pii_similar::Span> seen;
        QList<PiiMatch> exact;
        pii_similar::exactRepeats(text, {addr}, pii_similar::RangeIndex({{addr.start, addr.end}}), seen, exact);
        EXPECT_TRUE(exact.isEmpty());
        const auto out = pii_similar::findSimilarPii(text, {addr});
        ASSERT_EQ(out.size(), 1);
        EXPECT_EQ(out[0].value, QStringLiteral("사랑마을"));
        EXPECT_EQ(out[0].start, text.lastIndexOf(QStringLiteral("사랑마을")));
        EXPECT_EQ(out[0].detectedStage, 4);
    }
    {
        // A retyped credential, in brackets and before a full stop: compared without them.
        const QString text = QStringLiteral("pw Secret7x 그리고 (Secrat7x).");
        const auto out = pii_similar::findSimilarPii(text, {at(text, "CREDENTIAL", QStringLiteral("Secret7x"))});
        ASSERT_EQ(out.size(), 1);
        PiiMatch want = at(text, "CREDENTIAL", QStringLiteral("Secrat7x"));
        want.detectedStage = 4;
        EXPECT_EQ(out[0], want);
    }
}

TEST(PiiSimilarFilter, MidwordCuts) {
    const QString text = QStringLiteral("가나다 라마바");
    EXPECT_TRUE(pii_similar::isMidwordCut(QStringLiteral("나다"), text, 1, 3));   // syllable before
    EXPECT_TRUE(pii_similar::isMidwordCut(QStringLiteral("가나"), text, 0, 2));   // syllable after
    EXPECT_FALSE(pii_similar::isMidwordCut(QStringLiteral("가나다"), text, 0, 3));
    EXPECT_FALSE(pii_similar::isMidwordCut(QStringLiteral("a1"), QStringLiteral("가a1나"), 1, 3));
}

// The indexed exact-repeat step gives what the literal every-substring search
// gives, in the same order, on random small texts with repeats.
TEST(PiiSimilarFilter, ExactRepeatsEqualTheLiteralSearch) {
    std::mt19937 rng(20261218);
    const QString alphabet = QStringLiteral("ab12가나 -");
    const char* categories[] = {"EMAIL", "PHONE", "ADDR", "PASSPORT", "CREDENTIAL"};
    int compared = 0;
    int nonEmpty = 0;
    for (int round = 0; round < 3000; ++round) {
        const int length = 8 + int(rng() % 40);
        QString text;
        for (int i = 0; i < length; ++i) text += alphabet[int(rng() % alphabet.size())];
        // Copy pieces around so that repeats exist.
        for (int k = 0; k < 2; ++k) {
            const int from = int(rng() % text.size());
            const int len = 3 + int(rng() % 10);
            const int to = int(rng() % text.size());
            text.insert(to, text.mid(from, len));
        }
        QList<PiiMatch> matches;
        const int count = 1 + int(rng() % 3);
        for (int k = 0; k < count; ++k) {
            const int s = int(rng() % text.size());
            const int e = std::min<int>(text.size(), s + 4 + int(rng() % 12));
            matches.append(PiiMatch{QString::fromLatin1(categories[rng() % 5]), text.mid(s, e - s), s, e, 1});
        }
        QList<pii_similar::Span> ranges;
        for (const PiiMatch& m : matches) ranges.append({m.start, m.end});
        const pii_similar::RangeIndex index(ranges);
        QSet<pii_similar::Span> seenFast;
        QSet<pii_similar::Span> seenLiteral;
        QList<PiiMatch> fast;
        QList<PiiMatch> literal;
        pii_similar::exactRepeats(text, matches, index, seenFast, fast);
        pii_similar::exactRepeatsLiteral(text, matches, index, seenLiteral, literal);
        ASSERT_EQ(forms(fast), forms(literal)) << text.toStdString();
        ASSERT_EQ(seenFast, seenLiteral);
        ++compared;
        if (!literal.isEmpty()) ++nonEmpty;
    }
    EXPECT_EQ(compared, 3000);
    EXPECT_GT(nonEmpty, 300);  // the texts really exercise the step
}

TEST(PiiRrnBirths, DatesReadFromFoundNumbers) {
    struct Case {
        const char* value;
        int year;  // 0: no date
        int month;
        int day;
    };
    const Case cases[] = {
        {"900101-1234568", 1990, 1, 1}, {"900101 - 2234568", 1990, 1, 1}, {"050305-3234567", 2005, 3, 5},
        {"050305-9234567", 2005, 3, 5}, {"900101-0234568", 1990, 1, 1},   {"900101-123456", 0, 0, 0},
        {"901301-1234568", 0, 0, 0},    {"900100-1234568", 0, 0, 0},      {"900231-1234568", 1990, 2, 31},
    };
    for (const Case& c : cases) {
        const auto dates = pii_rrn_births::extractBirthFromRrn(
            {PiiMatch{QStringLiteral("RRN"), QString::fromLatin1(c.value), 0, 14, 1},
             PiiMatch{QStringLiteral("PHONE"), QString::fromLatin1(c.value), 0, 14, 1}});
        if (c.year == 0) {
            EXPECT_TRUE(dates.isEmpty()) << c.value;
            continue;
        }
        ASSERT_EQ(dates.size(), 1) << c.value;
        EXPECT_EQ(dates[0].year, c.year) << c.value;
        EXPECT_EQ(dates[0].month, c.month);
        EXPECT_EQ(dates[0].day, c.day);
        EXPECT_EQ(dates[0].shortYear, QString::fromLatin1(c.value).left(2));
    }
    EXPECT_EQ(pii_rrn_births::birthPatternSources({1990, 12, 15, QStringLiteral("90")}).size(), 21);
    EXPECT_EQ(pii_rrn_births::birthPatternSources({2005, 3, 5, QStringLiteral("05")}).size(), 78);
}

TEST(PiiRrnBirths, WrittenOutDatesAreFoundOnce) {
    const QString text = QStringLiteral(
        "주민번호 050305-3234567 입니다. 생일 2005년 3월 5일, 05년 3월 5일, 03월05일, 2005.3.5, 03/05, 12005-03-05");
    const PiiMatch rrn = at(text, "RRN", QStringLiteral("050305-3234567"));
    const auto out = pii_rrn_births::scanRrnBirths(text, {rrn, rrn});
    auto reported = [&](const QString& value, qsizetype from = 0) {
        const qsizetype s = text.indexOf(value, from);
        for (const PiiMatch& m : out) {
            if (m.start == s && m.end == s + value.size()) return true;
        }
        return false;
    };
    EXPECT_TRUE(reported(QStringLiteral("2005년 3월 5일")));
    EXPECT_TRUE(reported(QStringLiteral("05년 3월 5일"), text.indexOf(QStringLiteral(", 05년"))));
    EXPECT_TRUE(reported(QStringLiteral("03월05일")));
    EXPECT_TRUE(reported(QStringLiteral("2005.3.5")));
    EXPECT_TRUE(reported(QStringLiteral("03/05")));
    QSet<std::pair<qsizetype, qsizetype>> spans;
    for (const PiiMatch& m : out) {
        EXPECT_EQ(m.category, QStringLiteral("BIRTH"));
        EXPECT_EQ(m.detectedStage, 3);
        EXPECT_EQ(m.value, text.mid(m.start, m.end - m.start));
        EXPECT_FALSE(m.overlaps(rrn)) << m.toString().toStdString();
        // A year-first date with a digit right before it is not read as a year.
        EXPECT_NE(m.start, text.indexOf(QStringLiteral("2005-03-05"))) << m.toString().toStdString();
        EXPECT_FALSE(spans.contains({m.start, m.end}));  // two equal numbers, each place once
        spans.insert({m.start, m.end});
    }
    EXPECT_TRUE(pii_rrn_births::scanRrnBirths(text, {}).isEmpty());
}

}  // namespace pii_similar_filter_test
