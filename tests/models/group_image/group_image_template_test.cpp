#include <gtest/gtest.h>

#include "models/group_image/group_image_template.h"

namespace group_image_test {

TEST(GroupImageTemplate, IconValuesParseOnlyCatalogueGlyphsAndWriteBackCanonically) {
    const auto t = GroupImageIconTemplate::tryParse(QStringLiteral("ico:E559:ffa0c8ff"));
    ASSERT_TRUE(t.has_value());
    EXPECT_EQ(t->icon, 0xe559u);
    EXPECT_EQ(t->color, 0xFFA0C8FFu);
    EXPECT_EQ(t->label, QStringLiteral("학교"));
    EXPECT_EQ(t->toGroupImageValue(), QStringLiteral("ico:e559:FFA0C8FF"));

    const auto transparent = GroupImageIconTemplate::tryParse(QStringLiteral("ico:e559:FF"));
    ASSERT_TRUE(transparent.has_value());
    EXPECT_EQ(qAlpha(transparent->color), 0);
    EXPECT_EQ(transparent->toGroupImageValue(), QStringLiteral("ico:e559:000000FF"));

    for (const char* bad : {"ico:e559", "ico:e559:FFA0C8FF:1", "ico:zz:FFA0C8FF", "ico:1234:FFA0C8FF", "ico::FF",
                            "ICO:e559:FFA0C8FF", "https://x/ico:e559:FF"}) {
        EXPECT_FALSE(GroupImageIconTemplate::tryParse(QString::fromLatin1(bad)).has_value()) << bad;
    }
    // Supplementary-plane glyphs keep their five digits.
    EXPECT_EQ(GroupImageIconCatalog::all()[2].toGroupImageValue(), QStringLiteral("ico:f04f6:FFD8B4FE"));
}

TEST(GroupImageTemplate, EmojiValuesTakeEverythingUpToTheLastColon) {
    const auto ab = GroupImageTemplate::tryParse(QStringLiteral("tpl:a:b:FF000000"));
    ASSERT_TRUE(ab.has_value());
    EXPECT_EQ(ab->emoji, QStringLiteral("a:b"));
    EXPECT_FALSE(ab->label.has_value());
    EXPECT_FALSE(GroupImageTemplate::tryParse(QStringLiteral("tpl:")).has_value());
    EXPECT_FALSE(GroupImageTemplate::tryParse(QStringLiteral("tpl::FFA0C8FF")).has_value());
    EXPECT_FALSE(GroupImageTemplate::tryParse(QStringLiteral("tpl:x:nothex")).has_value());

    const GroupImageTemplate school = GroupImageTemplateCatalog::all().first();
    EXPECT_EQ(school.toGroupImageValue(), QStringLiteral("tpl:") + school.emoji + QStringLiteral(":FFA0C8FF"));
    const auto back = GroupImageTemplate::tryParse(school.toGroupImageValue());
    ASSERT_TRUE(back.has_value());
    EXPECT_TRUE(back->sameChoice(school));
}

TEST(GroupImageTemplate, CataloguesShareRowsAndTileSizesFollowTheSideTable) {
    const auto emojis = GroupImageTemplateCatalog::all();
    const auto icons = GroupImageIconCatalog::all();
    ASSERT_EQ(emojis.size(), 24);
    ASSERT_EQ(icons.size(), 24);
    ASSERT_EQ(GroupImageIconCatalog::categories().size(), 6);
    for (int i = 0; i < 24; ++i) {
        EXPECT_EQ(emojis[i].label.value_or(QString()), icons[i].label) << i;
        EXPECT_EQ(emojis[i].color, icons[i].color) << i;
    }
    EXPECT_EQ(GroupImageIconCatalog::categories()[0].first, QStringLiteral("학교 · 학급"));
    EXPECT_EQ(groupImageEmojiToCodepoint(emojis[16].emoji), QStringLiteral("1f468-200d-1f469-200d-1f467"));
    EXPECT_EQ(groupImageEmojiToCodepoint(emojis[2].emoji), QStringLiteral("270f"));

    EXPECT_DOUBLE_EQ(GroupImageTileMetrics::forSide(32).cornerRadius, 0.28 * 32);
    EXPECT_DOUBLE_EQ(GroupImageTileMetrics::forSide(40).emojiFontSize, 0.55 * 40);
    EXPECT_DOUBLE_EQ(GroupImageTileMetrics::forSide(56).glyphSize, 0.52 * 56);
    const auto wide = GroupImageDecorativeMetrics::forHeight(100);
    EXPECT_DOUBLE_EQ(wide.titleSize, 22);
    EXPECT_DOUBLE_EQ(wide.glyphSize, 32);
    EXPECT_DOUBLE_EQ(wide.badgePadding, 10);
    const auto small = GroupImageDecorativeMetrics::forHeight(40);
    EXPECT_DOUBLE_EQ(small.titleSize, 14);
    EXPECT_DOUBLE_EQ(small.glyphSize, 20);
    EXPECT_DOUBLE_EQ(small.badgePadding, 8);
}

}  // namespace group_image_test
