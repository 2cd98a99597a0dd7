// Birth dates: the 생 form, the keyword window, the four written forms and the
// two year completions, against a fixed clock.
#include <gtest/gtest.h>

#include <QDateTime>

#include "services/pii_masking/pii_detector.h"
#include "services/pii_masking/processors/pii_birth_processor.h"
#include "support/test_clock.h"

namespace pii_birth_processor_test {

korv::TimePoint midYear(int year) {
    const QDateTime t(QDate(year, 6, 1), QTime(12, 0));
    return korv::TimePoint(std::chrono::milliseconds(t.toMSecsSinceEpoch()));
}

QStringList values(const QList<PiiMatch>& list) {
    QStringList out;
    for (const PiiMatch& m : list) out << m.value;
    return out;
}

TEST(PiiBirthProcessor, EdgeCasesOfEachForm) {
    korvtest::TestClock clock(midYear(2026));
    const PiiBirthProcessor p;
    struct Case {
        const char* text;
        QStringList found;
    };
    const Case cases[] = {
        {"1990년 5월 3일생 입니다", {"1990년 5월 3일"}},
        {"1990 년 5 월 3 일 생", {"1990 년 5 월 3 일"}},
        {"1990년 5월 3일 생산", {}},
        {"1990년 5월 3일 생활", {}},
        {"95년 5월 3일생", {"95년 5월 3일"}},
        {"05년 5월 3일생", {"05년 5월 3일"}},
        {"1919년 5월 3일생", {}},
        {"2030년 5월 3일생", {}},
        {"1990-05-03", {}},
        {"생일: 1990-05-03", {"1990-05-03"}},
        {"DOB 1990/5/3", {"1990/5/3"}},
        {"생일 1990-05.03", {"1990-05.03"}},
        {"생일 19900503", {"19900503"}},
        {"birthday 900503", {"900503"}},
        {"생일 450503", {}},
        {"생일 550503", {"550503"}},
        {"생일 1990-13-01", {}},
        {"생일 1990-02-31", {"1990-02-31"}},
        {"생일은 이번에 꼭 알려주세요 그리고 1990-05-03", {}},
        {"1990-05-03 생일", {"1990-05-03"}},
        {"생년월일 1990년 5월 3일", {"1990년 5월 3일"}},
    };
    for (const Case& c : cases) EXPECT_EQ(values(p.detectFormatted(QString::fromUtf8(c.text))), c.found) << c.text;
    // Found by the 생 step and the keyword step alike; the detector keeps one.
    EXPECT_EQ(values(p.detectFormatted(QStringLiteral("생일 1990년 5월 3일생"))),
              (QStringList{"1990년 5월 3일", "1990년 5월 3일"}));
    const auto once = PiiDetector::instance().detect(QStringLiteral("생일 1990년 5월 3일생"));
    ASSERT_EQ(once.size(), 1);
    EXPECT_EQ(once[0].category, QStringLiteral("BIRTH"));
}

TEST(PiiBirthProcessor, TwoDigitYearsPivotOnTheClockAndSixDigitsOnFifty) {
    {
        korvtest::TestClock clock(midYear(2004));
        EXPECT_TRUE(PiiBirthProcessor().detectFormatted(QStringLiteral("05년 5월 3일생")).isEmpty());  // 1905
    }
    korvtest::TestClock clock(midYear(2046));
    EXPECT_EQ(PiiBirthProcessor().detectFormatted(QStringLiteral("생일 450503")).size(), 1);
    EXPECT_TRUE(PiiBirthProcessor::validate(QStringLiteral("1990-05-03")));
    EXPECT_FALSE(PiiBirthProcessor::validate(QStringLiteral("90053")));
}

TEST(PiiBirthProcessor, ARegistrationNumbersFrontPartYieldsToTheNumber) {
    korvtest::TestClock clock(midYear(2026));
    const PiiBirthProcessor p;
    EXPECT_EQ(values(p.detectFormatted(QStringLiteral("생년월일 900101-1234568"))), QStringList{"900101"});
    const auto found = PiiDetector::instance().detect(QStringLiteral("생년월일 900101-1234568"));
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found[0].category, QStringLiteral("RRN"));
}

}  // namespace pii_birth_processor_test
