// Phone and e-mail processors on their own and through the detector.
#include <gtest/gtest.h>

#include "services/pii_masking/pii_detector.h"
#include "services/pii_masking/processors/pii_email_processor.h"
#include "services/pii_masking/processors/pii_phone_processor.h"

namespace pii_phone_email_test {

QStringList values(const QList<PiiMatch>& list) {
    QStringList out;
    for (const PiiMatch& m : list) out << m.value;
    return out;
}

TEST(PiiPhoneProcessor, FormattedNumbersKeepTheirSeparatorsAndInvalidPrefixesAreRejected) {
    const PiiPhoneProcessor p;
    struct Case {
        const char* text;
        const char* found;  // nullptr: none
    };
    const Case cases[] = {
        {"전화 010-1234-5678 주세요", "010-1234-5678"},
        {"전화 010 1234 5678 주세요", "010 1234 5678"},
        {"전화 010.1234.5678", "010.1234.5678"},
        {"사무실 02)123-4567", "02)123-4567"},
        {"사무실 02) 1234-5678", "02) 1234-5678"},
        {"해외 +82-10-1234-5678", "+82-10-1234-5678"},
        {"+821012345678", "+821012345678"},
        {"경기 031-123-4567", "031-123-4567"},
        {"전화 034-123-4567", nullptr},     // no such area code
        {"대표 1588-1234", nullptr},         // eight digits are too short
        {"01012345678", "01012345678"},     // bare run: already a formatted finding
        {"010123456789", nullptr},          // twelve digits
        {"1010-1234-5678", nullptr},        // a digit before
        {"인터넷 070-1234-5678", "070-1234-5678"},
        {"수신자부담 080-123-4567", "080-123-4567"},
        {"전화 010\u00A01234\u00A05678", "010\u00A01234\u00A05678"},
    };
    for (const Case& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        const auto found = p.detectFormatted(text);
        if (!c.found) {
            EXPECT_TRUE(found.isEmpty()) << c.text;
            continue;
        }
        ASSERT_EQ(found.size(), 1) << c.text;
        EXPECT_EQ(found[0].value, QString::fromUtf8(c.found));
        EXPECT_EQ(found[0].start, text.indexOf(found[0].value));
        EXPECT_EQ(found[0].detectedStage, 1);
    }
}

TEST(PiiPhoneProcessor, BareRunsAreTriedInTheirLayoutsAndSkipClaimedSpans) {
    const PiiPhoneProcessor p;
    EXPECT_EQ(PiiPhoneProcessor::generateSimulations(QStringLiteral("01012345678")),
              (QStringList{"010-1234-5678", "010-123-45678"}));
    EXPECT_EQ(PiiPhoneProcessor::generateSimulations(QStringLiteral("0212345678")),
              (QStringList{"02-1234-5678", "02-123-45678", "021-234-5678"}));
    const auto mobile = p.detectUnformatted(QStringLiteral("01012345678"), {});
    ASSERT_EQ(mobile.size(), 1);
    EXPECT_EQ(mobile[0].detectedStage, 2);
    EXPECT_EQ(mobile[0].end, 11);
    EXPECT_EQ(p.detectUnformatted(QStringLiteral("0212345678"), {}).size(), 1);
    EXPECT_TRUE(p.detectUnformatted(QStringLiteral("0341234567"), {}).isEmpty());
    const QList<PiiMatch> claimed{{QStringLiteral("RRN"), QStringLiteral("x"), 3, 5, 1}};
    EXPECT_TRUE(p.detectUnformatted(QStringLiteral("번호 01012345678"), claimed).isEmpty());
    EXPECT_EQ(p.detectUnformatted(QStringLiteral("번호 01012345678"), {}).size(), 1);
    // Through the detector the bare mobile number is the formatted pass's, stage 1.
    const auto viaDetector = PiiDetector::instance().detect(QStringLiteral("번호 01012345678"));
    ASSERT_EQ(viaDetector.size(), 1);
    EXPECT_EQ(viaDetector[0].detectedStage, 1);
}

TEST(PiiPhoneProcessor, ValidateMapsTheCountryCodeAndChecksLengthAndPrefix) {
    const PiiPhoneProcessor p;
    const std::pair<const char*, bool> cases[] = {
        {"821012345678", true}, {"0212345678", true}, {"15881234", false}, {"158812345", true},
        {"0341234567", false},  {"0311234567", true}, {"0101234567890", false}};
    for (const auto& [candidate, ok] : cases) EXPECT_EQ(p.validate(QString::fromLatin1(candidate)), ok) << candidate;
}

TEST(PiiEmailProcessor, PlainAddressesExceptOnProtocolHeaderLines) {
    const PiiEmailProcessor p;
    EXPECT_EQ(values(p.detectFormatted(QStringLiteral("메일은 kim.t@school.example 입니다"))),
              QStringList{"kim.t@school.example"});
    EXPECT_TRUE(p.detectFormatted(QStringLiteral("hdr\nMessage-ID: <a1@mail.example>")).isEmpty());
    EXPECT_EQ(values(p.detectFormatted(QStringLiteral("x\nMessage-ID: <a1@mail.example>\nfrom b2@mail.example"))),
              QStringList{"b2@mail.example"});
    EXPECT_EQ(values(p.detectFormatted(QStringLiteral("a1@mail.example is first"))), QStringList{"a1@mail.example"});
    EXPECT_TRUE(PiiEmailProcessor::isInRfcContext(QStringLiteral("UID:x a@b.cd"), 6));
    EXPECT_FALSE(PiiEmailProcessor::isInRfcContext(QStringLiteral("UID:a@b.cd"), 0));
    const std::pair<const char*, bool> validity[] = {
        {"a@b.cd", true}, {"a@b.c", false}, {"@b.cd", false}, {"a@bcd", false}, {"a@b@c.de", false}};
    for (const auto& [v, ok] : validity) EXPECT_EQ(PiiEmailProcessor::validate(QString::fromLatin1(v)), ok) << v;
}

TEST(PiiEmailProcessor, SpelledOutAddressesCoverTheWholeWrittenForm) {
    const PiiEmailProcessor p;
    struct Case {
        const char* text;
        const char* found;  // nullptr: none
    };
    const Case cases[] = {
        {"주소는 kimteacher 골뱅이 school 닷 kr 이에요", "kimteacher 골뱅이 school 닷 kr"},
        {"write to kim(at)school(dot)kr today", "kim(at)school(dot)kr"},
        {"write to kim @ school.kr today", "kim @ school.kr"},
        {"write to kim(AT)school(DOT)kr today", nullptr},
    };
    for (const Case& c : cases) {
        const auto found = values(p.detectFormatted(QString::fromUtf8(c.text)));
        EXPECT_EQ(found, c.found ? QStringList{QString::fromUtf8(c.found)} : QStringList()) << c.text;
    }
    // The plain finding once; the spelled-out match over it is dropped.
    EXPECT_EQ(values(p.detectFormatted(QStringLiteral("mail kim@school.kr @ x.com"))),
              QStringList{"kim@school.kr"});
}

}  // namespace pii_phone_email_test
