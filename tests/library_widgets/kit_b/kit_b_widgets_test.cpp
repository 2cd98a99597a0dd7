#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTemporaryDir>

#include "lib_data/lib_korv_data_shared_preference.h"
#include "lib_data/localization/korv_localization.h"
#include "library_statusManager/korv_interface_provider.h"
#include "library_widgets/banner/lib_Advertisement_Widgets.h"
#include "library_widgets/chips/lib_korv_category_chip.h"
#include "library_widgets/chips/lib_korv_tag_editor_sheet.h"
#include "library_widgets/foundation/korv_colors.h"
#include "library_widgets/group_image/group_image_template.h"
#include "library_widgets/notice/lib_korv_notice_widget.h"
#include "library_widgets/pickers/korv_palette_picker.h"
#include "library_widgets/pickers/lib_korv_colorPicker_widget.h"
#include "platform/preference_store.h"
#include "support/scripted_dialogs.h"
#include "support/temp_dir.h"
#include "support/session_fixture.h"
#include "support/task_runner.h"
#include "support/test_clock.h"
#include "support/widget_snapshots.h"

namespace kit_b_widgets_test {

using namespace std::chrono_literals;
using korv_localization::getLocalizedLabel;

class KitWidgetsTest : public korvtest::SessionTest {
protected:
    void SetUp() override {
        SessionTest::SetUp();
        dialogs = korvtest::ScriptedDialogs::install();
        KORV_INTERFACE_PROVIDER::instance().setPreferenceStore(korv::PreferenceStore::open(prefsDir.file(QStringLiteral("prefs.ini"))));
    }
    void TearDown() override {
        KORV_INTERFACE_PROVIDER::instance().setPreferenceStore(nullptr);
        korvtest::ScriptedDialogs::uninstall();
        SessionTest::TearDown();
    }
    korvtest::TempDir prefsDir;
    std::shared_ptr<korvtest::ScriptedDialogs> dialogs;
};

KorvCategoryChipStripConfig stripConfig() {
    KorvCategoryChipStripConfig c;
    c.categories = {QStringLiteral("notice"), QStringLiteral("club"), QStringLiteral("class")};
    c.counts = {{QStringLiteral("notice"), 3}, {QStringLiteral("club"), 0}, {QStringLiteral("class"), -2}};
    c.showAll = true;
    return c;
}

TEST_F(KitWidgetsTest, ChipStripReportsTheWantedSelection) {
    KorvCategoryChipStripConfig config = stripConfig();
    config.selected = QStringLiteral("club");
    KorvCategoryChipStrip strip(config);
    QSignalSpy wanted(&strip, &KorvCategoryChipStrip::selectionRequested);
    strip.chipFor(QStringLiteral("club"))->tapped();
    strip.chipFor(QString())->tapped();
    strip.chipFor(QStringLiteral("notice"))->tapped();
    ASSERT_EQ(wanted.count(), 3);
    EXPECT_FALSE(wanted.at(0).at(0).value<std::optional<QString>>().has_value());
    EXPECT_FALSE(wanted.at(1).at(0).value<std::optional<QString>>().has_value());
    EXPECT_EQ(wanted.at(2).at(0).value<std::optional<QString>>(), QStringLiteral("notice"));

    EXPECT_EQ(strip.chipFor(QStringLiteral("notice"))->config().count, 3);
    EXPECT_GT(KorvCategoryChip::sizeFor(strip.chipFor(QStringLiteral("notice"))->config()).width(),
              KorvCategoryChip::sizeFor(KorvCategoryChipConfig{QStringLiteral("notice")}).width());
    // Counts below 1 add nothing to the chip.
    KorvCategoryChipConfig zero{QStringLiteral("club")};
    zero.count = 0;
    EXPECT_EQ(KorvCategoryChip::sizeFor(zero), KorvCategoryChip::sizeFor(KorvCategoryChipConfig{QStringLiteral("club")}));

    config.selected = QStringLiteral("missing");
    strip.setConfig(config);
    EXPECT_TRUE(strip.chipFor(QString())->config().selected);
    EXPECT_FALSE(strip.chipFor(QStringLiteral("club"))->config().selected);

    config.hasAction = true;  // no icon: no action chip
    strip.setConfig(config);
    EXPECT_EQ(strip.actionChip(), nullptr);
    config.actionIcon = QStringLiteral("settings");
    strip.setConfig(config);
    EXPECT_NE(strip.actionChip(), nullptr);

    config.categories.clear();
    strip.setConfig(config);
    EXPECT_EQ(strip.sizeHint(), QSize(0, 0));
}

TEST_F(KitWidgetsTest, ChipStripScrollsOnlyWhenSelectionOrOrderChanges) {
    KorvCategoryChipStripConfig config = stripConfig();
    config.selected = QStringLiteral("class");
    KorvCategoryChipStrip strip(config);
    strip.resize(120, strip.sizeHint().height());
    strip.show();
    EXPECT_TRUE(korvtest::waitUntil([&] { return strip.scrollRequests() == 1; }));
    strip.setConfig(config);  // equal elements in a new list
    KorvCategoryChipStripConfig reordered = config;
    reordered.categories = {QStringLiteral("class"), QStringLiteral("notice"), QStringLiteral("club")};
    strip.setConfig(reordered);
    EXPECT_TRUE(korvtest::waitUntil([&] { return strip.scrollRequests() == 2; }));
}

TEST_F(KitWidgetsTest, TagEditorLimitsAndSaveOutcomes) {
    bool failSave = true;
    QStringList saved;
    KorvTagEditorConfig config;
    config.roomName = QStringLiteral("3-2 Parents");
    config.save = [&](QStringList tags) -> QCoro::Task<void> {
        saved = tags;
        if (failSave) throw std::runtime_error("offline");
        co_return;
    };
    KorvTagEditorBody page(config);
    QSignalSpy messages(&page, &KorvTagEditorBody::messageShown);
    QSignalSpy closes(&page, &KorvTagEditorBody::closeRequested);
    EXPECT_TRUE(page.subtitle().endsWith(QStringLiteral("(0/10)")));
    EXPECT_EQ(page.candidates().size(), 3);  // the general presets
    for (int i = 0; i < 10; ++i) {
        page.newTagField()->setText(QStringLiteral("t%1").arg(i));
        QTest::keyClick(page.newTagField(), Qt::Key_Return);
    }
    EXPECT_TRUE(page.subtitle().endsWith(QStringLiteral("(10/10)")));
    page.newTagField()->setText(QStringLiteral("eleventh"));
    page.addButton()->click();
    EXPECT_EQ(messages.last().at(0).toString(), QStringLiteral("tag_max_count_warning"));
    EXPECT_EQ(page.newTagField()->text(), QStringLiteral("eleventh"));

    korvtest::runTask(page.onSavePressed(), 10s);
    EXPECT_EQ(saved.size(), 10);
    EXPECT_EQ(messages.last().at(0).toString(), QStringLiteral("tag_save_failed"));
    EXPECT_FALSE(page.isSaving());
    EXPECT_EQ(closes.count(), 0);

    failSave = false;
    korvtest::runTask(page.onSavePressed(), 10s);
    EXPECT_EQ(messages.last().at(0).toString(), QStringLiteral("tag_save_success"));  // the page stays

    config.closeOnSave = true;
    KorvTagEditorBody sheet(config);
    QSignalSpy sheetCloses(&sheet, &KorvTagEditorBody::closeRequested);
    korvtest::runTask(sheet.onSavePressed(), 10s);
    EXPECT_EQ(sheetCloses.count(), 1);
}

TEST_F(KitWidgetsTest, NoticeCardFoldsRoutesTapsAndNeverReadsAnAddressAsAFile) {
    QTemporaryDir dir;
    const QString localPicture = dir.filePath(QStringLiteral("notice.png"));
    QImage(8, 8, QImage::Format_ARGB32).save(localPicture);

    QWidget window;
    window.resize(400, 700);
    KorvNoticeArticleConfig config;
    config.description = QStringLiteral("line one\nline two\nline three");
    config.groupcode = QStringLiteral("100");
    config.roomcode = QStringLiteral("r9");
    config.image = localPicture;  // a path, not an address
    config.isGif = true;
    auto* card = new KorvNoticeArticleItem(config, &window);
    EXPECT_EQ(card->noticeText(), QStringLiteral("line one line two line three"));
    EXPECT_EQ(card->cardWidth(), 400);
    EXPECT_TRUE(korvtest::waitUntil([&] { return card->cachePrepared(); }));
    EXPECT_TRUE(card->cachedPath().isEmpty());

    QSignalSpy hidden(card, &KorvNoticeArticleItem::hiddenChanged);
    QSignalSpy tapped(card, &KorvNoticeArticleItem::tapped);
    QSignalSpy imageTapped(card, &KorvNoticeArticleItem::imageTapped);
    card->tapImage();  // no link and no image callback: nothing
    EXPECT_EQ(tapped.count() + imageTapped.count(), 0);
    card->toggleFold();
    card->toggleFold();
    ASSERT_EQ(hidden.count(), 2);
    EXPECT_TRUE(hidden.at(0).at(0).toBool());
    EXPECT_FALSE(hidden.at(1).at(0).toBool());
    EXPECT_TRUE(korvtest::waitUntil([] {
        return !getKorvPreferBool(QStringLiteral("notice_visible"), QStringLiteral("100"), QStringLiteral("r9"), true);
    }));

    // A link leads whatever the picture (no picture here: the test fetches nothing).
    config.link = QStringLiteral("https://school.example/notice/1");
    config.image.clear();
    config.isGif = false;
    KorvNoticeArticleItem linked(config);
    EXPECT_EQ(linked.leadingMark(), QStringLiteral("link"));
    QSignalSpy linkedTaps(&linked, &KorvNoticeArticleItem::tapped);
    linked.tapImage();
    EXPECT_EQ(linkedTaps.count(), 1);
    config.link.clear();
    config.image.clear();
    EXPECT_EQ(KorvNoticeArticleItem(config).leadingMark(), QStringLiteral("campaign"));

    window.resize(900, 500);
    EXPECT_EQ(card->cardWidth(), 852);
}

TEST_F(KitWidgetsTest, ColourPickerRemembersPerRoom) {
    KorvColorPicker first(KorvColorPicker::roomBackgroundColors(), QStringLiteral("100"), QStringLiteral("r1"));
    EXPECT_EQ(first.selectedIndex(), -1);
    QSignalSpy picked(&first, &KorvColorPicker::colorPicked);
    first.setFocus();
    QTest::keyClick(&first, Qt::Key_Right);
    QTest::keyClick(&first, Qt::Key_Space);
    EXPECT_EQ(picked.count(), 1);
    EXPECT_EQ(picked.at(0).at(0).toInt(), 1);
    EXPECT_EQ(KorvColorPicker(KorvColorPicker::roomBackgroundColors(), QStringLiteral("100"), QStringLiteral("r1")).selectedIndex(), 1);
    EXPECT_EQ(KorvColorPicker(KorvColorPicker::roomBackgroundColors(), QStringLiteral("100"), QStringLiteral("r2")).selectedIndex(), -1);
    EXPECT_EQ(KorvColorPicker(KorvColorPicker::roomBackgroundColors(), QStringLiteral("200"), QStringLiteral("r1")).selectedIndex(), -1);
}

TEST_F(KitWidgetsTest, PalettePickerConfirmsOnlyUsableColoursWithTheInitialAlpha) {
    KorvPalettePicker picker(qRgba(0x10, 0x20, 0x30, 0x80), false);
    QSignalSpy finished(&picker, &KorvPalettePicker::finished);
    picker.hexField()->clear();
    QTest::keyClicks(picker.hexField(), QStringLiteral("12AB"));
    EXPECT_FALSE(picker.confirmButton()->isEnabled());
    QTest::keyClicks(picker.hexField(), QStringLiteral("34zz"));
    EXPECT_EQ(picker.hexField()->text(), QStringLiteral("12AB34"));
    EXPECT_TRUE(picker.confirmButton()->isEnabled());
    picker.confirmButton()->click();
    ASSERT_EQ(finished.count(), 1);
    EXPECT_EQ(finished.at(0).at(0).value<std::optional<QRgb>>(), qRgba(0x12, 0xAB, 0x34, 0x80));
    picker.cancelButton()->click();
    EXPECT_FALSE(finished.at(1).at(0).value<std::optional<QRgb>>().has_value());
}

TEST_F(KitWidgetsTest, BannerCountsWithItsOwnTimersAndStopsWhenRemoved) {
    korvtest::TestClock clock;
    AdvertisementTimer counter;
    auto* banner = new AdvertisementBanner(GroupType::SCH_HIGH, &counter);
    EXPECT_EQ(banner->title(), korv_localization::getLocalizedLabelWithParams(QStringLiteral("ad_banner_debug_type"),
                                                                              {{QStringLiteral("type"), QStringLiteral("GroupType.SCH_HIGH")}}));
    for (int i = 0; i < 3; ++i) clock.advance(1s);
    EXPECT_EQ(banner->counterText(), QStringLiteral("3/15'"));
    for (int i = 0; i < 13; ++i) clock.advance(1s);
    EXPECT_EQ(counter.counter(), 0);  // 16 steps: 0..15 then 0
    EXPECT_EQ(lib_korv_ui::KorvColors::getBWContrastColor(QColor(0xFFF0F0F0)), QColor(Qt::black));
    EXPECT_EQ(banner->textColor(), lib_korv_ui::KorvColors::getBWContrastColor(banner->bannerColor()));
    delete banner;
    for (int i = 0; i < 5; ++i) clock.advance(1s);
    EXPECT_EQ(counter.counter(), 0);

    KORV_INTERFACE_PROVIDER::instance().setIsOnCommercial(false);
    std::unique_ptr<QWidget> off(ADVERTISEMENT_FRAME_STD(GroupType::CORP));
    EXPECT_EQ(off->size(), QSize(0, 0));
}

TEST_F(KitWidgetsTest, GroupImageDrawingAndPickers) {
    const auto plain = GroupImageRenderer::tryBuildRect(QStringLiteral("ico:e559:FFA0C8FF"), 80, 120, true, 0.45, QString());
    ASSERT_TRUE(plain.has_value());
    EXPECT_FALSE(plain->decorative);
    const auto card = GroupImageRenderer::tryBuildRect(QStringLiteral("ico:e559:FFA0C8FF"), 100, 180, true, 0.45, QStringLiteral("Hanbit"));
    EXPECT_TRUE(card->decorative);
    EXPECT_FALSE(GroupImageRenderer::tryBuildRect(QStringLiteral("tpl:x:FF000000"), 10, 10, true, 0.45, QStringLiteral("T"))->decorative);
    EXPECT_FALSE(GroupImageRenderer::tryBuildRect(QStringLiteral("https://x/a.png"), 10, 10).has_value());

    GroupImagePickerBody framed(true, GroupImageIconTemplate::tryParse(QStringLiteral("ico:e559:FFA0C8FF")), std::nullopt);
    EXPECT_EQ(framed.framedTiles(), QList<int>{0});
    GroupImagePickerBody otherColour(true, GroupImageIconTemplate::tryParse(QStringLiteral("ico:e559:FF000000")), std::nullopt);
    EXPECT_TRUE(otherColour.framedTiles().isEmpty());
    QSignalSpy chosen(&otherColour, &GroupImagePickerBody::iconChosen);
    otherColour.tiles().first()->setFocus();
    QTest::keyClick(otherColour.tiles().first(), Qt::Key_Return);
    ASSERT_EQ(chosen.count(), 1);
    EXPECT_EQ(chosen.at(0).at(0).value<GroupImageIconTemplate>().color, 0xFFA0C8FFu);
}

TEST_F(KitWidgetsTest, Snapshots) {
    korvtest::snapshotInBothThemes(QStringLiteral("chip_strip"), [] {
        KorvCategoryChipStripConfig c = stripConfig();
        c.selected = QStringLiteral("club");
        c.allCount = 12;
        c.hasAction = true;
        c.actionIcon = QStringLiteral("settings");
        auto* w = new KorvCategoryChipStrip(c);
        w->resize(460, w->sizeHint().height());
        return w;
    });
    korvtest::snapshotInBothThemes(QStringLiteral("tag_editor"), [] {
        KorvTagEditorConfig c;
        c.roomName = QStringLiteral("3학년 2반 학부모");
        c.roomTags = {QStringLiteral("Class"), QStringLiteral("Field trip")};
        c.groupType = GroupType::SCH_HIGH;
        c.userType = UserType::PRIMARY;
        c.showTitle = true;
        c.save = [](QStringList) -> QCoro::Task<void> { co_return; };
        auto* w = new KorvTagEditorBody(c);
        w->resize(420, w->sizeHint().height());
        return w;
    });
    korvtest::snapshotInBothThemes(QStringLiteral("notice_card"), [] {
        auto* window = new QWidget();
        window->resize(420, 160);
        KorvNoticeArticleConfig c;
        c.description = QStringLiteral("내일은 현장체험학습이 있습니다. 8시 30분까지 정문 앞에 모여 주세요. Bring lunch and water.");
        c.groupcode = QStringLiteral("100");
        c.roomcode = QStringLiteral("r1");
        c.darkTheme = lib_korv_ui::KorvTheme::current().isDark;
        auto* card = new KorvNoticeArticleItem(c, window);
        card->toggleExpanded();
        card->setGeometry(0, 8, 420, card->sizeHint().height());
        return window;
    });
    korvtest::snapshotInBothThemes(QStringLiteral("colour_picker"), [] {
        auto* window = new QWidget();
        window->resize(420, 80);
        auto* w = new KorvColorPicker(KorvColorPicker::roomBackgroundColors(), QStringLiteral("100"), QStringLiteral("snap"), window);
        w->tapSwatch(2);
        w->setGeometry(0, 0, 420, w->sizeHint().height());
        return window;
    });
    korvtest::snapshotInBothThemes(QStringLiteral("palette_picker_sheet"), [] {
        auto* w = new KorvPalettePicker(0xFF1578E3, false);
        w->resize(420, w->sizeHint().height());
        return w;
    });
    korvtest::snapshotInBothThemes(QStringLiteral("palette_picker_menu"), [] {
        auto* w = new KorvPalettePicker(0xFFF21818, true);
        w->resize(360, w->sizeHint().height());
        return w;
    });
    korvtest::snapshotInBothThemes(QStringLiteral("group_image_picker"), [] {
        auto* w = new GroupImagePickerBody(true, GroupImageIconCatalog::all()[5], std::nullopt);
        w->resize(400, 900);
        return w;
    });
    korvtest::snapshotInBothThemes(QStringLiteral("group_image_renderer"), [] {
        struct Tiles : QWidget {
            void paintEvent(QPaintEvent*) override {
                QPainter p(this);
                GroupImageRenderer::tryBuildRect(QStringLiteral("ico:e559:FFA0C8FF"), 80, 120)->paint(p, QRectF(0, 0, 120, 80));
                GroupImageRenderer::tryBuildRect(QStringLiteral("ico:e2eb:FFFCA5A5"), 100, 180, true, 0.45, QStringLiteral("한빛중학교 3학년"))
                    ->paint(p, QRectF(130, 0, 180, 100));
                GroupImageRenderer::tryBuildRect(GroupImageTemplateCatalog::all()[16].toGroupImageValue(), 80, 80)->paint(p, QRectF(320, 0, 80, 80));
                int x = 0;
                for (double s : {32.0, 40.0, 56.0, 80.0}) {
                    paintGroupImageIconTile(p, QRectF(x, 110, s, s), GroupImageIconCatalog::all()[7]);
                    x += int(s) + 8;
                }
            }
        };
        auto* w = new Tiles();
        w->resize(410, 200);
        return w;
    });
    korvtest::snapshotInBothThemes(QStringLiteral("banner"), [] {
        auto* counter = new AdvertisementTimer();
        auto* w = new AdvertisementBanner(GroupType::SCH_HIGH, counter);
        counter->setParent(w);
        w->resize(420, 69);
        return w;
    });
}

}  // namespace kit_b_widgets_test
