#include <gtest/gtest.h>

#include <QSet>

#include "common/random_word_kor.h"

namespace {

TEST(RandomWords, EveryEntryCanBeDrawnAndTheListStaysAsItWas) {
    const QStringList list{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
    const QStringList before = list;
    QSet<QString> seen;
    for (int i = 0; i < 500 && seen.size() < 3; ++i) {
        const QString drawn = random_word_kor::getRandElem(list);
        ASSERT_TRUE(list.contains(drawn));  // never past the end
        seen.insert(drawn);
    }
    EXPECT_EQ(seen.size(), 3);
    EXPECT_EQ(list, before);
    EXPECT_EQ(firstAdjSuffixes().size(), 5);
    EXPECT_EQ(secondAdjSuffixes().size(), 5);
    EXPECT_EQ(secondAdjSuffixes().at(1), QStringLiteral("할 수밖에 없는"));
}

}  // namespace
