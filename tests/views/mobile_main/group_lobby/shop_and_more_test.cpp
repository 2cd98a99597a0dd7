// The shop tab's demonstration board and the "more" tab: the eight items,
// the board's columns by width, every control opening the same shop
// address, the entrance animation's timing and the picture panels' heights.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "library_widgets/navigation/korv_navigation_bar.h"
#include "support/task_runner.h"
#include "views/mobile_main/group_lobby/group_page_kit.h"
#include "views/mobile_main/shop/more_view.h"
#include "views/mobile_main/shop/shopping_view.h"

namespace {

TEST(ShopTab, TheBoardShowsTheEightDemoItemsInOrder) {
    struct Item {
        const char* emoji;
        const char* title;
        const char* price;
        QRgb color;
    };
    const Item expected[] = {
        {"📚", "신학기 교과 세트", "19,800원", 0xEAF2FF}, {"✏️", "학용품 특가전", "4,900원", 0xFFF1E9},
        {"🎒", "통학 백팩", "29,000원", 0xEAF7F0},        {"🖍️", "미술 재료 모음", "12,500원", 0xF3EEFF},
        {"📖", "벨바로 작가 특선", "13,500원", 0xFFECF2}, {"📐", "수학 교구 세트", "8,000원", 0xEAF6FF},
        {"💡", "학습 스탠드", "15,000원", 0xFFF7E0},      {"🎨", "방과후 DIY 키트", "11,000원", 0xEDF6EE},
    };
    ShoppingView view;
    const QList<ShopAdCard*> cards = view.findChildren<ShopAdCard*>();
    ASSERT_EQ(cards.size(), 8);
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(cards[i]->item().emoji, QString::fromUtf8(expected[i].emoji));
        EXPECT_EQ(cards[i]->item().title, QString::fromUtf8(expected[i].title));
        EXPECT_EQ(cards[i]->item().price, QString::fromUtf8(expected[i].price));
        EXPECT_EQ(cards[i]->item().color.rgb() & 0xFFFFFF, expected[i].color);
        EXPECT_EQ(cards[i]->item().color.alpha(), 255);
    }
}

TEST(ShopTab, TheBoardsColumnsAndHeroFollowTheWidth) {
    struct Case {
        double width;
        int columns;
        double contentWidth, cardWidth;
        bool bag;
        double bagSize, titleSize;
    };
    const Case cases[] = {
        {1200, 4, 1160, 261, true, 110, 30},
        {900, 3, 900, (900 - 56 - 40) / 3.0, true, 110, 30},
        {700, 2, 700, (700 - 56 - 20) / 2.0, true, 84, 30},
        {500, 1, 500, 444, false, 84, 24},
        {40, 1, 40, 40, false, 84, 24},  // no positive width left: the whole width
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        const ShopBoardLayout l = ShopBoardLayout::forWidth(c.width);
        EXPECT_EQ(l.columns, c.columns);
        EXPECT_DOUBLE_EQ(l.contentWidth, c.contentWidth);
        EXPECT_DOUBLE_EQ(l.cardWidth, c.cardWidth);
        EXPECT_EQ(l.showsBag, c.bag);
        if (c.bag) {
            EXPECT_EQ(l.bagSize, c.bagSize);
        }
        EXPECT_EQ(l.heroTitleSize, c.titleSize);
    }
    // The board lays its cards out that way.
    ShoppingView view;
    view.resize(1220, 900);
    view.show();
    ASSERT_TRUE(korvtest::waitUntil([&] { return view.board()->width() >= 1200; }));
    const QList<ShopAdCard*> cards = view.findChildren<ShopAdCard*>();
    EXPECT_EQ(cards[0]->y(), cards[3]->y());
    EXPECT_GT(cards[4]->y(), cards[3]->y());
}

TEST(ShopTab, EveryCardAndButtonOpensTheSameShopAddress) {
    QList<QUrl> opened;
    group_pages::openUrl = [&](const QUrl& url) { opened << url; };
    ShoppingView view;
    view.resize(1000, 900);
    view.show();
    for (ShopAdCard* card : view.findChildren<ShopAdCard*>()) card->click();
    view.findChild<QPushButton*>(QStringLiteral("shopHeaderOpen"))->click();
    view.findChild<QPushButton*>(QStringLiteral("shopHeroButton"))->click();
    group_pages::openUrl = {};
    ASSERT_EQ(opened.size(), 10);
    for (const QUrl& url : opened) EXPECT_EQ(url, opened.first());
    EXPECT_EQ(opened.first().scheme(), QStringLiteral("https"));
    EXPECT_EQ(opened.first().path(), QStringLiteral("/"));
}

TEST(MoreTab, TheEntranceWaitsHalfSecondsAndThenFadesAndSettles) {
    const std::pair<double, int> delays[] = {{0.25, 125}, {0.3, 150}, {0, 0}, {1.0, 500}, {0.6, 300}};
    for (const auto& [delay, ms] : delays) EXPECT_EQ(FadeAnimation::startDelayMs(delay), ms) << delay;
    EXPECT_DOUBLE_EQ(FadeAnimation::opacityAt(0), 0);
    EXPECT_DOUBLE_EQ(FadeAnimation::opacityAt(250), 0.5);
    EXPECT_DOUBLE_EQ(FadeAnimation::opacityAt(500), 1);
    EXPECT_DOUBLE_EQ(FadeAnimation::offsetAt(250), -30);  // fades in standing above its place
    EXPECT_DOUBLE_EQ(FadeAnimation::offsetAt(500), -30);
    EXPECT_GT(FadeAnimation::offsetAt(750), -30);
    EXPECT_DOUBLE_EQ(FadeAnimation::offsetAt(1000), 0);

    // A shown animation plays once to its end.
    QWidget host;
    auto* fade = new FadeAnimation(0, new QWidget(), &host);
    host.show();
    ASSERT_TRUE(korvtest::waitUntil([&] { return fade->isFinished(); }));
    EXPECT_DOUBLE_EQ(fade->opacity(), 1);
    EXPECT_DOUBLE_EQ(fade->offset(), 0);
}

TEST(MoreTab, PanelsScaleWithTheScreenAndTheBarLeadsToTheSettings) {
    const QList<double> h = ShoppingHomePage::panelHeights(400);
    ASSERT_EQ(h.size(), 3);
    EXPECT_EQ(qRound(h[0]), 734);
    EXPECT_EQ(qRound(h[1]), 727);
    EXPECT_EQ(qRound(h[2]), 680);

    MoreView more;
    more.resize(400, 800);
    more.show();
    // Every entrance plays to its end on a shown page.
    const QList<FadeAnimation*> fades = more.findChildren<FadeAnimation*>();
    ASSERT_EQ(fades.size(), 5 + 1 + 3);  // chips, the featured card, and its title, caption and heart
    ASSERT_TRUE(korvtest::waitUntil([&] {
        return std::all_of(fades.begin(), fades.end(), [](FadeAnimation* f) { return f->isFinished(); });
    }));
    for (FadeAnimation* f : fades) {
        EXPECT_DOUBLE_EQ(f->opacity(), 1);
        EXPECT_FALSE(f->size().isEmpty()) << f->objectName().toStdString();
    }
    QSignalSpy settings(&more, &MoreView::settingsRequested);
    // Typing and submitting in the search field change nothing.
    QTest::keyClicks(more.searchField(), QStringLiteral("books"));
    QTest::keyClick(more.searchField(), Qt::Key_Return);
    EXPECT_EQ(settings.count(), 0);
    auto* bar = more.findChild<lib_korv_ui::KorvNavigationBar*>();
    ASSERT_NE(bar, nullptr);
    auto* gear = qobject_cast<QAbstractButton*>(bar->rowItem(QStringLiteral("settings")));
    ASSERT_NE(gear, nullptr);
    gear->click();
    ASSERT_EQ(settings.count(), 1);
    EXPECT_EQ(settings.first().first().toString(), QStringLiteral("shopping"));
}

}  // namespace
