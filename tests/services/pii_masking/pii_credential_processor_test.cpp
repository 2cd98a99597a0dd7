// Credential scoring rules and the keyword and standalone passes, and how the
// detector turns the scores into a message score.
#include <gtest/gtest.h>

#include "services/pii_masking/pii_detector.h"
#include "services/pii_masking/processors/pii_credential_processor.h"

namespace pii_credential_processor_test {

using P = PiiCredentialProcessor;

int password(const char* v) {
    QStringList s;
    return P::scorePasswordValue(QString::fromUtf8(v), s);
}
int id(const char* v) {
    QStringList s;
    return P::scoreIdValue(QString::fromUtf8(v), s);
}
int penalty(const char* v) {
    QStringList s;
    return P::scorePenalty(QString::fromUtf8(v), s);
}

TEST(PiiCredentialScoring, ValueScorersAndPenalties) {
    EXPECT_EQ(password("Abcdef1!"), 60);
    EXPECT_EQ(password("Abcde1!."), 70);
    EXPECT_EQ(password("Abcde1!#"), 70);
    EXPECT_EQ(password("Abcdef1."), 30);
    EXPECT_EQ(password("abcdef.-"), 10);  // two weak specials: no +10 for two specials
    EXPECT_EQ(id(std::string(25, 'a').c_str()), 10);
    EXPECT_EQ(id(std::string(31, 'a').c_str()), 0);
    EXPECT_EQ(id("abcd1234"), 15);
    EXPECT_EQ(id("kim_01@mail.example"), 20);  // underscore, length, e-mail form; specials stop the others
    QStringList reasons;
    EXPECT_EQ(P::scoreIdValue(QStringLiteral("김철수abc"), reasons), -50);
    EXPECT_EQ(reasons, QStringList{QStringLiteral("비영문 문자 포함 -50")});

    EXPECT_EQ(penalty("ab"), -40);
    EXPECT_EQ(penalty("abc"), -20);
    EXPECT_EQ(penalty("timeout=5s"), -100);  // code identifier and time unit
    EXPECT_EQ(penalty("비밀번호"), -30);
    EXPECT_EQ(penalty("None"), -30);
    EXPECT_EQ(penalty("12345678"), -10);
    EXPECT_EQ(penalty("run(x)"), -50);
    EXPECT_EQ(penalty("12:30:45Z"), -50);
    EXPECT_EQ(penalty("\"a\":\"b\""), -50);
    EXPECT_EQ(penalty("Abcdef1!"), 0);
}

TEST(PiiCredentialScoring, ContextSignalsAndNoise) {
    const CredentialScore kw{QStringLiteral("ID"), QStringLiteral("kim01"), 40, {}, 0, 5};
    const CredentialScore pw{QStringLiteral("PASSWORD"), QStringLiteral("Abcd1234!"), 60,
                             {QStringLiteral("인접 줄 스캔 (키워드 없음)")}, 10, 19};
    QList<CredentialScore> scores{kw, pw};
    P::applyContextSignals(QStringLiteral("Login https://school.example id kim01 / Abcd1234!"), scores);
    EXPECT_EQ(scores[0].score, 40 + 55);
    EXPECT_EQ(scores[1].score, 60 + 27);
    EXPECT_EQ(scores[1].reasons.mid(1), (QStringList{QStringLiteral("id+pw 쌍 +10"), QStringLiteral("URL 동반 +7"),
                                                      QStringLiteral("맥락 \"login\" +10")}));

    QList<CredentialScore> korean{kw};
    P::applyContextSignals(QStringLiteral("재로그인해 주세요"), korean);
    EXPECT_EQ(korean[0].score, 60);
    QList<CredentialScore> glued{kw};
    P::applyContextSignals(QStringLiteral("logins are slow"), glued);
    EXPECT_EQ(glued[0].score, 40);

    for (const char* noise : {"", "release/1.0", "a/b/c", "v1.2.3+45", "1.2", "APK: x", "ab\x01" "cd"}) {
        EXPECT_TRUE(P::isCredentialNoise(QString::fromUtf8(noise))) << noise;
    }
    EXPECT_FALSE(P::isCredentialNoise(QStringLiteral("ab/cd")));
    EXPECT_FALSE(P::isCredentialNoise(QStringLiteral("Abcd1234!")));
}

struct Found {
    const char* type;
    const char* value;
    int score;
};

QList<CredentialScore> scored(const QString& text) { return P().scoreCredentials(text); }

TEST(PiiCredentialPasses, KeywordValues) {
    struct Case {
        const char* text;
        std::vector<Found> want;
    };
    const Case cases[] = {
        {"아이디: abcd1234", {{"ID", "abcd1234", 55}}},
        {"pw: abcd1234", {{"PASSWORD", "abcd1234", 65}}},
        // Each gains the pair bonus; the unreadable-token pass scores the password too.
        {"아이디: abcd1234 pw: qwer5678", {{"ID", "abcd1234", 75}, {"PASSWORD", "qwer5678", 85}, {"PASSWORD", "qwer5678", 105}}},
        // The unreadable-token pass scores the same value again (an identical span does not stop it).
        {"Password: \"Abcdef1!\"", {{"PASSWORD", "Abcdef1!", 40 + 10 + 60}, {"PASSWORD", "Abcdef1!", 55 + 30}}},
        {"비밀번호는 abcd1234", {}},
        {"비밀번호는: abcd1234", {{"PASSWORD", "abcd1234", 40 + 5 + 10 + 15}}},
        {"링크 https://school.example/?pw=abcd1234", {}},
        {"pw: ab1!c", {}},
        {"아이디: abc", {}},
        {"아이디: none", {}},
        {"nickname: abcd1234", {{"ID", "abcd1234", 50}}},
    };
    for (const Case& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        QStringList got;
        for (const CredentialScore& s : scored(text)) {
            got << QStringLiteral("%1|%2|%3").arg(s.type, s.value).arg(s.score);
            EXPECT_EQ(text.mid(s.start, s.end - s.start), s.value) << c.text;
        }
        QStringList want;
        for (const Found& f : c.want) want << QStringLiteral("%1|%2|%3").arg(QString::fromLatin1(f.type), QString::fromUtf8(f.value)).arg(f.score);
        EXPECT_EQ(got, want) << c.text;
    }
    // "user_id" holds "id" too; one score stays for the value, the earlier "id" on the tie.
    const auto both = scored(QStringLiteral("user_id: kim_01"));
    ASSERT_EQ(both.size(), 1);
    EXPECT_EQ(both[0].reasons.first(), QStringLiteral("키워드 \"id\" +30"));
    // A value more than 100 characters after its keyword is not read.
    EXPECT_TRUE(scored(QStringLiteral("pw:") + QString(101, QLatin1Char(' ')) + QStringLiteral("abcd1234")).isEmpty());
    // "passwords" and "pwd" are no keywords.
    for (const CredentialScore& s : scored(QStringLiteral("passwords abcd1234 pwd: qwer5678"))) {
        EXPECT_FALSE(s.reasons.first().startsWith(QStringLiteral("키워드"))) << s.toString().toStdString();
    }
}

TEST(PiiCredentialPasses, StandaloneValues) {
    {
        // Readable enough for the unreadable-token pass ("H" without a password word).
        const auto s = scored(QStringLiteral("kim01 / Summer2024!"));
        ASSERT_EQ(s.size(), 2);
        EXPECT_EQ(s[0].type, QStringLiteral("PASSWORD"));
        EXPECT_EQ(s[0].value, QStringLiteral("Summer2024!"));
        EXPECT_EQ(s[0].score, 40 + 60 + 10);  // cut-off, value, pair bonus for a standalone
        EXPECT_EQ(s[1].type, QStringLiteral("ID"));
        EXPECT_EQ(s[1].value, QStringLiteral("kim01"));
        EXPECT_EQ(s[1].score, 60 + 20);
    }
    {
        // The word before is too short to be a pair ID.
        const auto s = scored(QStringLiteral("ab: Qwer1234!"));
        ASSERT_EQ(s.size(), 1);
        EXPECT_EQ(s[0].type, QStringLiteral("PASSWORD"));
    }
    EXPECT_TRUE(scored(QStringLiteral("hash: a1b2c3d4e5f6a7b8c9d0")).isEmpty());
    EXPECT_TRUE(scored(QStringLiteral("ver: v1.2.3")).isEmpty());
    EXPECT_TRUE(scored(QStringLiteral("비밀번호: 가나다라마바")).isEmpty());
}

TEST(PiiCredentialPasses, DetectorScoresFromTheCredentialScores) {
    auto& detector = PiiDetector::instance();
    ASSERT_TRUE(detector.hasCredentialProcessor());
    const PiiDetection only = detector.detectWithScore(QStringLiteral("아이디: abcd1234"));
    ASSERT_EQ(only.matches.size(), 1);
    EXPECT_EQ(only.matches[0].category, QStringLiteral("CREDENTIAL"));
    EXPECT_EQ(only.score, 55);
    EXPECT_EQ(detector.lastCredentialScores().size(), 1);
    // Below the threshold: kept in the scores, no finding.
    const PiiDetection weak = detector.detectWithScore(QStringLiteral("nickname/abcd1234"));
    EXPECT_TRUE(weak.matches.isEmpty());
    EXPECT_EQ(weak.score, 45);
    // Another category makes it 100; raised scores stay within 100.
    EXPECT_EQ(detector.detectWithScore(QStringLiteral("pw: abcd1234 전화 010-2345-6789")).score, 100);
    EXPECT_EQ(detector.detectWithScore(QStringLiteral("login id: kim01 pw: Abcdef1!# https://school.example")).score, 100);
    // A text that is not examined never takes the scores of the one before it.
    detector.detectWithScore(QStringLiteral("아이디: abcd1234"));
    EXPECT_EQ(detector.detectWithScore(QString(5001, QLatin1Char('a'))).score, 0);
    detector.detectWithScore(QStringLiteral("아이디: abcd1234"));
    EXPECT_EQ(detector.detectWithScore(QString(30, QChar(0x0001))).score, 0);
}

}  // namespace pii_credential_processor_test
