// Vehicle plates and addresses, and the detector's completion of addresses.
#include <gtest/gtest.h>

#include "services/pii_masking/pii_detector.h"
#include "services/pii_masking/processors/pii_place_processors.h"

namespace pii_place_processors_test {

QStringList values(const QList<PiiMatch>& list) {
    QStringList out;
    for (const PiiMatch& m : list) out << m.value;
    return out;
}

TEST(PiiPlateProcessor, PlateSyllablesWithAnOptionalRegion) {
    const PiiPlateProcessor p;
    const struct {
        const char* text;
        QStringList found;
    } cases[] = {
        {"차량 12가3456", {"12가3456"}},  {"123가 3456", {"123가 3456"}}, {"서울12가3456", {"서울12가3456"}},
        {"서울 12가 3456", {"서울 12가 3456"}}, {"12갸3456", {}},        {"12허3456", {"12허3456"}},
        {"12배3456", {"12배3456"}},      {"12가34567", {}},             {"1234가5678", {"234가5678"}},
    };
    for (const auto& c : cases) EXPECT_EQ(values(p.detectFormatted(QString::fromUtf8(c.text))), c.found) << c.text;
}

TEST(PiiAddressProcessor, FullShortAndStreetFormsEachOnce) {
    const PiiAddressProcessor p;
    const struct {
        const char* text;
        QStringList found;
    } cases[] = {
        {"서울특별시 강남구 테헤란로 123", {"서울특별시 강남구 테헤란로 123"}},
        {"수원시 영통구 매탄동 123-4", {"수원시 영통구 매탄동 123-4"}},
        {"테헤란로 123, 4층", {"테헤란로 123, 4층"}},
        {"테헤란로 123", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(values(p.detectFormatted(QString::fromUtf8(c.text))), c.found) << c.text;
}

TEST(PiiAddressProcessor, TheDetectorCompletesAddressesAndKeepsThemWhole) {
    const auto found = PiiDetector::instance().detect(QStringLiteral("주소는 서울특별시 강남구 테헤란로 123, 4층 입니다"));
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found[0].category, QStringLiteral("ADDR"));
    EXPECT_EQ(found[0].value, QStringLiteral("서울특별시 강남구 테헤란로 123, 4층"));
}

}  // namespace pii_place_processors_test
