// Token grades, line tokens and ID-password pairs, and the unreadable-token
// credential pass built on them.
#include <gtest/gtest.h>

#include "services/pii_masking/pii_line_tokens.h"
#include "services/pii_masking/pii_token_shape.h"
#include "services/pii_masking/pii_unreadable_credentials.h"
#include "services/pii_masking/processors/pii_credential_processor.h"

namespace pii_token_shape_test {

using namespace pii_token_shape;
using pii_line_tokens::KeywordList;

// Random-looking: every atom is one character, none explained but the first letter.
const QString kStrong = QStringLiteral("xK9#mQ2$vL7@pR4!");
// Two classes, over half unexplained, too short for "S".
const QString kMedium = QStringLiteral("qzxv8wkt");

TEST(PiiTokenShape, ExclusionsAndGrades) {
    struct Case {
        QString text;
        const char* exclusion;
    };
    const Case cases[] = {
        {QStringLiteral("abcdefg"), "short"},
        {QString(129, QLatin1Char('a')), "long"},
        {QStringLiteral("........"), "no-letter"},
        {QStringLiteral("https://x.example"), "url"},
        {QStringLiteral("school.example.com/a"), "url"},
        {QStringLiteral("kim@school.example"), "email"},
        {QStringLiteral("deadbeef00"), "hex"},
        {QStringLiteral("2024-01-01T10:00:00Z"), "datetime"},
        {QStringLiteral("v1.2.3-beta"), "version"},
        {QStringLiteral("README.md"), "filename"},
        {QStringLiteral("build.log:120"), "filename"},
        {QStringLiteral("src/app/main"), "path"},
        {QStringLiteral("a-b-c-d-e-f-"), "punct-pattern"},
        {QStringLiteral("foo(bar)"), "code"},
        {QStringLiteral("1(ab-cd)2"), "code"},
        {QStringLiteral("${HOME}/x"), "template"},
        {kStrong, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(exclusion(c.text), QString::fromLatin1(c.exclusion)) << c.text.toStdString();

    EXPECT_EQ(classifyToken(QStringLiteral("abcdefg")), (TokenShape{7, 0, 0.0, QString()}));
    EXPECT_EQ(classifyToken(QStringLiteral("getUserNameById")), (TokenShape{15, 2, 0.0, QString()}));
    EXPECT_EQ(classifyToken(QStringLiteral("tokenRefreshHandler")).noise, 0.0);
    EXPECT_EQ(classifyToken(QStringLiteral("HelloWorld2024")).grade, QStringLiteral("H"));
    EXPECT_EQ(classifyToken(kStrong).grade, QStringLiteral("S"));
    EXPECT_EQ(classifyToken(kMedium).grade, QStringLiteral("M"));
    // A lone digit inside a part is noise; a two-digit number is not.
    EXPECT_EQ(explain(QStringLiteral("getab1cd")).first - explain(QStringLiteral("getab12cd")).first, 1);
    EXPECT_EQ(explain(QStringLiteral("xRay")), std::make_pair(0, 4));
}

TEST(PiiTokenShape, Helpers) {
    EXPECT_EQ(seqChars(QStringLiteral("aaaa")), 4);
    EXPECT_EQ(seqChars(QStringLiteral("abcd")), 4);
    EXPECT_EQ(seqChars(QStringLiteral("aabbcc")), 6);
    EXPECT_EQ(seqChars(QStringLiteral("dcba")), 0);
    EXPECT_EQ(seqChars(QStringLiteral("abc")), 0);
    EXPECT_EQ(bigramLogp(QStringLiteral("Abc")), -99.0);
    EXPECT_EQ(bigramLogp(QStringLiteral("ab1")), -99.0);
    EXPECT_GT(bigramLogp(QStringLiteral("station")), bigramLogp(QStringLiteral("xqzvkj")));
    EXPECT_FALSE(pieceOk(QStringLiteral("xqz")));
    EXPECT_TRUE(pieceOk(QStringLiteral("json")));
    EXPECT_TRUE(balancedBrackets(QStringLiteral("a(b[c]d)")));
    EXPECT_FALSE(balancedBrackets(QStringLiteral("a(b]")));
    EXPECT_FALSE(balancedBrackets(QStringLiteral("abc")));
    const QSet<QString>& stop = pii_credential::stopwords();
    EXPECT_EQ(idLikeness(QStringLiteral("kim@school.example"), stop), 100);
    EXPECT_EQ(idLikeness(QStringLiteral("12345678"), stop), 55);
    EXPECT_EQ(idLikeness(QStringLiteral("team.lead"), stop), 80);
    EXPECT_EQ(idLikeness(QStringLiteral("TeamLead"), stop), 50);
    EXPECT_EQ(idLikeness(QStringLiteral("teamlead"), stop), 60);
    EXPECT_EQ(idLikeness(QStringLiteral("hello"), stop), 0);
    EXPECT_EQ(idLikeness(QStringLiteral("master"), stop), 0);
    EXPECT_EQ(idLikeness(QStringLiteral("deadbeef"), stop), 0);
    EXPECT_EQ(idLikeness(QString(65, QLatin1Char('a')), stop), 0);
    EXPECT_EQ(pyFixed(2, 0.125), QStringLiteral("0.12"));
    EXPECT_EQ(pyFixed(2, 0.375), QStringLiteral("0.38"));
    EXPECT_EQ(pyFixed(2, -0.001), QStringLiteral("0.00"));
    EXPECT_EQ(pyFixed(2, -1.5), QStringLiteral("-1.50"));
    EXPECT_EQ(round3(2.0 / 3.0), 0.667);
}

TEST(PiiTokenShape, CacheEmptiesWholeAtItsLimit) {
    for (int i = 0; classifyCacheSize() < kClassifyCacheLimit; ++i) classifyToken(QStringLiteral("token%1").arg(i));
    classifyToken(QStringLiteral("one more new token"));
    EXPECT_EQ(classifyCacheSize(), 1);
}

TEST(PiiLineTokens, TokensKeywordsAndLabels) {
    const auto toks = pii_line_tokens::lineTokens(QStringLiteral("  **pw**: 비밀번호:abc"));
    ASSERT_EQ(toks.size(), 2);
    EXPECT_EQ(toks[0].core, QStringLiteral("pw"));
    EXPECT_EQ(toks[0].start, 4);
    EXPECT_EQ(toks[0].end, 6);
    EXPECT_FALSE(toks[1].ascii);
    EXPECT_EQ(toks[1].core, QStringLiteral("비밀번호:abc"));
    EXPECT_EQ(pii_line_tokens::stripToken(QStringLiteral("*(...)*")).second - pii_line_tokens::stripToken(QStringLiteral("*(...)*")).first, 0);
    EXPECT_EQ(pii_line_tokens::stripToken(QStringLiteral("'abc'.")), std::make_pair(qsizetype(1), qsizetype(4)));

    struct Kw {
        const char* text;
        KeywordList list;
        bool hit;
    };
    const Kw kws[] = {
        {"비밀번호는:", KeywordList::Password, true},  {"비밀번호를재설정해", KeywordList::Password, false},
        {"암호화", KeywordList::Password, false},      {"Password:", KeywordList::Password, true},
        {"passwords", KeywordList::Password, false},   {"user_id", KeywordList::Account, false},
        {"user_id", KeywordList::AccountStrong, true}, {"id", KeywordList::Account, true},
        {"id", KeywordList::AccountStrong, false},
    };
    for (const Kw& k : kws) EXPECT_EQ(pii_line_tokens::kwHit(QString::fromUtf8(k.text), k.list), k.hit) << k.text;

    for (const char* label : {"1.", "(12)", "3)", "-"}) {
        EXPECT_TRUE(pii_line_tokens::isLabel(pii_line_tokens::lineTokens(QString::fromLatin1(label))[0])) << label;
    }
    EXPECT_FALSE(pii_line_tokens::isLabel(pii_line_tokens::lineTokens(QStringLiteral("1.2"))[0]));
}

QList<pii_line_tokens::Pair> pairsOf(const QStringList& lines, int index) {
    QHash<int, QList<pii_line_tokens::Tok>> toks;
    QHash<int, QList<pii_line_tokens::Tok>> content;
    for (int i = 0; i < lines.size(); ++i) {
        toks[i] = pii_line_tokens::lineTokens(lines[i]);
        for (const auto& t : toks[i]) {
            if (!pii_line_tokens::isLabel(t)) content[i].append(t);
        }
    }
    return pii_line_tokens::findPairsLine(
        index, lines, [&](int i) -> const QList<pii_line_tokens::Tok>& { return toks[i]; },
        [&](int i) -> const QList<pii_line_tokens::Tok>& { return content[i]; }, pii_credential::stopwords());
}

TEST(PiiLineTokens, Pairs) {
    struct Case {
        QStringList lines;
        int index;
        const char* kind;  // nullptr: no pair
        const char* id;
        bool tabular;
    };
    const Case cases[] = {
        {{QStringLiteral("admin   ") + kStrong}, 0, "row", "admin", true},
        {{QStringLiteral("admin / ") + kStrong}, 0, "sep", "admin", false},
        {{QStringLiteral("id: ") + kStrong}, 0, "sep", "id", false},
        {{QStringLiteral("user1: ") + kStrong}, 0, nullptr, nullptr, false},
        {{QStringLiteral("kimteacher/") + kMedium}, 0, "inner-sep", "kimteacher", false},
        {{QStringLiteral("kim.teacher01"), kMedium}, 1, "two-line", "kim.teacher01", false},
        {{kStrong, kMedium}, 1, nullptr, nullptr, false},
        {{QStringLiteral("login kim01 / ") + kMedium}, 0, "inline-sep", "kim01", false},
        {{QStringLiteral("| kim01 / ") + kMedium + QStringLiteral(" | x |")}, 0, nullptr, nullptr, false},
        {{QStringLiteral("admin ") + kStrong + QStringLiteral(" };")}, 0, nullptr, nullptr, false},
    };
    for (const Case& c : cases) {
        const auto pairs = pairsOf(c.lines, c.index);
        if (!c.kind) {
            EXPECT_TRUE(pairs.isEmpty()) << c.lines.join(QLatin1Char('\n')).toStdString();
            continue;
        }
        ASSERT_EQ(pairs.size(), 1) << c.lines.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(pairs[0].kind, QString::fromLatin1(c.kind));
        EXPECT_EQ(pairs[0].idTok.core, QString::fromLatin1(c.id));
        EXPECT_EQ(pairs[0].tabular, c.tabular);
    }
}

QStringList hitForms(const QString& text, const QList<std::pair<qsizetype, qsizetype>>& claimed = {}) {
    QStringList out;
    for (const UnreadableHit& h : detectUnreadableCredentials(text, claimed)) {
        EXPECT_EQ(text.mid(h.start, h.end - h.start), h.value);
        out << QStringLiteral("%1|%2|%3").arg(h.type, h.value).arg(h.score);
    }
    return out;
}

TEST(PiiUnreadableCredentials, HitsAndScores) {
    EXPECT_TRUE(hitForms(QStringLiteral("비밀번호 알려주세요 pw 1234")).isEmpty());  // no 8-character run

    const QString url = QStringLiteral("접속 https://admin:S3cr3t!x@host.example/path");
    EXPECT_EQ(hitForms(url), (QStringList{"PASSWORD|S3cr3t!x|80", "ID|admin|80"}));
    const qsizetype pw = url.indexOf(QStringLiteral("S3cr3t"));
    EXPECT_EQ(hitForms(url, {{pw, pw + 8}}), (QStringList{"PASSWORD|S3cr3t!x|80", "ID|admin|80"}));
    EXPECT_EQ(hitForms(url, {{pw - 1, pw + 3}}), QStringList{"ID|admin|80"});
    EXPECT_TRUE(hitForms(QStringLiteral("https://host.example/path")).isEmpty());

    const auto alone = detectUnreadableCredentials(kStrong, {});
    ASSERT_EQ(alone.size(), 1);
    EXPECT_EQ(alone[0].score, 70);
    EXPECT_EQ(alone[0].reasons.size(), 1);
    EXPECT_TRUE(hitForms(kMedium).isEmpty());
    EXPECT_EQ(hitForms(QStringLiteral("비밀번호: ") + kMedium), QStringList{"PASSWORD|" + kMedium + "|85"});
    EXPECT_EQ(hitForms(QStringLiteral("pw is Summer2024!")), QStringList{"PASSWORD|Summer2024!|85"});

    const auto row = detectUnreadableCredentials(QStringLiteral("admin   ") + kStrong, {});
    ASSERT_EQ(row.size(), 2);
    EXPECT_EQ(row[0].score, 100);
    EXPECT_EQ(row[0].reasons.mid(1), (QStringList{QStringLiteral("같은 줄 아이디 짝 +50"), QStringLiteral("열 간격(표 모양) +10"),
                                                   QStringLiteral("계정 관련 낱말(같은 줄 넓은 낱말·앞뒤 줄) +15")}));
    EXPECT_EQ(row[1].value, QStringLiteral("admin"));
    EXPECT_EQ(row[1].score, 60);
    const auto table = detectUnreadableCredentials(QStringLiteral("admin   ") + kStrong + QStringLiteral("\nteacher   ") +
                                                       QStringLiteral("Zq8&wN3!kT6^bY1%"), {});
    ASSERT_GE(table.size(), 1);
    EXPECT_TRUE(table[0].reasons.contains(QStringLiteral("표 반복 +15")));

    // An inline separator with a medium password adds 25 under a "+45" text.
    EXPECT_EQ(hitForms(QStringLiteral("user kim01 / ") + kMedium), (QStringList{"PASSWORD|" + kMedium + "|85", "ID|kim01|60"}));
    // The ID on the line above.
    const QString twoLine = QStringLiteral("kim.teacher01\n") + kMedium;
    EXPECT_EQ(hitForms(twoLine), (QStringList{"PASSWORD|" + kMedium + "|85", "ID|kim.teacher01|60"}));
    // A hit's span is never taken again, even where the caller held the same span.
    const QString both = QStringLiteral("아이디: abcd1234 pw: qwer5678");
    EXPECT_EQ(hitForms(both, {{5, 13}, {18, 26}}), QStringList{"PASSWORD|qwer5678|85"});
    // A glued token: the right part is the password, the left part its ID.
    EXPECT_EQ(hitForms(QStringLiteral("kim01:") + kMedium), (QStringList{"PASSWORD|" + kMedium + "|85", "ID|kim01|60"}));
}

}  // namespace pii_token_shape_test
