#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDialog>
#include <QPainter>
#include <QTest>
#include <QVBoxLayout>

#include "lib_data/localization/korv_localization.h"
#include "library_widgets/foundation/korv_haptic.h"
#include "library_widgets/foundation/korv_theme.h"
#include "library_widgets/navigation/korv_navigation_bar.h"
#include "models/korv_list_card_model.h"
#include "support/task_runner.h"
#include "support/gtest_qt.h"
#include "support/widget_snapshots.h"

using namespace lib_korv_ui;

namespace nav_bar_test {

using T = KorvAppBarType;

QString text(const char* key) { return korv_localization::getLocalizedLabel(QString::fromLatin1(key)); }

std::function<void()> noop() {
    return [] {};
}

// Every callback given, so that only the type and the flags decide.
KorvNavigationBarOptions allCallbacks() {
    KorvNavigationBarOptions o;
    o.onSearchEvent = noop();
    o.onScheduleEvent = noop();
    o.onBoxEvent = noop();
    o.onDashboardEvent = noop();
    o.onMakeChatEvent = noop();
    o.onTapInvitePersonEvent = noop();
    o.onHomepageEvent = noop();
    o.onSettingEvent = noop();
    o.onTapCompleteEvent = noop();
    o.onTapCustomEvent = noop();
    return o;
}

struct RowCase {
    const char* name;
    T type;
    std::function<void(KorvNavigationBarOptions&)> tweak;
    QStringList ids;
};

TEST(NavigationBar, ButtonsShowByTypeFlagsAndCallbacksInRowOrder) {
    const std::vector<RowCase> cases = {
        {"group list without callbacks: logo and QR scan only", T::grouplist_home,
         [](KorvNavigationBarOptions& o) { o = {}; }, {"title", "qr_scan"}},
        {"settings bar: complete group before search, nothing else", T::setting,
         [](KorvNavigationBarOptions& o) { o.visible_complete = true; }, {"back", "title", "complete", "search"}},
        {"edit with the back button forced away keeps its close button", T::edit,
         [](KorvNavigationBarOptions& o) {
             o = {};
             o.forceHideBackButton = true;
         },
         {"close", "blank36", "title"}},
        {"arrow with the back button forced away: a blank instead", T::arrow,
         [](KorvNavigationBarOptions& o) {
             o = {};
             o.forceHideBackButton = true;
         },
         {"blank36", "title"}},
        {"personal chat list without visible_exit has no leave button", T::personalchatlist_home,
         [](KorvNavigationBarOptions& o) { o.visible_exit = false; },
         {"title", "search", "schedule", "box_message", "create_chat", "invite", "homepage", "settings"}},
        {"public chat list leaves whatever visible_exit says", T::publicchatlist_home,
         [](KorvNavigationBarOptions& o) { o.visible_exit = false; },
         {"leave", "title", "search", "schedule", "box_message", "invite", "homepage", "settings"}},
        {"chat room", T::chat_room, [](KorvNavigationBarOptions&) {},
         {"leave", "title", "search", "schedule", "box_message", "invite", "homepage", "settings"}},
        {"box: no search, pills for dashboard and create box", T::box, [](KorvNavigationBarOptions&) {},
         {"leave", "title", "schedule", "dashboard", "create_box", "invite", "homepage", "settings"}},
        {"custom with the menu allowed and complete visible", T::custom,
         [](KorvNavigationBarOptions& o) {
             o.useCustomTap = true;
             o.visible_complete = true;
             o.label_number = 2;
         },
         {"leave", "title", "search", "schedule", "box_message", "dashboard", "create_box", "create_chat", "invite",
          "homepage", "settings", "menu", "complete_count", "complete"}},
        {"edit: confirm while complete is hidden", T::edit, [](KorvNavigationBarOptions&) {},
         {"close", "title", "schedule", "invite", "homepage", "confirm"}},
        {"invite always has the complete group", T::invite, [](KorvNavigationBarOptions&) {},
         {"close", "title", "schedule", "invite", "homepage", "complete"}},
        {"exit without visible_exit has no close button", T::exit,
         [](KorvNavigationBarOptions& o) { o.visible_exit = false; }, {"title", "schedule", "invite", "homepage"}},
        {"profile view closes regardless of the flags", T::profileview,
         [](KorvNavigationBarOptions& o) {
             o = {};
             o.visible_exit = false;
         },
         {"close", "title"}},
    };
    for (const RowCase& c : cases) {
        KorvNavigationBarOptions o = allCallbacks();
        c.tweak(o);
        KorvNavigationBar bar(c.type, QStringLiteral("제목"), o);
        EXPECT_EQ(bar.rowItemIds(), c.ids) << c.name;
    }
}

TEST(NavigationBar, AccessibilityLabelsBadgesAndMargins) {
    KorvNavigationBarOptions o = allCallbacks();
    o.boxBadgeCount = 3;
    o.useCustomTap = true;
    KorvNavigationBar chat(T::custom, QStringLiteral("방"), o);
    const std::vector<std::pair<const char*, QString>> labels = {
        {"leave", text("leave")},
        {"title", QStringLiteral("방")},
        {"search", text("search_input_hint")},
        {"schedule", text("check_schedule_2")},
        {"box_message", text("box_message_2") + QStringLiteral(" (3)")},
        {"dashboard", text("box_dashboard")},
        {"create_box", text("create_box")},
        {"create_chat", text("create_chat")},
        {"invite", text("invitation_creation")},
        {"homepage", text("group_homepage_label")},
        {"settings", text("control")},
        {"menu", text("ok")},
    };
    for (const auto& [id, label] : labels) {
        QWidget* item = chat.rowItem(QString::fromLatin1(id));
        ASSERT_NE(item, nullptr) << id;
        EXPECT_EQ(item->accessibleName(), label) << id;
    }
    KorvNavigationBar room(T::chat_room, QStringLiteral("방"), o);
    EXPECT_EQ(room.rowItem(QStringLiteral("invite"))->accessibleName(), text("invite"));

    // Side margins: 8 in a safe frame (the default), 16 without; the group list adds 8 in front.
    EXPECT_EQ(chat.leadingGap(), 8);
    o.userSafeFrame = false;
    KorvNavigationBar wide(T::arrow, QString(), o);
    EXPECT_EQ(wide.leadingGap(), 16);
    EXPECT_EQ(wide.trailingGap(), 16);
    KorvNavigationBar groups(T::grouplist_home, QStringLiteral("group_list"), {});
    EXPECT_EQ(groups.leadingGap(), 16);
    ASSERT_NE(groups.rowItem(QStringLiteral("logo")), nullptr);
    EXPECT_EQ(groups.rowItem(QStringLiteral("logo"))->accessibleName(), QStringLiteral("group_list"));
}

TEST(NavigationBar, TitleSizesAndTheAvailableWidthRule) {
    const std::vector<std::tuple<T, int, int>> sizes = {
        {T::exit, 30, QFont::Bold},       {T::grouplist_home, 30, QFont::Bold}, {T::arrow, 20, QFont::Bold},
        {T::setting, 24, QFont::Bold},    {T::chat_room, 18, QFont::Normal},   {T::box, 24, QFont::Bold},
    };
    for (const auto& [type, size, weight] : sizes) {
        KorvNavigationBar bar(type, QStringLiteral("title"), {});
        EXPECT_EQ(bar.titleFont().pixelSize(), size) << int(type);
        EXPECT_EQ(bar.titleFont().weight(), weight) << int(type);
        EXPECT_DOUBLE_EQ(bar.titleFont().letterSpacing(), 0.5) << int(type);
    }
    KorvNavigationBarOptions styled;
    styled.appbarTitleStyle = korvFont(13);
    EXPECT_EQ(KorvNavigationBar(T::exit, QString(), styled).titleFont().pixelSize(), 13);

    // Reserved: s + 26 + n·s + (n − 1)·10 + 16 with s = 34 on the desktop, 44 on phones.
    KorvNavigationBarOptions o;
    EXPECT_DOUBLE_EQ(KorvNavigationBar::get_avarible_title_width(T::personalchatlist_home, o, 1000, true), 1000 - 242);
    EXPECT_DOUBLE_EQ(KorvNavigationBar::get_avarible_title_width(T::box, o, 1000, true), 1000 - 198);
    EXPECT_DOUBLE_EQ(KorvNavigationBar::get_avarible_title_width(T::arrow, o, 1000, false), 1000 - 130);
    EXPECT_DOUBLE_EQ(KorvNavigationBar::get_avarible_title_width(T::grouplist_home, o, 1000, true), 1000 - 120);
    // Chat room: two slots, one more each for invite and boxes, and 29 for a count below 10.
    o.onTapInvitePersonEvent = noop();
    o.onBoxEvent = noop();
    o.label_number = 5;
    EXPECT_DOUBLE_EQ(KorvNavigationBar::get_avarible_title_width(T::chat_room, o, 1000, true), 1000 - 271);
    o.visible_memberCount = false;
    EXPECT_DOUBLE_EQ(KorvNavigationBar::get_avarible_title_width(T::chat_room, o, 1000, true), 1000 - 242);

    // The member count shows from 2 on.
    KorvNavigationBarOptions one;
    one.label_number = 1;
    EXPECT_FALSE(KorvNavigationBar(T::chat_room, QStringLiteral("방"), one).titleShowsMemberCount());
    one.label_number = 2;
    EXPECT_TRUE(KorvNavigationBar(T::chat_room, QStringLiteral("방"), one).titleShowsMemberCount());

    // A box title with less than 120 of width is drawn compact.
    KorvNavigationBarOptions box = allCallbacks();
    KorvNavigationBar narrow(T::box, QStringLiteral("아주 긴 상자 제목입니다"), box);
    narrow.resize(360, narrow.sizeHint().height());
    narrow.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&narrow));
    EXPECT_LT(narrow.rowItem(QStringLiteral("title"))->width(), 120);
    EXPECT_TRUE(narrow.titleIsCompact());
    EXPECT_EQ(narrow.titleFont(true).pixelSize(), 16);
    narrow.resize(900, narrow.height());
    QCoreApplication::processEvents();
    EXPECT_FALSE(narrow.titleIsCompact());
}

QColor darkestPixel(const QImage& image) {
    QColor best = Qt::white;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.alpha() == 255 && c.lightness() < best.lightness()) best = c;
        }
    }
    return best;
}

bool hasPixelNear(const QImage& image, QRgb wanted) {
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb c = image.pixel(x, y);
            if (std::abs(qRed(c) - qRed(wanted)) < 6 && std::abs(qGreen(c) - qGreen(wanted)) < 6 &&
                std::abs(qBlue(c) - qBlue(wanted)) < 6) {
                return true;
            }
        }
    }
    return false;
}

// The bar on a white page, grabbed with what lies under it.
QImage grabOnWhite(KorvAppBarType type, KorvNavigationBarOptions options) {
    QWidget page;
    page.setAutoFillBackground(true);
    QPalette pal = page.palette();
    pal.setColor(QPalette::Window, Qt::white);
    page.setPalette(pal);
    page.resize(400, 56);
    auto* bar = new KorvNavigationBar(type, QString(), std::move(options), &page);
    bar->setGeometry(0, 0, 400, 56);
    return page.grab().toImage();
}

TEST(NavigationBar, ColoursTheBarFixes) {
    // Backgrounds: the chat room's at 80 %, the translucent dark one, a given colour.
    const QColor chat = grabOnWhite(T::chat_room, {}).pixelColor(200, 2);
    EXPECT_NEAR(chat.red(), 0xC9 * 0.8 + 255 * 0.2, 2);
    EXPECT_NEAR(chat.green(), 0xD8 * 0.8 + 255 * 0.2, 2);
    EXPECT_NEAR(chat.blue(), 0xEA * 0.8 + 255 * 0.2, 2);
    KorvNavigationBarOptions translucent;
    translucent.isVisibleTranslucentBG = true;
    const QColor dim = grabOnWhite(T::arrow, translucent).pixelColor(200, 2);
    EXPECT_NEAR(dim.red(), 255 - 0x50, 2);
    EXPECT_EQ(KorvNavigationBar(T::arrow, QString(), translucent).blurStrength(), 5);
    EXPECT_EQ(KorvNavigationBar(T::arrow, QString(), {}).blurStrength(), 0);
    EXPECT_EQ(grabOnWhite(T::arrow, {}).pixel(200, 2), qRgb(255, 255, 255));

    // Default colours: black in the light theme, white (subtitle at 70 %) in the dark one.
    KorvNavigationBar light(T::arrow, QString(), {});
    EXPECT_EQ(light.iconColor(), QColor(Qt::black));
    EXPECT_EQ(light.subtitleColor(), QColor(Qt::black));
    KorvTheme::setDark(true);
    KorvNavigationBar dark(T::arrow, QString(), {});
    EXPECT_EQ(dark.titleColor(), QColor(Qt::white));
    EXPECT_NEAR(dark.subtitleColor().alphaF(), 0.7, 0.01);
    KorvTheme::setDark(false);

    // The complete text: grey 0xFFD0D0D0 and inert when disabled, black otherwise.
    int completed = 0;
    KorvNavigationBarOptions o;
    o.visible_complete = true;
    o.disable_complete = true;
    o.onTapCompleteEvent = [&] { ++completed; };
    KorvNavigationBar disabled(T::arrow, QString(), o);
    disabled.resize(400, 56);
    disabled.show();
    auto* complete = qobject_cast<QAbstractButton*>(disabled.rowItem(QStringLiteral("complete")));
    ASSERT_NE(complete, nullptr);
    EXPECT_EQ(complete->accessibleName(), text("ok"));
    EXPECT_EQ(complete->text(), text("ok"));
    QImage on = complete->grab().toImage();
    on.fill(Qt::white);
    {
        QPainter p(&on);
        complete->render(&p);
    }
    const QColor grey = darkestPixel(on);
    EXPECT_NEAR(grey.red(), 0xD0, 3);
    QTest::mouseClick(complete, Qt::LeftButton);
    EXPECT_EQ(completed, 0);
    EXPECT_FALSE(disabled.rowItemIds().contains(QStringLiteral("complete_count")));  // label_number 0: no count
    o.disable_complete = false;
    disabled.setOptions(o);
    complete = qobject_cast<QAbstractButton*>(disabled.rowItem(QStringLiteral("complete")));
    QTest::mouseClick(complete, Qt::LeftButton);
    EXPECT_EQ(completed, 1);

    // The red count on the leave button: none at 0, drawn from 1 ("+999" from 1000).
    KorvNavigationBarOptions unread;
    unread.addtional_unread_count = 0;
    KorvNavigationBar quiet(T::chat_room, QString(), unread);
    EXPECT_FALSE(hasPixelNear(quiet.rowItem(QStringLiteral("leave"))->grab().toImage(), 0xFFFF0000));
    unread.addtional_unread_count = 1000;
    KorvNavigationBar loud(T::chat_room, QString(), unread);
    EXPECT_TRUE(hasPixelNear(loud.rowItem(QStringLiteral("leave"))->grab().toImage(), 0xFFFF0000));
}

class RecordingNavigationSink : public KorvNavigationSink {
public:
    QStringList routes;
    void openNamedRoute(QWidget*, const QString& route) override { routes << route; }
};

TEST(NavigationBar, KeyboardActivatesButtonsAndRoutesGoThroughTheShell) {
    QStringList ran;
    KorvNavigationBarOptions o;
    o.onSearchEvent = [&] { ran << QStringLiteral("search"); };
    o.onSettingEvent = [&] { ran << QStringLiteral("settings"); };
    o.onCloseEvent = [&] { ran << QStringLiteral("close"); };
    KorvNavigationBar bar(T::publicchatlist_home, QStringLiteral("방"), o);
    bar.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));
    for (const auto& id : {QStringLiteral("leave"), QStringLiteral("search"), QStringLiteral("settings")}) {
        EXPECT_EQ(bar.rowItem(id)->focusPolicy(), Qt::StrongFocus) << id;
    }
    QTest::keyClick(bar.rowItem(QStringLiteral("search")), Qt::Key_Return);
    QTest::keyClick(bar.rowItem(QStringLiteral("settings")), Qt::Key_Space);
    QTest::keyClick(bar.rowItem(QStringLiteral("leave")), Qt::Key_Enter);
    EXPECT_EQ(ran, (QStringList{"search", "settings", "close"}));

    RecordingNavigationSink sink;
    KorvNavigationSink::install(&sink);
    KorvNavigationBar groups(T::grouplist_home, QString(), {});
    QTest::mouseClick(groups.rowItem(QStringLiteral("qr_scan")), Qt::LeftButton);
    KorvNavigationSink::install(nullptr);
    EXPECT_EQ(sink.routes, QStringList{QStringLiteral("/invite_qr_scan")});

    // Without a close callback the screen holding the bar closes.
    QDialog dialog;
    auto* layout = new QVBoxLayout(&dialog);
    auto* inDialog = new KorvNavigationBar(T::exit, QString(), {}, &dialog);
    layout->addWidget(inDialog);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    QTest::mouseClick(inDialog->rowItem(QStringLiteral("close")), Qt::LeftButton);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
}

class PaintCounter : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
};

TEST(NavigationBar, RedrawsWhenACheckStateOfTheListCardsChanges) {
    KorvListCardModel model;
    KorvNavigationBarOptions o;
    o.listCardModel = &model;
    KorvNavigationBar bar(T::setting, QStringLiteral("선택"), o);
    bar.resize(400, 56);
    bar.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));
    korvtest::processEvents();
    PaintCounter counter;
    bar.installEventFilter(&counter);
    model.updateCheckState(QStringLiteral("user_1"), true);
    EXPECT_TRUE(korvtest::waitUntil([&] { return counter.paints > 0; }));
}

TEST(NavigationBar, Snapshots) {
    const std::vector<std::tuple<QString, T, std::function<KorvNavigationBarOptions()>, QString>> bars = {
        {"navigation_bar_grouplist", T::grouplist_home, [] { return allCallbacks(); }, QStringLiteral("group_list")},
        {"navigation_bar_chat_room", T::chat_room,
         [] {
             auto o = allCallbacks();
             o.isSelfRoom = true;
             o.label_number = 12;
             o.addtional_unread_count = 1000;
             o.boxBadgeCount = 3;
             o.onHomepageEvent = nullptr;
             o.onScheduleEvent = nullptr;
             return o;
         },
         QStringLiteral("3학년 2반 공지방")},
        {"navigation_bar_box", T::box,
         [] {
             auto o = allCallbacks();
             o.onHomepageEvent = nullptr;
             o.onTapInvitePersonEvent = nullptr;
             o.onScheduleEvent = nullptr;
             return o;
         },
         QStringLiteral("상자 목록")},
        {"navigation_bar_setting", T::setting,
         [] {
             KorvNavigationBarOptions o;
             o.visible_complete = true;
             o.label_number = 4;
             o.onSearchEvent = noop();
             o.appbarSubtitle = QStringLiteral("선택한 멤버");
             o.appbarSubtitle_desc = QStringLiteral("최대 50명");
             return o;
         },
         QStringLiteral("설정")},
        {"navigation_bar_edit_notice", T::edit,
         [] {
             KorvNavigationBarOptions o;
             o.isNoticeOnly = true;
             o.onTapCompleteEvent = noop();
             return o;
         },
         QStringLiteral("공지 편집")},
    };
    for (const auto& [name, type, options, title] : bars) {
        korvtest::snapshotInBothThemes(name, [&, type = type, title = title, options = options] {
            auto* bar = new KorvNavigationBar(type, title, options());
            bar->resize(520, bar->sizeHint().height());
            return bar;
        });
    }
}

}  // namespace nav_bar_test
