#include <gtest/gtest.h>

#include "library_widgets/pickers/korv_palette_state.h"

namespace palette_state_test {

using namespace korv_palette;

TEST(KorvPaletteState, PresetsMatchTheTableAndCarryTheInitialAlpha) {
    const QStringList expected = {
        "1F1F1F", "3D3D3D", "5C5C5C", "7A7A7A", "999999", "B8B8B8", "D6D6D6", "F5F5F5",
        "F2B6B6", "F2E3B6", "D4F2B6", "B6F2C5", "B6F2F2", "B6C5F2", "D4B6F2", "F2B6E3",
        "F26D6D", "F2D16D", "B0F26D", "6DF28E", "6DF2F2", "6D8EF2", "B06DF2", "F26DD1",
        "F21818", "F2BC18", "85F218", "18F24F", "18F2F2", "184FF2", "8518F2", "F218BC",
    };
    const QList<QRgb> presets = presetColors(0x80);
    ASSERT_EQ(presets.size(), 32);
    for (int i = 0; i < 32; ++i) {
        EXPECT_EQ(hexValue(presets[i]), expected[i]) << i;
        EXPECT_EQ(qAlpha(presets[i]), 0x80) << i;
    }
}

TEST(KorvPaletteState, HexEditsPointsAndHueKeepTheInitialAlpha) {
    PaletteState state(qRgba(0x10, 0x20, 0x30, 0x80));
    EXPECT_EQ(state.hexText(), QStringLiteral("102030"));

    state.editHex(QStringLiteral("12AB"));
    EXPECT_FALSE(state.isValid());
    EXPECT_EQ(state.current(), qRgba(0x10, 0x20, 0x30, 0x80));
    state.editHex(QStringLiteral("12ab34"));
    EXPECT_TRUE(state.isValid());
    EXPECT_EQ(state.current(), qRgba(0x12, 0xAB, 0x34, 0x80));
    EXPECT_EQ(state.hexText(), QStringLiteral("12ab34"));  // kept as typed

    state.editHex(QStringLiteral("zz"));
    state.choose(qRgb(0xF2, 0x18, 0x18));  // a swatch re-enables confirm and rewrites the field
    EXPECT_TRUE(state.isValid());
    EXPECT_EQ(state.hexText(), QStringLiteral("F21818"));
    EXPECT_EQ(qAlpha(state.current()), 0x80);

    const QSizeF area(200, 140);
    state.choosePoint(QPointF(0, 0), area);
    EXPECT_EQ(state.current(), qRgba(255, 255, 255, 0x80));
    state.choosePoint(QPointF(50, 900), area);  // dragged far below
    EXPECT_EQ(state.current(), qRgba(0, 0, 0, 0x80));
    EXPECT_EQ(state.markerPosition(area), QPointF(42, 124));

    state.choosePoint(QPointF(200, 0), area);
    state.setHue(120);
    EXPECT_EQ(state.current(), qRgba(0, 255, 0, 0x80));
    state.choosePoint(QPointF(10, 10), QSizeF(0, 140));  // no area: nothing
    EXPECT_EQ(state.current(), qRgba(0, 255, 0, 0x80));
}

}  // namespace palette_state_test
