#include <gtest/gtest.h>

#include "common/profanity_filter.h"

namespace {
using namespace Qt::Literals::StringLiterals;

TEST(ProfanityFilterSets, MergedFilterHoldsEveryLanguageAndTheKoreanPatternsInOrder) {
    const ProfanityFilter a = ProfanityFilter::getCurrentFilter();
    const ProfanityFilter b = ProfanityFilter::getCurrentFilter();
    EXPECT_NE(&a, &b);
    EXPECT_EQ(a.badWords(), b.badWords());

    EXPECT_EQ(KoreanProfanityFilter().badWords().size(), 656);
    EXPECT_EQ(EnglishProfanityFilter().badWords().size(), 20);
    EXPECT_EQ(VietnameseProfanityFilter().badWords().size(), 19);
    EXPECT_EQ(JapaneseProfanityFilter().badWords().size(), 16);
    EXPECT_EQ(a.badWords().size(), 708);  // fuck, bitch and pussy are Korean entries already

    QStringList keys;
    for (const auto& entry : a.contextAwareBadWords()) keys << entry.first;
    EXPECT_EQ(keys, (QStringList{u"시발"_s, u"씹"_s, u"걸레"_s, u"죽어"_s, u"뒤져"_s, u"꺼져"_s, u"닥쳐"_s,
                                 u"보지"_s}));
    for (const auto& entry : a.contextAwareBadWords()) EXPECT_TRUE(entry.second.isValid()) << entry.first.toStdString();
    EXPECT_TRUE(EnglishProfanityFilter().contextAwareBadWords().isEmpty());

    for (const QString& w : {u"ㅅㅂ"_s, u"凸"_s, u"tlqkf"_s, u"ㄱㅐㅈㅏ"_s, u"fuckyou"_s, u"死ね"_s, u"mẹ kiếp"_s}) {
        EXPECT_TRUE(a.containsWord(w)) << w.toStdString();
    }
    // The first single insertion leads, the English words follow the Korean set.
    EXPECT_EQ(a.badWords().first(), u"18아"_s);
    EXPECT_EQ(a.badWords().at(656), u"bastard"_s);
}

TEST(ProfanityFilterSets, ContextPatternsTellOrdinaryWordsFromCurses) {
    const KoreanProfanityFilter f;
    struct Case {
        QString key;
        QString text;
        bool match;
    };
    const Case cases[] = {
        {u"시발"_s, u"시발"_s, true},         {u"시발"_s, u"시발점"_s, false},
        {u"시발"_s, u"시발역"_s, false},      {u"꺼져"_s, u"꺼져"_s, true},
        {u"꺼져"_s, u"불꺼져"_s, false},      {u"꺼져"_s, u"불이 꺼져"_s, false},
        {u"꺼져"_s, u"화면이꺼져"_s, false},  {u"꺼져"_s, u"불 꺼져"_s, true},
        {u"꺼져"_s, u"꺼져버린"_s, false},    {u"닥쳐"_s, u"닥쳐"_s, true},
        {u"닥쳐"_s, u"문닥쳐"_s, false},      {u"닥쳐"_s, u"입을 닥쳐"_s, false},
        {u"닥쳐"_s, u"문 닥쳐"_s, true},      {u"보지"_s, u"책을 보지 않았다"_s, false},
        {u"보지"_s, u"보지요"_s, false},      {u"씹"_s, u"껌을 씹다"_s, false},
        {u"씹"_s, u"씹기가 힘들다"_s, false}, {u"걸레"_s, u"걸레질"_s, false},
        {u"뒤져"_s, u"가방을 뒤져봐"_s, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(f.matchesContextPattern(c.key, c.text), c.match) << c.text.toStdString();
    }
}

TEST(ProfanityFilterSets, FilterTextReturnsItsInputUnchanged) {
    const ProfanityFilter f = ProfanityFilter::getCurrentFilter();
    for (const QString& t : {QString(), u"시발"_s, u"fuck you"_s, u"안녕하세요"_s}) EXPECT_EQ(f.filterText(t), t);
}

}  // namespace
