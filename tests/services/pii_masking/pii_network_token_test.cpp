// Network and device identifiers, GPS coordinates and API tokens.
#include <gtest/gtest.h>

#include "services/pii_masking/pii_detector.h"
#include "services/pii_masking/processors/pii_api_token_processor.h"
#include "services/pii_masking/processors/pii_network_processors.h"

namespace pii_network_token_test {

QStringList values(const QList<PiiMatch>& list) {
    QStringList out;
    for (const PiiMatch& m : list) out << m.value;
    return out;
}

struct Case {
    const char* text;
    QStringList found;
};

template <class P>
void expectTable(const P& p, std::initializer_list<Case> cases) {
    for (const Case& c : cases) EXPECT_EQ(values(p.detectFormatted(QString::fromUtf8(c.text))), c.found) << c.text;
}

TEST(PiiIpProcessor, PlausibleAddressesOnly) {
    const PiiIpProcessor p;
    expectTable(p, {
                       {"서버 192.168.0.1 접속", {"192.168.0.1"}},
                       {"0.1.2.3", {}},
                       {"127.0.0.1", {}},
                       {"224.0.0.1", {}},
                       {"10.01.1.1", {}},
                       {"256.1.1.1", {}},
                       {"1.2.3.4.5", {}},
                       {"at 12:30:45 today", {}},
                       {"loopback ::1 ok", {"::1"}},
                       {"nothing :: here", {}},
                       {"v6 2001:db8:0:0:0:0:2:1 end", {"2001:db8:0:0:0:0:2:1"}},
                       {"v6 2001:db8::2:1 end", {"2001:db8::2:1"}},
                       {"bad 2001::db8::1", {}},
                   });
}

TEST(PiiMacProcessor, ColonHyphenAndDottedFormsButNotOneRepeatedDigit) {
    const PiiMacProcessor p;
    expectTable(p, {
                       {"mac 00:1A:2B:3C:4D:5E", {"00:1A:2B:3C:4D:5E"}},
                       {"mac 00-1A:2B-3C:4D-5E", {"00-1A:2B-3C:4D-5E"}},
                       {"mac 001a.2b3c.4d5e", {"001a.2b3c.4d5e"}},
                       {"00:00:00:00:00:00", {}},
                       {"FF-FF-FF-FF-FF-FF", {}},
                       {"eui 00:1A:2B:3C:4D:5E:6F:70", {"00:1A:2B:3C:4D:5E:6F:70"}},
                       {"x00:1A:2B:3C:4D:5E", {}},
                   });
    // As eight groups it is also an IPv6 candidate; the detector keeps the hardware address.
    const auto found = PiiDetector::instance().detect(QStringLiteral("eui 00:1A:2B:3C:4D:5E:6F:70"));
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found[0].category, QStringLiteral("MAC_ADDR"));
}

TEST(PiiImeiProcessor, FifteenLuhnDigitsBareOrInGroups) {
    const PiiImeiProcessor p;
    expectTable(p, {
                       {"IMEI 490154203237518", {"490154203237518"}},
                       {"IMEI 49 015420 323751 8", {"49 015420 323751 8"}},
                       {"IMEI 49-015420-323751-8", {"49-015420-323751-8"}},
                       {"IMEI 49--015420-323751-8", {}},
                       {"IMEI 490154203237519", {}},
                       {"000000000000000", {}},
                   });
    EXPECT_EQ(values(p.detectUnformatted(QStringLiteral("490154203237518"), {})), QStringList{"490154203237518"});
    EXPECT_EQ(p.detectUnformatted(QStringLiteral("490154203237518"), {})[0].detectedStage, 2);
}

TEST(PiiGpsProcessor, CoordinatesNeedAKeywordFourDecimalsAndRange) {
    const PiiGpsProcessor p;
    expectTable(p, {
                       {"GPS: 12.3456, 65.4321", {"12.3456, 65.4321"}},
                       {"gps 12.3456,65.4321", {"12.3456,65.4321"}},
                       {"위치 12.345, 65.4321", {}},
                       {"좌표 91.0000, 10.0000", {}},
                       {"좌표 -90.0000/180.0000", {"-90.0000/180.0000"}},
                       {"위도 12.3456 경도 65.4321", {"12.3456 경도 65.4321"}},
                       {"?lat=12.3456&lon=65.4321", {"12.3456&lon=65.4321"}},
                       {"37.5665, 126.9780", {}},
                   });
    const auto at = p.detectFormatted(QStringLiteral("GPS: 12.3456, 65.4321"));
    ASSERT_EQ(at.size(), 1);
    EXPECT_EQ(at[0].start, 5);
}

TEST(PiiApiTokenProcessor, PublishedFormsWithBoundariesAndEarlierPatternsWinning) {
    const PiiApiTokenProcessor p;
    const QString gh36 = QStringLiteral("ghp_") + QString(36, QLatin1Char('a'));
    const QString gh35 = QStringLiteral("ghp_") + QString(35, QLatin1Char('a'));
    const QString gh37 = QStringLiteral("ghp_") + QString(37, QLatin1Char('a'));
    const QString secret = QStringLiteral("wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY");
    EXPECT_EQ(values(p.detectFormatted(QStringLiteral("토큰 ") + gh36)), QStringList{gh36});
    EXPECT_EQ(values(p.detectFormatted(QStringLiteral("token=\"") + gh36 + QLatin1Char('"'))), QStringList{gh36});
    EXPECT_TRUE(p.detectFormatted(QStringLiteral("x") + gh36).isEmpty());
    EXPECT_TRUE(p.detectFormatted(gh35).isEmpty());
    EXPECT_TRUE(p.detectFormatted(gh37).isEmpty());
    EXPECT_EQ(values(p.detectFormatted(QStringLiteral("key AKIAIOSFODNN7EXAMPLE"))), QStringList{"AKIAIOSFODNN7EXAMPLE"});
    EXPECT_TRUE(p.detectFormatted(QStringLiteral("key AKIAIOSFODNn7EXAMPLE")).isEmpty());
    for (const QString& label : {QStringLiteral("aws_secret_access_key = "), QStringLiteral("AWS-Secret-Key: "),
                                 QStringLiteral("secret access key \"")}) {
        const QString text = label + secret;
        const auto found = p.detectFormatted(text);
        ASSERT_EQ(found.size(), 1) << label.toStdString();
        EXPECT_EQ(found[0].value, secret);
        EXPECT_EQ(found[0].start, label.size());
    }
    EXPECT_TRUE(p.detectFormatted(QStringLiteral("aws_secret_access_key=") + secret + QLatin1Char('A')).isEmpty());

    const QString pem = QStringLiteral("-----BEGIN RSA PRIVATE KEY-----\nMIIEow\nAAAA\n-----END RSA PRIVATE KEY-----");
    const QString pem2 = QStringLiteral("-----BEGIN PRIVATE KEY-----\nBBBB\n-----END PRIVATE KEY-----");
    EXPECT_EQ(values(p.detectFormatted(QStringLiteral("키:\n") + pem + QStringLiteral("\n그리고\n") + pem2)),
              (QStringList{pem, pem2}));
    const QString jwt = QStringLiteral("eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxMjM0NTY3ODkwIn0.dozjgNryP4J3jVmNHl0w5N_XgL0n3I9PlFUP0THsR8U");
    EXPECT_EQ(values(p.detectFormatted(QStringLiteral("Bearer ") + jwt)), QStringList{jwt});
    // A Slack-form run inside a model-service key stays part of the earlier pattern's finding.
    const QString modelKey = QStringLiteral("sk-proj-") + QString(24, QLatin1Char('b')) + QStringLiteral("-xoxb-1234567890");
    EXPECT_EQ(values(p.detectFormatted(modelKey)), QStringList{modelKey});
}

}  // namespace pii_network_token_test
