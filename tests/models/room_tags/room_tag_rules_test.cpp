#include <gtest/gtest.h>

#include "lib_data/localization/korv_localization.h"
#include "models/room_tags/lib_korv_tag_presets.h"

namespace room_tag_rules_test {

using namespace room_tag_rules;

TEST(RoomTagRules, PresetsFollowGroupAndUserKind) {
    using korv_localization::getLocalizedLabels;
    EXPECT_EQ(tagPresetsFor(GroupType::UNDEFINED, UserType::MEMBER),
              getLocalizedLabels({"tag_preset_general", "tag_suggestion_notice", "tag_preset_socializing"}));
    EXPECT_EQ(tagPresetsFor(GroupType::SCH_HIGH, UserType::ASSOCIATE),
              getLocalizedLabels({"tag_preset_class", "tag_suggestion_notice", "tag_preset_parent", "tag_suggestion_event"}));
    EXPECT_EQ(tagPresetsFor(GroupType::FAMILY, UserType::PRIMARY).size(), 3);
    EXPECT_EQ(tagPresetsFor(GroupType::CORP, UserType::MEMBER).size(), 5);
    for (const QString& label : tagPresetsFor(GroupType::CHURCH, UserType::PRIMARY)) {
        EXPECT_FALSE(label.startsWith(QStringLiteral("tag_"))) << label.toStdString();  // every key has a text
    }
}

TEST(RoomTagRules, TheChoiceKeepsItsLimitsAndMessages) {
    QStringList chosen;
    for (int i = 0; i < 10; ++i) chosen << QStringLiteral("t%1").arg(i);
    EXPECT_EQ(toggleTag(chosen, QStringLiteral("new")), TagChange::tooMany);
    EXPECT_EQ(messageKey(TagChange::tooMany), QStringLiteral("tag_max_count_warning"));
    EXPECT_EQ(addTypedTag(chosen, QStringLiteral("typed")), TagChange::tooMany);
    EXPECT_EQ(chosen.size(), 10);
    EXPECT_EQ(toggleTag(chosen, QStringLiteral("t3")), TagChange::changed);  // removing works at once
    EXPECT_EQ(toggleTag(chosen, QStringLiteral("new")), TagChange::changed);

    QStringList few{QStringLiteral("Club")};
    EXPECT_EQ(addTypedTag(few, QStringLiteral("   ")), TagChange::nothing);
    EXPECT_EQ(addTypedTag(few, QStringLiteral(" Club ")), TagChange::alreadyAdded);
    EXPECT_EQ(addTypedTag(few, QStringLiteral("club")), TagChange::changed);
    EXPECT_EQ(addTypedTag(few, QStringLiteral("  spaced  ")), TagChange::changed);
    EXPECT_EQ(few.last(), QStringLiteral("spaced"));
    // 16 characters that need two code units each exceed the limit.
    QString emojis;
    for (int i = 0; i < 9; ++i) emojis += QString::fromUcs4(U"\U0001F600", 1);
    EXPECT_EQ(addTypedTag(few, emojis), TagChange::tooLong);

    // Twelve stored tags stay chosen; nothing can be added until fewer than ten remain.
    QStringList twelve;
    for (int i = 0; i < 12; ++i) twelve << QStringLiteral("x%1").arg(i);
    EXPECT_EQ(toggleTag(twelve, QStringLiteral("y")), TagChange::tooMany);
    EXPECT_EQ(toggleTag(twelve, QStringLiteral("x0")), TagChange::changed);
    EXPECT_EQ(twelve.size(), 11);
}

TEST(RoomTagRules, CandidatesAreTheSortedUnion) {
    const QStringList c = candidateTags({QStringLiteral("zeta"), QStringLiteral("알파")}, {QStringLiteral("beta"), QStringLiteral("zeta")},
                                        {QStringLiteral("Beta")});
    EXPECT_EQ(c, (QStringList{"Beta", "beta", "zeta", "알파"}));
}

}  // namespace room_tag_rules_test
