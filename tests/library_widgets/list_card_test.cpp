#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

#include "library_widgets/cards/korv_list_card.h"
#include "library_widgets/cards/korv_picture_source.h"
#include "models/korv_list_card_model.h"
#include "support/gtest_qt.h"
#include "support/task_runner.h"
#include "support/temp_dir.h"
#include "support/widget_snapshots.h"

using namespace lib_korv_ui;

namespace {

KorvListCardConfig roomCard(KorvListCardType kind = KorvListCardType::chatitem) {
    KorvListCardConfig c;
    c.title = QStringLiteral("3학년 2반");
    c.kind = kind;
    c.description = QStringLiteral("내일 준비물 챙겨 오세요");
    c.updatetime = QStringLiteral("오후 03:12");
    return c;
}

TEST(ListCard, RightHandPartsFollowKindAndWidth) {
    KorvListCardConfig chat = roomCard();
    chat.roomInfo = KorvListCardRoom{QStringLiteral("2"), QStringLiteral("2"), QStringLiteral("r1"), std::nullopt, {}};
    chat.member_count = 5;
    struct Case {
        KorvListCardType kind;
        double width;
        bool time, members;
    };
    for (const Case& c : {Case{KorvListCardType::chatitem, 400, true, true},
                          Case{KorvListCardType::chatitem, 281, true, true},
                          Case{KorvListCardType::chatitem, 280, true, false},
                          Case{KorvListCardType::chatitem, 256, false, false},
                          Case{KorvListCardType::groupitem, 400, false, true},
                          Case{KorvListCardType::useritem, 400, false, true}}) {
        SCOPED_TRACE(c.width);
        chat.kind = c.kind;
        const KorvListCardLayout l = KorvListCardWidget::layout(chat, c.width);
        EXPECT_EQ(l.time.has_value(), c.time);
        EXPECT_EQ(l.memberCount.has_value(), c.members);
        // Every kind but the person kinds keeps the badge.
        EXPECT_EQ(l.badge.has_value(), c.kind != KorvListCardType::useritem);
        EXPECT_DOUBLE_EQ(l.picture.width(), 50);
        EXPECT_DOUBLE_EQ(l.picture.left(), 16);
    }
    // A badge of 0 leaves a blank 18 × 16; one-to-one rooms show no member count.
    chat.kind = KorvListCardType::chatitem;
    chat.badge = 0;
    chat.roomInfo->privateKind = QStringLiteral("3");
    const KorvListCardLayout blank = KorvListCardWidget::layout(chat, 400);
    EXPECT_EQ(blank.badge->size(), QSizeF(18, 16));
    EXPECT_FALSE(blank.memberCount.has_value());
}

TEST(ListCard, ProjectRoomPalette) {
    EXPECT_EQ(resolveProjectRoomPaletteIndex(QStringLiteral("abc"), std::nullopt), 3);
    EXPECT_EQ(resolveProjectRoomPaletteIndex(QStringLiteral("12345"), std::nullopt), 2);
    EXPECT_EQ(resolveProjectRoomPaletteIndex(QStringLiteral("abc"), 7), 3);
    EXPECT_EQ(resolveProjectRoomPaletteIndex(QStringLiteral("abc"), 2), 2);
    EXPECT_EQ(resolveProjectRoomPaletteIndex(QString(), std::nullopt), 0);
    const auto [a, b] = korvProjectRoomColors(QStringLiteral("x"), false, 0);
    EXPECT_EQ(a.rgb(), QColor::fromRgba(0xFF5B8DEF).rgb());
    EXPECT_NEAR(a.alphaF(), 0.14, 0.01);
    EXPECT_NEAR(korvProjectRoomColors(QStringLiteral("x"), true, 0).second.alphaF(), 0.28, 0.01);
    KorvListCardConfig project = roomCard();
    project.roomInfo = KorvListCardRoom{QStringLiteral("4"), QStringLiteral("2"), QStringLiteral("p"), 1, {}};
    EXPECT_DOUBLE_EQ(KorvListCardWidget::layout(project, 400).height,
                     KorvListCardWidget::layout(roomCard(), 400).height + 20);
}

TEST(ListCard, CheckBoxFollowsTheModelAndKeysPress) {
    KorvListCardModel model;
    KorvListCardConfig pick = roomCard(KorvListCardType::selectitem);
    pick.use_checkbutton = true;
    pick.selectionCode = QStringLiteral("u7");
    KorvListCardWidget card(pick, &model);
    card.resize(400, KorvListCardWidget::sizeHint(pick, 400).height());
    card.show();
    const QRectF box = *KorvListCardWidget::layout(pick, 400).checkBox;
    const auto markPixel = [&] {
        const QImage image = card.grab().toImage();
        const qreal dpr = image.devicePixelRatio();
        return QColor(image.pixel(qRound((box.left() + 4) * dpr), qRound(box.center().y() * dpr)));
    };
    const QColor off = markPixel();
    model.updateCheckState(QStringLiteral("u7"), true);
    ASSERT_TRUE(korvtest::waitUntil([&] { return markPixel() != off; }));
    EXPECT_EQ(markPixel().rgb(), QColor(Qt::black).rgb());  // the filled mark in the on-surface colour

    QSignalSpy pressed(&card, &KorvListCardWidget::cardPressed);
    QSignalSpy menu(&card, &KorvListCardWidget::secondaryTapped);
    card.setFocus();
    QTest::keyClick(&card, Qt::Key_Return);
    QTest::mouseClick(&card, Qt::LeftButton, {}, QPoint(100, 20));
    EXPECT_EQ(pressed.count(), 2);
    QContextMenuEvent viaKey(QContextMenuEvent::Keyboard, QPoint(10, 10), card.mapToGlobal(QPoint(10, 10)));
    QApplication::sendEvent(&card, &viaKey);
    EXPECT_EQ(menu.count(), 1);
}

TEST(ListCard, PicturesComeOnlyFromTheFileCache) {
    korvtest::TempDir dir;
    const QString file = dir.file(QStringLiteral("red.png"));
    QImage red(40, 40, QImage::Format_ARGB32);
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(file));
    QStringList asked;
    auto& source = KorvPictureSource::instance();
    source.clear();
    source.setFetcher([&](QString url) -> QCoro::Task<std::optional<QString>> {
        asked << url;
        co_return url == QLatin1String("https://cdn.example/red.png") ? std::optional<QString>(file) : std::nullopt;
    });
    // A local path or file address is never opened, even when the file exists.
    for (const QString& value : {file, QStringLiteral("file://") + file}) {
        EXPECT_TRUE(source.picture(value, 40).isNull()) << value;
    }
    EXPECT_TRUE(asked.isEmpty());
    QSignalSpy ready(&source, &KorvPictureSource::pictureReady);
    EXPECT_TRUE(source.picture(QStringLiteral("https://cdn.example/red.png"), 40).isNull());
    ASSERT_TRUE(korvtest::waitUntil([&] { return ready.count() == 1; }));
    EXPECT_EQ(source.picture(QStringLiteral("https://cdn.example/red.png"), 40).pixelColor(5, 5), QColor(Qt::red));
    // A miss of the cache stays the default picture and is not asked again per paint.
    source.picture(QStringLiteral("https://cdn.example/missing.png"), 40);
    ASSERT_TRUE(korvtest::waitUntil([&] { return asked.size() == 2; }));
    korvtest::processEvents();
    EXPECT_TRUE(source.picture(QStringLiteral("https://cdn.example/missing.png"), 40).isNull());
    EXPECT_EQ(asked.size(), 2);
    source.setFetcher(nullptr);
    source.clear();
}

TEST(ListCard, Snapshots) {
    korvtest::snapshotInBothThemes(QStringLiteral("list_cards"), [] {
        auto* host = new QWidget;
        host->resize(420, 300);
        int y = 0;
        KorvListCardConfig own = roomCard();
        own.title = QStringLiteral("나와의 대화");
        own.roomInfo = KorvListCardRoom{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("me"), {}, {}};
        own.pined = own.favorite = own.mute = true;
        KorvListCardConfig group = roomCard();
        group.roomInfo = KorvListCardRoom{QStringLiteral("2"), QStringLiteral("2"), QStringLiteral("g"), {}, {}};
        group.member_count = 27;
        group.badge = 128;
        group.optionIcon = QStringLiteral("campaign");
        KorvListCardConfig project = roomCard();
        project.title = QStringLiteral("과학 탐구 프로젝트");
        project.roomInfo =
            KorvListCardRoom{QStringLiteral("4"), QStringLiteral("2"), QStringLiteral("abc"), {}, QStringLiteral("creator")};
        project.member_count = 4;
        project.markerLabel = QStringLiteral("NEW");
        for (const KorvListCardConfig& c : {own, group, project}) {
            auto* card = new KorvListCardWidget(c, nullptr, host);
            const int h = KorvListCardWidget::sizeHint(c, 420).height();
            card->setGeometry(0, y, 420, h);
            y += h;
        }
        host->resize(420, y);
        return host;
    });
}

}  // namespace
