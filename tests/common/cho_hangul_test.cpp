// Search by Hangul initials: each initial stands for its block of syllables,
// everything else matches only as typed.
#include <gtest/gtest.h>

#include "common/cho_hangul.h"

namespace {

TEST(ChoHangul, InitialsStandForTheirSyllableBlocks) {
    struct Case {
        const char* query;
        const char* text;
        bool matches;
    };
    const Case cases[] = {
        {"ㄱㅅ", "김서연", true},   {"ㄱㅅ", "학교 가사", true}, {"ㄱㅅ", "김 서연", false},
        {"ㄱㅅ", "ㄱㅅ", false},    {"ㄲ", "까치", true},         {"ㄲ", "가지", false},
        {"ㄱ", "까", false},        {"ㄱ", "깋", true},           {"ㅎ", "힣", true},
        {"김ㅊ", "김철수", true},   {"ab", "xaby", true},         {"ㅏ", "가", false},
        {"   ", "아무거나", true},  {"(ㄱ", "(가", true},         {"(ㄱ", "가", false},
        // Typed characters never act as pattern syntax.
        {".", "a", false},          {"a*", "a", false},           {"[", "[x", true},
        {"😀ㄱ", "😀가", true},      {"😀", "a", false},
    };
    for (const Case& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        EXPECT_EQ(!CHO_HANGUL({text}).events2(QString::fromUtf8(c.query)).isEmpty(), c.matches) << c.query << " " << c.text;
    }
    EXPECT_EQ(CHO_HANGUL({QStringLiteral("김서"), QStringLiteral("강산")}).events2(QStringLiteral("ㄱㅅ")), QStringLiteral("김서강산"));
    EXPECT_EQ(CHO_HANGUL({}).makeRegexByCho(QStringLiteral("ㄱㅅ")).pattern(), QStringLiteral("([가-깋][사-싷])"));
    // The search agrees with the pattern it stands for.
    for (const Case& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        const bool byPattern = CHO_HANGUL({}).makeRegexByCho(QString::fromUtf8(c.query).trimmed()).match(text).hasMatch();
        EXPECT_EQ(!CHO_HANGUL({text}).events2(QString::fromUtf8(c.query)).isEmpty(), byPattern) << c.query << " " << c.text;
    }
}

}  // namespace
