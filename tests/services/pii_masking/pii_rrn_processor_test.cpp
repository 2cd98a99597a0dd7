// Resident and foreigner registration numbers: layout, date, year against
// the clock, check digit, keyword windows and the back-part phrase.
#include <gtest/gtest.h>

#include <QDateTime>

#include "services/pii_masking/pii_detector.h"
#include "services/pii_masking/processors/pii_rrn_processor.h"
#include "support/test_clock.h"

namespace pii_rrn_processor_test {

QStringList values(const QList<PiiMatch>& list) {
    QStringList out;
    for (const PiiMatch& m : list) out << m.value;
    return out;
}

korv::TimePoint localNoonOf(int year) {
    const QDateTime t(QDate(year, 6, 1), QTime(12, 0));
    return korv::TimePoint(std::chrono::milliseconds(t.toMSecsSinceEpoch()));
}

TEST(PiiRrnProcessor, FormattedNumbersNeedLayoutAndDateButNotTheCheckDigit) {
    korvtest::TestClock clock(localNoonOf(2026));
    const PiiRrnProcessor p;
    struct Case {
        const char* text;
        const char* found;  // nullptr: none
    };
    const Case cases[] = {
        {"주민 900101-1234568", "900101-1234568"},
        {"번호 900101-1234569", "900101-1234569"},      // wrong check digit, still a shape
        {"번호 900101 - 1234569 끝", "900101 - 1234569"},
        {"번호 901301-1234568", nullptr},                // month 13
        {"번호 900230-1234568", nullptr},                // 30 February
        {"번호 000229-3234563", "000229-3234563"},      // 29 February, any year
        {"번호 900101-5234569", nullptr},                // a foreigner's number
    };
    for (const Case& c : cases) {
        EXPECT_EQ(values(p.detectFormatted(QString::fromUtf8(c.text))),
                  c.found ? QStringList{QString::fromUtf8(c.found)} : QStringList())
            << c.text;
    }
}

TEST(PiiRrnProcessor, BirthYearsAfterTheClocksYearAreRejected) {
    const PiiRrnProcessor p;
    const QString born2025 = QStringLiteral("250101-3123453");
    {
        korvtest::TestClock clock(localNoonOf(2024));
        EXPECT_FALSE(p.validateShape(born2025));
    }
    korvtest::TestClock clock(localNoonOf(2025));
    EXPECT_TRUE(p.validateShape(born2025));
    EXPECT_TRUE(p.validate(born2025));
}

TEST(PiiRrnProcessor, BareRunsNeedTheCheckDigitAKeywordOrALateBirth) {
    korvtest::TestClock clock(localNoonOf(2026));
    const PiiRrnProcessor p;
    struct Case {
        const char* text;
        const char* found;  // nullptr: none
    };
    const Case cases[] = {
        {"번호 9001011234568", "9001011234568"},
        {"번호 9001011234569", nullptr},
        {"주민번호 9001011234569", "9001011234569"},
        {"RRN: 9001011234569", "9001011234569"},
        {"주민번호는 아래 적었어요 꼭 확인 9001011234569", nullptr},  // keyword too far
        {"2110053123451", "2110053123451"},                        // born October 2021
        {"2010013123459", "2010013123459"},                        // born October 2020
        {"2009013123452", nullptr},                                // September 2020
        {"90010112345680", "9001011234568"},                      // first 13 of 14
    };
    for (const Case& c : cases) {
        EXPECT_EQ(values(p.detectUnformatted(QString::fromUtf8(c.text), {})),
                  c.found ? QStringList{QString::fromUtf8(c.found)} : QStringList())
            << c.text;
    }
    const QList<PiiMatch> card{{QStringLiteral("CARD"), QStringLiteral("x"), 0, 16, 1}};
    EXPECT_TRUE(p.detectUnformatted(QStringLiteral("9001011234568123"), card).isEmpty());
}

TEST(PiiRrnProcessor, TheBackPartPhraseNeedsTheKeywordWithinFortyUnits) {
    korvtest::TestClock clock(localNoonOf(2026));
    const PiiRrnProcessor p;
    const auto found = p.detectFormatted(QStringLiteral("주민번호 뒷자리는 1234567 입니다"));
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found[0].value, QStringLiteral("1234567"));
    EXPECT_EQ(found[0].start, 10);
    EXPECT_EQ(found[0].detectedStage, 1);
    EXPECT_TRUE(p.detectFormatted(QStringLiteral("뒷자리는 1234567")).isEmpty());
    EXPECT_TRUE(p.detectFormatted(QStringLiteral("주민") + QString(41, QLatin1Char('.')) + QStringLiteral("뒷자리는 1234567"))
                    .isEmpty());
    EXPECT_EQ(p.detectFormatted(QStringLiteral("RRN 뒷 번호: 2345678")).size(), 1);
    EXPECT_TRUE(p.detectFormatted(QStringLiteral("Rrn 뒷 번호: 2345678")).isEmpty());
}

TEST(PiiForeignRegProcessor, NeedsTheCheckDigitEverywhere) {
    korvtest::TestClock clock(localNoonOf(2026));
    const PiiForeignRegProcessor p;
    EXPECT_EQ(values(p.detectFormatted(QStringLiteral("외국인 900101-5234569"))), QStringList{"900101-5234569"});
    EXPECT_TRUE(p.detectFormatted(QStringLiteral("외국인 900101-5234560")).isEmpty());
    EXPECT_EQ(values(p.detectUnformatted(QStringLiteral("9001015234569"), {})), QStringList{"9001015234569"});
    EXPECT_TRUE(p.detectUnformatted(QStringLiteral("외국인등록 9001015234560"), {}).isEmpty());
    EXPECT_TRUE(p.detectUnformatted(QStringLiteral("9001011234568"), {}).isEmpty());
    // Through the detector a wrong check digit is no finding of either kind.
    EXPECT_TRUE(PiiDetector::instance().detect(QStringLiteral("외국인 900101-5234560")).isEmpty());
    const auto both = PiiDetector::instance().detect(QStringLiteral("A 900101-1234568 B 900101-5234569"));
    ASSERT_EQ(both.size(), 2);
    EXPECT_EQ(both[0].category, QStringLiteral("RRN"));
    EXPECT_EQ(both[1].category, QStringLiteral("FOREIGN_REG_NO"));
}

}  // namespace pii_rrn_processor_test
