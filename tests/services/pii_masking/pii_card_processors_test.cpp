// Card numbers and the keyed values: expiry, security code, vehicle number, postal code.
#include <gtest/gtest.h>

#include "services/pii_masking/pii_detector.h"
#include "services/pii_masking/processors/pii_card_processors.h"

namespace pii_card_processors_test {

QStringList values(const QList<PiiMatch>& list) {
    QStringList out;
    for (const PiiMatch& m : list) out << m.value;
    return out;
}

struct Case {
    const char* text;
    QStringList found;
};

void expectTable(const PiiSubProcessor& p, std::initializer_list<Case> cases) {
    for (const Case& c : cases) EXPECT_EQ(values(p.detectFormatted(QString::fromUtf8(c.text))), c.found) << c.text;
}

TEST(PiiCardProcessor, LuhnOrACardWordWithinTwentyUnits) {
    const PiiCardProcessor p;
    expectTable(p, {
                       {"번호 4532 0151 1283 0366 입니다", {"4532 0151 1283 0366"}},
                       {"번호 4532. 0151. 1283. 0366", {"4532. 0151. 1283. 0366"}},
                       {"번호 4532 0151 1283 0367", {}},
                       {"카드 4532 0151 1283 0367", {"4532 0151 1283 0367"}},
                       {"BC 4532-0151-1283-0367", {"4532-0151-1283-0367"}},
                       {"abc 4532-0151-1283-0367", {}},
                       {"visa 는 아니고 그냥 적어둔 번호예요 4532 0151 1283 0367", {}},
                   });
    const auto bare = p.detectUnformatted(QStringLiteral("4532015112830366"), {});
    ASSERT_EQ(bare.size(), 1);
    EXPECT_EQ(bare[0].detectedStage, 2);
    EXPECT_TRUE(p.detectUnformatted(QStringLiteral("45320151128303661"), {}).isEmpty());
    const QList<PiiMatch> account{{QStringLiteral("ACCOUNT"), QStringLiteral("x"), 0, 4, 1}};
    EXPECT_TRUE(p.detectUnformatted(QStringLiteral("4532015112830366"), account).isEmpty());
}

TEST(PiiKeyedValues, ZipExpiryCvcAndVinNeedTheirKeywords) {
    expectTable(PiiZipProcessor(), {
                                       {"우편번호: 12345", {"12345"}},
                                       {"12345 우편번호", {"12345"}},
                                       {"주소 (우) 123-456", {"123-456"}},
                                       {"번호 12345", {}},
                                   });
    expectTable(PiiCardExpiryProcessor(), {
                                              {"Exp: 12/27", {"12/27"}},
                                              {"valid thru 12/2027", {"12/2027"}},
                                              {"Exp: 13/27", {}},
                                              {"유효기간 12/27", {}},
                                              {"신용카드 유효기간 12/27", {"12/27"}},
                                              {"카드 27년 12월까지 유효", {"27년 12월"}},
                                              {"카드 유효기간 25년 3월 5일", {}},
                                          });
    expectTable(PiiCardCvcProcessor(), {
                                           {"CVC 123", {"123"}},
                                           {"123 cvv", {"123"}},
                                           {"뒷면 세자리 123", {}},
                                           {"카드 뒷면 세자리 123", {"123"}},
                                           {"카드 뒤 123", {}},
                                       });
    expectTable(PiiVinProcessor(), {
                                       {"차대번호 12345678901234567", {}},
                                       {"차대번호 KMHD341CBLU123456", {"KMHD341CBLU123456"}},
                                       {"차대번호 KMHD341COLU123456", {}},
                                       {"KMHD341CBLU123456 VIN", {"KMHD341CBLU123456"}},
                                   });
}

TEST(PiiCardProcessor, ThroughTheDetectorACardBeatsAnAccountShape) {
    const auto found = PiiDetector::instance().detect(QStringLiteral("카드 4532-0151-1283-0366 CVC 123"));
    ASSERT_EQ(found.size(), 2);
    EXPECT_EQ(found[0].category, QStringLiteral("CARD"));
    EXPECT_EQ(found[1].category, QStringLiteral("CARD_CVC"));
}

}  // namespace pii_card_processors_test
