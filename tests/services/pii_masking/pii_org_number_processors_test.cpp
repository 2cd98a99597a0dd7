// Business, corporate and health-insurance numbers.
#include <gtest/gtest.h>

#include "services/pii_masking/pii_detector.h"
#include "services/pii_masking/processors/pii_org_number_processors.h"

namespace pii_org_number_processors_test {

QStringList values(const QList<PiiMatch>& list) {
    QStringList out;
    for (const PiiMatch& m : list) out << m.value;
    return out;
}

TEST(PiiBizRegProcessor, CheckDigitRangesAndNoBoundary) {
    const PiiBizRegProcessor p;
    const struct {
        const char* text;
        QStringList found;
    } cases[] = {
        {"사업자 123-45-67891", {"123-45-67891"}},
        {"사업자 123 - 45 - 67891", {"123 - 45 - 67891"}},
        {"사업자 123-45-67892", {}},          // check digit
        {"사업자 100-45-67891", {}},          // first three 100 or less
        {"사업자 123-00-67891", {}},
        {"사업자 123-90-67891", {}},
        {"111-11-11111", {}},
        {"1234567891", {}},
        {"0123-45-678910", {"123-45-67891"}},  // no boundary check
    };
    for (const auto& c : cases) EXPECT_EQ(values(p.detectFormatted(QString::fromUtf8(c.text))), c.found) << c.text;
}

TEST(PiiCorpRegProcessor, OnlyAfterALabelAndWithTheWeightedCheckDigit) {
    const PiiCorpRegProcessor p;
    const struct {
        const char* text;
        QStringList found;
    } cases[] = {
        {"법인등록번호: 110111-2345670", {"110111-2345670"}},
        {"법인등록번호: 110111-2345671", {}},
        {"번호 110111-2345670", {}},
        {"법인등록번호: 1101112345670", {}},
        {"CRN = 110111-2345670", {"110111-2345670"}},
        {"corp_reg: 110111-2345670", {"110111-2345670"}},
        {"CORP REG NO: 110111-2345670", {"110111-2345670"}},
        {"corp_reg_no: 110111-2345670", {}},
        {"법인번호110111-2345670", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(values(p.detectFormatted(QString::fromUtf8(c.text))), c.found) << c.text;
    const QString text = QStringLiteral("법인등록번호: 110111-2345670");
    EXPECT_EQ(p.detectFormatted(text)[0].start, text.indexOf(QStringLiteral("110111")));
    // The same digits also have a resident number's shape; the corporate number wins.
    const auto found = PiiDetector::instance().detect(QStringLiteral("법인번호 900101-1234569"));
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found[0].category, QStringLiteral("CORP_REG_NO"));
}

TEST(PiiHealthInsProcessor, ElevenDigitsRightAfterTheLabel) {
    const PiiHealthInsProcessor p;
    const struct {
        const char* text;
        QStringList found;
    } cases[] = {
        {"건강보험증번호: 12345678901", {"12345678901"}},
        {"hic number 12345678901", {"12345678901"}},
        {"건강보험증번호: 11111111111", {}},
        {"건강보험증번호: 123456789012", {}},
        {"건강보험증번호12345678901", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(values(p.detectFormatted(QString::fromUtf8(c.text))), c.found) << c.text;
}

}  // namespace pii_org_number_processors_test
