// Driver licence and passport numbers.
#include <gtest/gtest.h>

#include "services/pii_masking/pii_detector.h"
#include "services/pii_masking/processors/pii_id_document_processors.h"

namespace pii_id_document_processors_test {

QStringList values(const QList<PiiMatch>& list) {
    QStringList out;
    for (const PiiMatch& m : list) out << m.value;
    return out;
}

TEST(PiiLicenseProcessor, OneSeparatorThroughoutOrAKeywordBesideBareDigits) {
    const PiiLicenseProcessor p;
    for (const char* t : {"11-23-456789-01", "11.23.456789.01", "11/23/456789/01", "11 23 456789 01"}) {
        EXPECT_EQ(values(p.detectFormatted(QString::fromLatin1(t))), QStringList{QString::fromLatin1(t)}) << t;
    }
    for (const char* t : {"11-23.456789-01", "111-23-456789-01", "11-23-456789-012"}) {
        EXPECT_TRUE(p.detectFormatted(QString::fromLatin1(t)).isEmpty()) << t;
    }
    const struct {
        const char* text;
        QStringList found;
    } bare[] = {
        {"운전면허 112345678901", {"112345678901"}},
        {"my LICENSE no is 112345678901", {"112345678901"}},
        {"112345678901 은 면허번호", {"112345678901"}},
        {"번호 112345678901", {}},
        {"면허 112345678901-", {}},
        {"면허 112345678901a", {}},
        {"112345678901", {}},
    };
    for (const auto& c : bare) EXPECT_EQ(values(p.detectUnformatted(QString::fromUtf8(c.text), {})), c.found) << c.text;
    const QList<PiiMatch> card{{QStringLiteral("CARD"), QStringLiteral("x"), 3, 10, 1}};
    EXPECT_TRUE(p.detectUnformatted(QStringLiteral("면허 112345678901"), card).isEmpty());
    // Through the detector the licence layout wins over the account shape of the same digits.
    const auto found = PiiDetector::instance().detect(QStringLiteral("면허 11-23-456789-01"));
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found[0].category, QStringLiteral("LICENSE"));
}

TEST(PiiPassportProcessor, CapitalLetterAndEightDigits) {
    const PiiPassportProcessor p;
    const struct {
        const char* text;
        QStringList found;
    } cases[] = {
        {"여권 M12345678", {"M12345678"}}, {"m12345678", {}},           {"AM12345678", {}},
        {"M123456789", {}},              {"1M12345678", {"M12345678"}}, {"S87654321 R11112222", {"S87654321", "R11112222"}},
    };
    for (const auto& c : cases) EXPECT_EQ(values(p.detectFormatted(QString::fromUtf8(c.text))), c.found) << c.text;
}

}  // namespace pii_id_document_processors_test
