#include <gtest/gtest.h>

#include <QHBoxLayout>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include "library_widgets/foundation/korv_theme.h"
#include "library_widgets/shell/custom_button.h"
#include "library_widgets/shell/custom_tab.h"
#include "support/widget_snapshots.h"

using lib_korv_ui::KorvTheme;
using Frame = CustomButtonDocumentFrame;

namespace {

QRgb rgba(const QColor& c) { return c.rgba(); }

TEST(CustomButtonLook, ColoursFollowFrameEmphasisAndOverrides) {
    struct Case {
        const char* what;
        CustomButtonConfig config;
        bool dark;
        QRgb background;
        QRgb text;
    };
    auto cfg = [](std::optional<Frame> frame, bool emphasized = false) {
        CustomButtonConfig c;
        c.documentFrame = frame;
        c.documentEmphasized = emphasized;
        return c;
    };
    CustomButtonConfig overridden = cfg(Frame::status, true);
    overridden.buttonColor = QColor(Qt::green);
    overridden.textColor = QColor(Qt::blue);
    CustomButtonConfig transparent = cfg(std::nullopt);
    transparent.backgroundOpacity = 0.0;
    CustomButtonConfig halfStatus = cfg(Frame::statusWithActions);
    halfStatus.backgroundOpacity = 0.5;
    const Case cases[] = {
        {"plain light", cfg(std::nullopt), false, 0xFF000F1F, 0xFFFFFFFF},
        {"plain dark", cfg(std::nullopt), true, rgba(KorvTheme::dark().onSurface), rgba(KorvTheme::dark().surface)},
        {"action frame is plain", cfg(Frame::action), false, 0xFF000F1F, 0xFFFFFFFF},
        {"emphasized status", cfg(Frame::status, true), false, qRgba(255, 0, 0, 179), 0xFFFCFCFE},
        {"plain status", cfg(Frame::status), true, qRgba(0xFC, 0xFC, 0xFE, 128), 0xFF000000},
        {"overrides win", overridden, false, 0xFF00FF00, 0xFF0000FF},
        {"opacity 0 keeps the text colour", transparent, false, qRgba(0, 0x0F, 0x1F, 0), 0xFFFFFFFF},
        {"opacity multiplies", halfStatus, false, qRgba(0xFC, 0xFC, 0xFE, 64), 0xFF000000},
    };
    for (const Case& c : cases) {
        const CustomButtonColors got =
            customButtonColors(c.config, c.dark ? KorvTheme::dark() : KorvTheme::light());
        EXPECT_EQ(got.background.rgba(), c.background) << c.what;
        EXPECT_EQ(got.text.rgba(), c.text) << c.what;
    }
}

TEST(CustomButtonLook, ShapeSizeTapsAndFrames) {
    CustomButtonConfig c;
    c.label = QStringLiteral("제출");
    c.height = 20;  // never below 32
    CustomButton button(c);
    EXPECT_EQ(button.sizeHint().height(), 32);
    EXPECT_EQ(button.padding(), QMargins(20, 0, 20, 0));
    c.documentFrame = Frame::status;
    EXPECT_EQ(CustomButton(c).padding(), QMargins(24, 0, 24, 0));
    // Nobody connected: a tap does nothing and nothing breaks.
    QTest::mouseClick(&button, Qt::LeftButton);

    EXPECT_EQ(customButtonDocumentFrameName(Frame::statusWithActions), QStringLiteral("CustomButtonDocumentFrame.statusWithActions"));
    EXPECT_EQ(documentFrameClip(Frame::action), (FrameCorners{25, 25, 25, 25}));
    EXPECT_EQ(documentFrameClip(Frame::actions), (FrameCorners{50, 0, 50, 25}));
    EXPECT_EQ(documentFrameClip(Frame::status), (FrameCorners{50, 50, 50, 50}));
    EXPECT_EQ(documentFrameClip(Frame::statusWithActions), (FrameCorners{50, 25, 50, 0}));
    EXPECT_EQ(documentFrameInner(Frame::statusWithActions), (FrameCorners{49, 24, 49, 0}));
    EXPECT_EQ(documentFrameInner(Frame::actions), (FrameCorners{0, 0, 0, 0}));

    // A group of three has two 10-px gaps; of one, none.
    for (const int n : {1, 3}) {
        QList<QWidget*> buttons;
        for (int i = 0; i < n; ++i) buttons << new CustomButton(CustomButtonConfig{QStringLiteral("B%1").arg(i)});
        std::unique_ptr<DocumentButtonFrame> group(buildCustomButtonGroup(buttons));
        group->adjustSize();
        int widths = 0;
        for (QWidget* b : buttons) widths += b->sizeHint().width();
        EXPECT_EQ(group->frame(), Frame::actions);
        EXPECT_EQ(group->sizeHint().width(), widths + 10 * (n - 1) + 16) << n;
    }
}

TEST(CustomTabLook, SelectionBadgesAndWidth) {
    CustomTabBarConfig config{{QStringLiteral("받은 상자"), QStringLiteral("보낸 상자"), QStringLiteral("임시")}, 14, {0, 3}};
    CustomTabBar fixed(config);
    EXPECT_EQ(fixed.selectedIndex(), 0);
    QTest::mouseClick(&fixed, Qt::LeftButton, {}, fixed.tabRect(1).center().toPoint());
    EXPECT_EQ(fixed.selectedIndex(), 0);  // no controller: tab 0 for good
    EXPECT_FALSE(fixed.showsBadge(0));
    EXPECT_TRUE(fixed.showsBadge(1));
    EXPECT_FALSE(fixed.showsBadge(2));  // the list is shorter than the labels
    EXPECT_GT(fixed.tabRect(1).width(), CustomTabBar(CustomTabBarConfig{config.labels, 14, {}}).tabRect(1).width());

    CustomTabController controller;
    QSignalSpy changes(&controller, &CustomTabController::indexChanged);
    CustomTabBar bar(config, &controller);
    QTest::mouseClick(&bar, Qt::LeftButton, {}, bar.tabRect(2).center().toPoint());
    EXPECT_EQ(bar.selectedIndex(), 2);
    QTest::keyClick(&bar, Qt::Key_Right);
    EXPECT_EQ(bar.selectedIndex(), 0);
    EXPECT_EQ(changes.size(), 2);

    config.maxWidth = 500;
    EXPECT_EQ(CustomTabBar(config).sizeHint().width(), 500);
}

TEST(CustomTabLook, ChromeBandBlendsOverTheScreenBackground) {
    KorvTheme light = KorvTheme::light();
    light.scaffoldBackground = QColor(Qt::white);
    // 0.3 × E0 + 0.7 × FF = F6.7
    EXPECT_NEAR(korvChromeBandColor(light).red(), 0xF6, 1);
    KorvTheme dark = KorvTheme::dark();
    dark.scaffoldBackground = QColor(Qt::black);
    dark.surfaceContainerHighest = QColor(100, 100, 100);
    EXPECT_NEAR(korvChromeBandColor(dark).red(), 30, 1);
    dark.surfaceContainerHighest = QColor();
    dark.surface = QColor(200, 200, 200);
    EXPECT_NEAR(korvChromeBandColor(dark).red(), 60, 1);
}

TEST(CustomTabLook, Snapshots) {
    korvtest::snapshotInBothThemes(QStringLiteral("custom_tab_bar"), [] {
        auto* controller = new CustomTabController;
        controller->setIndex(1);
        auto* bar = new CustomTabBar(
            CustomTabBarConfig{{QStringLiteral("전체"), QStringLiteral("받은 상자"), QStringLiteral("보낸 상자")}, 14, {0, 12, 1}},
            controller);
        controller->setParent(bar);
        bar->resize(bar->sizeHint());
        return bar;
    });
    korvtest::snapshotInBothThemes(QStringLiteral("custom_buttons"), [] {
        auto* host = new QWidget;
        auto* row = new QHBoxLayout(host);
        row->addWidget(buildCustomButton(CustomButtonConfig{QStringLiteral("저장")}));
        CustomButtonConfig status{QStringLiteral("마감됨")};
        status.documentFrame = Frame::status;
        status.documentEmphasized = true;
        row->addWidget(buildCustomButton(status));
        row->addWidget(buildCustomButtonGroup({new CustomButton(CustomButtonConfig{QStringLiteral("승인")}),
                                               new CustomButton(CustomButtonConfig{QStringLiteral("반려")})}));
        host->setObjectName(QStringLiteral("page"));
        host->setStyleSheet(QStringLiteral("#page { background: #8aa }"));
        host->resize(host->sizeHint());
        return host;
    });
}

}  // namespace

namespace {

// A ground of 2-px black and white stripes, sharp enough that any blur shows.
class Stripes : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        for (int x = 0; x < width(); x += 4) p.fillRect(QRect(x, 0, 2, height()), Qt::black);
        for (int x = 2; x < width(); x += 4) p.fillRect(QRect(x, 0, 2, height()), Qt::white);
    }
};

// The spread of the red channel along a row between two x positions.
int rowSpread(const QImage& image, int y, int x0, int x1) {
    int lo = 255, hi = 0;
    for (int x = x0; x < x1; ++x) {
        const int r = qRed(image.pixel(x, y));
        lo = std::min(lo, r);
        hi = std::max(hi, r);
    }
    return hi - lo;
}

TEST(DocumentFrameBlur, WhatLiesBelowTheFrameIsBlurredAndNothingElse) {
    KorvTheme::setDark(false);
    QWidget page;
    page.resize(300, 120);
    auto* stripes = new Stripes(&page);
    stripes->setGeometry(page.rect());
    auto* frame = new DocumentButtonFrame(Frame::status, new CustomButton(CustomButtonConfig{QStringLiteral("마감")}), &page);
    frame->move(60, 30);
    frame->resize(180, 60);
    QImage shot(page.size(), QImage::Format_ARGB32);
    shot.fill(Qt::white);
    page.render(&shot);
    // Beside the frame the stripes stay sharp; inside its ground (left of the
    // button, clear of the rounded ends) they blur into one grey.
    EXPECT_GT(rowSpread(shot, 10, 100, 140), 200);
    const int y = 30 + 5;
    const QRect inFrame(frame->x() + 50, y, 40, 1);
    EXPECT_LT(rowSpread(shot, y, inFrame.left(), inFrame.right()), 12);
}

TEST(BoxSafeAreaFrame, TheScreenStaysClearOfTheBottomInsetWhichIsABandOfTheChromeColour) {
    KorvTheme::setDark(false);
    auto* screen = new QWidget;
    BoxSafeArea area(screen, 24);
    area.resize(320, 240);
    area.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&area));
    EXPECT_EQ(screen->geometry(), QRect(0, 0, 320, 216));
    EXPECT_EQ(area.bandRect(), QRect(0, 216, 320, 24));
    const QImage shot = area.grab().toImage();
    EXPECT_EQ(shot.pixelColor(160, 228).rgb(), korvChromeBandColor(KorvTheme::current()).rgb());
    // No inset: the screen takes everything.
    area.setBottomInset(0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->height() == 240; }));
    EXPECT_TRUE(area.bandRect().isEmpty());
}

TEST(DocumentFrameBlur, Snapshots) {
    korvtest::snapshotInBothThemes(QStringLiteral("document_frames_over_page"), [] {
        auto* page = new QWidget;
        page->resize(420, 200);
        auto* ground = new Stripes(page);
        ground->setGeometry(page->rect());
        CustomButtonConfig status{QStringLiteral("제출 완료")};
        status.documentFrame = Frame::status;
        QWidget* statusFrame = buildCustomButton(status, page);
        statusFrame->move(20, 20);
        statusFrame->resize(statusFrame->sizeHint());
        CustomButtonConfig action{QStringLiteral("다시 받기")};
        action.documentFrame = Frame::action;
        QWidget* actionFrame = buildCustomButton(action, page);
        actionFrame->move(220, 20);
        actionFrame->resize(actionFrame->sizeHint());
        DocumentButtonFrame* group = buildCustomButtonGroup(
            {new CustomButton(CustomButtonConfig{QStringLiteral("승인")}), new CustomButton(CustomButtonConfig{QStringLiteral("반려")})},
            page);
        group->move(20, 110);
        group->resize(group->sizeHint());
        return page;
    });
    korvtest::snapshotInBothThemes(QStringLiteral("box_safe_area"), [] {
        auto* screen = new QWidget;
        auto* column = new QVBoxLayout(screen);
        column->addWidget(new CustomTabBar(CustomTabBarConfig{{QStringLiteral("응답"), QStringLiteral("미응답")}, 14, {}}));
        column->addStretch();
        auto* area = new BoxSafeArea(screen, 34);
        area->resize(360, 200);
        return area;
    });
}

}  // namespace
