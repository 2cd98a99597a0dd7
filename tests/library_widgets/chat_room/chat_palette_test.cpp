// The chat palette: its constants and derived colours, the stored choice
// (R&D staff only) and following the platform's brightness.
#include <QSignalSpy>

#include "library_widgets/chat_room/chat_palette.h"
#include "lib_data/lib_korv_data_shared_preference.h"
#include "platform/app_settings.h"
#include "support/chat_pool_fixture.h"

namespace {

class ChatPaletteTest : public korvtest::ChatPoolTest {
protected:
    void SetUp() override {
        ChatPoolTest::SetUp();
        ChatPaletteNotifier::resetForTesting();
        ChatPaletteNotifier::setPlatformBrightnessSource([this] { return platformDark; });
    }
    void TearDown() override {
        ChatPaletteNotifier::resetForTesting();
        ChatPaletteNotifier::setPlatformBrightnessSource({});
        ChatPoolTest::TearDown();
    }
    static void makeStaff(bool staff) {
        korv::AppSettings::instance().setValue(korv::AppSettings::kRndList,
                                               staff ? QStringList{QStringLiteral("7")} : QStringList());
    }
    bool platformDark = false;
};

TEST_F(ChatPaletteTest, ConstantsAndDerivedColours) {
    for (const QString& id : {QStringLiteral("system"), QString(), QStringLiteral("sepia"), QStringLiteral("light")}) {
        EXPECT_EQ(&ChatPalette::byId(id), &ChatPalette::light()) << id.toStdString();
    }
    EXPECT_EQ(&ChatPalette::byId(QStringLiteral("dark")), &ChatPalette::dark());
    QStringList choices;
    for (const ChatPalette* p : ChatPalette::choices()) choices << p->id;
    EXPECT_EQ(choices, (QStringList{"system", "light", "dark"}));

    const ChatPalette& light = ChatPalette::light();
    const ChatPalette& dark = ChatPalette::dark();
    EXPECT_EQ(light.scaffoldBg, 0xFFC9D8EAu);
    EXPECT_EQ(light.pageBackground().rgba(), 0xFFFCFCFEu);  // not the scaffold colour
    EXPECT_EQ(dark.pageBackground().rgba(), 0xFF1B1D22u);
    // White at 8 % and 14 % over 0xFF1B1D22.
    EXPECT_EQ(dark.surface().rgba(), qRgb(45, 47, 52));
    EXPECT_EQ(dark.surfaceHigh().rgba(), qRgb(59, 61, 65));
    EXPECT_EQ(light.surface().rgba(), 0xFFFFFFFFu);
    EXPECT_EQ(light.overlayDotColor().rgba(), 0xFFFFFFFFu);
    EXPECT_EQ(dark.overlayDotColor().rgba(), 0xFFFFFFFFu);
    EXPECT_EQ(dark.pick(Qt::red, Qt::blue), QColor(Qt::red));
    EXPECT_EQ(light.pick(Qt::red, Qt::blue), QColor(Qt::blue));
    EXPECT_EQ(light.bubbleTheme.myBubbleColor, BubbleTheme().myBubbleColor);
    EXPECT_EQ(dark.bubbleTheme.myBubbleColor, 0xFF2F6FB0u);
    EXPECT_EQ(dark.systemOverlayStyle().statusBarIconBrightness, ChatSystemOverlayStyle::Brightness::light);

    const lib_korv_ui::KorvTheme theme = dark.toThemeData(lib_korv_ui::KorvTheme::light());
    EXPECT_TRUE(theme.isDark);
    EXPECT_EQ(theme.scaffoldBackground, dark.pageBackground());
    EXPECT_EQ(theme.primary, dark.accent());
    EXPECT_EQ(theme.hint, lib_korv_ui::KorvTheme::light().hint);  // the rest is the base's
}

TEST_F(ChatPaletteTest, OnlyStaffChooseAndSystemFollowsThePlatform) {
    setKorvPreferString(QStringLiteral("chat_palette"), {}, {}, QStringLiteral("dark"));
    makeStaff(false);
    EXPECT_EQ(ChatPaletteNotifier::instance().value(), QStringLiteral("light"));
    EXPECT_EQ(&currentChatPalette(), &ChatPalette::light());

    ChatPaletteNotifier::resetForTesting();
    makeStaff(true);
    removeKorvPreferRecord(QStringLiteral("chat_palette"), {}, {});
    auto& notifier = ChatPaletteNotifier::instance();
    EXPECT_EQ(notifier.value(), QStringLiteral("system"));
    QSignalSpy changed(&notifier, &ChatPaletteNotifier::changed);
    platformDark = true;
    EXPECT_EQ(&currentChatPalette(), &ChatPalette::dark());
    notifier.platformBrightnessChanged();
    EXPECT_EQ(changed.count(), 1);

    // A fixed choice ignores the platform; the same id again writes but notifies nobody.
    setChatPalette(QStringLiteral("light"));
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(&currentChatPalette(), &ChatPalette::light());
    notifier.platformBrightnessChanged();
    removeKorvPreferRecord(QStringLiteral("chat_palette"), {}, {});
    setChatPalette(QStringLiteral("light"));
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(getKorvPreferString(QStringLiteral("chat_palette"), {}, {}), QStringLiteral("light"));
    makeStaff(false);
}

}  // namespace
