// Bank account numbers: the bank table, the legacy layouts and the noise rules.
#include <gtest/gtest.h>

#include "services/pii_masking/pii_detector.h"
#include "services/pii_masking/processors/pii_account_processor.h"

namespace pii_account_processor_test {

QStringList values(const QList<PiiMatch>& list) {
    QStringList out;
    for (const PiiMatch& m : list) out << m.value;
    return out;
}

TEST(PiiAccountProcessor, BankTableLegacyLayoutsAndNoise) {
    const PiiAccountProcessor p;
    const auto formatted = p.detectFormatted(QStringLiteral("계좌 110-234-567890 입니다"));
    ASSERT_EQ(formatted.size(), 1);
    EXPECT_EQ(formatted[0].value, QStringLiteral("110-234-567890"));
    EXPECT_EQ(formatted[0].detectedStage, 1);
    struct Case {
        const char* text;
        QStringList found;
    };
    const Case cases[] = {
        {"계좌 110234567890", {"110234567890"}},
        {"3021234567890", {"3021234567890"}},
        {"302993456789", {}},
        {"1101234567", {}},             // ten digits never fit
        {"110123456789012", {}},        // fifteen
        {"999011234567", {"999011234567"}},  // legacy row 1
        {"000011234567", {"000011234567"}},
        {"99901123456", {"99901123456"}},
        {"id 123e4567-e89b-12d3-a456-110234567890", {}},
        {"https://bank.example/pay/110234567890", {"110234567890"}},
        {"https://bank.example/pay/999011234567", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(values(p.detectUnformatted(QString::fromUtf8(c.text), {})), c.found) << c.text;
    EXPECT_TRUE(p.detectUnformatted(QStringLiteral("123456789"), {}).isEmpty());
    const QList<PiiMatch> phone{{QStringLiteral("PHONE"), QStringLiteral("x"), 0, 5, 1}};
    EXPECT_TRUE(p.detectUnformatted(QStringLiteral("110234567890"), phone).isEmpty());
    EXPECT_TRUE(PiiAccountProcessor::validate(QStringLiteral("110-234-567890")));
    EXPECT_FALSE(PiiAccountProcessor::validate(QStringLiteral("000-234-567890")));
    EXPECT_TRUE(PiiAccountProcessor::validate(QStringLiteral("000-01-1234567")));
}

TEST(PiiAccountProcessor, ThroughTheDetectorPhonesKeepTheirNumbers) {
    const auto found = PiiDetector::instance().detect(QStringLiteral("연락처 010-2345-6789 계좌 110-234-567890"));
    ASSERT_EQ(found.size(), 2);
    EXPECT_EQ(found[0].category, QStringLiteral("PHONE"));
    EXPECT_EQ(found[1].category, QStringLiteral("ACCOUNT"));
}

}  // namespace pii_account_processor_test
