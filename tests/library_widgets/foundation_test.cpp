#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include <QFile>
#include <QFontDatabase>
#include <QGlyphRun>
#include <QPainter>
#include <QRawFont>
#include <QRegularExpression>
#include <QTextLayout>
#include <QWindow>

#include "lib_data/lib_korv_data_shared_preference.h"
#include "library_statusManager/korv_device_provider.h"
#include "library_statusManager/korv_interface_provider.h"
#include "library_widgets/foundation/korv_colors.h"
#include "library_widgets/foundation/korv_haptic.h"
#include "library_widgets/foundation/korv_icons.h"
#include "library_widgets/foundation/korv_theme.h"
#include "library_widgets/foundation/korv_ui_foundation.h"
#include "models/group_image/group_image_template.h"
#include "platform/preference_store.h"
#include "support/gtest_qt.h"
#include "support/task_runner.h"
#include "support/temp_dir.h"
#include "support/widget_snapshots.h"

using namespace lib_korv_ui;

namespace {

class HapticTest : public ::testing::Test {
protected:
    void SetUp() override {
        KORV_INTERFACE_PROVIDER::instance().setPreferenceStore(
            korv::PreferenceStore::open(dir.file(QStringLiteral("prefs.ini"))));
        setHapticPulseSink([this](HapticPulse p) { pulses.push_back(p); });
    }
    void TearDown() override {
        setHapticPulseSink({});
        setKorvPlatform(KorvPlatform::desktopLinux);
        KORV_INTERFACE_PROVIDER::instance().setPreferenceStore(nullptr);
    }
    static void fireAll() {
        KorvHaptic::lightImpact();
        KorvHaptic::mediumImpact();
        KorvHaptic::heavyImpact();
        KorvHaptic::selectionClick();
    }
    korvtest::TempDir dir;
    std::vector<HapticPulse> pulses;
};

TEST_F(HapticTest, PulsesFollowThePreferenceWithoutRestart) {
    fireAll();  // unset
    korvtest::runTask(setKorvPreferBool(QStringLiteral("korv_haptic_enabled"), {}, {}, false));
    fireAll();
    EXPECT_TRUE(pulses.empty());
    korvtest::runTask(setKorvPreferBool(QStringLiteral("korv_haptic_enabled"), {}, {}, true));
    fireAll();
    EXPECT_EQ(pulses, (std::vector<HapticPulse>{HapticPulse::light, HapticPulse::medium, HapticPulse::heavy,
                                                 HapticPulse::selection}));
}

TEST_F(HapticTest, SelectionHapticOnlyOnPhones) {
    korvtest::runTask(setKorvPreferBool(QStringLiteral("korv_haptic_enabled"), {}, {}, true));
    setKorvPlatform(KorvPlatform::desktopWindows);
    selectionHaptic();
    EXPECT_TRUE(pulses.empty());
    setKorvPlatform(KorvPlatform::android);
    selectionHaptic();
    EXPECT_EQ(pulses.size(), 1u);
    korvtest::runTask(setKorvPreferBool(QStringLiteral("korv_haptic_enabled"), {}, {}, false));
    selectionHaptic();
    EXPECT_EQ(pulses.size(), 1u);
}

TEST(UiFoundation, TextScaleIsCappedAbove) {
    for (auto [in, out] : {std::pair{1.5, 1.2}, {1.2, 1.2}, {0.85, 0.85}, {1.0, 1.0}}) {
        setWindowTextScale(in);
        EXPECT_DOUBLE_EQ(getTextScaleFactor(nullptr), out) << in;
    }
    setWindowTextScale(1.0);
}

TEST(UiFoundation, DecodeWidth) {
    for (double bad : {0.0, -5.0, std::numeric_limits<double>::infinity(), std::nan("")}) {
        EXPECT_FALSE(memCacheWidthFor(nullptr, bad).has_value()) << bad;
    }
    EXPECT_EQ(memCacheWidthFor(nullptr, 100), 240);  // no window: ratio 2
    QWidget shown;
    shown.resize(10, 10);
    shown.show();
    const double ratio = shown.windowHandle()->devicePixelRatio();
    EXPECT_EQ(memCacheWidthFor(&shown, 100.2), static_cast<int>(std::ceil(100.2 * ratio * 1.2 - 1e-9)));
    if (ratio == 1.0) EXPECT_EQ(memCacheWidthFor(&shown, 100.2), 121);
}

TEST(UiFoundation, SideMarginAndVersionLine) {
    std::unique_ptr<QWidget> gap(setSideDynamicMargin());
    EXPECT_EQ(gap->minimumWidth(), 16);
    std::unique_ptr<QWidget> safe(setSideDynamicMargin(true));
    EXPECT_EQ(safe->minimumWidth(), 8);

    auto& device = KORV_DEVICE_PROVIDER::instance();
    const auto saved = device.packageInfo();
    device.setPackageInfo(std::nullopt);
    EXPECT_EQ(appVersionText(), "tovik ver:Unknown.+Unknown");
    device.setPackageInfo(PackageInfo{QStringLiteral("2.3.1"), QStringLiteral("45")});
    EXPECT_EQ(appVersionText(), "tovik ver:2.3.1.+45");
    device.setPackageInfo(saved);
}

TEST(UiFoundation, ThemeColoursOfBothBrightnesses) {
    const KorvTheme& light = KorvTheme::light();
    EXPECT_EQ(light.primary.rgba(), 0xFF6EA9E6u);
    EXPECT_EQ(light.surfaceContainerHighest.rgba(), 0xFFEBEBEBu);
    EXPECT_EQ(light.scaffoldBackground.rgba(), 0xFFFCFCFEu);
    EXPECT_EQ(light.textSelection.rgba(), 0x806EA9E6u);
    EXPECT_EQ(light.warning(), light.error);
    const KorvTheme& dark = KorvTheme::dark();
    EXPECT_TRUE(dark.isDark);
    EXPECT_EQ(dark.warning(), dark.errorContainer);
    // Text stays readable on each theme's surface.
    EXPECT_GT(std::abs(KorvColors::relativeLuminance(dark.onSurface) - KorvColors::relativeLuminance(dark.surface)),
              0.6);
}

// The font family each run of a laid-out text was drawn with.
QStringList runFamilies(const QString& text) {
    QTextLayout layout(text, korvFont(14));
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    QStringList families;
    for (const QGlyphRun& run : layout.glyphRuns()) families << run.rawFont().familyName();
    return families;
}

TEST(UiFoundation, ThaiAndKhmerInsideKoreanUseTheFallbackFonts) {
    const QStringList families = runFamilies(QStringLiteral("안녕 สวัสดี 그리고 សួស្តី"));
    EXPECT_TRUE(families.contains(QStringLiteral("Noto Sans CJK KR"))) << families.join(',');
    EXPECT_TRUE(families.contains(QStringLiteral("Noto Sans Thai"))) << families.join(',');
    EXPECT_TRUE(families.contains(QStringLiteral("Noto Sans Khmer"))) << families.join(',');
    // Order of the list: Korean first, then Japanese, Chinese, Thai, Khmer, Latin.
    EXPECT_EQ(korvFallbackFamilies().indexOf(QStringLiteral("Noto Sans Thai")) + 1,
              korvFallbackFamilies().indexOf(QStringLiteral("Noto Sans Khmer")));
    const QFont styled = withGlyphFallback(korvFont(17, QFont::Bold));
    EXPECT_EQ(styled.pixelSize(), 17);
    EXPECT_EQ(styled.weight(), QFont::Bold);
}

TEST(UiFoundation, IconTableMatchesTheInstalledFont) {
    // The stored code points of the built-in icons map to glyphs the font has.
    for (std::uint32_t stored : {0xe559u, 0xf04f6u, 0xe4a1u, kCreatorIconStoredCodePoint}) {
        const QString name = iconNameForStoredCodePoint(stored);
        ASSERT_FALSE(name.isEmpty()) << stored;
        EXPECT_NE(materialCodePoint(name), 0u) << name;
    }
    EXPECT_EQ(materialCodePoint(u"push_pin"), 0xf10du);
    EXPECT_EQ(materialCodePoint(u"no_such_icon"), 0u);
    EXPECT_EQ(iconNameForStoredCodePoint(0x1234), QString());
    const QRawFont raw = QRawFont::fromFont(materialIconFont(24));
    ASSERT_TRUE(raw.isValid());
    EXPECT_EQ(raw.familyName(), korvIconFamily());
    EXPECT_TRUE(raw.supportsCharacter(materialCodePoint(u"star")));

    // Drawing an icon puts ink in its box.
    QImage image(32, 32, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    EXPECT_TRUE(paintStoredIcon(painter, QRectF(0, 0, 32, 32), 0xe559, Qt::black, 24));
    painter.end();
    int ink = 0;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) ink += qAlpha(image.pixel(x, y)) > 128;
    EXPECT_GT(ink, 40);
}

TEST(UiFoundation, EveryCatalogueIconHasItsFontGlyph) {
    // The stored code points come from the group image catalogue: each one
    // names a glyph of the font and the name leads back to it.
    for (const GroupImageIconTemplate& entry : GroupImageIconCatalog::all()) {
        const QString name = iconNameForStoredCodePoint(entry.icon);
        ASSERT_FALSE(name.isEmpty()) << entry.icon;
        EXPECT_NE(materialCodePoint(name), 0u) << name;
        EXPECT_EQ(storedCodePointForIcon(name), entry.icon) << name;
    }
    EXPECT_EQ(storedCodePointForIcon(iconNameForStoredCodePoint(kCreatorIconStoredCodePoint)), kCreatorIconStoredCodePoint);
    EXPECT_EQ(storedCodePointForIcon(u"no_such_icon"), 0u);
}

TEST(UiFoundation, WrapsToLinesAndElidesTheLast) {
    const QFont font = korvFont(14);
    const QFontMetricsF fm(font);
    const double width = fm.horizontalAdvance(QStringLiteral("alpha beta")) + 1;
    auto elided = [](const QString& line) { return line.endsWith(QChar(0x2026)) || line.endsWith(QStringLiteral("...")); };

    const KorvWrappedText one = wrapElidedText(QStringLiteral("alpha"), font, width, 2);
    EXPECT_EQ(one.lines, QStringList{QStringLiteral("alpha")});
    EXPECT_GT(one.height, 0);

    // Two lines' worth: broken at the space, nothing elided.
    const KorvWrappedText two = wrapElidedText(QStringLiteral("alpha beta gamma"), font, width, 2);
    ASSERT_EQ(two.lines.size(), 2);
    EXPECT_EQ(two.lines[0].trimmed(), QStringLiteral("alpha beta"));
    EXPECT_EQ(two.lines[1], QStringLiteral("gamma"));
    EXPECT_NEAR(two.height, 2 * one.height, 0.01);

    // More: the last line carries the rest, elided to the width.
    const KorvWrappedText more = wrapElidedText(QStringLiteral("alpha beta gamma delta epsilon zeta"), font, width, 2);
    ASSERT_EQ(more.lines.size(), 2);
    EXPECT_TRUE(elided(more.lines[1])) << more.lines[1].toStdString();
    EXPECT_LE(fm.horizontalAdvance(more.lines[1]), width);

    // One long word: words stay whole, WrapAnywhere breaks inside it.
    const QString run(40, QLatin1Char('x'));
    EXPECT_EQ(wrapElidedText(run, font, width, 2).lines.first(), run);
    const KorvWrappedText anywhere = wrapElidedText(run, font, width, 2, QTextOption::WrapAnywhere);
    ASSERT_EQ(anywhere.lines.size(), 2);
    EXPECT_LE(fm.horizontalAdvance(anywhere.lines[0]), width);
    EXPECT_GT(anywhere.lines[0].size(), 3);
    EXPECT_TRUE(elided(anywhere.lines[1]));
}

TEST(UiFoundation, BoxTypeColoursAndContrast) {
    using KorvColors::get_colorlist_from_boxType;
    EXPECT_EQ(get_colorlist_from_boxType("private_form", false, false).first.rgba(), 0xFF1578E3u);
    EXPECT_EQ(get_colorlist_from_boxType("BOXMESSAGE", false, true).second.rgba(), 0xFFBE3258u);
    EXPECT_EQ(get_colorlist_from_boxType("BOXMESSAGE", false, false).first.rgba(), 0xFF061C31u);
    EXPECT_EQ(get_colorlist_from_boxType("FORM_BOXMESSAGE", true, false).first.rgba(), 0xFFFF4000u);
    EXPECT_EQ(get_colorlist_from_boxType("other", false, false).first.rgba(), 0xFF7B629Au);
    EXPECT_EQ(KorvColors::getBWContrastColor(Qt::white), QColor(Qt::black));
    EXPECT_EQ(KorvColors::getBWContrastColor(QColor::fromRgba(0xFF1578E3)), QColor(Qt::white));
    for (int i = 0; i < 50; ++i) {
        const QColor c = KorvColors::getRandomColor();
        EXPECT_TRUE(c.red() >= 150 && c.red() <= 230 && c.alpha() == 255);
    }
}

TEST(UiFoundation, Snapshots) {
    korvtest::snapshotInBothThemes(QStringLiteral("foundation_activity_indicator"), [] {
        auto* w = whileProcessing(false);
        w->resize(40, 40);
        return w;
    });
    korvtest::snapshotInBothThemes(QStringLiteral("foundation_version_line"), [] {
        auto* w = appVersionWidget();
        w->resize(300, 24);
        return w;
    });
    const QImage icons = korvtest::snapshotInBothThemes(QStringLiteral("foundation_text_and_icons"), [] {
        struct Sample : QWidget {
            void paintEvent(QPaintEvent*) override {
                QPainter p(this);
                p.setFont(korvFont(14));
                p.setPen(KorvTheme::current().onSurface);
                p.drawText(QRectF(8, 4, 380, 24), QStringLiteral("안녕하세요 สวัสดี សួស្តី こんにちは 你好 😀"));
                const char16_t* names[] = {u"push_pin", u"star", u"notifications_off", u"search", u"close"};
                for (int i = 0; i < 5; ++i)
                    paintMaterialIcon(p, QRectF(8 + i * 28, 34, 24, 24), names[i], KorvTheme::current().onSurface,
                                      20);
                const std::uint32_t stored[] = {0xe559, 0xe3dd, 0xf04f6, 0xe2eb, 0xe4a1};
                for (int i = 0; i < 5; ++i)
                    paintStoredIcon(p, QRectF(160 + i * 28, 34, 24, 24), stored[i], KorvTheme::current().primary,
                                    20);
            }
        };
        auto* w = new Sample;
        w->resize(400, 64);
        return w;
    });
    EXPECT_FALSE(icons.isNull());
}

}  // namespace
