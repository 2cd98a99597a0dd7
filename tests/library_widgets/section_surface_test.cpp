#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include "library_widgets/foundation/korv_theme.h"
#include "library_widgets/foundation/korv_ui_foundation.h"
#include "library_widgets/surfaces/korv_section_surface.h"
#include "support/gtest_qt.h"
#include "support/task_runner.h"
#include "support/widget_snapshots.h"

using namespace lib_korv_ui;

namespace {

TEST(GridRows, ColumnsCellsAndBlanks) {
    // 1280 × 800 (landscape), wanted 200: margin 120, 5 columns of 224.
    const KorvGridRows wide = korvGridRows(12, 200, QSizeF(1280, 800));
    EXPECT_EQ(wide.margin, 120);
    EXPECT_EQ(wide.columns, 5);
    EXPECT_DOUBLE_EQ(wide.cellWidth, 224);
    ASSERT_EQ(wide.rows.size(), 3u);
    EXPECT_EQ(wide.rows[2], (std::vector<int>{10, 11, -1, -1, -1}));

    struct Case {
        QSizeF window;
        double wanted;
        int columns;
        double margin;
    };
    for (const Case& c : {Case{{360, 640}, 100, 2, 32},  // narrow windows always get two
                          Case{{389, 300}, 50, 2, 120},  // landscape yet narrow
                          Case{{800, 1000}, 0, 2, 32},   // no finite division
                          Case{{1000, 600}, 5000, 1, 120}}) {
        const KorvGridRows grid = korvGridRows(3, c.wanted, c.window);
        EXPECT_EQ(grid.columns, c.columns) << c.window.width();
        EXPECT_EQ(grid.margin, c.margin) << c.window.width();
        EXPECT_GE(grid.cellWidth, 0);
    }
    EXPECT_TRUE(korvGridRows(0, 200, QSizeF(1280, 800)).rows.empty());

    QWidget window;
    window.resize(1280, 800);
    int built = 0;
    const auto rows = KorvWidgetBuilder::dynamic_widgetbuilder(
        7, [&](int, double cell) { ++built; EXPECT_DOUBLE_EQ(cell, 224); return new QWidget; }, 200, &window);
    EXPECT_EQ(rows.size(), 2u);
    EXPECT_EQ(built, 7);
    for (QWidget* row : rows) delete row;
}

TEST(Surfaces, BackgroundsAndRadius) {
    EXPECT_EQ(korvGroupedPageBackground(KorvTheme::light()).rgba(), 0xFFF2F4F6u);
    EXPECT_EQ(korvGroupedPageBackground(KorvTheme::dark()), KorvTheme::dark().scaffoldBackground);
    EXPECT_EQ(korvSectionDecoration(KorvTheme::light()).radius, 10);
    EXPECT_EQ(korvSectionDecoration(KorvTheme::light()).color, KorvTheme::light().surface);
}

TEST(Surfaces, LinkCardOpensByClickAndKeyboard) {
    KorvSectionLinkCard card(QStringLiteral("shield"), QStringLiteral("공개 범위"), 0);
    card.resize(320, 52);
    card.show();
    QSignalSpy clicks(&card, &QAbstractButton::clicked);
    QTest::mouseClick(&card, Qt::LeftButton, {}, QPoint(300, 26));
    card.setFocus();
    QTest::keyClick(&card, Qt::Key_Space);
    EXPECT_EQ(clicks.count(), 2);
    card.setChevronTurns(0.25);
    EXPECT_EQ(card.chevronTurns(), 0.25);
    EXPECT_TRUE(korvtest::waitUntil([&] { return card.shownChevronTurns() == 0.25; }));
}

TEST(EmptyState, DrawingMessageAndTint) {
    KorvEmptyInformationWidget plain({QStringLiteral("받은 상자가 없어요")});
    plain.resize(400, 400);
    EXPECT_EQ(plain.drawingRect().size(), QSizeF(250, 250));
    // Transparent background without a colour.
    QImage image(plain.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    plain.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    EXPECT_EQ(qAlpha(image.pixel(2, 2)), 0);

    KorvEmptyInformationConfig tinted;
    tinted.message = QStringLiteral("없음");
    tinted.color = QColor::fromRgba(0xFF1578E3);
    tinted.size = 120;
    KorvEmptyInformationWidget coloured(tinted);
    coloured.resize(300, 300);
    EXPECT_EQ(coloured.drawingRect().size(), QSizeF(120, 120));
    EXPECT_EQ(coloured.grab().toImage().pixel(2, 2), 0xFF1578E3u);

    KorvEmptyInformationConfig busy{QStringLiteral("불러오는 중"), std::nullopt, 250, true, std::nullopt};
    KorvEmptyInformationWidget processing(busy);
    EXPECT_NE(processing.findChild<KorvActivityIndicator*>(), nullptr);
}

TEST(Surfaces, Snapshots) {
    korvtest::snapshotInBothThemes(QStringLiteral("surfaces_page"), [] {
        struct Page : QWidget {
            void paintEvent(QPaintEvent*) override {
                QPainter p(this);
                p.fillRect(rect(), korvGroupedPageBackground(KorvTheme::current()));
            }
        };
        auto* page = new Page;
        page->resize(360, 200);
        auto* open = new KorvSectionLinkCard(QStringLiteral("shield"), QStringLiteral("공개 범위 설정"), 0.25, nullptr,
                                             page);
        open->setGeometry(16, 16, 328, 52);
        auto* folded = new KorvSectionLinkCard(QStringLiteral("group"), QStringLiteral("역할 관리"), 0, nullptr, page);
        folded->setGeometry(16, 80, 328, 52);
        return page;
    });
    korvtest::snapshotInBothThemes(QStringLiteral("surfaces_empty_state"), [] {
        auto* empty = new KorvEmptyInformationWidget({QStringLiteral("받은 상자가 없어요. 새 상자가 오면 여기에 보여요.")});
        empty->resize(360, 360);
        return empty;
    });
}

}  // namespace
