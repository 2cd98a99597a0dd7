#include <gtest/gtest.h>

#include "common/korv_colors.h"

namespace {

TEST(KorvColorsFormulas, ContrastLightenAndBrightnessFollowTheirFormulas) {
    struct Case {
        const char* what;
        QRgb got;
        QRgb want;
    };
    // A grey whose luminance is closest to 0.5 from above and from below.
    const QRgb justAbove = qRgb(188, 188, 188);
    const QRgb justBelow = qRgb(187, 187, 187);
    ASSERT_GT(KorvColors::relativeLuminance(justAbove), 0.5);
    ASSERT_LE(KorvColors::relativeLuminance(justBelow), 0.5);
    const Case cases[] = {
        {"contrast of white", KorvColors::getBWContrastColor(0xFFFFFFFF), 0xFF000000},
        {"contrast of black", KorvColors::getBWContrastColor(0xFF000000), 0xFFFFFFFF},
        {"contrast above 0.5", KorvColors::getBWContrastColor(justAbove), 0xFF000000},
        {"contrast at or below 0.5", KorvColors::getBWContrastColor(justBelow), 0xFFFFFFFF},
        {"lighten black", KorvColors::mixColors(0xFF000000), 0xFFCCCCCC},
        {"lighten half-transparent red", KorvColors::mixColors(0x80FF0000), 0xFFFFCCCC},
        {"brightness x2 clamps", KorvColors::adjustBrightness(qRgb(128, 10, 200), 2), qRgb(255, 20, 255)},
        {"brightness x0.5 truncates", KorvColors::adjustBrightness(qRgb(127, 1, 255), 0.5), qRgb(63, 0, 127)},
        {"mix weight 1 is a", mixColors(0x10203040, 0xFFFFFFFF, 1), 0xFF203040},
        {"mix weight 0 is b", mixColors(0xFFFFFFFF, 0x00010203, 0), 0xFF010203},
        {"mix halves round up", mixColors(0xFF000000, 0xFFFFFFFF, 0.5), 0xFF808080},
        {"mix outside 0..1 wraps", mixColors(qRgb(200, 0, 0), qRgb(0, 0, 0), 1.5), qRgb(44, 0, 0)},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
}

TEST(KorvColorsFormulas, BoxTypeGradients) {
    struct Case {
        const char* type;
        bool approval;
        bool received;
        QRgb first;
        QRgb second;
    };
    const Case cases[] = {
        {"private", false, false, 0xFF1578E3, 0xFF6EA9E6},      {"PRIVATE_FORM", false, false, 0xFF1578E3, 0xFF6EA9E6},
        {"Public", false, false, 0xFF000000, 0xFF252525},       {"PUBLIC_FORM", true, true, 0xFF47776B, 0xFF60AB80},
        {"BOXMESSAGE", false, true, 0xFF7B629A, 0xFFBE3258},    {"boxmessage", true, false, 0xFF061C31, 0xFF255A8D},
        {"FORM_BOXMESSAGE", true, false, 0xFFFF4000, 0xFFFF0000}, {"FORM_BOXMESSAGE", false, true, 0xFF47776B, 0xFF60AB80},
        {"student_history", false, false, 0xFFFF8900, 0xFFE0A400}, {"SOMETHING", false, false, 0xFF7B629A, 0xFFBE3258},
        {"", true, true, 0xFF7B629A, 0xFFBE3258},
    };
    const KorvColors colors;
    for (const Case& c : cases) {
        const auto pair = colors.get_colorlist_from_boxType(QString::fromLatin1(c.type), c.approval, c.received);
        EXPECT_EQ(pair.first, c.first) << c.type;
        EXPECT_EQ(pair.second, c.second) << c.type;
    }
}

TEST(KorvColorsFormulas, RandomColoursStayPaleAndOpaque) {
    int low = 255, high = 0;
    for (int i = 0; i < 2000; ++i) {
        const QRgb c = KorvColors::getRandomColor();
        EXPECT_EQ(qAlpha(c), 255);
        for (int ch : {qRed(c), qGreen(c), qBlue(c)}) {
            low = std::min(low, ch);
            high = std::max(high, ch);
        }
    }
    EXPECT_GE(low, 150);
    EXPECT_LE(high, 230);
}

}  // namespace
