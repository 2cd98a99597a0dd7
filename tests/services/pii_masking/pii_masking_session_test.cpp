// Masking sessions over the real detector: numbering, reuse, restore, long
// texts in slices, overlapping findings, dispose.
#include <gtest/gtest.h>

#include "services/pii_masking/pii_detector.h"
#include "services/pii_masking/pii_masking_session.h"

namespace pii_masking_session_test {

// Fixed findings, for the stage and overlap rules that need other categories.
class FixedFindings : public PiiDetector {
public:
    explicit FixedFindings(QList<PiiMatch> m)
        : PiiDetector(std::vector<std::unique_ptr<PiiSubProcessor>>{}), _m(std::move(m)) {}
    QList<PiiMatch> detect(const QString&) const override { return _m; }

private:
    QList<PiiMatch> _m;
};

TEST(PiiMaskingSession, TokensAreNumberedFromTheEndAndReusedWithinTheSession) {
    auto session = PiiMaskingService::createSession();
    const auto first = session->mask(QStringLiteral("엄마 010-1111-2222, 아빠 010-3333-4444"));
    EXPECT_EQ(first.text, QStringLiteral("엄마 [PHONE_2], 아빠 [PHONE_1]"));
    const auto second = session->mask(QStringLiteral("아빠 010-3333-4444 또는 010-5555-6666, kim@school.kr"));
    EXPECT_EQ(second.text, QStringLiteral("아빠 [PHONE_1] 또는 [PHONE_3], [EMAIL_1]"));
    EXPECT_EQ(second.tokenMap.size(), 4);
    EXPECT_EQ(session->categoryOf(QStringLiteral("[EMAIL_1]")), QStringLiteral("EMAIL"));
    EXPECT_EQ(session->restore(second.text), QStringLiteral("아빠 010-3333-4444 또는 010-5555-6666, kim@school.kr"));
    const auto plain = session->mask(QStringLiteral("내일 봐요"));
    EXPECT_EQ(plain.text, QStringLiteral("내일 봐요"));
    EXPECT_EQ(plain.tokenMap, session->maskMap());
    EXPECT_TRUE(PiiMaskingService::createSession()->mask(QStringLiteral("내일 봐요")).tokenMap.isEmpty());
}

TEST(PiiMaskingSession, RestoreReplacesLongerTokensFirstAndLeavesAlteredOnesAlone) {
    auto session = PiiMaskingService::createSession();
    QString text;
    for (int i = 0; i < 12; ++i) text += QStringLiteral("010-1234-%1\n").arg(1000 + i);
    const auto masked = session->mask(text);
    EXPECT_TRUE(masked.text.contains(QStringLiteral("[PHONE_12]")));
    EXPECT_EQ(session->restore(masked.text), text);
    const QString firstValue = session->restore(QStringLiteral("[PHONE_1]"));
    EXPECT_EQ(session->restore(QStringLiteral("[PHONE_1] [PHONE_99] PHONE_1")), firstValue + QStringLiteral(" [PHONE_99] PHONE_1"));
}

TEST(PiiMaskingSession, ReferencesCountApartKnownValuesKeepTheirTokenAndOverlapsGoOutAsTheirUnion) {
    const QString text = QStringLiteral("A 900101-1234567 B 9001011234567 C 12345 D 123456789 E 12345");
    auto at = [&](const char* cat, qsizetype s, qsizetype e, int stage) {
        return PiiMatch{QString::fromLatin1(cat), text.mid(s, e - s), s, e, stage};
    };
    FixedFindings detector({at("RRN", 2, 16, 1), at("RRN", 19, 32, 3), at("ACCOUNT", 35, 40, 1),
                            at("ACCOUNT", 43, 49, 1), at("PHONE", 46, 52, 1), at("PHONE", 55, 60, 1)});
    PiiMaskingSession session(detector);
    const auto masked = session.mask(text);
    // Replaced from the end: the last "12345" is a phone first, so the account
    // finding of the same value takes that token; the two overlapping findings
    // at D go out whole under one token.
    EXPECT_EQ(masked.text, QStringLiteral("A [RRN_1] B [REF_RRN_1] C [PHONE_1] D [ACCOUNT_1] E [PHONE_1]"));
    EXPECT_EQ(session.categoryOf(QStringLiteral("[ACCOUNT_1]")), QStringLiteral("ACCOUNT"));
    EXPECT_EQ(session.restore(masked.text), text);
}

TEST(PiiMaskingSession, DisposeEmptiesTheTablesAndLaterUseFails) {
    auto session = PiiMaskingService::createSession();
    session->mask(QStringLiteral("010-1234-5678"));
    session->dispose();
    EXPECT_TRUE(session->maskMap().isEmpty());
    EXPECT_THROW(session->mask(QStringLiteral("x")), PiiSessionDisposed);
    EXPECT_THROW(session->restore(QStringLiteral("x")), PiiSessionDisposed);
    session->dispose();
    try {
        session->mask(QStringLiteral("x"));
    } catch (const PiiSessionDisposed& e) {
        EXPECT_STREQ(e.what(), "PiiMaskingSession has been disposed");
    }
}

TEST(PiiMaskingSession, LongTextsAreMaskedInSlicesCutAtLineBreaksOrSpaces) {
    // Slices end after a line feed when there is one, else after white space, else at the limit.
    const QString lines = QString(8, QLatin1Char('a')) + QLatin1Char('\n') + QString(4, QLatin1Char('b')) +
                          QLatin1Char(' ') + QString(6, QLatin1Char('c'));
    EXPECT_EQ(PiiMaskingSession::sliceEnds(lines, 10), (QList<qsizetype>{9, 14, 20}));
    EXPECT_EQ(PiiMaskingSession::sliceEnds(QString(25, QLatin1Char('x')), 10), (QList<qsizetype>{10, 20, 25}));
    EXPECT_EQ(PiiMaskingSession::sliceEnds(QStringLiteral("short"), 10), QList<qsizetype>{5});

    // 12,000 units with a number near the start, in the middle and at the end: none goes out.
    QString text;
    const QString filler = QStringLiteral("오늘 수업 자료를 확인해 주세요 감사합니다\n");
    text += QStringLiteral("010-1111-2222\n");
    while (text.size() < 6000) text += filler;
    text += QStringLiteral("kim@school.kr\n");
    while (text.size() < 12000) text += filler;
    text += QStringLiteral("010-3333-4444");
    auto session = PiiMaskingService::createSession();
    const auto masked = session->mask(text);
    EXPECT_FALSE(masked.text.contains(QStringLiteral("010-")));
    EXPECT_FALSE(masked.text.contains(QStringLiteral("kim@")));
    EXPECT_EQ(masked.tokenMap.size(), 3);
    EXPECT_EQ(session->restore(masked.text), text);
}

}  // namespace pii_masking_session_test
