// The ECMAScript-to-PCRE2 rewrite: each rule against text where the two
// engines would disagree, and the engine's limit stop.
#include <gtest/gtest.h>

#include "services/pii_masking/pii_detector.h"
#include "services/pii_masking/pii_regex.h"
#include "support/log_capture.h"

namespace pii_regex_test {

using pii_regex::Flags;
using pii_regex::Pattern;

struct Conformance {
    const char* pattern;
    Flags flags;
    const char16_t* text;
    qsizetype start;  // -1: no match
    qsizetype end;
};

TEST(PiiRegex, RewrittenPatternsMatchAsTheEcmaScriptEngineDoes) {
    const Flags plain{};
    const Flags nocase{true, false};
    const Flags lines{false, true};
    const Conformance cases[] = {
        // \s and \S cover the ECMAScript white space set.
        {"a\\sb", plain, u"a\u00A0b", 0, 3},
        {"a\\sb", plain, u"a\u3000b", 0, 3},
        {"a\\sb", plain, u"a\uFEFFb", 0, 3},
        {"a[\\s,]b", plain, u"a\u3000b", 0, 3},
        {"a[^\\s]b", plain, u"a\u00A0b", -1, -1},
        {"a\\Sb", plain, u"a\u00A0b", -1, -1},
        {"a\\Sb", plain, u"axb", 0, 3},
        // $ is the very end, not before a final line feed.
        {"a$", plain, u"a\n", -1, -1},
        {"a$", plain, u"xa", 1, 2},
        {"(?=[x]|$)a", plain, u"a", -1, -1},
        // . stops at every line terminator.
        {"a.b", plain, u"a\rb", -1, -1},
        {"a.b", plain, u"a\u2028b", -1, -1},
        {"a.b", plain, u"a\u00A0b", 0, 3},
        {"a[.]b", plain, u"a.b", 0, 3},
        // \uXXXX, inside and outside classes.
        {"\\u3000", plain, u"x\u3000", 1, 2},
        {"[\\u3000a]+", plain, u"a\u3000a", 0, 3},
        // \v is the vertical tab alone (PCRE2 reads it as any vertical space).
        {"a\\vb", plain, u"a\nb", -1, -1},
        {"a\\vb", plain, u"a\u000Bb", 0, 3},
        // Case-insensitive: k and s stay off the Kelvin sign and the long s.
        {"ok", nocase, u"O\u212A", -1, -1},
        {"ok", nocase, u"OK", 0, 2},
        {"[a-z]+", nocase, u"\u212A\u017F", -1, -1},
        {"[a-z]+", nocase, u"K\u017F", 0, 1},
        {"[a-z]+", nocase, u"KS", 0, 2},
        {"x[^k]", nocase, u"x\u212A", 0, 2},
        {"x[^k]", nocase, u"xK", -1, -1},
        // Multi-line anchors stand at each of the four line terminators.
        {"^b$", lines, u"a\rb\u2028c", 2, 3},
        {"^b", plain, u"a\nb", -1, -1},
        // Look-behind and named groups pass as written.
        {"(?<!\\d)(?<n>\\d{3})(?!\\d)", plain, u"1234 567", 5, 8},
    };
    for (const Conformance& c : cases) {
        const Pattern p("test", QString::fromLatin1(c.pattern), c.flags);
        ASSERT_TRUE(p.isValid()) << c.pattern << " -> " << p.regex().pattern().toStdString();
        const QRegularExpressionMatch m = p.first(QString::fromUtf16(c.text));
        const std::string where = std::string(c.pattern) + " -> " + p.regex().pattern().toStdString();
        if (c.start < 0) {
            EXPECT_FALSE(m.hasMatch()) << where;
        } else {
            ASSERT_TRUE(m.hasMatch()) << where;
            EXPECT_EQ(m.capturedStart(0), c.start) << where;
            EXPECT_EQ(m.capturedEnd(0), c.end) << where;
        }
    }
}

TEST(PiiRegex, GlobalWalkStepsOverEmptyMatchesAndSurrogatePairs) {
    const Pattern p("test.empty", QStringLiteral("x*"));
    QList<qsizetype> starts;
    p.forEach(QString::fromUtf16(u"a\U0001F600xx"), [&](const QRegularExpressionMatch& m) { starts << m.capturedStart(0); });
    EXPECT_EQ(starts, (QList<qsizetype>{0, 1, 3, 5}));
}

TEST(PiiRegex, EveryDetectorPatternCompiles) {
    // Patterns built on first use come up on a text that reaches every pass:
    // clusters, repeats, letter pairs, birth dates, credentials and token shapes.
    const PiiDetection d = PiiDetector::instance().detectWithScore(QStringLiteral(
        "주민번호 880315-1234567 생일 3/15\nadmin   xK9#mQ2$vL7@pR4!\nhttps://kim:Pa55w0rd@intra.example\n"
        "서울특별시 강남구 테헤란로 152 그리고 강남구 테헤란로 kim.teacher@school.example 아이디 kim.teacher"));
    EXPECT_EQ(d.score, 100);
    EXPECT_EQ(pii_regex::invalidPatternNames(), QStringList());
}

TEST(PiiRegex, AMatchStoppedByTheEngineLimitLogsThePatternNameButNeverTheText) {
    korvtest::LogCapture log({DebugArea::MESSAGE});
    const Pattern p("test.runaway", QStringLiteral("(a+)+$"));
    const QString secret = QString(40, QLatin1Char('a')) + QStringLiteral("010-1234-5678");
    int seen = 0;
    p.forEach(secret, [&](const QRegularExpressionMatch&) { ++seen; });
    EXPECT_EQ(seen, 0);
    EXPECT_TRUE(log.has(QStringLiteral("test.runaway")));
    for (const QString& line : log.lines) EXPECT_FALSE(line.contains(QStringLiteral("1234"))) << line.toStdString();
}

}  // namespace pii_regex_test
